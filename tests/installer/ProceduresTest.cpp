// Installation, update and uninstallation through the procedures, with real
// files, registry, processes, shell links and the test web site.
#include <windows.h>

#include <functional>

#include "PackBuilder.h"
#include "InstallerTestSupport.h"
#include "TestSite.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "classlib/TMemoryStream.h"
#include "common/Cp1250.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/Processes.h"
#include "common/Win32Text.h"
#include "installer/PackSignature.h"
#include "installer/Procedures.h"
#include "installer/ShellIntegration.h"
#include "installer/TSetupWindow.h"

namespace {

// The main window's part, recording what the procedures do with it.
class TTestWindow : public TSetupWindow {
public:
  explicit TTestWindow(std::string destination) : Destination(std::move(destination)), FHttp(nullptr) {}

  HWND Handle() const override { return nullptr; }
  THttpClient& HTTP1() override { return FHttp; }
  TMemoryStream& DownloadStream() override { return FStream; }
  void ShowStatus(const std::string& text) override {
    Statuses.push_back(text);
    if (OnStatus) OnStatus(text);
  }
  void SetProgressPosition(int64_t position, bool) override { ProgressPositions.push_back(position); }
  void DownloadProgress(TDownloadHelper&, int64_t, int64_t) override {}
  std::string DestinationText() override { return Destination; }
  bool DestinationReadOnly() override { return ReadOnly; }
  std::string SourceText() override { return Source; }
  void SetSourceText(const std::string& text) override { Source = text; }
  bool DownloadChosen() override { return Download; }
  bool Accepted() override { return true; }
  void SetInputsEnabled(bool enabled) override { InputsEnabled.push_back(enabled); }
  void HideStatus() override {}
  void SetProgressMaximum(int64_t maximum) override { ProgressMaximum = maximum; }
  void HideProgress() override {}
  void CloseWindow() override { Closed = true; }

  std::string Destination, Source;
  bool ReadOnly = false, Download = false, Closed = false;
  std::vector<std::string> Statuses;
  // Runs after each status text is shown.
  std::function<void(const std::string&)> OnStatus;
  std::vector<bool> InputsEnabled;
  std::vector<int64_t> ProgressPositions;
  int64_t ProgressMaximum = -1;

private:
  THttpClient FHttp;
  TMemoryStream FStream;
};

void SetTime(const std::string& path, int year) {
  const uint64_t time = LocalDateTimeToFileTime(EncodeDateTime({year, 6, 1, 12, 0, 0, 0}));
  HANDLE file = CreateFileW(W(AnsiToWide(path)), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  FILETIME ft{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  SetFileTime(file, nullptr, nullptr, &ft);
  CloseHandle(file);
}

// A version of the product as a folder: the two stand-in programs and the
// given data files.
std::string MakeVersion(const TTestFolder& root, const std::string& name,
                        const std::vector<std::pair<std::string, std::string>>& files) {
  const std::string folder = root / name;
  ForceFolder(folder);
  CopyFileW(W(AnsiToWide(StandIn("Veltrim.exe"))), W(AnsiToWide(folder + "\\Veltrim.exe")), FALSE);
  CopyFileW(W(AnsiToWide(StandIn("PostInstall.exe"))), W(AnsiToWide(folder + "\\PostInstall.exe")), FALSE);
  for (const auto& [relative, content] : files) {
    const std::string path = folder + "\\" + relative;
    ForceFolder(path.substr(0, path.find_last_of('\\')));
    WriteTestFile(path, content);
    SetTime(path, 2019);
  }
  return folder;
}

std::string MakePack(const std::string& folder, const std::string& pack) {
  CreatePack(folder, pack, nullptr);
  return pack;
}

std::string ReadValue(HKEY root, const char16_t* keyName, const char16_t* valueName) {
  HKEY key;
  if (RegOpenKeyExW(root, W(keyName), 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char16_t buffer[2048] = {};
  DWORD size = sizeof(buffer) - 2;
  const LONG result = RegQueryValueExW(key, W(valueName), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? WideToAnsi(std::u16string(buffer)) : "<no value>";
}

bool KeyExists(HKEY root, const char16_t* keyName) {
  HKEY key;
  if (RegOpenKeyExW(root, W(keyName), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::vector<std::string> LogLines(const std::string& log) {
  TStringList lines;
  const std::string text = ReadTestFile(log);
  if (text != "<missing>") lines.SetText(text);
  return lines.Items();
}

bool NoStandInRuns() { return CountProcesses("Veltrim.exe") == 0 && CountProcesses("PostInstall.exe") == 0; }

// Every test starts and ends without a registered product and without a
// running stand-in.
class Procedures : public testing::Test {
protected:
  void SetUp() override {
    // No stand-in of an earlier test may still run: the procedures find
    // running programs by their file names.
    ASSERT_TRUE(WaitFor(NoStandInRuns)) << "a stand-in product of an earlier test still runs";
    CleanRegistration();
    Log = Work / "standin.log";
    SetEnvironmentVariableW(W(u"VELTRIM_STANDIN_LOG"), W(AnsiToWide(Log)));
    // A product started without parameters runs while this file exists.
    SetEnvironmentVariableW(W(u"VELTRIM_STANDIN_STAY"), W(AnsiToWide(Stay())));
    Settings.InstallerPath = "C:\\somewhere\\VeltrimSetup.exe";
    Settings.Server.SiteAddress = Site.Address();
    Settings.Server.Timings = TestTimings();
    Settings.LanguageCode = "EN";
  }
  void TearDown() override {
    // A product still running from the installation folder ends now.
    DeleteFileW(W(AnsiToWide(Stay())));
    EXPECT_TRUE(WaitFor(NoStandInRuns)) << "the stand-in product did not end";
    CleanRegistration();
    SetEnvironmentVariableW(W(u"VELTRIM_STANDIN_LOG"), nullptr);
    SetEnvironmentVariableW(W(u"VELTRIM_STANDIN_STAY"), nullptr);
  }
  std::string Destination() const { return Work / "Program Files\\Veltrim"; }
  // Outside the installation folder: the procedures move that folder's files
  // aside and back, and a marker there would vanish for a moment.
  std::string Stay() const { return Work / "stay"; }

  // Installs `pack` into Destination() as the user would from a fresh window.
  void Install(TTestWindow& window, const std::string& pack) {
    window.Source = pack;
    InstallProduct(window, Settings);
  }

  TTestFolder Work{"vproc"};
  TTestSite Site;
  TProcedureSettings Settings;
  std::string Log;
};

}  // namespace

TEST_F(Procedures, FreshInstallationFromALocalPack) {
  const std::string version = MakeVersion(Work, "v1", {{"data\\a.txt", "alpha"}, {"b.dat", "beta"}});
  const std::string pack = MakePack(version, Work / "VeltrimSetupPack_1.vsp");
  TTestWindow window(Destination());
  TMessageBoxRecorder boxes;
  Install(window, pack);

  EXPECT_TRUE(window.Closed);
  EXPECT_EQ(ReadTestFile(Destination() + "\\data\\a.txt"), "alpha");
  EXPECT_EQ(DecodeDateTime(FileModifiedTime(Destination() + "\\data\\a.txt")).Year, 2019);
  EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, u"Veltrim", u"AppDir"), Destination());
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veltrim"));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, u"Software\\Nuvelto Software\\Lang", u"Veltrim.exe.Lang"), "EN");
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, u"Software\\Nuvelto Software\\Lang", u"Sorvelin.exe.Lang"), "EN");
  EXPECT_TRUE(TestFileExists(ShortcutPath("Common Programs", "Veltrim")));
  EXPECT_TRUE(TestFileExists(ShortcutPath("Common Desktop", "Veltrim")));
  // The registration programs in order, then the product itself.
  ASSERT_TRUE(WaitFor([&] { return LogLines(Log).size() >= 4; }));
  EXPECT_EQ(LogLines(Log), (std::vector<std::string>{"Veltrim.exe /unregserver", "Veltrim.exe /regserver",
                                                     "PostInstall.exe install", "Veltrim.exe"}));
  EXPECT_EQ(Site.CountRequests("command=SuccessfulInstall"), 1);
  // Locked for the procedure, unlocked at its end.
  ASSERT_FALSE(window.InputsEnabled.empty());
  EXPECT_FALSE(window.InputsEnabled.front());
  EXPECT_TRUE(window.InputsEnabled.back());
  EXPECT_EQ(window.ProgressMaximum, 4);
  EXPECT_EQ(window.ProgressPositions.back(), 4);
}

TEST_F(Procedures, UpdateKeepsDroppedFilesAndReportsTheUpdate) {
  const std::string v1 = MakeVersion(Work, "v1", {{"old-only.txt", "old"}, {"shared.txt", "v1"}});
  const std::string v2 = MakeVersion(Work, "v2", {{"shared.txt", "v2"}, {"new.txt", "new"}});
  {
    // The installed version does not run: a product started here would still
    // be starting from the installation folder while the update moves its
    // files aside and runs its registration.
    TTestWindow first(Destination());
    TMessageBoxRecorder boxes;
    Settings.StartProduct = false;
    Install(first, MakePack(v1, Work / "VeltrimSetupPack_1.vsp"));
    ASSERT_TRUE(first.Closed);
  }
  DeleteShortcuts("Veltrim");
  Settings.UpdateMode = true;
  Settings.StartProduct = true;
  TTestWindow window(Destination());
  window.ReadOnly = true;  // found registered when the window was made
  TMessageBoxRecorder boxes;
  Install(window, MakePack(v2, Work / "VeltrimSetupPack_2.vsp"));

  EXPECT_TRUE(window.Closed);
  // Both registrations in order, then the updated product itself.
  ASSERT_TRUE(WaitFor([&] { return LogLines(Log).size() >= 7; })) << ReadTestFile(Log);
  EXPECT_EQ(LogLines(Log), (std::vector<std::string>{"Veltrim.exe /unregserver", "Veltrim.exe /regserver",
                                                     "PostInstall.exe install", "Veltrim.exe /unregserver",
                                                     "Veltrim.exe /regserver", "PostInstall.exe install",
                                                     "Veltrim.exe"}));
  EXPECT_EQ(ReadTestFile(Destination() + "\\shared.txt"), "v2");
  EXPECT_EQ(ReadTestFile(Destination() + "\\new.txt"), "new");
  EXPECT_EQ(ReadTestFile(Destination() + "\\old-only.txt"), "old");
  EXPECT_FALSE(TestFileExists(Destination() + "\\_shared.txt"));
  EXPECT_FALSE(TestFileExists(Destination() + "\\_old-only.txt"));
  EXPECT_EQ(Site.CountRequests("command=SuccessfulUpdate"), 1);
  EXPECT_TRUE(TestFileExists(ShortcutPath("Common Programs", "Veltrim")));
  EXPECT_FALSE(TestFileExists(ShortcutPath("Common Desktop", "Veltrim")));
}

TEST_F(Procedures, FailedExtractionPutsTheOldVersionBack) {
  const std::string v1 = MakeVersion(Work, "v1", {{"a.txt", "old a"}, {"z.txt", "old z"}});
  {
    TTestWindow first(Destination());
    TMessageBoxRecorder boxes;
    Settings.StartProduct = false;
    Install(first, MakePack(v1, Work / "VeltrimSetupPack_1.vsp"));
    ASSERT_TRUE(first.Closed);
  }
  // The new pack breaks off in its last entry.
  const std::string v2 = MakeVersion(Work, "v2", {{"a.txt", "new a"}, {"n.txt", "new only"}, {"zz.txt", "last"}});
  const std::string pack = MakePack(v2, Work / "VeltrimSetupPack_2.vsp");
  TMemoryStream bytes;
  ASSERT_TRUE(LoadFileToStream(pack, bytes));
  bytes.SetSize(bytes.Size() - 3);
  ASSERT_TRUE(SaveStreamToFile(bytes, pack));

  TTestWindow window(Destination());
  TMessageBoxRecorder boxes({IDOK});
  Install(window, pack);
  EXPECT_FALSE(window.Closed);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].Text,
            "Wskazany pakiet instalacyjny jest uszkodzony.\r\nPrzywrócone zostaną pliki poprzedniej wersji."_cp);
  EXPECT_EQ(ReadTestFile(Destination() + "\\a.txt"), "old a");
  EXPECT_EQ(ReadTestFile(Destination() + "\\z.txt"), "old z");
  EXPECT_FALSE(TestFileExists(Destination() + "\\_a.txt"));
  EXPECT_EQ(ReadTestFile(Destination() + "\\n.txt"), "new only");  // new names stay
  EXPECT_TRUE(window.InputsEnabled.back());
}

TEST_F(Procedures, RunningProductAsksToRetryOrCancel) {
  const std::string v1 = MakeVersion(Work, "v1", {{"a.txt", "old"}});
  const std::string v2 = MakeVersion(Work, "v2", {{"a.txt", "new"}});
  {
    TTestWindow first(Destination());
    TMessageBoxRecorder boxes;
    Settings.StartProduct = false;
    Install(first, MakePack(v1, Work / "VeltrimSetupPack_1.vsp"));
  }
  const std::string pack2 = MakePack(v2, Work / "VeltrimSetupPack_2.vsp");
  // The installed product runs (and stays while Stay() exists).
  WriteTestFile(Stay(), "");
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  std::u16string line = AnsiToWide("\"" + Destination() + "\\Veltrim.exe\"");
  ASSERT_TRUE(CreateProcessW(nullptr, W(line.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  CloseHandle(pi.hThread);
  ASSERT_TRUE(WaitFor([] { return CountProcesses("Veltrim.exe") == 1; }));

  {
    // Cancel: nothing changes.
    TTestWindow window(Destination());
    TMessageBoxRecorder boxes({IDCANCEL});
    Install(window, pack2);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text, "Zakończ program \"Veltrim.exe\"."_cp);
    EXPECT_EQ(boxes.Boxes()[0].Flags, static_cast<UINT>(MB_ICONINFORMATION | MB_RETRYCANCEL));
    EXPECT_FALSE(window.Closed);
    EXPECT_EQ(ReadTestFile(Destination() + "\\a.txt"), "old");
    TStringList backups;
    ListFiles(Destination(), "_*", false, false, true, backups);
    EXPECT_TRUE(backups.Empty()) << backups.GetText();
  }
  {
    // Retry after the program has ended: the installation goes on.
    TTestWindow window(Destination());
    int asked = 0;
    const TMessageBoxHandler previous =
        SetMessageBoxHandler([&](HWND, const std::string&, const std::string&, UINT) {
          ++asked;
          DeleteFileW(W(AnsiToWide(Stay())));
          WaitForSingleObject(pi.hProcess, 20000);
          return IDRETRY;
        });
    Install(window, pack2);
    SetMessageBoxHandler(previous);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window.Closed);
    EXPECT_EQ(ReadTestFile(Destination() + "\\a.txt"), "new");
  }
  CloseHandle(pi.hProcess);
}

TEST_F(Procedures, TheInstallersOwnNameCountsOnlyFromASecondInstance) {
  TTestFolder elsewhere;
  const std::string probe = ReadTestFile(ExecutableFolder() + "\\common_probe.exe");
  ASSERT_NE(probe, "<missing>");
  const std::string installer = WriteTestFile(elsewhere / "VeltrimSetup.exe", probe);
  ForceFolder(Destination());
  const std::string target = WriteTestFile(Destination() + "\\VeltrimSetup.exe", "old installer");
  TStringList files;
  files.Add(target);

  const auto start = [&] {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    std::u16string line = AnsiToWide("\"" + installer + "\" sleep 20000");
    CreateProcessW(nullptr, W(line.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    CloseHandle(pi.hThread);
    return pi.hProcess;
  };
  HANDLE first = start();
  ASSERT_TRUE(WaitFor([] { return CountProcesses("VeltrimSetup.exe") == 1; }));
  {
    TMessageBoxRecorder none;
    EXPECT_FALSE(MoveFilesAside(files, nullptr, installer));  // only itself runs
  }
  EXPECT_TRUE(TestFileExists(BackupName(target)));
  RestoreFiles(files);
  HANDLE second = start();
  ASSERT_TRUE(WaitFor([] { return CountProcesses("VeltrimSetup.exe") == 2; }));
  {
    TMessageBoxRecorder cancel({IDCANCEL});
    EXPECT_TRUE(MoveFilesAside(files, nullptr, installer));
  }
  EXPECT_EQ(ReadTestFile(target), "old installer");
  for (HANDLE p : {first, second}) {
    TerminateProcess(p, 0);
    WaitForSingleObject(p, 10000);
    CloseHandle(p);
  }
}

TEST_F(Procedures, LocalPackInsideTheDestinationStillInstalls) {
  const std::string v1 = MakeVersion(Work, "v1", {{"a.txt", "one"}});
  ForceFolder(Destination());
  const std::string pack = MakePack(v1, Destination() + "\\VeltrimSetupPack_1.vsp");
  TTestWindow window(Destination());
  TMessageBoxRecorder boxes;
  Settings.StartProduct = false;
  Install(window, pack);
  EXPECT_TRUE(window.Closed);
  EXPECT_EQ(ReadTestFile(Destination() + "\\a.txt"), "one");
  EXPECT_TRUE(TestFileExists(pack));
}

TEST_F(Procedures, ProtectedFoldersAreRefused) {
  for (const std::string& folder : {std::string("C:\\"), ExpandEnvironment("%SystemRoot%"), std::string("relative")}) {
    TTestWindow window(folder);
    TMessageBoxRecorder boxes({IDOK});
    Install(window, Work / "VeltrimSetupPack_x.vsp");
    ASSERT_EQ(boxes.Boxes().size(), 1u) << folder;
    EXPECT_TRUE(window.InputsEnabled.empty()) << folder;  // never locked
  }
}

TEST_F(Procedures, UnwritableDestinationWarnsWithoutLocking) {
  TTestWindow window(Work / "file\\Veltrim");
  WriteTestFile(Work / "file", "a file, not a folder");
  TMessageBoxRecorder boxes({IDOK});
  Install(window, Work / "VeltrimSetupPack_x.vsp");
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].Text,
            "Nie powiodło się tworzenie folderu instalacyjnego.\r\n"
            "Prawdopodobnie nie posiadasz uprawnień do instalacji oprogramowania."_cp);
  EXPECT_EQ(boxes.Boxes()[0].Flags, static_cast<UINT>(MB_OK | MB_ICONWARNING));
  EXPECT_TRUE(window.InputsEnabled.empty());
}

TEST_F(Procedures, DownloadedPacksMustBeSigned) {
  std::string privateKey, publicKey;
  ASSERT_TRUE(GeneratePackKeyPair(privateKey, publicKey));
  Settings.Server.TrustedKeys = {publicKey};
  const std::string v1 = MakeVersion(Work, "v1", {{"a.txt", "downloaded"}});
  const std::string pack = MakePack(v1, Site.Folder() + "\\VeltrimSetupPack_5.vsp");
  TMemoryStream bytes;
  ASSERT_TRUE(LoadFileToStream(pack, bytes));
  const std::string trailer = MakePackSignature(bytes.Memory(), static_cast<size_t>(bytes.Size()), privateKey);
  bytes.SetPosition(bytes.Size());
  bytes.WriteBuffer(trailer.data(), static_cast<int64_t>(trailer.size()));
  ASSERT_TRUE(SaveStreamToFile(bytes, pack));

  TTestWindow window(Destination());
  window.Download = true;
  Settings.StartProduct = false;
  TMessageBoxRecorder boxes;
  InstallProduct(window, Settings);
  EXPECT_TRUE(window.Closed);
  EXPECT_EQ(ReadTestFile(Destination() + "\\a.txt"), "downloaded");
  EXPECT_TRUE(TestFileExists(DesktopFolder() + "\\VeltrimSetupPack_5.vsp"));
  DeleteFileW(W(AnsiToWide(DesktopFolder() + "\\VeltrimSetupPack_5.vsp")));
}

TEST_F(Procedures, ADownloadedPackIsExtractedAsItWasVerified) {
  std::string privateKey, publicKey;
  ASSERT_TRUE(GeneratePackKeyPair(privateKey, publicKey));
  Settings.Server.TrustedKeys = {publicKey};
  const std::string v1 = MakeVersion(Work, "v1", {{"a.txt", "verified"}});
  const std::string pack = MakePack(v1, Site.Folder() + "\\VeltrimSetupPack_6.vsp");
  TMemoryStream bytes;
  ASSERT_TRUE(LoadFileToStream(pack, bytes));
  const std::string trailer = MakePackSignature(bytes.Memory(), static_cast<size_t>(bytes.Size()), privateKey);
  bytes.SetPosition(bytes.Size());
  bytes.WriteBuffer(trailer.data(), static_cast<int64_t>(trailer.size()));
  ASSERT_TRUE(SaveStreamToFile(bytes, pack));
  // Another pack, unsigned, that someone puts in place of the desktop copy
  // once the download has been verified and saved.
  const std::string v2 = MakeVersion(Work, "v2", {{"a.txt", "swapped"}, {"planted.txt", "planted"}});
  const std::string swapped = ReadTestFile(MakePack(v2, Work / "swapped.vsp"));
  const std::string desktopCopy = DesktopFolder() + "\\VeltrimSetupPack_6.vsp";

  TTestWindow window(Destination());
  window.Download = true;
  window.OnStatus = [&](const std::string& text) {
    if (text == "Instalacja ...") WriteTestFile(desktopCopy, swapped);
  };
  Settings.StartProduct = false;
  TMessageBoxRecorder boxes;
  InstallProduct(window, Settings);
  EXPECT_TRUE(window.Closed);
  EXPECT_EQ(ReadTestFile(desktopCopy), swapped);
  EXPECT_EQ(ReadTestFile(Destination() + "\\a.txt"), "verified");
  EXPECT_FALSE(TestFileExists(Destination() + "\\planted.txt"));
  EXPECT_EQ(window.DownloadStream().Size(), 0);
  DeleteFileW(W(AnsiToWide(desktopCopy)));
}

TEST_F(Procedures, FindLocalSetupPacksAsksAndTakesTheNewest) {
  TTestFolder beside;
  struct Case {
    int packs;
    bool ask;
    int answer;  // 0: no question expected
    bool filled;
  } cases[] = {
      {0, true, 0, false}, {1, false, 0, true}, {1, true, IDYES, true},
      {1, true, IDNO, false}, {3, true, IDYES, true}, {3, false, 0, true},
  };
  for (const Case& c : cases) {
    DeleteFolderContents(beside.Path(), true);
    ForceFolder(beside / "sub");
    WriteTestFile(beside / "other.txt", "");
    for (int i = 0; i < c.packs; ++i) {
      const std::string path = (i == 1 ? beside / "sub\\" : beside / "") + "VeltrimSetupPack_" + std::to_string(i);
      WriteTestFile(path, "x");
      SetTime(path, i == 1 ? 2024 : 2020 + i);  // the one in "sub" is the newest
    }
    TTestWindow window(Destination());
    window.Source = "before";
    TMessageBoxRecorder boxes;
    if (c.answer) boxes.Answer(c.answer);
    FindLocalSetupPacks(window, c.ask, beside.Path());
    EXPECT_EQ(boxes.Boxes().size(), c.answer ? 1u : 0u) << c.packs << c.ask;
    if (c.answer) {
      EXPECT_NE(boxes.Boxes()[0].Text.find(c.packs == 1 ? "znaleziono plik"_cp : "co najmniej dwa"_cp),
                std::string::npos);
    }
    const std::string newest = c.packs == 1 ? beside / "VeltrimSetupPack_0" : beside / "sub\\VeltrimSetupPack_1";
    EXPECT_EQ(window.Source, c.filled ? newest : "") << c.packs << c.ask;
  }
}

TEST_F(Procedures, UninstallationRemovesEverything) {
  const std::string v1 = MakeVersion(Work, "v1", {{"sub\\hidden.txt", "h"}, {"a.txt", "a"}});
  {
    TTestWindow first(Destination());
    TMessageBoxRecorder boxes;
    Settings.StartProduct = false;
    Install(first, MakePack(v1, Work / "VeltrimSetupPack_1.vsp"));
    ASSERT_TRUE(first.Closed);
  }
  SetFileAttributesW(W(AnsiToWide(Destination() + "\\sub\\hidden.txt")), FILE_ATTRIBUTE_HIDDEN);
  DeleteFileW(W(AnsiToWide(Log)));

  TTestWindow window("");
  TMessageBoxRecorder boxes({IDOK});
  UninstallProduct(window, Settings);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].Text, "Uwaga, usunięte zostaną wszystkie pliki w ścieżce \""_cp + Destination() + "\".");
  EXPECT_TRUE(window.Closed);
  EXPECT_FALSE(TestFileExists(Destination()));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Veltrim"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veltrim"));
  EXPECT_FALSE(TestFileExists(ShortcutPath("Common Programs", "Veltrim")));
  EXPECT_EQ(LogLines(Log), (std::vector<std::string>{"PostInstall.exe uninstall", "Veltrim.exe /unregserver"}));
  EXPECT_EQ(Site.CountRequests("command=SuccessfulUnInstall"), 1);
  const std::string batch = ReadTestFile(ShortPath(TempFolder()) + "\\u.bat");
  if (batch != "<missing>") {
    EXPECT_EQ(batch.rfind(":Repeat\r\ndel \"", 0), 0u);
  }
}

TEST_F(Procedures, UninstallationWithoutAppDirStops) {
  TTestWindow window("");
  TMessageBoxRecorder boxes({IDOK});
  UninstallProduct(window, Settings);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].Text,
            "Nie można kontynuować odinstalowywania, ponieważ wymagane do tego informacje zostały usunięte "
            "wcześniej."_cp);
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"Veltrim"));  // created empty
  EXPECT_FALSE(window.Closed);
}

TEST_F(Procedures, UninstallationRefusesASystemFolderInAppDir) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, W(u"Veltrim"), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string root = u"C:\\";
  RegSetValueExW(key, W(u"AppDir"), 0, REG_SZ, reinterpret_cast<const BYTE*>(root.c_str()),
                 static_cast<DWORD>((root.size() + 1) * 2));
  RegCloseKey(key);
  TTestWindow window("");
  TMessageBoxRecorder boxes({IDOK});
  UninstallProduct(window, Settings);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].Text.find("folder systemowy"), std::string::npos);
  EXPECT_FALSE(window.Closed);
  EXPECT_TRUE(window.InputsEnabled.empty());
}
