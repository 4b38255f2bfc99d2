// The setup pack extractor: real packs written through the ODB stream,
// extracted into test folders; damaged and hostile packs.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/DateTime.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/SystemErrors.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "odb/TExtractor.h"
#include "odb/TODB.h"

namespace {

// The extractor's messages are UTF-16: a path in them arrives whole.
const std::u16string Damaged = TestWide("Wskazany pakiet instalacyjny jest uszkodzony."_cp);
// Only the prefix of the write failure: the tests append the quoted full path, ": ", and the
// system's error text.
const std::u16string WriteFailed = TestWide("Nie powiódł się zapis pliku "_cp);

// One pack entry as WritePack stores it and as the tests expect to find it on disk.
struct TEntry {
  std::string Name;  // as stored in the pack: code page 1250
  TDateTime Time;
  std::string Content;
};

// Values computed when first used, after the date helpers are initialised.
TDateTime SpringTime() { return EncodeDateTime({2021, 3, 4, 5, 6, 7, 0}); }
// The 500 milliseconds check that the fraction of a second reaches the file times, which are
// compared tick for tick.
TDateTime WinterTime() { return EncodeDateTime({2019, 12, 24, 18, 30, 0, 500}); }

// Builds a pack in the layout the extractor reads: an Integer count, then for each entry its
// String name, its Double time and a compressed block of its content, committed at the end.
void WritePack(const std::u16string& path, const std::vector<TEntry>& entries) {
  TODB odb("1");
  odb.OpenFile(path, true);
  odb.WriteInteger(static_cast<int32_t>(entries.size()));
  for (const TEntry& entry : entries) {
    odb.WriteString(entry.Name);
    odb.WriteDouble(entry.Time);
    TMemoryStream content;
    content.WriteBuffer(entry.Content.data(), static_cast<int64_t>(entry.Content.size()));
    content.SetPosition(0);
    odb.WriteCompressed(content);
  }
  odb.Commit();
}

// One OnProgress call. The defaulted == lets a whole vector of calls be compared with EXPECT_EQ.
struct TProgressCall {
  int32_t Handled, Total;
  bool operator==(const TProgressCall&) const = default;
};

struct TRun {
  TExtractError Kind = TExtractError::None;
  std::u16string Error;
  std::vector<TProgressCall> Progress;
};

// Error is preset to "unset", so a run that reports None but never clears the text fails the check
// below.
TRun Extract(const std::u16string& pack, const std::u16string& folder, bool testOnly = false) {
  TRun run;
  TExtractor extractor;
  extractor.OnProgress = [&](TExtractor* sender, int32_t handled, int32_t total) {
    EXPECT_EQ(sender, &extractor);
    run.Progress.push_back({handled, total});
  };
  run.Error = u"unset";
  run.Kind = extractor.Extract(pack, folder, run.Error, testOnly);
  // The kind and the text tell the same outcome.
  EXPECT_EQ(run.Kind == TExtractError::None, run.Error.empty());
  return run;
}

// Joins the two halves of a FILETIME into one 64-bit count, the form LocalDateTimeToFileTime
// returns.
uint64_t Ticks(const FILETIME& time) { return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// Every file under a folder, as paths relative to it.
void ListTree(const std::u16string& folder, const std::u16string& prefix, std::vector<std::u16string>& out) {
  WIN32_FIND_DATAW data;
  const TFindHandle find(FindFirstFileW(W(LongPath(folder + u"\\*")), &data));
  if (!find) return;
  do {
    const std::u16string name = FromW(data.cFileName);
    if (name == u"." || name == u"..") continue;
    // Folders are recursed into with their name added to the prefix, and only files are listed. An
    // empty folder therefore adds nothing, which is why the test-only run below lists no files
    // although sub\deeper exists.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ListTree(folder + u"\\" + name, prefix + name + u"\\", out);
    else
      out.push_back(prefix + name);
  } while (FindNextFileW(find.Get(), &data));
}

std::vector<std::u16string> Tree(const std::u16string& folder) {
  std::vector<std::u16string> files;
  ListTree(folder, u"", files);
  return files;
}

}  // namespace

// The second case puts the pack and the destination under folder names that code page 1250 cannot
// hold, so the paths must pass through as UTF-16 throughout.
TEST(Extractor, ExtractsFilesFoldersAndTimes) {
  struct Case {
    const char16_t* pack;
    const char16_t* destination;
  } cases[] = {
      {u"VeltrimSetupPack.odb", u"Program"},
      // Folder names outside code page 1250.
      {u"Дизайн\\VeltrimSetupPack.odb", u"Ørsted\\Дизайн"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.destination));
    TTestFolder folder;
    const std::u16string pack = folder / c.pack;
    // The pack lies in a sub-folder in the second case, and that folder is created before the pack
    // is written into it.
    ASSERT_TRUE(ForceFolder(FolderPart(pack)));
    // The first entry, 100003 bytes, is written over a 200000-byte file and must be truncated. The
    // second needs two nested folders and has a non-ASCII name. The third uses a forward slash and
    // has empty content.
    const std::vector<TEntry> entries = {
        {"Veltrim.exe", SpringTime(), std::string(100000, 'v') + "end"},
        {"Data\\Fonts\\Żółw.txt"_cp, WinterTime(), "sub-folders"},
        {"Docs/empty.txt", SpringTime(), ""},
    };
    WritePack(pack, entries);
    const std::u16string destination = folder / c.destination;
    // An existing longer file is overwritten and truncated.
    ForceFolder(destination);
    WriteTestFile(destination + u"\\Veltrim.exe", std::string(200000, 'o'));

    const TRun run = Extract(pack, destination);
    EXPECT_EQ(run.Error, u"");
    // One call per entry, counting 1 to 3 of a total of 3.
    EXPECT_EQ(run.Progress, (std::vector<TProgressCall>{{1, 3}, {2, 3}, {3, 3}}));
    for (const TEntry& entry : entries) {
      // Times first: reading the content may move the last-access time.
      const std::u16string path = destination + u"\\" + TestWide(entry.Name);
      TKernelHandle file(
          CreateFileW(W(LongPath(path)), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
      ASSERT_TRUE(file) << Utf8(path);
      FILETIME created, accessed, written;
      GetFileTime(file.Get(), &created, &accessed, &written);
      file.Reset();
      // All three times, created, accessed and written, must equal the entry's time.
      const uint64_t expected = LocalDateTimeToFileTime(entry.Time);
      EXPECT_EQ(Ticks(written), expected) << Utf8(path);
      EXPECT_EQ(Ticks(accessed), expected) << Utf8(path);
      EXPECT_EQ(Ticks(created), expected) << Utf8(path);
      EXPECT_EQ(ReadTestFile(LongPath(path)), entry.Content) << Utf8(path);
    }
  }
}

// A pack with zero entries succeeds without any progress call. A test-only run reports every entry
// and creates the folders, yet writes no file.
TEST(Extractor, ZeroEntriesAndTestOnly) {
  TTestFolder folder;
  const std::u16string empty = folder / "empty.pack";
  WritePack(empty, {});
  TRun run = Extract(empty, folder / "out");
  EXPECT_EQ(run.Error, u"");
  EXPECT_TRUE(run.Progress.empty());

  const std::u16string pack = folder / "pack";
  WritePack(pack, {{"a.txt", SpringTime(), "a"}, {"sub\\deeper\\b.txt", SpringTime(), "b"}});
  run = Extract(pack, folder / "test", true);
  EXPECT_EQ(run.Error, u"");
  EXPECT_EQ(run.Progress, (std::vector<TProgressCall>{{1, 2}, {2, 2}}));
  EXPECT_TRUE(TestFileExists(folder / "test\\sub\\deeper"));
  EXPECT_TRUE(Tree(folder / "test").empty());
}

TEST(Extractor, MissingPackGivesTheSystemText) {
  TTestFolder folder;
  const TRun run = Extract(folder / "none.pack", folder / "out");
  // The message is the load prefix followed by the system's text for the error that opening the
  // file gave.
  EXPECT_EQ(run.Error,
            TestWide("Nie powiodło się wczytanie pakietu instalacyjnego: "_cp + SystemErrorText(ERROR_FILE_NOT_FOUND)));
  // The message ends with a full stop.
  EXPECT_EQ(run.Error.back(), u'.');
  EXPECT_EQ(run.Kind, TExtractError::CannotOpenPack);
  EXPECT_TRUE(run.Progress.empty());
}

// Cutting three bytes damages the second entry's compressed block. The first entry is extracted
// and reported, and the second leaves no file at all, not even a partly written one.
TEST(Extractor, TruncatedPackKeepsTheCompleteEntries) {
  TTestFolder folder;
  const std::u16string pack = folder / "pack";
  WritePack(pack, {{"one.txt", SpringTime(), "first"}, {"two.txt", SpringTime(), std::string(5000, 't')}});
  const std::string bytes = ReadTestFile(pack);
  WriteTestFile(pack, bytes.substr(0, bytes.size() - 3));
  const TRun run = Extract(pack, folder / "out");
  EXPECT_EQ(run.Error, Damaged);
  EXPECT_EQ(run.Kind, TExtractError::DamagedPack);
  EXPECT_EQ(run.Progress, (std::vector<TProgressCall>{{1, 2}}));
  EXPECT_EQ(Tree(folder / "out"), std::vector<std::u16string>{u"one.txt"});
}

// The names a roll-back may remove: every entry, read without inflating, and
// of a damaged pack at least every entry that its extraction writes.
TEST(Extractor, EntryNamesCoverWhatTheExtractionWrites) {
  TTestFolder folder;
  const std::u16string pack = folder / "pack";
  WritePack(pack, {{"one.txt", SpringTime(), "first"},
                   {"sub\\two.txt", WinterTime(), std::string(5000, 't')},
                   {"three.bin", SpringTime(), std::string(70000, 'x')}});
  const std::vector<std::string> all{"one.txt", "sub\\two.txt", "three.bin"};
  // The names come in pack order, read without inflating any block.
  EXPECT_EQ(TExtractor::EntryNames(pack), all);
  // From a stream: read from its position, which is put back.
  TMemoryStream stream;
  const std::string bytes = ReadTestFile(pack);
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  // Read from the stream's position, which is put back afterwards.
  EXPECT_EQ(TExtractor::EntryNames(stream), all);
  EXPECT_EQ(stream.Position(), 0);

  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut in the last block", bytes.substr(0, bytes.size() - 3)},
      {"cut in the second name", bytes.substr(0, bytes.size() / 4)},
      {"the last block's data changed", [&] {
         std::string b = bytes;
         // Flipping bits in the final byte damages the end of the last deflate stream while the
         // sizes stay intact.
         b[b.size() - 1] ^= 0x55;
         return b;
       }()},
      {"not a pack", "nothing of the kind"},
  };
  // For each damaged pack, every file its extraction leaves must be among the names that
  // EntryNames returns for those same bytes, so a roll-back by those names can remove all of it.
  for (const Case& c : cases) {
    WriteTestFile(pack, c.bytes);
    TTestFolder out;
    Extract(pack, out.Path());
    const std::vector<std::string> names = TExtractor::EntryNames(pack);
    for (const std::u16string& written : Tree(out.Path())) {
      // Converted back to code page 1250 to compare with the names as they are stored.
      std::string name = WideToAnsi(written);
      EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << c.what << ": " << name;
    }
  }
}

TEST(Extractor, UnwritableTargetStopsWithTheWriteMessage) {
  TTestFolder folder;
  const std::u16string pack = folder / "pack";
  WritePack(pack, {{"first.txt", SpringTime(), "1"}, {"locked.txt", SpringTime(), "2"}, {"third.txt", SpringTime(), "3"}});
  // A destination outside code page 1250: the message names the file whole.
  const std::u16string destination = folder / u"Ørsted";
  ForceFolder(destination);
  // The tests may run with rights that ignore the read-only attribute: the
  // target is held open by another handle that shares nothing instead.
  const std::u16string locked = WriteTestFile(destination + u"\\locked.txt", "old");
  // Share mode 0 makes the extractor's open fail with a sharing violation, whatever rights the
  // test runs with.
  TKernelHandle holder(CreateFileW(W(locked), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder);
  const TRun run = Extract(pack, destination);
  // The full path of the file is given in quotes between the prefix and the system text.
  EXPECT_EQ(run.Error,
            WriteFailed + u"\"" + locked + u"\": " + TestWide(SystemErrorText(ERROR_SHARING_VIOLATION)));
  EXPECT_EQ(run.Kind, TExtractError::CannotWriteFile);
  // Only the first entry is reported: the extraction stops at the locked file, and third.txt is
  // never written.
  EXPECT_EQ(run.Progress, (std::vector<TProgressCall>{{1, 3}}));
  holder.Reset();
  // Once the holder is released, the old content is still there.
  EXPECT_EQ(ReadTestFile(locked), "old");
  EXPECT_FALSE(TestFileExists(destination + u"\\third.txt"));
}

TEST(Extractor, LinksInsideTheDestinationAreNeverWrittenThrough) {
  // A link left in the destination (the file lists of the procedures never
  // take links) to a folder or a file outside it: an entry on its way would
  // land outside the destination.
  struct TCase {
    const char* Entry;
    const char16_t* Link;     // inside the destination
    const char16_t* Target;   // inside "outside"
  };
  const TCase cases[] = {{"data\\x.txt", u"data", u"folder"},
                         {"deep\\data\\x.txt", u"deep\\data", u"folder"},
                         {"file.txt", u"file.txt", u"folder\\file.txt"}};
  for (const TCase& c : cases) {
    TTestFolder folder;
    const std::u16string outside = folder / "outside";
    ForceFolder(outside + u"\\folder");
    WriteTestFile(outside + u"\\folder\\x.txt", "outside x");
    WriteTestFile(outside + u"\\folder\\file.txt", "outside file");
    const std::u16string destination = folder / "destination";
    ForceFolder(destination + u"\\deep");
    // The first two cases link a folder; the third links the entry's file itself.
    ASSERT_TRUE(MakeHostSymbolicLink(destination + u"\\" + c.Link, outside + u"\\" + c.Target)) << c.Entry;
    const std::u16string pack = folder / "pack";
    WritePack(pack, {{"first.txt", SpringTime(), "1"}, {c.Entry, SpringTime(), "evil"}});
    const TRun run = Extract(pack, destination);
    // Only the start of the message is fixed, and it must name the entry's path inside the
    // destination. The system text that follows may vary.
    EXPECT_EQ(run.Error.rfind(WriteFailed + u"\"" + destination + u"\\" + TestWide(c.Entry) + u"\": ", 0), 0u)
        << c.Entry << ": " << WideToUtf8(run.Error);
    // Both files outside keep their content, and the entry written before the link is still
    // extracted.
    EXPECT_EQ(ReadTestFile(outside + u"\\folder\\x.txt"), "outside x") << c.Entry;
    EXPECT_EQ(ReadTestFile(outside + u"\\folder\\file.txt"), "outside file") << c.Entry;
    EXPECT_EQ(ReadTestFile(destination + u"\\first.txt"), "1") << c.Entry;
  }
}

TEST(Extractor, NamesOutsideTheDestinationAreDamage) {
  // Parent references with either separator, absolute and drive-relative drive paths, rooted and
  // UNC paths, and ".." hidden behind trailing blanks or as "...".
  const char* names[] = {"..\\escape.txt",  "../escape.txt", "sub\\..\\..\\escape.txt", "sub/../../escape.txt",
                         "..",              "C:\\escape.txt", "c:escape.txt",           "\\escape.txt",
                         "/tmp/escape.txt", "\\\\server\\share\\escape.txt", "sub\\.. \\..\\escape.txt",
                         "sub\\...\\escape.txt"};
  for (const char* name : names) {
    TTestFolder folder;
    const std::u16string pack = folder / "pack";
    WritePack(pack, {{"good.txt", SpringTime(), "good"}, {name, SpringTime(), "evil"}, {"after.txt", SpringTime(), "after"}});
    const std::u16string destination = folder / "inner\\out";
    const TRun run = Extract(pack, destination);
    EXPECT_EQ(run.Error, Damaged) << name;
    EXPECT_EQ(run.Kind, TExtractError::DamagedPack) << name;
    // Progress stops after good.txt. The extraction ends at the bad name, so after.txt is never
    // written either.
    EXPECT_EQ(run.Progress, (std::vector<TProgressCall>{{1, 3}})) << name;
    // The destination lies two levels down, so a name that climbs one or two levels would show up
    // here. Only good.txt and the pack itself may exist.
    std::vector<std::u16string> files = Tree(folder.Path());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::u16string>{u"inner\\out\\good.txt", u"pack"})) << name;
  }
  // Dots inside names are harmless.
  EXPECT_TRUE(IsSafeRelativeName("a..b\\.hidden\\x..txt"));
  EXPECT_TRUE(IsSafeRelativeName("./x.txt"));
}

TEST(Extractor, SafeRelativeNamesRefuseEveryWayOut) {
  // Refused by this check alone, whatever the check of valid entry names
  // refuses as well: each of these leaves the destination, or names the
  // folder above it once the system drops trailing dots and blanks.
  const char* refused[] = {"..",        "..\\x.txt",   "../x.txt",  "sub\\..\\x.txt", "sub/../x.txt",
                           "sub\\..",   ". .",         "...",       ".. ",             "sub\\. .\\x.txt",
                           "sub\\...\\..\\x", "\\x.txt",  "/x.txt",    "C:x.txt",         "c:\\x.txt"};
  for (const char* name : refused) EXPECT_FALSE(IsSafeRelativeName(name)) << name;
  // A single-dot component, a leading dot and a trailing dot do not reach the parent folder, so
  // they are kept.
  const char* kept[] = {"x.txt", "sub\\x.txt", "a..b\\.hidden\\x..txt", "./x.txt", ".x", "x.", "sub\\.\\x"};
  for (const char* name : kept) EXPECT_TRUE(IsSafeRelativeName(name)) << name;
}

TEST(Extractor, RandomMutantsStayInsideOrFail) {
  TTestFolder folder;
  const std::u16string pack = folder / "pack";
  WritePack(pack, {{"a.txt", SpringTime(), "alpha alpha alpha"},
                   {"sub\\b.bin", WinterTime(), std::string(3000, 'b') + "xyz"},
                   {"sub\\deep\\c.txt", SpringTime(), "gamma"},
                   {"d.txt", SpringTime(), ""}});
  const std::string original = ReadTestFile(pack);
  // A fixed seed makes every round the same on each run.
  std::mt19937 random(20261213);
  const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  int failures = 0;
  for (int round = 0; round < 200; ++round) {
    std::string bytes = original;
    // Rounds cycle through four mutations. Half of them change 1 to 4 random bytes, a quarter
    // write an extreme Integer at a random offset, and a quarter either cut the pack or remove 1
    // to 16 bytes.
    switch (round % 4) {
      case 0:  // a few bytes changed
      case 1:
        for (size_t k = 1 + pick(4); k > 0; --k) bytes[pick(bytes.size())] = static_cast<char>(random());
        break;
      case 2:  // an integer replaced by an extreme one
        {
          const int32_t values[] = {-1, 0, 1, 0x7FFFFFFF, static_cast<int32_t>(0x80000000), 2, 3000, 0x10000};
          const int32_t value = values[pick(8)];
          // The offset goes up to size minus 4, so the four bytes written stay inside the pack.
          std::memcpy(&bytes[pick(bytes.size() - 4)], &value, 4);
        }
        break;
      default:  // cut, or a run of bytes removed
        if (random() % 2)
          bytes.resize(pick(bytes.size()));
        else
          bytes.erase(pick(bytes.size()), 1 + pick(16));
        break;
    }
    const std::u16string mutant = folder / "mutant";
    WriteTestFile(mutant, bytes);
    const std::u16string sandbox = folder / "sandbox";
    // Extracting into sandbox\out means any file written beside out or above it shows up in the
    // sandbox listing.
    const std::u16string destination = sandbox + u"\\out";
    const TRun run = Extract(mutant, destination);
    testing::ScopedTrace trace(__FILE__, __LINE__, "round " + std::to_string(round));
    if (run.Kind != TExtractError::None) {
      ++failures;
      // Either the pack is damaged or a mutated name is not a valid file name.
      EXPECT_TRUE(run.Kind == TExtractError::DamagedPack || run.Kind == TExtractError::CannotWriteFile);
      // A write failure must name a path inside the destination.
      EXPECT_TRUE(run.Error == Damaged || run.Error.rfind(WriteFailed + u"\"" + destination + u"\\", 0) == 0)
          << Utf8(run.Error);
    }
    // Every file the mutant leaves must lie under out.
    for (const std::u16string& file : Tree(sandbox)) EXPECT_EQ(file.rfind(u"out\\", 0), 0u) << Utf8(file);
    // Emptied each round, so files from one mutant are not counted against the next.
    DeleteFolderContents(sandbox, true);
  }
  // With 200 rounds, more than 60 failures show that the mutations really damage the pack, rather
  // than mostly passing through unchanged.
  EXPECT_GT(failures, 60);
}
