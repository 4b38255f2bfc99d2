// Paths, files, processes and the registry, against the real system.
#include <windows.h>

#include <algorithm>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "classlib/Exception.h"
#include "classlib/TApplication.h"
#include "classlib/TBitmap.h"
#include "classlib/TMemoryStream.h"
#include "common/Cp1250.h"
#include "common/Files.h"
#include "common/MessageBoxes.h"
#include "common/Paths.h"
#include "common/Processes.h"
#include "common/SystemErrors.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "common/WindowHelpers.h"

namespace {

std::string Bin(const std::string& name) { return ExecutableFolder() + "\\" + name; }

void SetModified(const std::string& path, int year, int month, int day, int hour) {
  const uint64_t time = LocalDateTimeToFileTime(EncodeDateTime({year, month, day, hour, 0, 0, 0}));
  HANDLE file = CreateFileW(W(AnsiToWide(path)), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  FILETIME ft{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &ft));
  CloseHandle(file);
}

// Starts a program and returns its process handle.
HANDLE Start(const std::string& exe, const std::string& arguments) {
  std::u16string commandLine = AnsiToWide("\"" + exe + "\" " + arguments);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(W(AnsiToWide(exe)), W(commandLine.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi))
    return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

// Sets or deletes (value null) a string value under HKEY_CURRENT_USER and
// puts the old state back at the end.
class TUserValue {
public:
  TUserValue(const std::u16string& key, const std::u16string& name, DWORD type) : FKey(key), FName(name), FType(type) {
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, W(FKey), 0, KEY_READ, &k) == ERROR_SUCCESS) {
      DWORD size = 0;
      if (RegQueryValueExW(k, W(FName), nullptr, &FOldType, nullptr, &size) == ERROR_SUCCESS) {
        FOld.resize(size);
        RegQueryValueExW(k, W(FName), nullptr, &FOldType, FOld.data(), &size);
        FExisted = true;
      }
      RegCloseKey(k);
    }
  }
  ~TUserValue() {
    if (FExisted) Write(FOldType, FOld);
    else Delete();
  }
  void Set(const std::u16string& value) {
    std::u16string data = value;
    data.push_back(u'\0');
    if (FType == REG_MULTI_SZ) data.push_back(u'\0');
    Write(FType, std::vector<BYTE>(reinterpret_cast<const BYTE*>(data.data()),
                                   reinterpret_cast<const BYTE*>(data.data() + data.size())));
  }
  void Delete() {
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, W(FKey), 0, KEY_SET_VALUE, &k) == ERROR_SUCCESS) {
      RegDeleteValueW(k, W(FName));
      RegCloseKey(k);
    }
  }

private:
  void Write(DWORD type, const std::vector<BYTE>& data) {
    HKEY k;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, W(FKey), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr) ==
        ERROR_SUCCESS) {
      RegSetValueExW(k, W(FName), 0, type, data.data(), static_cast<DWORD>(data.size()));
      RegCloseKey(k);
    }
  }
  std::u16string FKey, FName;
  DWORD FType, FOldType = REG_SZ;
  std::vector<BYTE> FOld;
  bool FExisted = false;
};

}  // namespace

TEST(Paths, LongAndShortForms) {
  struct Case {
    const char* path;
    const char* longPath;
    const char* shortPath;
  } cases[] = {
      {"C:/a//b", "\\\\?\\C:\\a\\b", "C:\\a\\b"},
      {"\\\\server\\share", "\\\\?\\UNC\\server\\share", "\\\\server\\share"},
      {"\\\\?\\C:\\x", "\\\\?\\C:\\x", "C:\\x"},
      {"\\\\?\\UNC\\srv\\s\\f", "\\\\?\\UNC\\srv\\s\\f", "\\\\srv\\s\\f"},
      {"rel\\\\dir/f", "rel\\dir\\f", "rel\\dir\\f"},
      {"C:\\a\\\\\\b", "\\\\?\\C:\\a\\\\b", "C:\\a\\\\b"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LongPath(c.path), c.longPath) << c.path;
    EXPECT_EQ(ShortPath(LongPath(c.path)), c.shortPath) << c.path;
    if (std::string(c.longPath).find("\\\\", 2) == std::string::npos) {
      EXPECT_EQ(LongPath(LongPath(c.path)), LongPath(c.path)) << c.path;
    }
  }
}

TEST(Paths, SystemFolders) {
  const std::string temp = TempFolder();
  EXPECT_EQ(temp.rfind("\\\\?\\", 0), 0u) << temp;
  ASSERT_FALSE(temp.empty());
  EXPECT_NE(temp.back(), '\\');
  EXPECT_NE(temp.back(), '/');
  EXPECT_FALSE(ProgramFilesFolder().empty());
  EXPECT_EQ(ProgramFilesFolder().find('%'), std::string::npos);
  EXPECT_EQ(VirtualStorePath("C:\\Program Files\\Veltrim\\a.txt"),
            LongPath(ExpandEnvironment("%LOCALAPPDATA%") + "\\VirtualStore\\Program Files\\Veltrim\\a.txt"));
  EXPECT_EQ(VirtualStorePath("rel"), LongPath(ExpandEnvironment("%LOCALAPPDATA%") + "\\VirtualStore\\rel"));
}

TEST(Paths, SpecialFolderFromRegistryOrProfile) {
  TUserValue value(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", u"VeltrimTestFolder",
                   REG_SZ);
  value.Set(u"C:\\Somewhere\\Else");
  EXPECT_EQ(SpecialFolder("VeltrimTestFolder"), "C:\\Somewhere\\Else");
  value.Delete();
  EXPECT_EQ(SpecialFolder("VeltrimTestFolder"), ExpandEnvironment("%USERPROFILE%") + "\\VeltrimTestFolder");
  EXPECT_FALSE(DesktopFolder().empty());
}

TEST(Paths, ForceFolderAndTempFileName) {
  TTestFolder folder;
  const std::string nested = folder / "a/b\\ć/d"_cp;
  EXPECT_TRUE(ForceFolder(nested));
  EXPECT_TRUE(TestFileExists(folder / "a\\b\\ć\\d"_cp));
  EXPECT_TRUE(ForceFolder(nested));  // already there
  WriteTestFile(folder / "file", "x");
  EXPECT_FALSE(ForceFolder(folder / "file\\sub"));
  const std::string name = TempFileName(folder.Path(), "vlt");
  EXPECT_EQ(name.rfind("\\\\?\\", 0), 0u);
  EXPECT_TRUE(TestFileExists(ShortPath(name)));
  EXPECT_NE(TempFileName(folder.Path(), "vlt"), name);
}

TEST(Files, StreamsRoundTripAndFailures) {
  TTestFolder folder;
  TMemoryStream out;
  std::string content(100000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  out.Write(content.data(), static_cast<int64_t>(content.size()));
  ASSERT_TRUE(SaveStreamToFile(out, folder / "data.bin"));
  TMemoryStream in;
  in.Write("old", 3);
  ASSERT_TRUE(LoadFileToStream(folder / "data.bin", in));
  EXPECT_EQ(in.Position(), 0);
  EXPECT_EQ(std::string(in.Memory(), static_cast<size_t>(in.Size())), content);
  // Truncated, not appended, on a second save.
  TMemoryStream shorter;
  shorter.Write("ab", 2);
  ASSERT_TRUE(SaveStreamToFile(shorter, folder / "data.bin"));
  EXPECT_EQ(ReadTestFile(folder / "data.bin"), "ab");

  EXPECT_FALSE(LoadFileToStream(folder / "missing.bin", in));
  EXPECT_EQ(in.Size(), 0);
  EXPECT_FALSE(SaveStreamToFile(out, folder / "no\\such\\folder\\x.bin"));
}

TEST(Files, TimesAndSizes) {
  TTestFolder folder;
  WriteTestFile(folder / "a.txt", "12345");
  SetModified(folder / "a.txt", 2021, 3, 4, 5);
  const TDateTimeParts parts = DecodeDateTime(FileModifiedTime(folder / "a.txt"));
  EXPECT_EQ(parts.Year, 2021);
  EXPECT_EQ(parts.Month, 3);
  EXPECT_EQ(parts.Day, 4);
  EXPECT_EQ(parts.Hour, 5);
  EXPECT_EQ(FileModifiedTime(folder / "missing"), 0);
  EXPECT_EQ(FileSizeOf(folder / "a.txt"), 5);
  EXPECT_EQ(FileSizeOf(folder / "*.txt"), 5);
  EXPECT_EQ(FileSizeOf(folder / "missing"), -1);
}

TEST(Files, ListFilesPutsFilesBeforeSubfoldersAndSkipsHidden) {
  TTestFolder folder;
  const std::string root = folder.Path();
  ForceFolder(root + "\\sub\\deeper");
  WriteTestFile(root + "\\one.txt", "1");
  WriteTestFile(root + "\\two.dat", "2");
  WriteTestFile(root + "\\sub\\three.txt", "3");
  WriteTestFile(root + "\\sub\\deeper\\four.txt", "4");
  WriteTestFile(root + "\\hidden.txt", "h");
  ASSERT_TRUE(SetFileAttributesW(W(AnsiToWide(root + "\\hidden.txt")), FILE_ATTRIBUTE_HIDDEN));

  TStringList all;
  ListFiles(root, "*.txt", false, true, true, all);
  std::vector<std::string> items = all.Items();
  // Own files first (in the system's order), then each subfolder's entry
  // followed by its contents.
  ASSERT_EQ(items.size(), 6u);
  std::vector<std::string> ownFiles(items.begin(), items.begin() + 2);
  std::sort(ownFiles.begin(), ownFiles.end());
  EXPECT_EQ(ownFiles, (std::vector<std::string>{root + "\\hidden.txt", root + "\\one.txt"}));
  EXPECT_EQ(std::vector<std::string>(items.begin() + 2, items.end()),
            (std::vector<std::string>{root + "\\sub", root + "\\sub\\three.txt", root + "\\sub\\deeper",
                                      root + "\\sub\\deeper\\four.txt"}));

  TStringList visible;
  ListFiles(root, "*.txt", true, false, false, visible);
  EXPECT_EQ(visible.Items(), (std::vector<std::string>{root + "\\one.txt"}));
}

TEST(Files, SortFilesByDateOldestFirstKeepingEqualTimes) {
  TTestFolder folder;
  const char* names[] = {"n1", "o", "n2", "m", "n3"};
  const int years[] = {2022, 2001, 2022, 2010, 2022};
  TStringList list;
  for (int i = 0; i < 5; ++i) {
    WriteTestFile(folder / names[i], "x");
    SetModified(folder / names[i], years[i], 1, 1, 12);
    list.Add(folder / names[i]);
  }
  list.Add(folder / "missing");  // no time: oldest of all
  SortFilesByDate(list);
  EXPECT_EQ(list.Items(), (std::vector<std::string>{folder / "missing", folder / "o", folder / "m", folder / "n1",
                                                    folder / "n2", folder / "n3"}));
}

TEST(Files, DeleteFolderContentsEmptiesNestedFolders) {
  TTestFolder folder;
  const std::string root = folder / "target";
  ForceFolder(root + "\\a\\b\\c");
  WriteTestFile(root + "\\top.txt", "1");
  WriteTestFile(root + "\\a\\b\\c\\leaf.txt", "2");
  WriteTestFile(root + "\\a\\hid.txt", "3");
  SetFileAttributesW(W(AnsiToWide(root + "\\a\\hid.txt")), FILE_ATTRIBUTE_HIDDEN);

  DeleteFolderContents(root, false);
  EXPECT_FALSE(TestFileExists(root + "\\top.txt"));
  EXPECT_TRUE(TestFileExists(root + "\\a\\b\\c\\leaf.txt"));

  DeleteFolderContents(root, true);
  TStringList left;
  ListFiles(root, "*", false, true, true, left);
  EXPECT_TRUE(left.Empty()) << left.GetText();
  EXPECT_TRUE(TestFileExists(root));
}

TEST(Processes, CountProcessesMatchesByNamePrefixWithoutCase) {
  TTestFolder folder;
  const std::string probe = ReadTestFile(Bin("common_probe.exe"));
  ASSERT_NE(probe, "<missing>");
  const std::string upper = WriteTestFile(folder / "VLTPROBE.EXE", probe);
  const std::string longer = WriteTestFile(folder / "vltprobe.exe2", probe);

  EXPECT_EQ(CountProcesses("C:\\anywhere\\vltprobe.exe"), 0);
  HANDLE first = Start(upper, "sleep 20000");
  HANDLE second = Start(longer, "sleep 20000");
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  int count = 0;
  for (int i = 0; i < 100 && count < 2; ++i, Sleep(50)) count = CountProcesses("C:\\anywhere\\vltprobe.exe");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(CountProcesses("vltprobe.exe2"), 1);
  EXPECT_EQ(CountProcesses("vltprobe.exe22"), 0);
  for (HANDLE p : {first, second}) {
    TerminateProcess(p, 0);
    WaitForSingleObject(p, 10000);
    CloseHandle(p);
  }
}

TEST(Processes, CommandLineListAndBack) {
  TTestFolder folder;
  const std::string out = folder / "args.txt";
  HANDLE p = Start(Bin("common_probe.exe"), "args \"" + out + "\" \"two words\" plain");
  ASSERT_TRUE(p);
  WaitForSingleObject(p, 20000);
  CloseHandle(p);
  EXPECT_EQ(ReadTestFile(out), "args\r\n" + out + "\r\ntwo words\r\nplain\r\n");

  TStringList list;
  EXPECT_EQ(CommandLineFromList(list), "");
  list.Add("a b");
  list.Add("lang=EN");
  EXPECT_EQ(CommandLineFromList(list), " \"a b\" \"lang=EN\"");
}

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
  TMessageBoxRecorder boxes({IDYES, IDOK});
  EXPECT_EQ(ShowMessageBox(nullptr, "Czy?", MB_YESNO | MB_ICONQUESTION), IDYES);
  EXPECT_EQ(ShowWarning("Uwaga", MB_OK), IDOK);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].Title, "Instalator");
  EXPECT_EQ(boxes.Boxes()[0].Flags, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(boxes.Boxes()[1].Flags, static_cast<UINT>(MB_OK | MB_ICONWARNING));
  Application().SetTitle("Veltrim");
}

TEST(Windows, AncestryAndClassNames) {
  HWND top = CreateWindowExW(0, W(u"STATIC"), W(u"top"), WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_TRUE(top);
  HWND middle = CreateWindowExW(0, W(u"BUTTON"), W(u""), WS_CHILD, 0, 0, 50, 50, top, nullptr, nullptr, nullptr);
  HWND inner = CreateWindowExW(0, W(u"EDIT"), W(u""), WS_CHILD, 0, 0, 10, 10, middle, nullptr, nullptr, nullptr);
  EXPECT_EQ(WindowClassName(inner), "Edit");
  EXPECT_EQ(WindowClassName(middle), "Button");
  EXPECT_EQ(TopLevelWindow(inner), top);
  EXPECT_EQ(TopLevelWindow(top), top);
  EXPECT_TRUE(IsWindowOrAncestor(inner, top));
  EXPECT_TRUE(IsWindowOrAncestor(inner, inner));
  EXPECT_FALSE(IsWindowOrAncestor(top, inner));
  EXPECT_FALSE(IsKeyDown(VK_F13));
  DeclareDpiAware();
  DestroyWindow(top);
}

TEST(Bitmaps, RecreateDibKeepsFormatAndClampsSize) {
  TBitmap bitmap;
  RecreateDib(bitmap, 0, -5);
  EXPECT_EQ(bitmap.Width(), 1);
  EXPECT_EQ(bitmap.Height(), 1);
  struct Case {
    TPixelFormat format;
    int bits;
  } cases[] = {{TPixelFormat::pfDevice, 24}, {TPixelFormat::pf1bit, 1},   {TPixelFormat::pf4bit, 4},
               {TPixelFormat::pf8bit, 8},    {TPixelFormat::pf16bit, 16}, {TPixelFormat::pf24bit, 24},
               {TPixelFormat::pf32bit, 32}};
  for (const Case& c : cases) {
    bitmap.SetPixelFormat(c.format);
    RecreateDib(bitmap, 33, 7);
    BITMAP info{};
    ASSERT_TRUE(GetObjectW(bitmap.Handle(), sizeof(info), &info));
    EXPECT_EQ(info.bmBitsPixel, c.bits);
    EXPECT_EQ(info.bmWidth, 33);
    EXPECT_EQ(info.bmHeight, 7);
  }
  // Bottom-up: the first scan line is the last row in memory.
  bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  RecreateDib(bitmap, 4, 3);
  EXPECT_EQ(static_cast<char*>(bitmap.ScanLine(0)), static_cast<char*>(bitmap.Bits()) + 2 * bitmap.BytesPerLine());
  EXPECT_THROW(bitmap.SetPixelFormat(TPixelFormat::pf15bit), EOutOfResources);
  EXPECT_THROW(RecreateDib(bitmap, 4, 4), EOutOfResources);
  EXPECT_TRUE(bitmap.Empty());
}
