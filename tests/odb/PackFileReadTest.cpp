// A pack built by the pack builder (zlib) extracts with the extractor
// through the buffered file reader: entries smaller and larger than the read
// buffer, empty ones, sub-folders; every cut of the file ends in the
// damaged-pack message with the complete entries before it written.
#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Paths.h"
#include "common/SystemErrors.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "odb/SetupPack.h"
#include "odb/TExtractor.h"

namespace {

const std::string Damaged = "Wskazany pakiet instalacyjny jest uszkodzony."_cp;

struct TEntry {
  std::string Name;
  std::string Content;
};

std::vector<TEntry> Entries() {
  std::mt19937 random(3);
  const auto noise = [&](size_t size) {
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(random());
    return data;
  };
  // Sorted as the builder stores them.
  return {
      {"a.txt", "first"},
      {"b\\big-noise.bin", noise(3 << 20)},            // bypasses the read buffer
      {"b\\c\\empty.dat", std::string()},
      {"b\\c\\runs.bin", std::string(5 << 20, 'r')},   // a tiny block for a large file
      {"b\\middle.bin", noise((1 << 20) - 3)},         // straddles buffer refills
      {"z.txt", "last"},
  };
}

uint64_t LastWriteTime(const std::u16string& path, bool* allEqual = nullptr) {
  TKernelHandle file(CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return 0;
  FILETIME created{}, accessed{}, written{};
  GetFileTime(file.Get(), &created, &accessed, &written);
  file.Reset();
  const auto value = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  if (allEqual) *allEqual = value(created) == value(written) && value(accessed) == value(written);
  return value(written);
}

TEST(PackFileRead, BuilderPackExtractsWholeWithTimes) {
  TTestFolder folder("pfr");
  const std::u16string source = folder / "source";
  for (const TEntry& entry : Entries()) {
    const std::u16string path = source + u"\\" + AnsiToWide(entry.Name);
    ForceFolder(path.substr(0, path.find_last_of(u'\\')));
    WriteTestFile(path, entry.Content);
  }
  const std::u16string pack = folder / "VeltrimSetupPack.odb";
  ASSERT_EQ(CreatePack(source, pack, {}), static_cast<int32_t>(Entries().size()));

  TExtractor extractor;
  std::vector<int32_t> handled;
  extractor.OnProgress = [&](TExtractor*, int32_t done, int32_t) { handled.push_back(done); };
  std::u16string error;
  extractor.Extract(pack, folder / "out", error, false);
  EXPECT_EQ(Utf8(error), "");
  EXPECT_EQ(handled.size(), Entries().size());
  for (const TEntry& entry : Entries()) {
    SCOPED_TRACE(entry.Name);
    const std::u16string extracted = folder / "out" + u"\\" + AnsiToWide(entry.Name);
    // Times first: reading the content may move the last-access time.
    bool allEqual = false;
    const uint64_t written = LastWriteTime(extracted, &allEqual);
    const uint64_t original = LastWriteTime(source + u"\\" + AnsiToWide(entry.Name));
    EXPECT_TRUE(allEqual);
    // The stored date-time is a double: equal to well within a millisecond.
    EXPECT_LT(written > original ? written - original : original - written, 10000u);
    EXPECT_TRUE(ReadTestFile(extracted) == entry.Content);
  }
}

TEST(PackFileRead, EveryCutOfThePackIsDamaged) {
  TTestFolder folder("pfc");
  const std::u16string source = folder / "source";
  ForceFolder(source);
  // Two entries larger than the read buffer, so cuts fall inside the
  // buffered and the direct reads alike.
  WriteTestFile(source + u"\\one.bin", std::string(100, '1'));
  std::mt19937 random(5);
  std::string noise(3 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  WriteTestFile(source + u"\\two.bin", noise);
  const std::u16string pack = folder / "VeltrimSetupPack.odb";
  ASSERT_EQ(CreatePack(source, pack, {}), 2);
  const std::string whole = ReadTestFile(pack);
  const size_t firstEnd = 4 + 4 + 7 + 8;  // count, name, time: then the first block
  for (const size_t cut : {size_t(0), size_t(3), firstEnd + 5, whole.size() / 2, whole.size() - (1 << 20) - 1,
                           whole.size() - 1}) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
    TTestFolder out("pfo");
    const std::u16string cutPack = WriteTestFile(out / "VeltrimSetupPack.odb", whole.substr(0, cut));
    std::u16string error;
    TExtractor().Extract(cutPack, out / "x", error, false);
    EXPECT_EQ(Utf8(error), Utf8(AnsiToWide(Damaged)));
    EXPECT_FALSE(TestFileExists(out / "x\\two.bin"));
    // The first entry is whole once its block lies before the cut.
    if (cut > whole.size() / 2) {
      EXPECT_EQ(ReadTestFile(out / "x\\one.bin"), std::string(100, '1'));
    }
  }
}

}  // namespace

namespace {

TEST(PackFileRead, ExistingTargetsAreTruncatedAndUnwritableOnesStopTheExtraction) {
  TTestFolder folder("pfw");
  const std::u16string source = folder / "source";
  ForceFolder(source);
  WriteTestFile(source + u"\\a.txt", "new");
  WriteTestFile(source + u"\\b.txt", "bee");
  WriteTestFile(source + u"\\c.txt", "sea");
  const std::u16string pack = folder / "VeltrimSetupPack.odb";
  ASSERT_EQ(CreatePack(source, pack, {}), 3);
  const std::u16string out = folder / "out";
  ForceFolder(out);
  WriteTestFile(out + u"\\a.txt", std::string(100000, 'o'));
  // The tests may run with rights that ignore the read-only attribute: the
  // target is held open by a handle that shares nothing instead.
  const std::u16string locked = WriteTestFile(out + u"\\b.txt", "old");
  TKernelHandle holder(CreateFileW(W(locked), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder);

  std::vector<int32_t> handled;
  TExtractor extractor;
  extractor.OnProgress = [&](TExtractor*, int32_t done, int32_t) { handled.push_back(done); };
  std::u16string error;
  extractor.Extract(pack, out, error, false);
  holder.Reset();
  EXPECT_EQ(Utf8(error), Utf8(AnsiToWide("Nie powiódł się zapis pliku "_cp) + u"\"" + locked + u"\": " +
                              AnsiToWide(SystemErrorText(ERROR_SHARING_VIOLATION))));
  EXPECT_EQ(handled, std::vector<int32_t>{1});
  EXPECT_EQ(ReadTestFile(out + u"\\a.txt"), "new");
  EXPECT_EQ(ReadTestFile(locked), "old");
  EXPECT_FALSE(TestFileExists(out + u"\\c.txt"));
}

}  // namespace
