// Paths, files, processes and the registry, against the real system.
#include <windows.h>

#include <algorithm>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "classlib/TApplication.h"
#include "common/Files.h"
#include "common/MessageBoxes.h"
#include "common/Paths.h"
#include "common/Processes.h"
#include "common/SystemErrors.h"
#include "common/TUniqueHandle.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "common/WindowHelpers.h"
#include "core/Cp1250.h"
#include "core/Exception.h"
#include "core/TMemoryStream.h"

namespace {

// Builds the path of a file that sits in the folder of the running executable, for example the
// common_probe.exe helper program.
std::u16string Bin(const std::u16string& name) { return ExecutableFolder() + u"\\" + name; }

// Converts the local date and hour to a 64-bit file time and sets only the last-write time. The
// file is opened with attribute-writing access only, and FILE_FLAG_BACKUP_SEMANTICS lets the same
// call open a folder. A failed ASSERT here ends only this helper, not the calling test.
void SetModified(const std::u16string& path, int year, int month, int day, int hour) {
  const uint64_t time = LocalDateTimeToFileTime(EncodeDateTime({year, month, day, hour, 0, 0, 0}));
  const TKernelHandle file(CreateFileW(W(path), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  ASSERT_TRUE(file) << Utf8(path);
  // FILETIME holds the 64-bit value as a low and a high 32-bit half.
  FILETIME ft{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  ASSERT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &ft));
}

// Starts a program and returns its process handle (none when it did not start).
TKernelHandle Start(const std::u16string& exe, const std::u16string& arguments) {
  // The program path is quoted so a blank in it does not split it; the caller must quote the
  // arguments itself.
  std::u16string commandLine = u"\"" + exe + u"\" " + arguments;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command-line buffer, so it gets the string's writable data
  // and not a constant copy.
  if (!CreateProcessW(W(exe), W(commandLine.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi))
    return {};
  // Only the process handle is moved out to the caller.
  TProcessHandles started(pi);
  return std::move(started.Process);
}

// Sets or deletes (value null) a string value under HKEY_CURRENT_USER and
// puts the old state back at the end.
class TUserValue {
public:
  // Records the current value so the destructor can put it back. The first query passes no buffer
  // and learns the size; the second reads the bytes and the type. FExisted becomes true only when
  // the value was found.
  TUserValue(const std::u16string& key, const std::u16string& name, DWORD type) : FKey(key), FName(name), FType(type) {
    TRegistryKey k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, W(FKey), 0, KEY_READ, k.Receive()) == ERROR_SUCCESS) {
      DWORD size = 0;
      if (RegQueryValueExW(k.Get(), W(FName), nullptr, &FOldType, nullptr, &size) == ERROR_SUCCESS) {
        FOld.resize(size);
        RegQueryValueExW(k.Get(), W(FName), nullptr, &FOldType, FOld.data(), &size);
        FExisted = true;
      }
    }
  }
  // Restores the old type and bytes, or removes the value when there was none before, so nothing
  // the test wrote stays behind.
  ~TUserValue() {
    if (FExisted) Write(FOldType, FOld);
    else Delete();
  }
  // Appends the terminating null; REG_MULTI_SZ needs a second null to end the list, so one string
  // becomes a one-item list. For example "de-DE" as REG_SZ is 6 UTF-16 units, which is 12 bytes.
  void Set(const std::u16string& value) {
    std::u16string data = value;
    data.push_back(u'\0');
    if (FType == REG_MULTI_SZ) data.push_back(u'\0');
    Write(FType, std::vector<BYTE>(reinterpret_cast<const BYTE*>(data.data()),
                                   reinterpret_cast<const BYTE*>(data.data() + data.size())));
  }
  // Does nothing when the key cannot be opened for writing.
  void Delete() {
    TRegistryKey k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, W(FKey), 0, KEY_SET_VALUE, k.Receive()) == ERROR_SUCCESS)
      RegDeleteValueW(k.Get(), W(FName));
  }

private:
  // RegCreateKeyExW opens the key or creates it when it is missing, so Set also works on a key
  // that does not yet exist.
  void Write(DWORD type, const std::vector<BYTE>& data) {
    TRegistryKey k;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, W(FKey), 0, nullptr, 0, KEY_SET_VALUE, nullptr, k.Receive(), nullptr) ==
        ERROR_SUCCESS)
      RegSetValueExW(k.Get(), W(FName), 0, type, data.data(), static_cast<DWORD>(data.size()));
  }
  std::u16string FKey, FName;
  // FOldType is only used when FExisted is true; the REG_SZ default is never written otherwise.
  DWORD FType, FOldType = REG_SZ;
  std::vector<BYTE> FOld;
  bool FExisted = false;
};

}  // namespace

TEST(Paths, LongAndShortForms) {
  struct Case {
    const char16_t* path;
    const char16_t* longPath;
    const char16_t* shortPath;
  } cases[] = {
      {u"C:/a//b", u"\\\\?\\C:\\a\\b", u"C:\\a\\b"},
      {u"\\\\server\\share", u"\\\\?\\UNC\\server\\share", u"\\\\server\\share"},
      {u"\\\\?\\C:\\x", u"\\\\?\\C:\\x", u"C:\\x"},
      {u"\\\\?\\UNC\\srv\\s\\f", u"\\\\?\\UNC\\srv\\s\\f", u"\\\\srv\\s\\f"},
      {u"rel\\\\dir/f", u"rel\\dir\\f", u"rel\\dir\\f"},
      {u"C:\\a\\\\\\b", u"\\\\?\\C:\\a\\\\b", u"C:\\a\\\\b"},
      {u"C:\\Дизайн\\Ørsted", u"\\\\?\\C:\\Дизайн\\Ørsted", u"C:\\Дизайн\\Ørsted"},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LongPath(c.path), c.longPath) << Utf8(c.path);
    EXPECT_EQ(ShortPath(LongPath(c.path)), c.shortPath) << Utf8(c.path);
    // The search starts at index 2, past the prefix's own leading pair. When a doubled backslash
    // is still in the long form, as in the \\?\C:\a\\b case, the twice-applied check is skipped.
    if (std::u16string(c.longPath).find(u"\\\\", 2) == std::u16string::npos) {
      EXPECT_EQ(LongPath(LongPath(c.path)), LongPath(c.path)) << Utf8(c.path);
    }
  }
}

TEST(Paths, NormalPathMakesOneFormOfManySpellings) {
  TTestFolder folder;
  ASSERT_TRUE(ForceFolder(folder / u"Ørsted\\Дизайн"));
  const std::u16string real = NormalPath(folder / u"Ørsted\\Дизайн");
  EXPECT_EQ(real, folder.Path() + u"\\Ørsted\\Дизайн");
  const std::u16string spellings[] = {
      folder / u"Ørsted\\Дизайн\\",
      folder / u"Ørsted\\.\\Дизайн",
      folder / u"Ørsted\\x\\..\\Дизайн",
      u"\\\\?\\" + folder.Path() + u"\\Ørsted\\Дизайн",
      folder / u"Ørsted/Дизайн//",
  };
  for (const std::u16string& spelling : spellings) EXPECT_EQ(NormalPath(spelling), real) << Utf8(spelling);
  // A short (8.3) name of an existing folder becomes its long name.
  std::u16string shortName(MAX_PATH + 1, u'\0');
  const DWORD n = GetShortPathNameW(W(folder / u"Ørsted\\Дизайн"), W(shortName.data()), MAX_PATH);
  ASSERT_GT(n, 0u);
  shortName.resize(n);
  EXPECT_EQ(NormalPath(shortName), real) << Utf8(shortName);
  // A part that does not exist yet keeps its spelling; the root stays a root.
  EXPECT_EQ(NormalPath(folder / u"Ørsted\\new\\"), folder.Path() + u"\\Ørsted\\new");
  EXPECT_EQ(NormalPath(u"C:\\"), u"C:\\");
  // The ".." above Windows leads to the drive root, which keeps its backslash.
  EXPECT_EQ(NormalPath(u"C:\\Windows\\.."), u"C:\\");
}

TEST(Paths, SystemFolders) {
  const std::u16string temp = TempFolder();
  EXPECT_EQ(temp.rfind(u"\\\\?\\", 0), 0u) << Utf8(temp);
  ASSERT_FALSE(temp.empty());
  EXPECT_NE(temp.back(), u'\\');
  EXPECT_NE(temp.back(), u'/');
  EXPECT_FALSE(ProgramFilesFolder().empty());
  EXPECT_EQ(ProgramFilesFolder().find(u'%'), std::u16string::npos);
  EXPECT_EQ(VirtualStorePath(u"C:\\Program Files\\Veltrim\\a.txt"),
            LongPath(ExpandEnvironment(u"%LOCALAPPDATA%") + u"\\VirtualStore\\Program Files\\Veltrim\\a.txt"));
  EXPECT_EQ(VirtualStorePath(u"rel"), LongPath(ExpandEnvironment(u"%LOCALAPPDATA%") + u"\\VirtualStore\\rel"));
}

// The temporary folder as the system reports it, whatever its length and
// letters: the variable TMP is what GetTempPathW reads first.
class TTempVariable {
public:
  // The first call with no buffer returns the needed size including the null. The second call
  // fills the buffer, and the resize drops that null.
  explicit TTempVariable(const std::u16string& value) {
    const DWORD n = GetEnvironmentVariableW(W(u"TMP"), nullptr, 0);
    if (n > 0) {
      FOld.assign(n, u'\0');
      GetEnvironmentVariableW(W(u"TMP"), W(FOld.data()), n);
      FOld.resize(n - 1);
      FHad = true;
    }
    SetEnvironmentVariableW(W(u"TMP"), W(value));
  }
  // A null value removes TMP again when it was not set before.
  ~TTempVariable() { SetEnvironmentVariableW(W(u"TMP"), FHad ? W(FOld) : nullptr); }

private:
  std::u16string FOld;
  bool FHad = false;
};

// Each loop step adds 13 characters, so the path ends somewhat beyond 200 characters and is made
// of non-ASCII names. TMP is given with two trailing backslashes, which TempFolder must drop when
// it returns the long form.
TEST(Paths, TempFolderKeepsLongAndForeignNamesWhole) {
  TTestFolder folder;
  std::u16string deep = folder / u"Дизайн Ørsted";
  while (deep.size() < 200) deep += u"\\ñèå-" + std::u16string(8, u'x');
  ASSERT_TRUE(ForceFolder(deep));
  TTempVariable variable(deep + u"\\\\");
  EXPECT_EQ(TempFolder(), LongPath(deep));
}

// SpecialFolder takes the named value under Shell Folders when present. Without it, the test
// expects the name appended to %USERPROFILE%. The TUserValue puts the registry back when the test
// ends.
TEST(Paths, SpecialFolderFromRegistryOrProfile) {
  TUserValue value(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", u"VeltrimTestFolder",
                   REG_SZ);
  value.Set(u"C:\\Somewhere\\Дизайн");
  EXPECT_EQ(SpecialFolder(u"VeltrimTestFolder"), u"C:\\Somewhere\\Дизайн");
  value.Delete();
  EXPECT_EQ(SpecialFolder(u"VeltrimTestFolder"), ExpandEnvironment(u"%USERPROFILE%") + u"\\VeltrimTestFolder");
  EXPECT_FALSE(DesktopFolder().empty());
}

// ForceFolder creates every level from mixed separators and returns true when the folder is
// already there. It returns false when a part of the path is a file. TempFileName must create a
// file whose name begins with the prefix in the given folder, return it in long form, and give a
// new name on each call.
TEST(Paths, ForceFolderAndTempFileName) {
  TTestFolder folder;
  const std::u16string nested = folder / u"a/b\\ć/Дизайн";
  EXPECT_TRUE(ForceFolder(nested));
  EXPECT_TRUE(TestFileExists(folder / u"a\\b\\ć\\Дизайн"));
  EXPECT_TRUE(ForceFolder(nested));  // already there
  WriteTestFile(folder / "file", "x");
  EXPECT_FALSE(ForceFolder(folder / "file\\sub"));
  const std::u16string name = TempFileName(folder / u"a\\b\\ć\\Дизайн", u"vlt");
  EXPECT_EQ(name.rfind(u"\\\\?\\", 0), 0u);
  EXPECT_NE(name.find(u"\\ć\\Дизайн\\vlt"), std::u16string::npos) << Utf8(name);
  EXPECT_TRUE(TestFileExists(ShortPath(name)));
  EXPECT_NE(TempFileName(folder.Path(), u"vlt"), TempFileName(folder.Path(), u"vlt"));
}

TEST(Files, StreamsRoundTripAndFailures) {
  TTestFolder folder;
  TMemoryStream out;
  std::string content(100000, '\0');
  // The byte pattern i*7 wraps within char, so every byte value occurs and the file is not text.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  out.Write(content.data(), static_cast<int64_t>(content.size()));
  // The second name checks that non-ASCII file names are written and read whole.
  for (const std::u16string name : {u"data.bin", u"Ørsted Дизайн.bin"}) {
    ASSERT_TRUE(SaveStreamToFile(out, folder / name)) << Utf8(name);
    TMemoryStream in;
    // The stream already holds "old"; loading must replace it and rewind, not append.
    in.Write("old", 3);
    ASSERT_TRUE(LoadFileToStream(folder / name, in));
    EXPECT_EQ(in.Position(), 0);
    EXPECT_EQ(std::string(in.Memory(), static_cast<size_t>(in.Size())), content);
    // Truncated, not appended, on a second save.
    TMemoryStream shorter;
    shorter.Write("ab", 2);
    ASSERT_TRUE(SaveStreamToFile(shorter, folder / name));
    EXPECT_EQ(ReadTestFile(folder / name), "ab");
  }
  TMemoryStream in;
  // A failed load must leave the stream empty.
  EXPECT_FALSE(LoadFileToStream(folder / "missing.bin", in));
  EXPECT_EQ(in.Size(), 0);
  // Saving must not create missing folders, so the call fails.
  EXPECT_FALSE(SaveStreamToFile(out, folder / "no\\such\\folder\\x.bin"));
}

// The time is set as local 2021-03-04 05:00 and must decode to the same local parts. A missing
// file gives time 0 and no size.
TEST(Files, TimesAndSizes) {
  TTestFolder folder;
  const std::u16string file = folder / u"Ørsted.txt";
  WriteTestFile(file, "12345");
  SetModified(file, 2021, 3, 4, 5);
  const TDateTimeParts parts = DecodeDateTime(FileModifiedTime(file));
  EXPECT_EQ(parts.Year, 2021);
  EXPECT_EQ(parts.Month, 3);
  EXPECT_EQ(parts.Day, 4);
  EXPECT_EQ(parts.Hour, 5);
  EXPECT_EQ(FileModifiedTime(folder / "missing"), 0);
  EXPECT_EQ(FileSizeOf(file), 5);
  // FileSizeOf accepts a wildcard; "*.txt" matches only Ørsted.txt, so the size is 5.
  EXPECT_EQ(FileSizeOf(folder / "*.txt"), 5);
  EXPECT_EQ(FileSizeOf(folder / "missing"), std::nullopt);
  // An empty file has a size, 0; only a missing one has none.
  WriteTestFile(folder / u"empty.bin", "");
  EXPECT_EQ(FileSizeOf(folder / u"empty.bin"), 0);
}

// The .dat file is excluded by the mask, while subfolders are listed whatever the mask. The hidden
// file shows up only in the first listing.
TEST(Files, ListFilesPutsFilesBeforeSubfoldersAndSkipsHidden) {
  TTestFolder folder;
  const std::u16string root = folder.Path();
  ForceFolder(root + u"\\Дизайн\\deeper");
  WriteTestFile(root + u"\\one.txt", "1");
  WriteTestFile(root + u"\\two.dat", "2");
  WriteTestFile(root + u"\\Дизайн\\Ørsted.txt", "3");
  WriteTestFile(root + u"\\Дизайн\\deeper\\ñèå.txt", "4");
  WriteTestFile(root + u"\\hidden.txt", "h");
  ASSERT_TRUE(SetFileAttributesW(W(root + u"\\hidden.txt"), FILE_ATTRIBUTE_HIDDEN));

  TWideStringList all;
  // With these flags the result includes hidden files and walks into subfolders, giving six
  // entries.
  ListFiles(root, u"*.txt", false, true, true, all);
  std::vector<std::u16string> items = all.Items();
  // Own files first (in the system's order), then each subfolder's entry
  // followed by its contents; names outside code page 1250 whole.
  ASSERT_EQ(items.size(), 6u);
  std::vector<std::u16string> ownFiles(items.begin(), items.begin() + 2);
  // Own files come in the system's order, so they are sorted before comparing.
  std::sort(ownFiles.begin(), ownFiles.end());
  EXPECT_EQ(ownFiles, (std::vector<std::u16string>{root + u"\\hidden.txt", root + u"\\one.txt"}));
  EXPECT_EQ(std::vector<std::u16string>(items.begin() + 2, items.end()),
            (std::vector<std::u16string>{root + u"\\Дизайн", root + u"\\Дизайн\\Ørsted.txt", root + u"\\Дизайн\\deeper",
                                         root + u"\\Дизайн\\deeper\\ñèå.txt"}));

  TWideStringList visible;
  // With these flags the hidden file and the subfolders are both left out.
  ListFiles(root, u"*.txt", true, false, false, visible);
  EXPECT_EQ(visible.Items(), (std::vector<std::u16string>{root + u"\\one.txt"}));
}

// The three 2022 files have equal times and must keep their list order n1, n2, n3, so the sort has
// to be stable. A missing file has no time and sorts first.
TEST(Files, SortFilesByDateOldestFirstKeepingEqualTimes) {
  TTestFolder folder;
  const char* names[] = {"n1", "o", "n2", "m", "n3"};
  const int years[] = {2022, 2001, 2022, 2010, 2022};
  TWideStringList list;
  for (int i = 0; i < 5; ++i) {
    WriteTestFile(folder / names[i], "x");
    SetModified(folder / names[i], years[i], 1, 1, 12);
    list.Add(folder / names[i]);
  }
  list.Add(folder / "missing");  // no time: oldest of all
  SortFilesByDate(list);
  EXPECT_EQ(list.Items(), (std::vector<std::u16string>{folder / "missing", folder / "o", folder / "m", folder / "n1",
                                                       folder / "n2", folder / "n3"}));
}

TEST(Files, DeleteFolderContentsEmptiesNestedFolders) {
  TTestFolder folder;
  const std::u16string root = folder / u"Ørsted";
  ForceFolder(root + u"\\a\\Дизайн\\c");
  WriteTestFile(root + u"\\top.txt", "1");
  WriteTestFile(root + u"\\a\\Дизайн\\c\\leaf.txt", "2");
  WriteTestFile(root + u"\\a\\hid.txt", "3");
  SetFileAttributesW(W(root + u"\\a\\hid.txt"), FILE_ATTRIBUTE_HIDDEN);

  // With false only the files directly in root go; subfolders and everything inside them stay.
  DeleteFolderContents(root, false);
  EXPECT_FALSE(TestFileExists(root + u"\\top.txt"));
  EXPECT_TRUE(TestFileExists(root + u"\\a\\Дизайн\\c\\leaf.txt"));

  // With true everything goes, including the hidden file and all nested folders, but root itself
  // remains.
  DeleteFolderContents(root, true);
  WIN32_FIND_DATAW data;
  const TFindHandle find(FindFirstFileW(W(root + u"\\*"), &data));
  int entries = 0;
  // An empty folder still lists "." and "..", so two entries means nothing else is left.
  if (find) {
    do ++entries;
    while (FindNextFileW(find.Get(), &data));
  }
  EXPECT_EQ(entries, 2);  // "." and ".."
  EXPECT_TRUE(TestFileExists(root));
}

// A folder outside the listed one, and links to it from inside: a folder
// link and a file link, as a user's `ln -s` (Wine shows such links to the
// program) or the system's own symbolic link make them.
class LinksTest : public ::testing::Test {
protected:
  // Builds an outside folder holding keep.txt and sub\Дизайн.txt and an inside folder holding
  // own\mine.txt. It then links a folder and a file from inside to outside, and skips the test
  // when either link cannot be made.
  void SetUp() override {
    ForceFolder(FOutside.Path() + u"\\sub");
    WriteTestFile(FOutside / u"keep.txt", "keep");
    WriteTestFile(FOutside / u"sub\\Дизайн.txt", "deep");
    ForceFolder(FInside.Path() + u"\\own");
    WriteTestFile(FInside / u"own\\mine.txt", "mine");
    if (!MakeHostSymbolicLink(FInside / u"folderlink", FOutside.Path()) ||
        !MakeHostSymbolicLink(FInside / u"filelink.txt", FOutside / u"keep.txt"))
      GTEST_SKIP() << "no symbolic links here";
  }
  // The outside content must survive whatever the test did through the links.
  void ExpectOutsideWhole() {
    EXPECT_EQ(ReadTestFile(FOutside / u"keep.txt"), "keep");
    EXPECT_EQ(ReadTestFile(FOutside / u"sub\\Дизайн.txt"), "deep");
  }

  TTestFolder FOutside{"vlo"}, FInside{"vli"};
};

// IsLink is true only for the two links, not for the ordinary folder, the ordinary file or the
// link target. A full listing of the inside folder returns own and its file but neither link.
TEST_F(LinksTest, AreRecognisedNeitherListedNorEntered) {
  EXPECT_TRUE(IsLink(FInside / u"folderlink"));
  EXPECT_TRUE(IsLink(FInside / u"filelink.txt"));
  EXPECT_FALSE(IsLink(FInside / u"own"));
  EXPECT_FALSE(IsLink(FInside / u"own\\mine.txt"));
  EXPECT_FALSE(IsLink(FOutside.Path()));
  TWideStringList all;
  ListFiles(FInside.Path(), u"*", false, true, true, all);
  EXPECT_EQ(all.Items(), (std::vector<std::u16string>{FInside / u"own", FInside / u"own\\mine.txt"}));
}

// Under Wine no Windows call removes a host link itself (they all act on
// what it points to), so the links stay where they are; on Windows they go.
TEST_F(LinksTest, DeleteFolderContentsNeverReachesThroughLinks) {
  // The ordinary folder goes, the links are still there, and nothing outside is touched.
  DeleteFolderContents(FInside.Path(), true);
  EXPECT_FALSE(TestFileExists(FInside / u"own"));
  EXPECT_TRUE(IsLink(FInside / u"folderlink"));
  EXPECT_TRUE(IsLink(FInside / u"filelink.txt"));
  ExpectOutsideWhole();
}

// RemoveLink returns false for an ordinary folder or file and leaves it in place. The test also
// expects false for both links, and checks that the links and their targets remain.
TEST_F(LinksTest, RemoveLinkNeverTouchesWhatItPointsTo) {
  EXPECT_FALSE(RemoveLink(FInside / u"own"));
  EXPECT_FALSE(RemoveLink(FInside / u"own\\mine.txt"));
  EXPECT_EQ(ReadTestFile(FInside / u"own\\mine.txt"), "mine");
  EXPECT_FALSE(RemoveLink(FInside / u"folderlink\\"));
  EXPECT_FALSE(RemoveLink(FInside / u"filelink.txt"));
  EXPECT_TRUE(IsLink(FInside / u"folderlink"));
  EXPECT_EQ(ReadTestFile(FInside / u"filelink.txt"), "keep");
  ExpectOutsideWhole();
}

TEST(Processes, CountProcessesMatchesByNamePrefixWithoutCase) {
  // The folder is made under the short form of the temporary folder.
  TTestFolder folder(u"Дизайн", ShortPath(TempFolder()));
  const std::string probe = ReadTestFile(Bin(u"common_probe.exe"));
  ASSERT_NE(probe, "<missing>");
  // Three copies of the probe: an upper-case name, a name with a longer extension and a non-ASCII
  // name.
  const std::u16string upper = WriteTestFile(folder / "VLTPROBE.EXE", probe);
  const std::u16string longer = WriteTestFile(folder / "vltprobe.exe2", probe);
  const std::u16string foreign = WriteTestFile(folder / u"Ørstedprobe.exe", probe);

  // CountProcesses uses only the file name of the path it is given and matches it as a prefix
  // without regard to case. So "vltprobe.exe" counts VLTPROBE.EXE and vltprobe.exe2, which is 2,
  // while "vltprobe.exe22" counts none.
  EXPECT_EQ(CountProcesses(u"C:\\anywhere\\vltprobe.exe"), 0);
  const TKernelHandle first = Start(upper, u"sleep 20000");
  const TKernelHandle second = Start(longer, u"sleep 20000");
  const TKernelHandle third = Start(foreign, u"sleep 20000");
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  ASSERT_TRUE(third);
  int count = 0;
  // Started processes may need time to appear, so the count is polled up to 200 times 50 ms, 10
  // seconds in all.
  for (int i = 0; i < 200 && count < 2; ++i, Sleep(50)) count = CountProcesses(u"C:\\anywhere\\vltprobe.exe");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(CountProcesses(u"vltprobe.exe2"), 1);
  EXPECT_EQ(CountProcesses(u"vltprobe.exe22"), 0);
  count = 0;
  for (int i = 0; i < 200 && count < 1; ++i, Sleep(50)) count = CountProcesses(foreign);
  EXPECT_EQ(count, 1);
  // Case-insensitive matching must cover non-ASCII letters too: Ø matches ø.
  EXPECT_EQ(CountProcesses(u"C:\\x\\ØRSTEDPROBE.EXE"), 1);
  // The probes would otherwise sleep 20 seconds; each one is ended and waited for before the test
  // folder goes.
  for (const TKernelHandle* p : {&first, &second, &third}) {
    TerminateProcess(p->Get(), 0);
    WaitForSingleObject(p->Get(), 10000);
  }
}

TEST(Processes, CommandLineListAndBack) {
  TTestFolder folder;
  const std::u16string out = folder / u"Дизайн args.txt";
  // The probe writes its items from "args" on, so the output path is its second item. The quoted
  // items arrive without their quotes.
  const TKernelHandle p = Start(Bin(u"common_probe.exe"), u"args \"" + out + u"\" \"two words\" plain dst=C:\\Ørsted");
  ASSERT_TRUE(p);
  WaitForSingleObject(p.Get(), 20000);
  EXPECT_EQ(ReadTestFile(out), "args\r\n" + Utf8(out) + "\r\ntwo words\r\nplain\r\ndst=C:\\" + Utf8(u"Ørsted") + "\r\n");

  TWideStringList list;
  // An empty list gives an empty string. Otherwise each item gets a leading blank and quotes, even
  // one with no blank in it, such as lang=EN.
  EXPECT_EQ(CommandLineFromList(list), u"");
  list.Add(u"a b");
  list.Add(u"lang=EN");
  EXPECT_EQ(CommandLineFromList(list), u" \"a b\" \"lang=EN\"");
}

// The test expects SystemLanguage to take LocaleName first, then PreferredUILanguages, then
// MachinePreferredUILanguages, and PL when all three are missing. In each case it returns the
// language part in upper case. The three TUserValue objects restore the registry when the test
// ends.
TEST(Processes, SystemLanguageFromEachSource) {
  TUserValue locale(u"Control Panel\\International", u"LocaleName", REG_SZ);
  TUserValue preferred(u"Control Panel\\Desktop", u"PreferredUILanguages", REG_MULTI_SZ);
  TUserValue cached(u"Control Panel\\Desktop\\MuiCached", u"MachinePreferredUILanguages", REG_MULTI_SZ);

  locale.Set(u"de-DE");
  preferred.Set(u"fr-FR");
  EXPECT_EQ(SystemLanguage(), "DE");
  locale.Delete();
  EXPECT_EQ(SystemLanguage(), "FR");
  preferred.Delete();
  cached.Set(u"cs-CZ");
  EXPECT_EQ(SystemLanguage(), "CS");
  cached.Delete();
  EXPECT_EQ(SystemLanguage(), "PL");
  locale.Set(u"en-GB");
  EXPECT_EQ(SystemLanguage(), "EN");
}

// Error 0 gives a fixed text in code page 1250. A system text must come without leading blanks or
// CR and end in a full stop. LastErrorText must describe GetLastError's code.
TEST(SystemErrors, TextsEndWithFullStop) {
  EXPECT_EQ(SystemErrorText(0), "Błąd nieznany."_cp);
  const std::string text = SystemErrorText(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '.');
  EXPECT_GT(static_cast<unsigned char>(text.front()), ' ');
  EXPECT_EQ(text.find('\r'), std::string::npos);
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(LastErrorText(), SystemErrorText(ERROR_ACCESS_DENIED));
}

TEST(MessageBoxes, TitleIsTheApplicationTitle) {
  Application().SetTitle("Instalator");
  // The recorder answers the boxes in order with IDYES and then IDOK, and keeps each one's title
  // and flags.
  TMessageBoxRecorder boxes({IDYES, IDOK});
  EXPECT_EQ(ShowMessageBox(nullptr, "Czy?", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(ShowWarning("Uwaga", MB_OK), IDOK);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].Title, "Instalator");
  EXPECT_EQ(boxes.Boxes()[0].Flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  // ShowWarning adds MB_ICONWARNING to the flags it is given.
  EXPECT_EQ(boxes.Boxes()[1].Flags, static_cast<UINT>(MB_OK | MB_ICONWARNING));
  // The title is set back so later tests see the usual one.
  Application().SetTitle("Veltrim");
}

TEST(Windows, AncestryAndClassNames) {
  HWND top = CreateWindowExW(0, W(u"STATIC"), W(u"top"), WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_TRUE(top);
  HWND middle = CreateWindowExW(0, W(u"BUTTON"), W(u""), WS_CHILD, 0, 0, 50, 50, top, nullptr, nullptr, nullptr);
  HWND inner = CreateWindowExW(0, W(u"EDIT"), W(u""), WS_CHILD, 0, 0, 10, 10, middle, nullptr, nullptr, nullptr);
  // The class names are created in upper case but come back as the system registers them, "Edit"
  // and "Button".
  EXPECT_EQ(WindowClassName(inner), "Edit");
  EXPECT_EQ(WindowClassName(middle), "Button");
  EXPECT_EQ(TopLevelWindow(inner), top);
  EXPECT_EQ(TopLevelWindow(top), top);
  // IsWindowOrAncestor is true when the second window is the first itself or one of its ancestors;
  // it does not hold the other way round.
  EXPECT_TRUE(IsWindowOrAncestor(inner, top));
  EXPECT_TRUE(IsWindowOrAncestor(inner, inner));
  EXPECT_FALSE(IsWindowOrAncestor(top, inner));
  EXPECT_FALSE(IsKeyDown(VK_F13));
  DeclareDpiAware();
  // Destroying the top window also destroys its child windows.
  DestroyWindow(top);
}

