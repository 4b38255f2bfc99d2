// Signing of setup packs: key files, signing in place, checking; and the
// signing commands of veltrim-pack with their exit codes.
#include <windows.h>

#include "TestPacks.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Paths.h"
#include "common/Win32Text.h"
#include "installer/PackSignatureFiles.h"
#include "odb/TExtractor.h"

namespace {

// Runs the tool with the arguments; its exit code, or -1 when it did not run.
int RunPackTool(const std::string& arguments) {
  // The executable path is quoted because the test folder may hold spaces; arguments are appended
  // as they are, so callers quote their own paths with Quoted.
  std::u16string command = AnsiToWide("\"" + ExecutableFolder() + "\\veltrim-pack.exe\" " + arguments);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may write into its command-line buffer, so it gets the writable data() of a
  // local string rather than a literal.
  if (!CreateProcessW(nullptr, W(command.data()), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process))
    return -1;
  // Waits at most 60 seconds; if the tool is still running, GetExitCodeProcess reports
  // STILL_ACTIVE (259), which matches none of the expected codes 0, 1 or 2, so a hang shows up as
  // a failed expectation.
  WaitForSingleObject(process.hProcess, 60000);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  // CreateProcessW opens both a thread and a process handle; both are closed even though only the
  // process handle is used.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

// Keeps a path with spaces as one argument, for example "vt sign ...\VeltrimSetupPack 9.odb".
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace

TEST(PackSignatureTool, ExitCodesOfTheCommands) {
  // The folder prefix ends in a space, so every path given to the tool contains a space and
  // depends on Quoted.
  TTestFolder folder("vt sign ");
  const std::string vendorKey = folder / "vendor.key", vendorPublic = folder / "vendor.pub";
  const std::string otherKey = folder / "other.key", otherPublic = folder / "other.pub";
  std::string error;
  // The vendor pair comes from the tool's keygen and the other pair from the library, so the tool
  // must read key files written by either.
  ASSERT_EQ(RunPackTool("keygen " + Quoted(vendorKey) + " " + Quoted(vendorPublic)), 0);
  ASSERT_TRUE(WritePackKeyFiles(otherKey, otherPublic, error)) << error;
  const std::string content = MakeTestPack({{"Veltrim.exe", "MZ"}});
  const std::string pack = WriteTestFile(folder / "VeltrimSetupPack 9.odb", content);
  // Exit codes of the tool: 0 for signed or verified, 1 for a pack signed by a key other than the
  // one given, and 2 for a command missing its --key option.
  ASSERT_EQ(RunPackTool("sign --key " + Quoted(vendorKey) + " " + Quoted(pack)), 0);
  EXPECT_EQ(RunPackTool("verify --key " + Quoted(vendorPublic) + " " + Quoted(pack)), 0);
  EXPECT_EQ(RunPackTool("verify --key " + Quoted(otherPublic) + " " + Quoted(pack)), 1);
  EXPECT_EQ(RunPackTool("sign " + Quoted(pack)), 2);
}

TEST(PackSignatureTool, KeyFilesSigningAndChecking) {
  TTestFolder folder;
  const std::string vendorKey = folder / "vendor.key", vendorPublic = folder / "vendor.pub";
  const std::string otherKey = folder / "other.key", otherPublic = folder / "other.pub";
  std::string error, vendorSeed, vendor, other, otherSeed;
  ASSERT_TRUE(WritePackKeyFiles(vendorKey, vendorPublic, error)) << error;
  ASSERT_TRUE(WritePackKeyFiles(otherKey, otherPublic, error)) << error;
  // ReadPackKeyFile reads private and public key files alike and gives the raw key bytes.
  ASSERT_TRUE(ReadPackKeyFile(vendorKey, vendorSeed, error));
  ASSERT_TRUE(ReadPackKeyFile(vendorPublic, vendor, error));
  ASSERT_TRUE(ReadPackKeyFile(otherKey, otherSeed, error));
  ASSERT_TRUE(ReadPackKeyFile(otherPublic, other, error));
  // The public key derived from the private seed equals the one written beside it.
  EXPECT_EQ(PackPublicKey(vendorSeed), vendor);
  // An existing private key is never overwritten.
  const std::string seedText = ReadTestFile(vendorKey);
  // Fails although the public file name is new, and the private file keeps its exact text.
  EXPECT_FALSE(WritePackKeyFiles(vendorKey, folder / "x.pub", error));
  EXPECT_EQ(ReadTestFile(vendorKey), seedText);

  const std::string content =
      MakeTestPack({{"Veltrim.exe", SampleContent(3000)}, {"sub\\readme.txt", "hello"}, {"empty.txt", ""}});
  const std::string pack = WriteTestFile(folder / "pack.odb", content);
  EXPECT_EQ(VerifyPackFile(pack, vendor, error), TPackSignatureCheck::Unsigned);
  ASSERT_TRUE(SignPackFile(pack, vendorSeed, error)) << error;
  // Signing appends a trailer: the original bytes stay as the prefix and the size grows by exactly
  // PackSignatureSize.
  EXPECT_EQ(ReadTestFile(pack).substr(0, content.size()), content);
  EXPECT_EQ(ReadTestFile(pack).size(), content.size() + PackSignatureSize);
  EXPECT_EQ(VerifyPackFile(pack, vendor, error), TPackSignatureCheck::Valid);
  EXPECT_EQ(VerifyPackFile(pack, other, error), TPackSignatureCheck::UntrustedKey);
  // A signed pack is still a valid pack: the extractor stops after the last entry.
  TTestFolder destination;
  // Starts as "unset" so that a call that never writes the error text fails the next check.
  std::string extractError = "unset";
  TExtractor().Extract(pack, destination.Path(), extractError, false);
  EXPECT_EQ(extractError, "");
  EXPECT_EQ(ReadTestFile(destination / "sub\\readme.txt"), "hello");
  EXPECT_EQ(ReadTestFile(destination / "Veltrim.exe"), SampleContent(3000));
  // Signing again replaces the trailer instead of stacking a second one.
  ASSERT_TRUE(SignPackFile(pack, otherSeed, error)) << error;
  EXPECT_EQ(ReadTestFile(pack).size(), content.size() + PackSignatureSize);
  EXPECT_EQ(VerifyPackFile(pack, other, error), TPackSignatureCheck::Valid);
  // One byte short of a public key, this 31-byte value is refused as a signing key.
  EXPECT_FALSE(SignPackFile(pack, vendor.substr(1), error));

  std::string altered = ReadTestFile(pack);
  // Flips the lowest bit of byte 10, inside the signed content.
  altered[10] ^= 1;
  WriteTestFile(pack, altered);
  EXPECT_EQ(VerifyPackFile(pack, other, error), TPackSignatureCheck::BadSignature);
  // Only whole packs are signed, and the trailer must follow the last entry.
  const std::string notAPack = WriteTestFile(folder / "text.odb", std::string(3000, 'p'));
  // The failed signing leaves the file byte for byte as it was.
  EXPECT_FALSE(SignPackFile(notAPack, otherSeed, error));
  EXPECT_EQ(ReadTestFile(notAPack), std::string(3000, 'p'));
  WriteTestFile(pack, ReadTestFile(pack) + "x");
  // At file level, a byte after the trailer gives NotAPack, because the last entry is no longer
  // followed by a trailer.
  EXPECT_EQ(VerifyPackFile(pack, other, error), TPackSignatureCheck::NotAPack);
  error.clear();
  // A missing file is reported as Unsigned with an error text, so only the error tells it apart
  // from an unsigned pack.
  EXPECT_EQ(VerifyPackFile(folder / "missing.odb", other, error), TPackSignatureCheck::Unsigned);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(SignPackFile(folder / "missing.odb", otherSeed, error));
}

TEST(PackSignatureTool, KeyFilesMustHoldKeys) {
  TTestFolder folder;
  std::string key, error;
  // Rejected texts: empty, too short, 64 non-hexadecimal characters, 66 digits (33 bytes), and
  // 5000 digits.
  for (const std::string& text : {std::string(""), std::string("abcd"), std::string(64, 'g'), std::string(66, '0'),
                                  std::string(5000, '0')}) {
    EXPECT_FALSE(ReadPackKeyFile(WriteTestFile(folder / "bad.key", text), key, error)) << text.size();
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(ReadPackKeyFile(folder / "missing.key", key, error));
  // 64 digits followed by CRLF are accepted; the line end is ignored, and each "aa" gives byte
  // 0xaa, 32 in all.
  EXPECT_TRUE(ReadPackKeyFile(WriteTestFile(folder / "good.key", std::string(64, 'a') + "\r\n"), key, error));
  EXPECT_EQ(key, std::string(32, '\xaa'));
}
