// Entry names that the file system would turn into streams, devices or names
// that Windows' tools cannot handle: the extractor treats them as a damaged
// pack and the pack builder refuses them.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/Exception.h"
#include "core/TMemoryStream.h"
#include "odb/PackEntryNames.h"
#include "odb/SetupPack.h"
#include "odb/TExtractor.h"
#include "odb/TODB.h"

namespace {

using TFault = TPackEntryNameFault;

const std::u16string Damaged = TestWide("Wskazany pakiet instalacyjny jest uszkodzony."_cp);

// A pack of (name, content) entries, written by hand as a vendor's faulty
// tool might.
void WritePack(const std::u16string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  TODB odb("1");
  odb.OpenFile(path, true);
  odb.WriteInteger(static_cast<int32_t>(entries.size()));
  for (const auto& [name, content] : entries) {
    odb.WriteString(name);
    odb.WriteDouble(45000.25);
    TMemoryStream stream;
    stream.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
    stream.SetPosition(0);
    odb.WriteCompressed(stream);
  }
  odb.Commit();
}

// Every file and folder under a folder, relative to it.
void ListTree(const std::u16string& folder, const std::u16string& prefix, std::vector<std::u16string>& out) {
  WIN32_FIND_DATAW data;
  const TFindHandle find(FindFirstFileW(W(LongPath(folder + u"\\*")), &data));
  if (!find) return;
  do {
    const std::u16string name = FromW(data.cFileName);
    if (name == u"." || name == u"..") continue;
    out.push_back(prefix + name);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ListTree(folder + u"\\" + name, prefix + name + u"\\", out);
  } while (FindNextFileW(find.Get(), &data));
}

std::vector<std::u16string> Tree(const std::u16string& folder) {
  std::vector<std::u16string> entries;
  ListTree(folder, u"", entries);
  std::sort(entries.begin(), entries.end());
  return entries;
}

struct TNameCase {
  std::string Name;
  TFault Fault;
};

const std::vector<TNameCase>& NameCases() {
  static const std::vector<TNameCase> cases = {
      // Usable names, some close to the refused ones.
      {"Veltrim.exe", TFault::None},
      {"Data\\Fonts\\Żółw.txt"_cp, TFault::None},
      {"Docs/readme.txt", TFault::None},
      {"a..b\\.hidden\\x..txt", TFault::None},
      {"CONSOLE.txt", TFault::None},
      {"COM10", TFault::None},
      {"LPT0.txt", TFault::None},
      {"nul_device.txt", TFault::None},
      {"sub\\con-figure.ini", TFault::None},
      {" leading blank.txt", TFault::None},
      {"x .txt", TFault::None},
      // Streams; a one-letter name before the ":" reads as a drive.
      {"x:stream", TFault::Absolute},
      {"x::$DATA", TFault::Absolute},
      {"file:stream", TFault::Colon},
      {"file.txt::$DATA", TFault::Colon},
      {"sub\\a.txt:Zone.Identifier", TFault::Colon},
      // Devices, with or without extension, in any case, also as a folder.
      {"CON", TFault::ReservedDevice},
      {"con.txt", TFault::ReservedDevice},
      {"Prn", TFault::ReservedDevice},
      {"aux.dll", TFault::ReservedDevice},
      {"COM1", TFault::ReservedDevice},
      {"com9.log", TFault::ReservedDevice},
      {"LPT1", TFault::ReservedDevice},
      {"lpt9.tar.gz", TFault::ReservedDevice},
      {"sub\\NUL.txt", TFault::ReservedDevice},
      {"NUL\\x.txt", TFault::ReservedDevice},
      {"nul .txt", TFault::ReservedDevice},
      {"CONOUT$", TFault::ReservedDevice},
      // Trailing dots and blanks, in the file or in a folder.
      {"x.txt.", TFault::TrailingDotOrBlank},
      {"x.txt ", TFault::TrailingDotOrBlank},
      {"sub \\x", TFault::TrailingDotOrBlank},
      {"sub.\\x", TFault::TrailingDotOrBlank},
      {"...", TFault::TrailingDotOrBlank},
      // Empty parts, "." and "..".
      {"", TFault::Empty},
      {"sub\\\\x.txt", TFault::EmptyPart},
      {"sub\\", TFault::EmptyPart},
      {"sub//x.txt", TFault::EmptyPart},
      {".\\x.txt", TFault::DotPart},
      {"sub\\.\\x.txt", TFault::DotPart},
      {"sub\\..\\x.txt", TFault::DotPart},
      {"..", TFault::DotPart},
      // Absolute paths and drives.
      {"\\x.txt", TFault::Absolute},
      {"/x.txt", TFault::Absolute},
      {"\\\\server\\share\\x.txt", TFault::Absolute},
      {"C:\\x.txt", TFault::Absolute},
      {"c:x.txt", TFault::Absolute},
      // Characters no Windows name may hold.
      {"tab\there.txt", TFault::ControlCharacter},
      {std::string("nul\0byte", 8), TFault::ControlCharacter},
      {"line\nbreak", TFault::ControlCharacter},
      {"a<b", TFault::ForbiddenCharacter},
      {"a>b", TFault::ForbiddenCharacter},
      {"say \"hi\".txt", TFault::ForbiddenCharacter},
      {"a|b", TFault::ForbiddenCharacter},
      {"what?.txt", TFault::ForbiddenCharacter},
      {"sub\\*.txt", TFault::ForbiddenCharacter},
  };
  return cases;
}

}  // namespace

TEST(PackEntryNames, TheRuleNamesTheFault) {
  for (const TNameCase& c : NameCases())
    EXPECT_EQ(CheckPackEntryName(c.Name), c.Fault) << "\"" << c.Name << "\"";
}

TEST(PackEntryNames, TheExtractorTreatsARefusedNameAsDamageAndWritesNothingForIt) {
  for (const TNameCase& c : NameCases()) {
    SCOPED_TRACE("\"" + c.Name + "\"");
    TTestFolder folder;
    const std::u16string pack = folder / "pack";
    WritePack(pack, {{"good.txt", "good"}, {c.Name, "entry"}, {"after.txt", "after"}});
    const std::u16string destination = folder / "out";
    TExtractor extractor;
    int calls = 0;
    extractor.OnProgress = [&](TExtractor*, int32_t, int32_t) { ++calls; };
    std::u16string error = u"unset";
    extractor.Extract(pack, destination, error, false);
    if (c.Fault == TFault::None) {
      EXPECT_EQ(error, u"");
      EXPECT_EQ(calls, 3);
      EXPECT_EQ(ReadTestFile(destination + u"\\" + TestWide(c.Name)), "entry");
    } else {
      EXPECT_EQ(error, Damaged);
      EXPECT_EQ(calls, 1);
      // Only the entry before it was written: no stream, device or odd name.
      EXPECT_EQ(Tree(folder.Path()), (std::vector<std::u16string>{u"out", u"out\\good.txt", u"pack"}));
    }
  }
}

TEST(PackEntryNames, AStreamPackIsCheckedAlike) {
  TTestFolder folder;
  WritePack(folder / "pack", {{"good.txt", "good"}, {"sub\\NUL.txt", "device"}});
  TMemoryStream pack;
  ASSERT_TRUE(LoadFileToStream(folder / "pack", pack));
  pack.SetPosition(0);
  TExtractor extractor;
  std::u16string error = u"unset";
  extractor.ExtractStream(pack, folder / "out", error, false);
  EXPECT_EQ(error, Damaged);
  EXPECT_EQ(Tree(folder / "out"), std::vector<std::u16string>{u"good.txt"});
}

TEST(PackEntryNames, ThePackBuilderRefusesAndNamesTheFile) {
  // Names that the file system keeps as they are when written through the
  // extended-length form: a vendor's folder can hold them.
  const char* names[] = {"x.txt.", "x.txt ", "sub \\x.txt", "CON", "sub\\nul.txt", "com1.log"};
  int refused = 0;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    TTestFolder folder;
    const std::u16string source = folder / "source";
    ForceFolder(source + u"\\plain");
    WriteTestFile(source + u"\\plain\\a.txt", "a");
    const std::u16string path = source + u"\\" + TestWide(name);
    const std::u16string parent = path.substr(0, path.find_last_of(u'\\'));
    CreateDirectoryW(W(LongPath(parent)), nullptr);
    TKernelHandle file(CreateFileW(W(LongPath(path)), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(file) << "the test cannot create the file";
    file.Reset();
    TWideStringList listed;
    ListFiles(source, u"*", false, false, true, listed);
    ASSERT_EQ(listed.Count(), 2) << "the file system renamed the file";

    const std::u16string pack = folder / "VeltrimSetupPack.odb";
    try {
      CreatePack(source, pack, nullptr);
      ADD_FAILURE() << "built a pack";
    } catch (const Exception& e) {
      ++refused;
      EXPECT_NE(e.Message().find(name), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(TestFileExists(pack));
    // No temporary file of the pack was left beside it either.
    EXPECT_EQ(Tree(folder.Path()).size(), Tree(source).size() + 1);
  }
  EXPECT_EQ(refused, static_cast<int>(std::size(names)));
}
