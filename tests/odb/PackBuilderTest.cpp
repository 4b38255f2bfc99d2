// The vendor's pack builder against the installer's extractor.
#include <windows.h>

#include <algorithm>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "core/Exception.h"
#include "odb/SetupPack.h"
#include "odb/TExtractor.h"

TEST(PackBuilder, BuildsWhatTheExtractorRecreates) {
  // The second source, pack and destination lie in folders whose names code
  // page 1250 cannot hold: only the names inside the pack must fit it.
  for (const std::u16string base : {u"", u"Дизайн\\"}) {
    SCOPED_TRACE(Utf8(base));
    TTestFolder folder;
    const std::u16string source = folder / (base + u"source");
    ForceFolder(source + u"\\bin\\plugins");
    WriteTestFile(source + u"\\Veltrim.exe", std::string(50000, 'e'));
    WriteTestFile(source + u"\\bin\\plugins\\p.dll", "plugin");
    WriteTestFile(source + u"\\empty.txt", "");
    // A pack written inside the folder it packs leaves itself out.
    const std::u16string pack = source + u"\\VeltrimSetupPack.odb";
    std::vector<std::string> reported;
    EXPECT_EQ(CreatePack(source, pack, [&](int32_t done, int32_t total, const std::string& name) {
                EXPECT_EQ(total, 3);
                EXPECT_EQ(done, static_cast<int32_t>(reported.size()) + 1);
                reported.push_back(name);
              }),
              3);
    EXPECT_EQ(reported, (std::vector<std::string>{"Veltrim.exe", "bin\\plugins\\p.dll", "empty.txt"}));

    const std::u16string out = folder / (base + u"Ørsted");
    TExtractor extractor;
    std::u16string error = u"unset";
    extractor.Extract(pack, out, error, false);
    EXPECT_EQ(error, u"");
    for (const std::string& name : reported) {
      const std::u16string relative = u"\\" + TestWide(name);
      EXPECT_EQ(ReadTestFile(out + relative), ReadTestFile(source + relative)) << name;
      EXPECT_EQ(FileModifiedTime(out + relative), FileModifiedTime(source + relative)) << name;
    }
    EXPECT_FALSE(TestFileExists(out + u"\\VeltrimSetupPack.odb"));
  }
}

TEST(PackBuilder, FailedBuildKeepsTheOldPack) {
  TTestFolder folder;
  const std::u16string source = folder / "source";
  ForceFolder(source);
  WriteTestFile(source + u"\\a.txt", "a");
  const std::u16string busy = WriteTestFile(source + u"\\b.txt", "b");
  const std::u16string pack = WriteTestFile(folder / "pack.odb", "old pack");
  // A file that cannot be read stops the build half-way.
  TKernelHandle holder(CreateFileW(W(busy), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder);
  EXPECT_THROW(CreatePack(source, pack, {}), Exception);
  holder.Reset();
  EXPECT_EQ(ReadTestFile(pack), "old pack");
  TWideStringList files;
  ListFiles(folder.Path(), u"*", false, false, false, files);
  EXPECT_EQ(files.Count(), 1);  // no temporary file left behind

  EXPECT_THROW(CreatePack(folder / "missing", pack, {}), Exception);
  EXPECT_EQ(ReadTestFile(pack), "old pack");

  // A file name that the pack's code page 1250 cannot hold would come out
  // under another name: the build refuses it and names it.
  DeleteFileW(W(busy));
  WriteTestFile(source + u"\\Дизайн.txt", "d");
  try {
    CreatePack(source, pack, {});
    ADD_FAILURE() << "built a pack";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("code page 1250"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(ReadTestFile(pack), "old pack");
  files.Clear();
  ListFiles(folder.Path(), u"*", false, false, false, files);
  EXPECT_EQ(files.Count(), 1);
}
