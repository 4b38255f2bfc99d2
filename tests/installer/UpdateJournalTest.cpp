// The update journal: the real installer ended from outside at chosen points
// of an unattended update, then started again; the journal's reader against
// damaged and truncated journals.
#include <windows.h>

#include <map>
#include <set>

#include "InstallerTestSupport.h"
#include "StartUpTestSupport.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/DateTime.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/Processes.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "installer/UpdateJournal.h"
#include "odb/SetupPack.h"

namespace {

// The test build: the product's code, with pause points.
std::u16string Installer() { return NormalPath(ExecutableFolder() + u"\\..\\testbin\\VeltrimSetup.exe"); }
std::u16string Quoted(const std::u16string& item) { return u"\"" + item + u"\""; }

// Sets an environment variable of this process (and so of the programs it
// starts) until the end.
class TVariable {
public:
  TVariable(const char16_t* name, const std::u16string& value) : FName(name) {
    char16_t buffer[2048];
    const DWORD length = GetEnvironmentVariableW(W(name), W(buffer), 2048);
    FSet = length > 0 && length < 2048;
    if (FSet) FOld.assign(buffer, length);
    SetEnvironmentVariableW(W(name), W(value));
  }
  ~TVariable() { SetEnvironmentVariableW(W(FName), FSet ? W(FOld) : nullptr); }

private:
  const char16_t* FName;
  bool FSet;
  std::u16string FOld;
};

struct TStarted {
  TKernelHandle Process;
  bool Started() const { return Process.Valid(); }
};

TStarted Start(const std::u16string& items) {
  std::u16string line = Quoted(Installer()) + u" " + items;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, W(line.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return {};
  TProcessHandles handles(pi);
  return {std::move(handles.Process)};
}

// Waits for the end (up to two minutes) and gives the exit code; -1 when it
// did not end.
int Finish(TStarted started) {
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(started.Process.Get(), 120000) == WAIT_OBJECT_0)
    GetExitCodeProcess(started.Process.Get(), &code);
  else
    TerminateProcess(started.Process.Get(), 99);
  return static_cast<int>(code);
}

int RunInstaller(const std::u16string& items) { return Finish(Start(items)); }

// Starts the installer with the items, waits until it reaches the pause
// point and ends it there, as a power loss would. False when the point was
// not reached.
bool RunAndKillAt(const std::u16string& items, const std::u16string& point) {
  static int serial = 0;
  const std::u16string eventName =
      u"VeltrimJournalTest" + AnsiToWide(std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++serial));
  const TKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, W(eventName)));
  if (!event) return false;
  TStarted started;
  {
    TVariable at(u"VELTRIM_TEST_PAUSE_AT", point), name(u"VELTRIM_TEST_PAUSE_EVENT", eventName);
    started = Start(items);
  }
  bool reached = false;
  if (started.Started()) {
    HANDLE both[2] = {event.Get(), started.Process.Get()};
    reached = WaitForMultipleObjects(2, both, FALSE, 120000) == WAIT_OBJECT_0;
    TerminateProcess(started.Process.Get(), 9);
    WaitForSingleObject(started.Process.Get(), 30000);
  }
  return reached;
}

// A folder's files (relative name, upper case) with their bytes and last
// write time, and its folders.
struct TSnapshot {
  std::map<std::u16string, std::pair<std::string, uint64_t>> Files;
  std::set<std::u16string> Folders;
  bool operator==(const TSnapshot&) const = default;
};

std::u16string Upper(std::u16string text) {
  CharUpperBuffW(W(text.data()), static_cast<DWORD>(text.size()));
  return text;
}

uint64_t WriteTime(const std::u16string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(W(LongPath(path)), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

// Without the entries whose relative names are in `skip`.
TSnapshot Snap(const std::u16string& folder, const std::set<std::u16string>& skip = {}) {
  TSnapshot snapshot;
  TWideStringList entries;
  ListFiles(folder, u"*", false, true, true, entries);
  for (const std::u16string& entry : entries) {
    const std::u16string relative = Upper(entry.substr(folder.size() + 1));
    bool skipped = false;
    for (const std::u16string& prefix : skip)
      skipped = skipped || relative.compare(0, prefix.size(), prefix) == 0;
    if (skipped) continue;
    const DWORD attributes = GetFileAttributesW(W(LongPath(entry)));
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
      snapshot.Folders.insert(relative);
    else
      snapshot.Files[relative] = {ReadTestFile(entry), WriteTime(entry)};
  }
  return snapshot;
}

std::string Describe(const TSnapshot& snapshot) {
  std::string text;
  for (const auto& [name, file] : snapshot.Files)
    text += Utf8(name) + " (" + std::to_string(file.first.size()) + " bytes, " + std::to_string(file.second) + ")\n";
  for (const std::u16string& name : snapshot.Folders) text += Utf8(name) + "\\\n";
  return text;
}

void SetWholeSecondTime(const std::u16string& path, int day) {
  const uint64_t time = LocalDateTimeToFileTime(EncodeDateTime({2019, 3, day, 10, 20, 30, 0}));
  const TKernelHandle file(CreateFileW(W(LongPath(path)), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
  FILETIME ft{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  SetFileTime(file.Get(), nullptr, nullptr, &ft);
}

// Content that deflate cannot shrink much, so that the pack is large.
std::string Noise(size_t size, uint32_t seed) {
  std::string text(size, '\0');
  for (char& c : text) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return text;
}

// A version of the product: the two stand-in programs and data files, all
// with whole-second times so that a pack carries them exactly.
void MakeVersion(const std::u16string& folder, const std::vector<std::pair<std::u16string, std::string>>& files) {
  WriteProductVersion(folder, files);
  TWideStringList all;
  ListFiles(folder, u"*", false, false, true, all);
  int day = 1;
  for (const std::u16string& path : all) SetWholeSecondTime(path, 1 + (day++ % 27));
}

std::u16string Registration() {
  return ReadValue(HKEY_CLASSES_ROOT, u"Veltrim", u"AppDir") + u"|" +
         ReadValue(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veltrim",
                   u"UninstallString");
}

// EnumWindows: the visible message box of the process in first, put into
// second.
BOOL CALLBACK FindMessageBox(HWND window, LPARAM parameter) {
  auto* wanted = reinterpret_cast<std::pair<DWORD, HWND>*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char16_t className[64] = {};
  GetClassNameW(window, W(className), 64);
  if (owner != wanted->first || std::u16string(className) != u"#32770" || !IsWindowVisible(window)) return TRUE;
  wanted->second = window;
  return FALSE;
}


// Version 1 installed; version 2 in a large pack beside it. Journals go to
// the test's own folder (LOCALAPPDATA), which the installers inherit.
class UpdateJournal : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(WaitFor(NoStandInRuns));
    CleanRegistration();
    // Version 1: a file whose name is another one's backup name, a folder.
    std::vector<std::pair<std::u16string, std::string>> v1 = {
        {u"a.txt", "old a"}, {u"_a.txt", "old underscore a"}, {u"old-only.txt", "dropped by 2"},
        {u"lib\\core.bin", Noise(200000, 1)}, {u"lib\\empty.dat", ""}};
    // Version 2: many large files, a new folder, new names.
    std::vector<std::pair<std::u16string, std::string>> v2 = {
        {u"a.txt", "new a"}, {u"lib\\core.bin", Noise(210000, 2)}, {u"extra\\deep\\n.bin", Noise(5000, 3)}};
    for (int i = 0; i < 24; ++i)
      v2.push_back({u"data\\part" + AnsiToWide(std::to_string(i)) + u".bin", Noise(150000, 10 + i)});
    MakeVersion(Work / "v1", v1);
    MakeVersion(Work / "v2", v2);
    Pack1 = Work / "VeltrimSetupPack_1.vsp";
    Pack2 = Work / "VeltrimSetupPack_2.vsp";
    Entries2 = CreatePack(Work / "v2", Pack2, nullptr);
    ASSERT_GT(CreatePack(Work / "v1", Pack1, nullptr), 0);
    ASSERT_GT(Entries2, 20);
    ASSERT_EQ(RunInstaller(u"silent=1 accept=1 run=0 lang=PL " + Quoted(u"src=" + Pack1) + u" " +
                  Quoted(u"dst=" + Destination) + u" " + Quoted(u"log=" + Log)),
              0)
        << ReadTestFile(Log);
    Old = Snap(Destination);
    ASSERT_EQ(Old.Files.size(), 7u) << Describe(Old);
    // The new version as a finished update leaves it: version 2's files with
    // the pack's times, and what version 1 had that 2 lacks.
    New = Snap(Work / "v2");
    for (const auto& [name, file] : Old.Files)
      if (!New.Files.count(name)) New.Files[name] = file;
    New.Folders.insert(Old.Folders.begin(), Old.Folders.end());
    Outside = Snap(Work.Path(), OutsideSkipped());
    Registered = Registration();
  }
  void TearDown() override {
    CleanRegistration();
    EXPECT_TRUE(WaitFor(NoStandInRuns));
  }

  std::u16string UpdateItems() const {
    return u"silent=1 action=update run=0 lang=PL cvn=1 " + Quoted(u"src=" + Pack2) + u" " + Quoted(u"log=" + Log);
  }
  // A start that does nothing but the start-up: no setup pack named.
  std::u16string IdleItems() const { return u"silent=1 lang=PL " + Quoted(u"log=" + Log); }
  static std::set<std::u16string> OutsideSkipped() {
    return {u"PROGRAM FILES", u"INSTALL.LOG", u"STANDIN.LOG", u"APPDATA"};
  }
  std::u16string JournalFiles() const {
    TWideStringList files;
    ListFiles(Journals, u"*", false, false, true, files);
    std::u16string names;
    for (const std::u16string& file : files) names += FileNamePart(file) + u" ";
    return names;
  }
  bool AnyBackupIn(const std::u16string& folder) const {
    TWideStringList files;
    ListFiles(folder, u"_*", false, false, true, files);
    for (const std::u16string& file : files)
      if (!Old.Files.count(Upper(file.substr(Destination.size() + 1)))) return true;
    return false;
  }
  // The end state after a start that recovered: the folder, everything
  // outside it, no journal left.
  void ExpectRecovered(const TSnapshot& expected, const char* what) {
    const TSnapshot now = Snap(Destination);
    EXPECT_TRUE(now == expected) << what << "\nnow:\n" << Describe(now) << "expected:\n" << Describe(expected);
    EXPECT_TRUE(Snap(Work.Path(), OutsideSkipped()) == Outside) << what;
    EXPECT_EQ(Registration(), Registered) << what;
    EXPECT_EQ(JournalFiles(), u"") << what;
  }

  TTestFolder Work{"vjn"};
  std::u16string Destination = Work / "Program Files\\Veltrim";
  std::u16string Log = Work / "install.log";
  std::u16string Journals = Work / "appdata\\Veltrim\\Journal";
  TVariable AppData{u"LOCALAPPDATA", Work / "appdata"};
  TVariable StandInLog{u"VELTRIM_STANDIN_LOG", Work / "standin.log"};
  std::u16string Pack1, Pack2;
  int32_t Entries2 = 0;
  TSnapshot Old, New, Outside;
  std::u16string Registered;
};

}  // namespace

TEST_F(UpdateJournal, AKilledUpdateLeavesExactlyOneVersionAfterTheNextStart) {
  struct Case {
    std::u16string point;
    bool keepsNew;
    const char* message;
  } cases[] = {
      {u"aside:3", false, "wycofana"},
      {u"extract:1", false, "wycofana"},
      {u"extract:" + AnsiToWide(std::to_string(Entries2 - 1)), false, "wycofana"},
      {u"extracted", true, "dokończona"},
      {u"kept", true, "dokończona"},
      {u"done", true, "dokończona"},
  };
  for (const Case& c : cases) {
    const std::string what = "killed at " + Utf8(c.point);
    ASSERT_TRUE(RunAndKillAt(UpdateItems(), c.point)) << what << "\n" << ReadTestFile(Log);
    // The kill left work behind: a journal, and backups beside the new files.
    ASSERT_NE(JournalFiles(), u"") << what;
    if (c.point != u"done") EXPECT_TRUE(AnyBackupIn(Destination)) << what;
    WriteTestFile(Log, "");
    // The next start, whatever it is asked to do, puts things right first.
    EXPECT_EQ(RunInstaller(IdleItems()), 2) << what;
    EXPECT_NE(ReadTestFile(Log).find(std::string(c.message)), std::string::npos) << what << "\n" << ReadTestFile(Log);
    ExpectRecovered(c.keepsNew ? New : Old, what.c_str());
    if (c.keepsNew) {
      // Back to version 1 for the next case, as a fresh update would be.
      ASSERT_EQ(RunInstaller(u"silent=1 action=update run=0 lang=PL " + Quoted(u"src=" + Pack1) + u" " + Quoted(u"log=" + Log)), 0);
      for (const auto& [name, file] : New.Files)
        if (!Old.Files.count(name)) DeleteFileW(W(LongPath(Destination + u"\\" + name)));
      for (const char16_t* folder : {u"\\extra\\deep", u"\\extra", u"\\data"})
        RemoveDirectoryW(W(LongPath(Destination + folder)));
      ASSERT_TRUE(Snap(Destination) == Old) << Describe(Snap(Destination));
    }
  }
}

TEST_F(UpdateJournal, AKilledRollBackIsFinishedByTheNextStart) {
  ASSERT_TRUE(RunAndKillAt(UpdateItems(), u"extract:6"));
  // The next start is killed while it puts the old files back, twice.
  ASSERT_TRUE(RunAndKillAt(IdleItems(), u"rollback:2"));
  ASSERT_NE(JournalFiles(), u"");
  ASSERT_TRUE(RunAndKillAt(IdleItems(), u"rollback:1"));
  ASSERT_NE(JournalFiles(), u"");
  EXPECT_EQ(RunInstaller(IdleItems()), 2);
  ExpectRecovered(Old, "after the killed roll-backs");
  // The update itself then runs as if nothing had happened.
  EXPECT_EQ(RunInstaller(UpdateItems()), 0) << ReadTestFile(Log);
  EXPECT_TRUE(Snap(Destination) == New) << Describe(Snap(Destination));
  EXPECT_EQ(JournalFiles(), u"");
}

TEST_F(UpdateJournal, AKilledRunIsRecoveredByAStartWithAWindow) {
  ASSERT_TRUE(RunAndKillAt(UpdateItems(), u"extract:3"));
  // Without silent=1 the message comes in a message box; it is answered
  // here as a user would, and its text read first.
  TStarted started = Start(u"lang=PL");
  ASSERT_TRUE(started.Started());
  std::pair<DWORD, HWND> found(GetProcessId(started.Process.Get()), nullptr);
  ASSERT_TRUE(WaitFor([&] {
    EnumWindows(FindMessageBox, reinterpret_cast<LPARAM>(&found));
    return found.second != nullptr;
  }));
  const HWND box = found.second;
  char16_t text[2048] = {};
  GetDlgItemTextW(box, 0xFFFF, W(text), 2048);
  EXPECT_NE(Utf8(text).find(std::string("wycofana")), std::string::npos) << Utf8(text);
  EXPECT_NE(Utf8(text).find(Utf8(Destination)), std::string::npos) << Utf8(text);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  // Then the main window comes, and the user closes it.
  const HWND window = WaitForMainWindow(GetProcessId(started.Process.Get()));
  ASSERT_NE(window, nullptr) << "no main window after the message";
  PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(Finish(std::move(started)), 0);
  ExpectRecovered(Old, "after the start with a window");
}

TEST_F(UpdateJournal, ADamagedJournalIsReportedAndTouchesNothing) {
  // An interrupted update's journal as it would stand, then damaged.
  ASSERT_TRUE(RunAndKillAt(UpdateItems(), u"extract:2"));
  const std::u16string journal = JournalPath(Destination);
  const std::string good = ReadTestFile(journal);
  ASSERT_GT(good.size(), 40u);
  const std::optional<TJournalKey> key = ReadJournalKey();
  ASSERT_TRUE(key) << "the update made no journal key";
  TJournal decoded;
  ASSERT_TRUE(DecodeJournal(good, *key, decoded));
  EXPECT_EQ(decoded.Phase, TJournalPhase::Extracting);
  EXPECT_EQ(decoded.NewFiles.size(), static_cast<size_t>(Entries2));

  // A journal whose MAC fits but whose content does not: a path that leaves
  // the folder. Changes that keep the structure whole: only the MAC finds
  // them (a half-extracted update that claims to be whole would be kept).
  TJournal escaping = decoded;
  escaping.OldFiles.push_back(u"..\\..\\outside.txt");
  TJournalKey otherKey = *key;
  otherKey[0] ^= 1;
  const std::string partName("p\0a\0r\0t\0", 8);
  ASSERT_NE(good.find(partName), std::string::npos);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"truncated", good.substr(0, good.size() - 7)},
      {"header only", good.substr(0, 16)},
      {"empty", ""},
      {"a byte changed", [&] { std::string b = good; b[b.size() / 2] ^= 0x20; return b; }()},
      {"another magic", "XUJN" + good.substr(4)},
      {"a later version", [&] { std::string b = good; b[4] = 3; return b; }()},
      {"longer than it says", good + "x"},
      {"a path outside the folder", EncodeJournal(escaping, *key)},
      {"the phase moved on to Extracted", [&] { std::string b = good; b[12] = 3; return b; }()},
      {"one letter of a path", [&] { std::string b = good; b[b.find(partName)] = 'q'; return b; }()},
      {"made with another key", EncodeJournal(decoded, otherKey)},
  };
  const TSnapshot interrupted = Snap(Destination);
  for (const Case& c : cases) {
    TJournal ignored;
    EXPECT_FALSE(DecodeJournal(c.bytes, *key, ignored)) << c.what;
    WriteTestFile(journal, c.bytes);
    WriteTestFile(Log, "");
    EXPECT_EQ(RunInstaller(IdleItems()), 2) << c.what;
    EXPECT_NE(ReadTestFile(Log).find(std::string("uszkodzony")), std::string::npos) << c.what << "\n" << ReadTestFile(Log);
    EXPECT_TRUE(Snap(Destination) == interrupted) << c.what;
    // Kept aside for whoever looks into it, and reported once.
    EXPECT_FALSE(TestFileExists(journal)) << c.what;
    EXPECT_EQ(ReadTestFile(Journals + u"\\" + FileNamePart(journal).substr(0, 16) + u".damaged"), c.bytes) << c.what;
  }
  WriteTestFile(Log, "");
  EXPECT_EQ(RunInstaller(IdleItems()), 2);
  EXPECT_EQ(ReadTestFile(Log).find(std::string("uszkodzony")), std::string::npos) << ReadTestFile(Log);

  // The installer carries on as if there were none: the good journal back,
  // the next start recovers from it.
  WriteTestFile(journal, good);
  EXPECT_EQ(RunInstaller(IdleItems()), 2);
  EXPECT_TRUE(Snap(Destination) == Old) << Describe(Snap(Destination));
}

// Journals that any program of the user could write, each made with the
// installation's own key (as if it had leaked) so that every other rule is
// shown to hold on its own: none of them may touch a file.
TEST_F(UpdateJournal, ForgedJournalsTouchNothing) {
  const std::optional<TJournalKey> key = ReadJournalKey();
  ASSERT_TRUE(key) << "the installation made no journal key";
  const std::u16string honest = NormalPath(Destination);
  const std::u16string windows = NormalPath(ExpandEnvironment(u"%SystemRoot%"));
  const std::u16string victimName = u"veltrim-victim-" + AnsiToWide(std::to_string(GetCurrentProcessId())) + u".txt";
  const std::u16string other = Work / "Other";
  ForceFolder(other);
  ForceFolder(Work / "outside");
  const std::vector<std::u16string> victims = {windows + u"\\" + victimName, other + u"\\" + victimName,
                                               Work / "outside\\victim.txt", Work / "victim.txt"};
  for (const std::u16string& victim : victims) WriteTestFile(victim, "keep me");
  // A link inside the honest folder to a folder outside it.
  const bool linked = MakeHostSymbolicLink(Destination + u"\\link", Work / "outside");
  const TSnapshot before = Snap(Destination, {u"LINK"});

  auto journal = [](const std::u16string& folder, std::vector<std::u16string> newFiles) {
    TJournal j;
    j.Phase = TJournalPhase::Extracting;
    j.Destination = folder;
    j.NewFiles = std::move(newFiles);
    return j;
  };
  TJournalKey otherKey = *key;
  otherKey[5] ^= 0x40;
  struct Case {
    const char* what;
    TJournal content;
    std::u16string registered;  // AppDir while the installer starts
    std::u16string file;        // where the journal is put
    const TJournalKey* key;
  } cases[] = {
      {"the Windows folder, registered as the installation", journal(windows, {victimName}), windows,
       JournalPath(windows), &*key},
      {"a share", journal(u"\\\\localhost\\C$\\veltrim-share", {u"victim.txt"}), u"\\\\localhost\\C$\\veltrim-share",
       JournalPath(u"\\\\localhost\\C$\\veltrim-share"), &*key},
      {"a folder named with ..", journal(honest + u"\\..\\..", {u"victim.txt"}), honest + u"\\..\\..",
       JournalPath(honest + u"\\..\\.."), &*key},
      {"a path with .. inside the honest folder", journal(honest, {u"..\\..\\victim.txt"}), Destination,
       JournalPath(honest), &*key},
      {"a folder that is not the registered one", journal(other, {victimName}), Destination, JournalPath(other),
       &*key},
      {"the honest folder under another folder's name", journal(honest, {u"a.txt"}), Destination,
       JournalFolder() + u"\\0123456789abcdef.journal", &*key},
      {"a link inside the honest folder", journal(honest, {u"link\\victim.txt"}), Destination, JournalPath(honest),
       &*key},
      {"another key", journal(honest, {u"a.txt", u"lib\\core.bin"}), Destination, JournalPath(honest), &otherKey},
  };
  for (const Case& c : cases) {
    if (!linked && std::string(c.what).find("link") != std::string::npos) continue;
    WriteTestFile(c.file, EncodeJournal(c.content, *c.key));
    const std::u16string id = FileNamePart(c.file).substr(0, 16);
    DeleteFileW(W(LongPath(Journals + u"\\" + id + u".damaged")));
    ASSERT_TRUE(RegSetKeyValueW(HKEY_CLASSES_ROOT, W(u"Veltrim"), W(u"AppDir"), REG_SZ, W(c.registered),
                                static_cast<DWORD>((c.registered.size() + 1) * 2)) == ERROR_SUCCESS);
    WriteTestFile(Log, "");
    EXPECT_EQ(RunInstaller(IdleItems()), 2) << c.what;
    EXPECT_NE(ReadTestFile(Log).find(std::string("uszkodzony")), std::string::npos) << c.what << "\n"
                                                                                  << ReadTestFile(Log);
    for (const std::u16string& victim : victims) EXPECT_EQ(ReadTestFile(victim), "keep me") << c.what;
    EXPECT_TRUE(Snap(Destination, {u"LINK"}) == before) << c.what << "\n" << Describe(Snap(Destination, {u"LINK"}));
    EXPECT_FALSE(TestFileExists(c.file)) << c.what;
    EXPECT_TRUE(TestFileExists(Journals + u"\\" + id + u".damaged")) << c.what;
  }
  RegSetKeyValueW(HKEY_CLASSES_ROOT, W(u"Veltrim"), W(u"AppDir"), REG_SZ, W(Destination),
                  static_cast<DWORD>((Destination.size() + 1) * 2));
  for (const std::u16string& victim : victims) DeleteFileW(W(LongPath(victim)));
  if (linked) RemoveLink(Destination + u"\\link");
}

TEST_F(UpdateJournal, ALivingInstallersJournalIsLeftAlone) {
  // Paused (not killed) in the middle of its extraction, the first
  // installer holds its journal: a second start must not roll it back.
  const std::u16string eventName = u"VeltrimJournalLiving" + AnsiToWide(std::to_string(GetCurrentProcessId()));
  const TKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, W(eventName)));
  TStarted first;
  {
    TVariable at(u"VELTRIM_TEST_PAUSE_AT", u"extract:4"), name(u"VELTRIM_TEST_PAUSE_EVENT", eventName);
    first = Start(UpdateItems());
  }
  ASSERT_TRUE(first.Started());
  ASSERT_EQ(WaitForSingleObject(event.Get(), 120000), WAIT_OBJECT_0);
  const TSnapshot during = Snap(Destination);
  // It ends at once: another installer runs.
  EXPECT_EQ(RunInstaller(IdleItems()), 1);
  EXPECT_TRUE(Snap(Destination) == during);
  EXPECT_NE(JournalFiles(), u"");
  TerminateProcess(first.Process.Get(), 9);
  Finish(std::move(first));
  EXPECT_EQ(RunInstaller(IdleItems()), 2);
  ExpectRecovered(Old, "after the first installer ended");
}
