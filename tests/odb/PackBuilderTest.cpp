// The vendor's pack builder against the installer's extractor.
#include <windows.h>

#include <algorithm>

#include "PackBuilder.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "classlib/Exception.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/Win32Text.h"
#include "odb/TExtractor.h"

TEST(PackBuilder, BuildsWhatTheExtractorRecreates) {
  TTestFolder folder;
  const std::string source = folder / "source";
  ForceFolder(source + "\\bin\\plugins");
  WriteTestFile(source + "\\Veltrim.exe", std::string(50000, 'e'));
  WriteTestFile(source + "\\bin\\plugins\\p.dll", "plugin");
  WriteTestFile(source + "\\empty.txt", "");
  // A pack written inside the folder it packs leaves itself out.
  const std::string pack = source + "\\VeltrimSetupPack.odb";
  std::vector<std::string> reported;
  EXPECT_EQ(CreatePack(source, pack, [&](int32_t done, int32_t total, const std::string& name) {
              EXPECT_EQ(total, 3);
              EXPECT_EQ(done, static_cast<int32_t>(reported.size()) + 1);
              reported.push_back(name);
            }),
            3);
  EXPECT_EQ(reported, (std::vector<std::string>{"Veltrim.exe", "bin\\plugins\\p.dll", "empty.txt"}));

  TExtractor extractor;
  std::string error = "unset";
  extractor.Extract(pack, folder / "out", error, false);
  EXPECT_EQ(error, "");
  for (const std::string& name : reported) {
    EXPECT_EQ(ReadTestFile(folder / "out\\" + name), ReadTestFile(source + "\\" + name)) << name;
    EXPECT_EQ(FileModifiedTime(folder / "out\\" + name), FileModifiedTime(source + "\\" + name)) << name;
  }
  EXPECT_FALSE(TestFileExists(folder / "out\\VeltrimSetupPack.odb"));
}

TEST(PackBuilder, FailedBuildKeepsTheOldPack) {
  TTestFolder folder;
  const std::string source = folder / "source";
  ForceFolder(source);
  WriteTestFile(source + "\\a.txt", "a");
  const std::string busy = WriteTestFile(source + "\\b.txt", "b");
  const std::string pack = WriteTestFile(folder / "pack.odb", "old pack");
  // A file that cannot be read stops the build half-way.
  HANDLE holder = CreateFileW(W(AnsiToWide(busy)), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_THROW(CreatePack(source, pack, {}), Exception);
  CloseHandle(holder);
  EXPECT_EQ(ReadTestFile(pack), "old pack");
  TStringList files;
  ListFiles(folder.Path(), "*", false, false, false, files);
  EXPECT_EQ(files.Count(), 1);  // no temporary file left behind

  EXPECT_THROW(CreatePack(folder / "missing", pack, {}), Exception);
  EXPECT_EQ(ReadTestFile(pack), "old pack");
}
