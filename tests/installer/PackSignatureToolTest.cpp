// Signing of setup packs: key files, signing in place, checking; and the
// signing commands of veltrim-pack with their exit codes.
#include <windows.h>

#include <cstring>

#include "TestPacks.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "core/TMemoryStream.h"
#include "odb/PackSignatureFiles.h"
#include "odb/TExtractor.h"

namespace {

// Runs the tool with the arguments; its exit code, or -1 when it did not run.
int RunPackTool(const std::u16string& arguments) {
  // The command line is kept in a writable string because CreateProcessW may modify the buffer it
  // is given; the executable path is quoted since the test folders contain spaces.
  std::u16string command = u"\"" + ExecutableFolder() + u"\\veltrim-pack.exe\" " + arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, W(command.data()), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process))
    return -1;
  // Holds the process and thread handles from `process` so the wait and the exit-code read below
  // can use them.
  const TProcessHandles tool(process);
  // Waits at most 60 seconds; the exit code is read whether or not the wait ended with the tool.
  WaitForSingleObject(tool.Process.Get(), 60000);
  DWORD code = 0;
  GetExitCodeProcess(tool.Process.Get(), &code);
  return static_cast<int>(code);
}

// Every path is passed quoted, because names such as "VeltrimSetupPack 9.odb" contain spaces and
// would otherwise split into two arguments.
std::u16string Quoted(const std::u16string& path) { return u"\"" + path + u"\""; }

// Reads a key file into `key`; false (with the reason) when it holds none.
bool ReadKey(const std::u16string& path, std::string& key, std::string& error) {
  // `key` is assigned only on success; on failure it keeps its earlier value and only `error`
  // tells why.
  const std::optional<std::string> read = ReadPackKeyFile(path, error);
  if (read) key = *read;
  return read.has_value();
}

// Runs the tool in the folder with the arguments.
TProgramRun RunPackToolIn(const std::u16string& folder, const std::u16string& arguments) {
  // Unlike RunPackTool, this also captures standard output and errors, and runs in `folder` so
  // that relative paths resolve from there.
  return RunConsoleProgram(u"\"" + ExecutableFolder() + u"\\veltrim-pack.exe\" " + arguments, folder);
}

}  // namespace

// Exit codes as the tests rely on them: 0 for success, 1 when verification fails, 2 for a command
// used wrongly (here "sign" without "--key").
TEST(PackSignatureTool, ExitCodesOfTheCommands) {
  TTestFolder folder("vt sign ");
  const std::u16string vendorKey = folder / "vendor.key", vendorPublic = folder / "vendor.pub";
  const std::u16string otherKey = folder / "other.key", otherPublic = folder / "other.pub";
  std::string error;
  // The vendor pair comes from the tool's keygen and the other pair from the library, so both
  // kinds of key file are read the same way.
  ASSERT_EQ(RunPackTool(u"keygen " + Quoted(vendorKey) + u" " + Quoted(vendorPublic)), 0);
  ASSERT_TRUE(WritePackKeyFiles(otherKey, otherPublic, error)) << error;
  const std::string content = MakeTestPack({{"Veltrim.exe", "MZ"}});
  const std::u16string pack = WriteTestFile(folder / "VeltrimSetupPack 9.odb", content);
  ASSERT_EQ(RunPackTool(u"sign --key " + Quoted(vendorKey) + u" " + Quoted(pack)), 0);
  EXPECT_EQ(RunPackTool(u"verify --key " + Quoted(vendorPublic) + u" " + Quoted(pack)), 0);
  // The pack signed with the vendor key fails against the other public key, and that check yields
  // 1.
  EXPECT_EQ(RunPackTool(u"verify --key " + Quoted(otherPublic) + u" " + Quoted(pack)), 1);
  EXPECT_EQ(RunPackTool(u"sign " + Quoted(pack)), 2);
}

TEST(PackSignatureTool, KeyFilesSigningAndChecking) {
  // Key files and packs in a folder whose name code page 1250 cannot hold.
  TTestFolder folder(u"Дизайн", ShortPath(TempFolder()));
  const std::u16string vendorKey = folder / "vendor.key", vendorPublic = folder / "vendor.pub";
  const std::u16string otherKey = folder / "other.key", otherPublic = folder / "other.pub";
  std::string error, vendorSeed, vendor, other, otherSeed;
  ASSERT_TRUE(WritePackKeyFiles(vendorKey, vendorPublic, error)) << error;
  ASSERT_TRUE(WritePackKeyFiles(otherKey, otherPublic, error)) << error;
  ASSERT_TRUE(ReadKey(vendorKey, vendorSeed, error));
  ASSERT_TRUE(ReadKey(vendorPublic, vendor, error));
  ASSERT_TRUE(ReadKey(otherKey, otherSeed, error));
  ASSERT_TRUE(ReadKey(otherPublic, other, error));
  // The public key derived from the private seed must equal the one written beside it.
  EXPECT_EQ(PackPublicKey(vendorSeed), vendor);
  // An existing private key is never overwritten.
  const std::string seedText = ReadTestFile(vendorKey);
  // Writing over an existing private key fails, and the test then checks that its bytes are
  // unchanged.
  EXPECT_FALSE(WritePackKeyFiles(vendorKey, folder / "x.pub", error));
  EXPECT_EQ(ReadTestFile(vendorKey), seedText);

  const std::string content =
      MakeTestPack({{"Veltrim.exe", SampleContent(3000)}, {"sub\\readme.txt", "hello"}, {"empty.txt", ""}});
  const std::u16string pack = WriteTestFile(folder / u"pack Ørsted.odb", content);
  // A freshly built pack has no trailer, so it checks as Unsigned rather than as a bad signature.
  EXPECT_EQ(VerifyPackFile(pack, vendor, error), TPackSignatureCheck::Unsigned);
  ASSERT_TRUE(SignPackFile(pack, vendorSeed, error)) << error;
  // Signing in place appends exactly PackSignatureSize bytes and leaves every original byte where
  // it was.
  EXPECT_EQ(ReadTestFile(pack).substr(0, content.size()), content);
  EXPECT_EQ(ReadTestFile(pack).size(), content.size() + PackSignatureSize);
  EXPECT_EQ(VerifyPackFile(pack, vendor, error), TPackSignatureCheck::Valid);
  // A well-formed signature by a key that is not the one passed yields UntrustedKey, not
  // BadSignature.
  EXPECT_EQ(VerifyPackFile(pack, other, error), TPackSignatureCheck::UntrustedKey);
  // A signed pack is still a valid pack: the extractor stops after the last entry.
  TTestFolder destination;
  // Starts non-empty so that an empty string afterwards proves Extract cleared it.
  std::u16string extractError = u"unset";
  TExtractor().Extract(pack, destination.Path(), extractError, false);
  EXPECT_EQ(extractError, u"");
  EXPECT_EQ(ReadTestFile(destination / "sub\\readme.txt"), "hello");
  EXPECT_EQ(ReadTestFile(destination / "Veltrim.exe"), SampleContent(3000));
  // Signing again replaces the trailer instead of stacking a second one.
  ASSERT_TRUE(SignPackFile(pack, otherSeed, error)) << error;
  EXPECT_EQ(ReadTestFile(pack).size(), content.size() + PackSignatureSize);
  EXPECT_EQ(VerifyPackFile(pack, other, error), TPackSignatureCheck::Valid);
  // Key files decode 64 hex digits to 32 bytes, so this 31-byte key must be refused as a signing
  // seed.
  EXPECT_FALSE(SignPackFile(pack, vendor.substr(1), error));

  std::string altered = ReadTestFile(pack);
  // Flipping one bit inside the signed content keeps the layout whole but breaks the signature.
  altered[10] ^= 1;
  WriteTestFile(pack, altered);
  EXPECT_EQ(VerifyPackFile(pack, other, error), TPackSignatureCheck::BadSignature);
  // Only whole packs are signed, and the trailer must follow the last entry.
  const std::u16string notAPack = WriteTestFile(folder / "text.odb", std::string(3000, 'p'));
  EXPECT_FALSE(SignPackFile(notAPack, otherSeed, error));
  EXPECT_EQ(ReadTestFile(notAPack), std::string(3000, 'p'));
  // One byte after the trailer means the trailer no longer ends the file, so the pack counts as
  // NotAPack even though it holds a valid signature.
  WriteTestFile(pack, ReadTestFile(pack) + "x");
  EXPECT_EQ(VerifyPackFile(pack, other, error), TPackSignatureCheck::NotAPack);
  error.clear();
  // An unreadable file gives no result at all (nullopt) plus a reason, which is distinct from
  // NotAPack.
  EXPECT_EQ(VerifyPackFile(folder / "missing.odb", other, error), std::nullopt);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(SignPackFile(folder / "missing.odb", otherSeed, error));
}

TEST(PackSignatureTool, KeyFilesMustHoldKeys) {
  TTestFolder folder;
  std::string key, error;
  // Rejected contents: empty, too short, 64 non-hex characters, 66 digits (one byte too many), and
  // a very long file.
  for (const std::string& text : {std::string(""), std::string("abcd"), std::string(64, 'g'), std::string(66, '0'),
                                  std::string(5000, '0')}) {
    EXPECT_FALSE(ReadKey(WriteTestFile(folder / "bad.key", text), key, error)) << text.size();
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(ReadKey(folder / "missing.key", key, error));
  // A trailing line break is accepted; the 64 digits "aa…" decode to 32 bytes of 0xAA.
  EXPECT_TRUE(ReadKey(WriteTestFile(folder / "good.key", std::string(64, 'a') + "\r\n"), key, error));
  EXPECT_EQ(key, std::string(32, '\xaa'));
}

TEST(PackTool, HelpGoesToStandardOutputAndEndsWell) {
  TTestFolder folder;
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const TProgramRun run = RunPackToolIn(folder.Path(), Utf8ToWide(option));
    EXPECT_EQ(run.ExitCode, 0);
    // rfind(text, 0) == 0 holds only when the output starts with the text.
    EXPECT_EQ(run.Output.rfind("Usage: veltrim-pack COMMAND ARGUMENTS\n", 0), 0u) << run.Output;
    EXPECT_NE(run.Output.find("  create FOLDER PACK"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Errors, "");
  }
  const TProgramRun unknown = RunPackToolIn(folder.Path(), u"--frobnicate");
  EXPECT_EQ(unknown.ExitCode, 2);
  EXPECT_EQ(unknown.Output, "");
  // An unknown option goes to standard error with the usage text after the message, and exits with
  // 2 like other usage errors.
  EXPECT_EQ(unknown.Errors.rfind("Unknown command: --frobnicate\nUsage: veltrim-pack", 0), 0u) << unknown.Errors;
}

TEST(PackTool, MessagesNameFilesAsTheyWereTyped) {
  // Provides the same folder under a Windows path and a host (Unix) path, so commands can be given
  // either form.
  THostFolder host("veltrim-pack");
  ForceFolder(host.Windows + u"\\work\\src\\sub");
  WriteTestFile(host.Windows + u"\\work\\src\\sub\\a.txt", "a");
  const std::u16string work = host.Windows + u"\\work";
  const struct {
    std::string Arguments;
    int ExitCode;
    std::string Output, Errors;
  } cases[] = {
      // Relative paths, from the current folder.
      {"create src VeltrimSetupPack.odb", 0, "Created VeltrimSetupPack.odb: 1 files.\n", ""},
      {"create \"no such folder\" out.odb", 1, "", "Error: Folder not found: no such folder\n"},
      {"create src/sub ../sub.odb", 0, "Created ../sub.odb: 1 files.\n", ""},
      // Host paths as a shell user types them.
      {"check " + host.Unix + "/work/VeltrimSetupPack.odb", 0, "Pack is sound: 1 files.\n", ""},
      {"list " + host.Unix + "/work/missing.odb", 1, "", "Error: " + host.Unix + "/work/missing.odb: "},
      {"keygen keys.key keys.pub", 0,
       "Key pair written; the public key (keys.pub) goes into the build's trusted keys.\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments);
    const TProgramRun run = RunPackToolIn(work, Utf8ToWide(c.Arguments));
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    EXPECT_EQ(run.Output, c.Output);
    // Only a prefix of the errors is compared, because the system's reason text after the file
    // name varies.
    EXPECT_EQ(run.Errors.substr(0, c.Errors.size()), c.Errors);
    // Paths typed in host form must not come back converted to a Z: drive path in any message.
    EXPECT_EQ(run.Output.find("Z:\\"), std::string::npos);
    EXPECT_EQ(run.Errors.find("Z:\\"), std::string::npos) << run.Errors;
  }
  // "../sub.odb" was resolved from the work folder, so the pack lands beside it in the host
  // folder.
  EXPECT_TRUE(TestFileExists(host.Windows + u"\\sub.odb"));
}

TEST(PackTool, TheBuildTrustsPublicKeyFilesOnly) {
  // The build's settings script, run as the build runs it.
  THostFolder host("veltrim-pack");
  std::string error;
  ASSERT_TRUE(WritePackKeyFiles(host.Windows + u"\\vendor.key", host.Windows + u"\\vendor.pub", error)) << error;
  ASSERT_TRUE(WritePackKeyFiles(host.Windows + u"\\next.key", host.Windows + u"\\next.pub", error)) << error;
  std::string vendor, next;
  ASSERT_TRUE(ReadKey(host.Windows + u"\\vendor.pub", vendor, error));
  ASSERT_TRUE(ReadKey(host.Windows + u"\\next.pub", next, error));
  WriteTestFile(host.Windows + u"\\odd.pub", "not a key\n");
  // A file of the host folder by its (ASCII) name.
  const auto inHost = [&](const std::string& name) { return host.Windows + u"\\" + Utf8ToWide(name); };
  // Runs the script with the keys; its exit code and the header it wrote.
  const auto configure = [&](const std::string& name, const std::string& keys, const std::string& site) {
    // The shell writes CMake's exit status to NAME.rc after the run, and its output to NAME.log,
    // so the test needs no process handle to learn the result.
    const std::string script = "cd " + host.Unix + " && " VELTRIM_CMAKE_COMMAND " -DVELTRIM_WEB_SITE='" + site +
                               "' -DVELTRIM_TRUSTED_KEYS='" + keys + "' -DOUTPUT=" + name +
                               ".h -P " VELTRIM_BUILD_SETTINGS_SCRIPT " >" + name + ".log 2>&1; echo $? >" + name +
                               ".rc\n";
    WriteTestFile(inHost(name + ".sh"), script);
    std::string command = "/bin/sh " + host.Unix + "/" + name + ".sh";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The script tells its end through the .rc file; its handles are only closed.
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      const TProcessHandles script(process);
    }
    const std::u16string rc = inHost(name + ".rc");
    // Polls every 50 ms for up to 60 seconds; a missing file reads as "<missing>", which has no
    // line break, so polling continues until the shell has written the status line.
    for (int waited = 0; waited < 60000 && ReadTestFile(rc).find('\n') == std::string::npos; waited += 50) Sleep(50);
    return std::make_pair(ReadTestFile(rc), ReadTestFile(inHost(name + ".h")));
  };

  // Keys are separated by ';'; "vendor.pub" is relative to the folder the script changes into, and
  // the other key path is absolute.
  const auto good = configure("good", "vendor.pub;" + host.Unix + "/next.pub", "http://www.example.com:8080/");
  EXPECT_EQ(good.first, "0\n");
  // The trailing slash of the site address does not reach the header.
  EXPECT_NE(good.second.find("#define VELTRIM_WEB_SITE \"http://www.example.com:8080\"\n"), std::string::npos)
      << good.second;
  // Each trusted key appears as hex in quotes followed by ", ", including the last one.
  EXPECT_NE(good.second.find("#define VELTRIM_TRUSTED_PACK_KEYS \"" + HexEncode(vendor) + "\", \"" + HexEncode(next) +
                             "\", \n"),
            std::string::npos)
      << good.second;
  const auto none = configure("none", "", "http://veltrim.example");
  EXPECT_EQ(none.first, "0\n");
  // With no keys the define is still written, but left empty.
  EXPECT_NE(none.second.find("#define VELTRIM_TRUSTED_PACK_KEYS \n"), std::string::npos) << none.second;
  // A private key, a file that holds no key, a missing file and an address
  // that would break the program's text stop the build.
  for (const auto& [keys, site] : {std::pair<std::string, std::string>{"vendor.key", "http://a.example"},
                                   {"odd.pub", "http://a.example"},
                                   {"missing.pub", "http://a.example"},
                                   {"vendor.pub", "http://a.example/\"x"}}) {
    SCOPED_TRACE(keys + " " + site);
    const auto bad = configure("bad", keys, site);
    EXPECT_NE(bad.first, "0\n");
    // A refused configuration writes no header at all.
    EXPECT_EQ(bad.second, "<missing>");
    if (keys == "vendor.key") {
      EXPECT_NE(ReadTestFile(inHost("bad.log")).find("private key"), std::string::npos);
    }
    // The old .rc is removed so that the next case's polling cannot read this case's status.
    DeleteFileW(W(inHost("bad.rc")));
  }
}

namespace {

// Reads four bytes at `at` in native byte order; the caller must keep at + 4 within the data.
int32_t IntegerAt(const std::string& data, size_t at) {
  int32_t value = 0;
  memcpy(&value, data.data() + at, sizeof value);
  return value;
}

// Works on a copy, so each case below gets its own altered pack.
std::string WithIntegerAt(std::string data, size_t at, int32_t value) {
  memcpy(data.data() + at, &value, sizeof value);
  return data;
}

}  // namespace

TEST(PackSignatureFiles, ContentEndAndChecksOfWholeDamagedTruncatedAndSignedPacks) {
  const std::optional<TPackKeyPair> vendorKeys = GeneratePackKeyPair(), strangerKeys = GeneratePackKeyPair();
  ASSERT_TRUE(vendorKeys && strangerKeys);
  const std::string vendorSeed = vendorKeys->Private, vendor = vendorKeys->Public;
  const std::string strangerSeed = strangerKeys->Private;
  const auto signedBy = [](const std::string& content, const std::string& seed) {
    return content + MakePackSignature(content.data(), content.size(), seed).value();
  };
  // Two entries, the second one well compressible: Integer 2, then per entry
  // a 5-byte name (4 + 5 bytes), the time (8), the sizes C and R, C bytes.
  const std::string pack = MakeTestPack({{"a.exe", SampleContent(3000)}, {"b.txt", std::string(20000, 'z')}});
  // The first entry's sizes start after the count (4), the name length (4), the five-byte name and
  // the time (8), which gives offset 21.
  const size_t firstSizes = 4 + 4 + 5 + 8;
  // The second entry starts after the first entry's two sizes (8) and its C compressed bytes.
  const size_t second = firstSizes + 8 + static_cast<size_t>(IntegerAt(pack, firstSizes));
  const size_t secondSizes = second + 4 + 5 + 8;
  const int32_t secondCompressed = IntegerAt(pack, secondSizes);
  // The second entry's compressed bytes must end the pack exactly; otherwise the offsets above are
  // wrong.
  ASSERT_EQ(secondSizes + 8 + static_cast<size_t>(secondCompressed), pack.size());
  ASSERT_EQ(IntegerAt(pack, secondSizes + 4), 20000);
  // The second block starting with a block of the reserved type.
  std::string damagedBytes = pack;
  damagedBytes[secondSizes + 8] = static_cast<char>(0xFF);
  // -1 marks the cases where FindPackContentEnd finds no content end.
  const int64_t none = -1;

  const struct {
    const char* Name;
    std::string Data;
    int64_t End;  // none: not a whole pack's layout
    TPackSignatureCheck Check;
  } cases[] = {
      {"whole", pack, static_cast<int64_t>(pack.size()), TPackSignatureCheck::Unsigned},
      {"no entries", std::string(4, '\0'), 4, TPackSignatureCheck::Unsigned},
      {"signed", signedBy(pack, vendorSeed), static_cast<int64_t>(pack.size()), TPackSignatureCheck::Valid},
      {"signed by a stranger", signedBy(pack, strangerSeed), static_cast<int64_t>(pack.size()),
       TPackSignatureCheck::UntrustedKey},
      {"empty", "", none, TPackSignatureCheck::NotAPack},
      {"negative entry count", WithIntegerAt(pack, 0, -1), none, TPackSignatureCheck::NotAPack},
      {"more entries than present", WithIntegerAt(pack, 0, 3), none, TPackSignatureCheck::NotAPack},
      {"last block cut short", pack.substr(0, pack.size() - 1), none, TPackSignatureCheck::NotAPack},
      {"cut inside the last block's sizes", pack.substr(0, secondSizes + 6), none, TPackSignatureCheck::NotAPack},
      {"cut inside the last name", pack.substr(0, second + 6), none, TPackSignatureCheck::NotAPack},
      {"trailing garbage", pack + "garbage", static_cast<int64_t>(pack.size()), TPackSignatureCheck::NotAPack},
      {"signed, then garbage", signedBy(pack, vendorSeed) + "x", static_cast<int64_t>(pack.size()),
       TPackSignatureCheck::NotAPack},
      {"compressed size beyond the data", WithIntegerAt(pack, secondSizes, secondCompressed + 1), none,
       TPackSignatureCheck::NotAPack},
      {"largest compressed size", WithIntegerAt(pack, secondSizes, INT32_MAX), none, TPackSignatureCheck::NotAPack},
      {"negative compressed size", WithIntegerAt(pack, secondSizes, -1), none, TPackSignatureCheck::NotAPack},
      {"negative uncompressed size", WithIntegerAt(pack, secondSizes + 4, -1), none, TPackSignatureCheck::NotAPack},
      {"uncompressed size beyond the ratio limit", WithIntegerAt(pack, secondSizes + 4, secondCompressed * 1032 + 1),
       none, TPackSignatureCheck::NotAPack},
      // Sizes within the limits but blocks that do not inflate to them: the
      // layout is whole, the pack is not.
      {"uncompressed size wrong but within the limit", WithIntegerAt(pack, secondSizes + 4, 19999),
       static_cast<int64_t>(pack.size()), TPackSignatureCheck::NotAPack},
      {"damaged compressed bytes", damagedBytes, static_cast<int64_t>(pack.size()), TPackSignatureCheck::NotAPack},
      {"damaged compressed bytes signed by a stranger", signedBy(damagedBytes, strangerSeed),
       static_cast<int64_t>(pack.size()), TPackSignatureCheck::NotAPack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream stream;
    stream.WriteBuffer(c.Data.data(), static_cast<int64_t>(c.Data.size()));
    // value_or maps "no content end" to `none`, so a single comparison covers both outcomes.
    EXPECT_EQ(FindPackContentEnd(stream).value_or(none), c.End);
    // Only the vendor key is trusted, so the stranger's signatures give UntrustedKey, except when
    // the content itself is already no pack.
    EXPECT_EQ(CheckPackInMemory(stream, {vendor}), c.Check);
    // The data itself is left as it was.
    ASSERT_EQ(stream.Size(), static_cast<int64_t>(c.Data.size()));
    // An empty stream may have no memory, so "" stands in for the zero-length comparison.
    EXPECT_EQ(std::string(stream.Memory() ? stream.Memory() : "", c.Data.size()), c.Data);
  }
  // Only packs that extract are signed.
  TTestFolder folder;
  const std::u16string damaged = WriteTestFile(folder / "damaged.odb", damagedBytes);
  std::string error;
  // This pack's layout is whole but its blocks do not inflate, so signing fails and the file keeps
  // its bytes.
  EXPECT_FALSE(SignPackFile(damaged, vendorSeed, error));
  EXPECT_EQ(ReadTestFile(damaged), damagedBytes);
}
