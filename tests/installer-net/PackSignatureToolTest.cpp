// The vendor's signing tool: key files, signing in place, checking by exit code.
#include <windows.h>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Paths.h"
#include "common/Win32Text.h"
#include "installer/PackSignatureFiles.h"

namespace {

// Runs the tool with the arguments; its exit code, or -1 when it did not run.
int RunSignTool(const std::string& arguments) {
  std::u16string command = AnsiToWide("\"" + ExecutableFolder() + "\\veltrim-sign.exe\" " + arguments);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, W(command.data()), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process))
    return -1;
  WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace

TEST(PackSignatureTool, ExitCodesOfTheCommands) {
  TTestFolder folder("vt sign ");
  const std::string vendorKey = folder / "vendor.key", vendorPublic = folder / "vendor.pub";
  const std::string otherKey = folder / "other.key", otherPublic = folder / "other.pub";
  std::string error;
  ASSERT_EQ(RunSignTool("keygen " + Quoted(vendorKey) + " " + Quoted(vendorPublic)), 0);
  ASSERT_TRUE(WritePackKeyFiles(otherKey, otherPublic, error)) << error;
  const std::string content(3000, 'p');
  const std::string pack = WriteTestFile(folder / "VeltrimSetupPack 9.odb", content);
  ASSERT_EQ(RunSignTool("sign --key " + Quoted(vendorKey) + " " + Quoted(pack)), 0);
  EXPECT_EQ(RunSignTool("verify --key " + Quoted(vendorPublic) + " " + Quoted(pack)), 0);
  EXPECT_EQ(RunSignTool("verify --key " + Quoted(otherPublic) + " " + Quoted(pack)), 1);
  EXPECT_EQ(RunSignTool("sign " + Quoted(pack)), 2);
}

TEST(PackSignatureTool, KeyFilesSigningAndChecking) {
  TTestFolder folder;
  const std::string vendorKey = folder / "vendor.key", vendorPublic = folder / "vendor.pub";
  const std::string otherKey = folder / "other.key", otherPublic = folder / "other.pub";
  std::string error, vendorSeed, vendor, other, otherSeed;
  ASSERT_TRUE(WritePackKeyFiles(vendorKey, vendorPublic, error)) << error;
  ASSERT_TRUE(WritePackKeyFiles(otherKey, otherPublic, error)) << error;
  ASSERT_TRUE(ReadPackKeyFile(vendorKey, vendorSeed, error));
  ASSERT_TRUE(ReadPackKeyFile(vendorPublic, vendor, error));
  ASSERT_TRUE(ReadPackKeyFile(otherKey, otherSeed, error));
  ASSERT_TRUE(ReadPackKeyFile(otherPublic, other, error));
  EXPECT_EQ(PackPublicKey(vendorSeed), vendor);
  // An existing private key is never overwritten.
  const std::string seedText = ReadTestFile(vendorKey);
  EXPECT_FALSE(WritePackKeyFiles(vendorKey, folder / "x.pub", error));
  EXPECT_EQ(ReadTestFile(vendorKey), seedText);

  const std::string content(3000, 'p');
  const std::string pack = WriteTestFile(folder / "pack.odb", content);
  EXPECT_EQ(VerifyPackFile(pack, vendor, error), TPackSignatureCheck::Unsigned);
  ASSERT_TRUE(SignPackFile(pack, vendorSeed, error)) << error;
  EXPECT_EQ(ReadTestFile(pack).substr(0, content.size()), content);
  EXPECT_EQ(ReadTestFile(pack).size(), content.size() + PackSignatureSize);
  EXPECT_EQ(VerifyPackFile(pack, vendor, error), TPackSignatureCheck::Valid);
  EXPECT_EQ(VerifyPackFile(pack, other, error), TPackSignatureCheck::UntrustedKey);
  // Signing again replaces the trailer instead of stacking a second one.
  ASSERT_TRUE(SignPackFile(pack, otherSeed, error)) << error;
  EXPECT_EQ(ReadTestFile(pack).size(), content.size() + PackSignatureSize);
  EXPECT_EQ(VerifyPackFile(pack, other, error), TPackSignatureCheck::Valid);
  EXPECT_FALSE(SignPackFile(pack, vendor.substr(1), error));

  std::string altered = ReadTestFile(pack);
  altered[10] ^= 1;
  WriteTestFile(pack, altered);
  EXPECT_EQ(VerifyPackFile(pack, other, error), TPackSignatureCheck::BadSignature);
  error.clear();
  EXPECT_EQ(VerifyPackFile(folder / "missing.odb", other, error), TPackSignatureCheck::Unsigned);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(SignPackFile(folder / "missing.odb", otherSeed, error));
}

TEST(PackSignatureTool, KeyFilesMustHoldKeys) {
  TTestFolder folder;
  std::string key, error;
  for (const std::string& text : {std::string(""), std::string("abcd"), std::string(64, 'g'), std::string(66, '0'),
                                  std::string(5000, '0')}) {
    EXPECT_FALSE(ReadPackKeyFile(WriteTestFile(folder / "bad.key", text), key, error)) << text.size();
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(ReadPackKeyFile(folder / "missing.key", key, error));
  EXPECT_TRUE(ReadPackKeyFile(WriteTestFile(folder / "good.key", std::string(64, 'a') + "\r\n"), key, error));
  EXPECT_EQ(key, std::string(32, '\xaa'));
}
