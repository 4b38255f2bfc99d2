// Installation, update and uninstallation through the procedures, with real
// files, registry, processes, shell links and the test web site.
#include <windows.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "InstallerTestSupport.h"
#include "TestSetupWindow.h"
#include "TestSite.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/Processes.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "installer/Procedures.h"
#include "installer/ShellIntegration.h"
#include "installer/TSetupWindow.h"
#include "installer/UpdateJournal.h"
#include "odb/PackSignature.h"
#include "odb/SetupPack.h"

namespace {

void SetTime(const std::u16string& path, int year) {
  const uint64_t time = LocalDateTimeToFileTime(EncodeDateTime({year, 6, 1, 12, 0, 0, 0}));
  const TKernelHandle file(CreateFileW(W(LongPath(path)), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr));
  FILETIME ft{static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
  SetFileTime(file.Get(), nullptr, nullptr, &ft);
}

// A version of the product as a folder: the two stand-in programs and the
// given data files.
std::u16string MakeVersion(const TTestFolder& root, const std::u16string& name,
                           const std::vector<std::pair<std::u16string, std::string>>& files) {
  const std::u16string folder = root / name;
  for (const std::u16string& path : WriteProductVersion(folder, files)) SetTime(path, 2019);
  return folder;
}

std::u16string MakePack(const std::u16string& folder, const std::u16string& pack) {
  CreatePack(folder, pack, nullptr);
  return pack;
}

std::u16string Upper(std::u16string text) {
  CharUpperBuffW(W(text.data()), static_cast<DWORD>(text.size()));
  return text;
}

// The stand-ins' log, UTF-8 lines.
std::vector<std::string> LogLines(const std::u16string& log) {
  TStringList lines;
  const std::string text = ReadTestFile(log);
  if (text != "<missing>") lines.SetText(text);
  return lines.Items();
}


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
    SetEnvironmentVariableW(W(u"VELTRIM_STANDIN_LOG"), W(Log));
    // A product started without parameters runs while this file exists.
    SetEnvironmentVariableW(W(u"VELTRIM_STANDIN_STAY"), W(Stay()));
    Settings.InstallerPath = u"C:\\somewhere\\VeltrimSetup.exe";
    Settings.Server.SiteAddress = Site.Address();
    Settings.Server.Timings = TestTimings();
    Settings.LanguageCode = "EN";
  }
  void TearDown() override {
    // A product still running from the installation folder ends now.
    DeleteFileW(W(LongPath(Stay())));
    EXPECT_TRUE(WaitFor(NoStandInRuns)) << "the stand-in product did not end";
    CleanRegistration();
    SetEnvironmentVariableW(W(u"VELTRIM_STANDIN_LOG"), nullptr);
    SetEnvironmentVariableW(W(u"VELTRIM_STANDIN_STAY"), nullptr);
  }
  std::u16string Destination() const { return Work / "Program Files\\Veltrim"; }
  // Outside the installation folder: the procedures move that folder's files
  // aside and back, and a marker there would vanish for a moment.
  std::u16string Stay() const { return Work / "stay"; }

  // The installed version: the version's pack installed into Destination()
  // without starting the product (which stays so for the test); whether the
  // installation ended as it should, with its window closed.
  bool InstallFirstVersion(const std::u16string& version, const std::u16string& packName) {
    TTestWindow first(Destination());
    TMessageBoxRecorder boxes;
    Settings.StartProduct = false;
    Install(first, MakePack(version, Work / packName));
    return first.Closed;
  }

  // Installs `pack` into Destination() as the user would from a fresh window.
  void Install(TTestWindow& window, const std::u16string& pack) {
    window.Source = pack;
    InstallProduct(window, Settings);
  }

  TTestFolder Work{"vproc"};
  TTestSite Site;
  TProcedureSettings Settings;
  std::u16string Log;
};

}  // namespace

TEST_F(Procedures, FreshInstallationFromALocalPack) {
  const std::u16string version = MakeVersion(Work, u"v1", {{u"data\\a.txt", "alpha"}, {u"b.dat", "beta"}});
  const std::u16string pack = MakePack(version, Work / "VeltrimSetupPack_1.vsp");
  TTestWindow window(Destination());
  TMessageBoxRecorder boxes;
  Install(window, pack);

  EXPECT_TRUE(window.Closed);
  EXPECT_EQ(ReadTestFile(Destination() + u"\\data\\a.txt"), "alpha");
  EXPECT_EQ(DecodeDateTime(FileModifiedTime(Destination() + u"\\data\\a.txt")).Year, 2019);
  EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, u"Veltrim", u"AppDir"), Destination());
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veltrim"));
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, u"Software\\Nuvelto Software\\Lang", u"Veltrim.exe.Lang"), u"EN");
  EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, u"Software\\Nuvelto Software\\Lang", u"Sorvelin.exe.Lang"), u"EN");
  EXPECT_TRUE(TestFileExists(ShortcutPath("Common Programs", u"Veltrim").value()));
  EXPECT_TRUE(TestFileExists(ShortcutPath("Common Desktop", u"Veltrim").value()));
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
  const std::u16string v1 = MakeVersion(Work, u"v1", {{u"old-only.txt", "old"}, {u"shared.txt", "v1"}});
  const std::u16string v2 = MakeVersion(Work, u"v2", {{u"shared.txt", "v2"}, {u"new.txt", "new"}});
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
  DeleteShortcuts(u"Veltrim");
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
  EXPECT_EQ(ReadTestFile(Destination() + u"\\shared.txt"), "v2");
  EXPECT_EQ(ReadTestFile(Destination() + u"\\new.txt"), "new");
  EXPECT_EQ(ReadTestFile(Destination() + u"\\old-only.txt"), "old");
  EXPECT_FALSE(TestFileExists(Destination() + u"\\_shared.txt"));
  EXPECT_FALSE(TestFileExists(Destination() + u"\\_old-only.txt"));
  EXPECT_EQ(Site.CountRequests("command=SuccessfulUpdate"), 1);
  EXPECT_TRUE(TestFileExists(ShortcutPath("Common Programs", u"Veltrim").value()));
  EXPECT_FALSE(TestFileExists(ShortcutPath("Common Desktop", u"Veltrim").value()));
}

TEST_F(Procedures, FailedExtractionPutsTheOldVersionBack) {
  const std::u16string v1 = MakeVersion(Work, u"v1", {{u"a.txt", "old a"}, {u"z.txt", "old z"}});
  ASSERT_TRUE(InstallFirstVersion(v1, u"VeltrimSetupPack_1.vsp"));
  // The new pack breaks off in its last entry.
  const std::u16string v2 = MakeVersion(Work, u"v2", {{u"a.txt", "new a"}, {u"n.txt", "new only"}, {u"zz.txt", "last"}});
  const std::u16string pack = MakePack(v2, Work / "VeltrimSetupPack_2.vsp");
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
  EXPECT_EQ(ReadTestFile(Destination() + u"\\a.txt"), "old a");
  EXPECT_EQ(ReadTestFile(Destination() + u"\\z.txt"), "old z");
  EXPECT_FALSE(TestFileExists(Destination() + u"\\_a.txt"));
  EXPECT_EQ(ReadTestFile(Destination() + u"\\n.txt"), "new only");  // new names stay
  EXPECT_TRUE(window.InputsEnabled.back());
}

// The old files go aside before the pack is fetched: when no pack comes,
// every one of them must be back under its own name.
TEST_F(Procedures, NoPackToInstallPutsTheOldVersionBack) {
  const std::optional<TPackKeyPair> keys = GeneratePackKeyPair();
  ASSERT_TRUE(keys);
  Settings.Server.TrustedKeys = {keys->Public};
  // A file whose name is another one's backup name, a file in a folder.
  const std::u16string v1 = MakeVersion(Work, u"v1", {{u"a.txt", "old a"}, {u"_a.txt", "old underscore a"},
                                                      {u"sub\\b.txt", "old b"}});
  ASSERT_TRUE(InstallFirstVersion(v1, u"VeltrimSetupPack_1.vsp"));
  auto listing = [&] {
    TWideStringList files;
    ListFiles(Destination(), u"*", false, true, true, files);
    std::string text;
    for (const std::u16string& file : files)
      text += Utf8(file.substr(Destination().size())) + "=" + ReadTestFile(file) + "\n";
    return text;
  };
  const std::string installed = listing();
  ASSERT_NE(installed.find("old underscore a"), std::string::npos) << installed;
  // The site's pack: unsigned for every case, so that only a site that fails
  // otherwise serves nothing at all.
  MakePack(MakeVersion(Work, u"v2", {{u"a.txt", "new a"}}), Site.Folder() + u"\\VeltrimSetupPack_2.vsp");
  const struct {
    const char* what;
    std::string query;
  } cases[] = {
      {"missing", "pack_status=404"},
      {"unsigned", ""},
      {"stalled", "pack=stall&stall_seconds=4"},
  };
  for (const auto& c : cases) {
    Site.Control("reset=1");
    if (!c.query.empty()) Site.Control(c.query);
    TTestWindow window(Destination());
    window.Download = true;
    window.ReadOnly = true;
    TMessageBoxRecorder boxes({IDOK});
    InstallProduct(window, Settings);
    EXPECT_FALSE(window.Closed) << c.what;
    ASSERT_EQ(boxes.Boxes().size(), 1u) << c.what;
    EXPECT_EQ(boxes.Boxes()[0].Flags & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING)) << c.what;
    EXPECT_EQ(listing(), installed) << c.what;
    EXPECT_FALSE(TestFileExists(JournalPath(Destination()))) << c.what;
    EXPECT_TRUE(window.InputsEnabled.back()) << c.what;
  }
}

// A local pack that carries a signature is held to it; one without stays
// allowed. A refused pack changes nothing at all.
TEST_F(Procedures, ASignedLocalPackIsHeldToItsSignature) {
  const std::optional<TPackKeyPair> trusted = GeneratePackKeyPair(), stranger = GeneratePackKeyPair();
  ASSERT_TRUE(trusted && stranger);
  Settings.Server.TrustedKeys = {trusted->Public};
  Settings.StartProduct = false;
  const std::u16string version = MakeVersion(Work, u"v1", {{u"a.txt", "signed"}});
  const std::string plain = ReadTestFile(MakePack(version, Work / "plain.vsp"));
  auto signedBy = [&](const std::string& privateKey) {
    return plain + MakePackSignature(plain.data(), plain.size(), privateKey).value();
  };
  const std::string good = signedBy(trusted->Private);
  std::string altered = good;
  altered[plain.size() / 2] ^= 0x01;
  const struct {
    const char* what;
    std::string bytes;
    const char* refusal;  // the first sentence of the warning; none when it installs
  } cases[] = {
      {"signed by a trusted key", good, nullptr},
      {"unsigned", plain, nullptr},
      {"signed by another key", signedBy(stranger->Private),
       "Pakiet instalacyjny jest podpisany kluczem, którego ten instalator nie uznaje."},
      {"altered after signing", altered, "Podpis pakietu instalacyjnego nie zgadza się z jego zawartością."},
  };
  for (const auto& c : cases) {
    CleanRegistration();
    DeleteFolderContents(Destination(), true);
    RemoveDirectoryW(W(LongPath(Destination())));
    const std::u16string pack = Work / "VeltrimSetupPack_1.vsp";
    WriteTestFile(pack, c.bytes);
    TTestWindow window(Destination());
    TMessageBoxRecorder boxes(c.refusal ? std::deque<int>{IDOK} : std::deque<int>{});
    Install(window, pack);
    if (c.refusal) {
      ASSERT_EQ(boxes.Boxes().size(), 1u) << c.what;
      EXPECT_EQ(boxes.Boxes()[0].Text.substr(0, boxes.Boxes()[0].Text.find('\r')), Utf8ToCp1250(c.refusal)) << c.what;
      EXPECT_FALSE(window.Closed) << c.what;
      EXPECT_FALSE(TestFileExists(Destination())) << c.what;
      EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, u"Veltrim", u"AppDir"), u"<no key>") << c.what;
    } else {
      EXPECT_TRUE(window.Closed) << c.what;
      EXPECT_EQ(ReadTestFile(Destination() + u"\\a.txt"), "signed") << c.what;
    }
  }
  // A signed pack is extracted as it was checked: another pack put in its
  // place meanwhile is not what gets installed.
  CleanRegistration();
  DeleteFolderContents(Destination(), true);
    RemoveDirectoryW(W(LongPath(Destination())));
  const std::u16string pack = Work / "VeltrimSetupPack_1.vsp";
  WriteTestFile(pack, good);
  const std::string swapped = ReadTestFile(
      MakePack(MakeVersion(Work, u"v2", {{u"a.txt", "swapped"}, {u"planted.txt", "planted"}}), Work / "swapped.vsp"));
  TTestWindow window(Destination());
  window.OnStatus = [&](const std::string& text) {
    if (text == "Instalacja ...") WriteTestFile(pack, swapped);
  };
  TMessageBoxRecorder boxes;
  Install(window, pack);
  EXPECT_TRUE(window.Closed);
  EXPECT_EQ(ReadTestFile(Destination() + u"\\a.txt"), "signed");
  EXPECT_FALSE(TestFileExists(Destination() + u"\\planted.txt"));
}

// A pack that brings a file under an old file's backup name ("_a.txt"
// beside an old "a.txt") must not overwrite that backup: whether the
// extraction fails or not, the old file's bytes survive where they should.
TEST_F(Procedures, APackFileUnderABackupNameKeepsTheBackup) {
  const struct {
    const char* what;
    std::vector<std::pair<std::u16string, std::string>> pack;
    bool broken;                     // the pack breaks off in its last entry
    std::map<std::u16string, std::string> after;  // the data files afterwards
  } cases[] = {
      {"a failed extraction", {{u"_a.txt", "pack underscore a"}, {u"zz.txt", "last"}}, true,
       {{u"a.txt", "old a"}, {u"_a.txt", "pack underscore a"}, {u"keep.txt", "old keep"}}},
      {"a pack without the old file", {{u"_a.txt", "pack underscore a"}, {u"zz.txt", "last"}}, false,
       {{u"a.txt", "old a"}, {u"_a.txt", "pack underscore a"}, {u"keep.txt", "old keep"}, {u"zz.txt", "last"}}},
      {"a pack with both", {{u"a.txt", "new a"}, {u"_a.txt", "pack underscore a"}, {u"zz.txt", "last"}}, false,
       {{u"a.txt", "new a"}, {u"_a.txt", "pack underscore a"}, {u"keep.txt", "old keep"}, {u"zz.txt", "last"}}},
  };
  int serial = 0;
  for (const auto& c : cases) {
    CleanRegistration();
    DeleteFolderContents(Destination(), true);
    const std::u16string n = AnsiToWide(std::to_string(++serial));
    const std::u16string v1 = MakeVersion(Work, u"old" + n, {{u"a.txt", "old a"}, {u"keep.txt", "old keep"}});
    ASSERT_TRUE(InstallFirstVersion(v1, u"VeltrimSetupPack_old" + n + u".vsp")) << c.what;
    const std::u16string pack = MakePack(MakeVersion(Work, u"new" + n, c.pack), Work / (u"VeltrimSetupPack_new" + n + u".vsp"));
    if (c.broken) {
      TMemoryStream bytes;
      ASSERT_TRUE(LoadFileToStream(pack, bytes));
      bytes.SetSize(bytes.Size() - 3);
      ASSERT_TRUE(SaveStreamToFile(bytes, pack));
    }
    TTestWindow window(Destination());
    window.ReadOnly = true;
    TMessageBoxRecorder boxes(c.broken ? std::deque<int>{IDOK} : std::deque<int>{});
    Install(window, pack);
    EXPECT_EQ(window.Closed, !c.broken) << c.what;
    TWideStringList files;
    ListFiles(Destination(), u"*.txt*", false, false, true, files);
    std::map<std::u16string, std::string> now;
    for (const std::u16string& file : files) now[file.substr(Destination().size() + 1)] = ReadTestFile(file);
    EXPECT_EQ(now, c.after) << c.what;
    EXPECT_FALSE(TestFileExists(JournalPath(Destination()))) << c.what;
  }
}

// Every spelling of one folder shares one journal and one lock: a second
// installer that names the folder another way finds the first at work.
TEST_F(Procedures, OneFolderHasOneJournalInEverySpelling) {
  ForceFolder(Destination() + u"\\sub");
  std::vector<std::pair<const char*, std::u16string>> spellings = {
      {"letter case", Upper(Destination())},
      {"a trailing separator", Destination() + u"\\"},
      {"a dot and a dot-dot", Destination() + u"\\.\\sub\\.."},
  };
  char16_t shortName[MAX_PATH + 1] = {};
  const DWORD n = GetShortPathNameW(W(Destination()), W(shortName), MAX_PATH + 1);
  if (n > 0 && n <= MAX_PATH && std::u16string(shortName, n) != Destination())
    spellings.push_back({"the short name", std::u16string(shortName, n)});
  const std::u16string link = Work / "alias";
  if (MakeHostSymbolicLink(link, Destination())) spellings.push_back({"a link to it", link});
  ASSERT_GE(spellings.size(), 4u) << "neither a short name nor a link could be made";
  const TJournalWriter first(Destination());
  ASSERT_EQ(first.State(), TJournalWriter::jwReady);
  for (const auto& [what, spelling] : spellings) {
    const TJournalWriter second(spelling);
    EXPECT_EQ(second.State(), TJournalWriter::jwBusy) << what << ": " << Utf8(spelling);
    EXPECT_EQ(JournalPath(spelling), JournalPath(Destination())) << what;
  }
  RemoveLink(link);
}

// When the journal cannot say that the pack is out, the run must not go on
// to keep the new version: a later start would take the journal's word and
// roll back over it. The old version comes back at once instead.
TEST_F(Procedures, AnUnrecordedExtractionPutsTheOldVersionBack) {
  const std::u16string v1 = MakeVersion(Work, u"v1", {{u"a.txt", "old a"}, {u"z.txt", "old z"}});
  ASSERT_TRUE(InstallFirstVersion(v1, u"VeltrimSetupPack_1.vsp"));
  const std::u16string v2 = MakeVersion(Work, u"v2", {{u"a.txt", "new a"}, {u"n.txt", "new only"}});
  // The journal's next record is written as "<id>.new" and then moved into
  // place: a folder of that name makes every later record fail.
  const std::u16string journal = JournalPath(Destination());
  const std::u16string blocker = journal.substr(0, journal.size() - 8) + u".new";
  TTestWindow window(Destination());
  window.ReadOnly = true;
  window.OnStatus = [&](const std::string& text) {
    if (text == "Instalacja ...") CreateDirectoryW(W(LongPath(blocker)), nullptr);
  };
  TMessageBoxRecorder boxes({IDOK});
  Install(window, MakePack(v2, Work / "VeltrimSetupPack_2.vsp"));
  RemoveDirectoryW(W(LongPath(blocker)));
  EXPECT_FALSE(window.Closed);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].Text.find("Nie powiodło się zapisanie dziennika instalacji."_cp), std::string::npos);
  EXPECT_EQ(ReadTestFile(Destination() + u"\\a.txt"), "old a");
  EXPECT_EQ(ReadTestFile(Destination() + u"\\z.txt"), "old z");
  EXPECT_FALSE(TestFileExists(Destination() + u"\\n.txt"));
  EXPECT_FALSE(TestFileExists(Destination() + u"\\_a.txt"));
  EXPECT_FALSE(TestFileExists(journal));
}

TEST_F(Procedures, RunningProductAsksToRetryOrCancel) {
  const std::u16string v1 = MakeVersion(Work, u"v1", {{u"a.txt", "old"}});
  const std::u16string v2 = MakeVersion(Work, u"v2", {{u"a.txt", "new"}});
  {
    TTestWindow first(Destination());
    TMessageBoxRecorder boxes;
    Settings.StartProduct = false;
    Install(first, MakePack(v1, Work / "VeltrimSetupPack_1.vsp"));
  }
  const std::u16string pack2 = MakePack(v2, Work / "VeltrimSetupPack_2.vsp");
  // The installed product runs (and stays while Stay() exists).
  WriteTestFile(Stay(), "");
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  std::u16string line = u"\"" + Destination() + u"\\Veltrim.exe\"";
  ASSERT_TRUE(CreateProcessW(nullptr, W(line.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  const TProcessHandles product(pi);
  ASSERT_TRUE(WaitFor([] { return CountProcesses(u"Veltrim.exe") == 1; }));

  {
    // Cancel: nothing changes.
    TTestWindow window(Destination());
    TMessageBoxRecorder boxes({IDCANCEL});
    Install(window, pack2);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text, "Zakończ program \"Veltrim.exe\"."_cp);
    EXPECT_EQ(boxes.Boxes()[0].Flags, static_cast<UINT>(MB_ICONINFORMATION | MB_RETRYCANCEL));
    EXPECT_FALSE(window.Closed);
    EXPECT_EQ(ReadTestFile(Destination() + u"\\a.txt"), "old");
    TWideStringList backups;
    ListFiles(Destination(), u"_*", false, false, true, backups);
    EXPECT_TRUE(backups.Empty()) << Utf8(backups.GetText());
  }
  {
    // Retry after the program has ended: the installation goes on.
    TTestWindow window(Destination());
    int asked = 0;
    const TMessageBoxHandler previous =
        SetMessageBoxHandler([&](HWND, const std::u16string&, const std::string&, UINT) {
          ++asked;
          DeleteFileW(W(LongPath(Stay())));
          WaitForSingleObject(product.Process.Get(), 20000);
          return IDRETRY;
        });
    Install(window, pack2);
    SetMessageBoxHandler(previous);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window.Closed);
    EXPECT_EQ(ReadTestFile(Destination() + u"\\a.txt"), "new");
  }
}

TEST_F(Procedures, TheInstallersOwnNameCountsOnlyFromASecondInstance) {
  TTestFolder elsewhere;
  const std::string probe = ReadTestFile(ExecutableFolder() + u"\\common_probe.exe");
  ASSERT_NE(probe, "<missing>");
  const std::u16string installer = WriteTestFile(elsewhere / "VeltrimSetup.exe", probe);
  ForceFolder(Destination());
  const std::u16string target = WriteTestFile(Destination() + u"\\VeltrimSetup.exe", "old installer");
  TWideStringList files;
  files.Add(target);

  const auto start = [&] {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    std::u16string line = u"\"" + installer + u"\" sleep 20000";
    CreateProcessW(nullptr, W(line.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    TProcessHandles started(pi);
    return std::move(started.Process);
  };
  const TKernelHandle first = start();
  ASSERT_TRUE(WaitFor([] { return CountProcesses(u"VeltrimSetup.exe") == 1; }));
  {
    TMessageBoxRecorder none;
    EXPECT_FALSE(MoveFilesAside(files, nullptr, installer));  // only itself runs
  }
  EXPECT_TRUE(TestFileExists(BackupName(target)));
  RestoreFiles(files);
  const TKernelHandle second = start();
  ASSERT_TRUE(WaitFor([] { return CountProcesses(u"VeltrimSetup.exe") == 2; }));
  {
    TMessageBoxRecorder cancel({IDCANCEL});
    EXPECT_TRUE(MoveFilesAside(files, nullptr, installer));
  }
  EXPECT_EQ(ReadTestFile(target), "old installer");
  for (const TKernelHandle* p : {&first, &second}) {
    TerminateProcess(p->Get(), 0);
    WaitForSingleObject(p->Get(), 10000);
  }
}

TEST_F(Procedures, LocalPackInsideTheDestinationStillInstalls) {
  const std::u16string v1 = MakeVersion(Work, u"v1", {{u"a.txt", "one"}});
  ForceFolder(Destination());
  const std::u16string pack = MakePack(v1, Destination() + u"\\VeltrimSetupPack_1.vsp");
  TTestWindow window(Destination());
  TMessageBoxRecorder boxes;
  Settings.StartProduct = false;
  Install(window, pack);
  EXPECT_TRUE(window.Closed);
  EXPECT_EQ(ReadTestFile(Destination() + u"\\a.txt"), "one");
  EXPECT_TRUE(TestFileExists(pack));
}

TEST_F(Procedures, ProtectedFoldersAreRefused) {
  for (const std::u16string& folder : {std::u16string(u"C:\\"), ExpandEnvironment(u"%SystemRoot%"), std::u16string(u"relative")}) {
    TTestWindow window(folder);
    TMessageBoxRecorder boxes({IDOK});
    Install(window, Work / "VeltrimSetupPack_x.vsp");
    ASSERT_EQ(boxes.Boxes().size(), 1u) << Utf8(folder);
    EXPECT_TRUE(window.InputsEnabled.empty()) << Utf8(folder);  // never locked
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
  const std::optional<TPackKeyPair> keys = GeneratePackKeyPair();
  ASSERT_TRUE(keys);
  Settings.Server.TrustedKeys = {keys->Public};
  const std::u16string v1 = MakeVersion(Work, u"v1", {{u"a.txt", "downloaded"}});
  const std::u16string pack = MakePack(v1, Site.Folder() + u"\\VeltrimSetupPack_5.vsp");
  TMemoryStream bytes;
  ASSERT_TRUE(LoadFileToStream(pack, bytes));
  const std::string trailer =
      MakePackSignature(bytes.Memory(), static_cast<size_t>(bytes.Size()), keys->Private).value();
  bytes.SetPosition(bytes.Size());
  bytes.WriteBuffer(trailer.data(), static_cast<int64_t>(trailer.size()));
  ASSERT_TRUE(SaveStreamToFile(bytes, pack));

  TTestWindow window(Destination());
  window.Download = true;
  Settings.StartProduct = false;
  TMessageBoxRecorder boxes;
  InstallProduct(window, Settings);
  EXPECT_TRUE(window.Closed);
  EXPECT_EQ(ReadTestFile(Destination() + u"\\a.txt"), "downloaded");
  EXPECT_TRUE(TestFileExists(DesktopFolder() + u"\\VeltrimSetupPack_5.vsp"));
  DeleteFileW(W(LongPath(DesktopFolder() + u"\\VeltrimSetupPack_5.vsp")));
}

TEST_F(Procedures, ADownloadedPackIsExtractedAsItWasVerified) {
  const std::optional<TPackKeyPair> keys = GeneratePackKeyPair();
  ASSERT_TRUE(keys);
  Settings.Server.TrustedKeys = {keys->Public};
  const std::u16string v1 = MakeVersion(Work, u"v1", {{u"a.txt", "verified"}});
  const std::u16string pack = MakePack(v1, Site.Folder() + u"\\VeltrimSetupPack_6.vsp");
  TMemoryStream bytes;
  ASSERT_TRUE(LoadFileToStream(pack, bytes));
  const std::string trailer =
      MakePackSignature(bytes.Memory(), static_cast<size_t>(bytes.Size()), keys->Private).value();
  bytes.SetPosition(bytes.Size());
  bytes.WriteBuffer(trailer.data(), static_cast<int64_t>(trailer.size()));
  ASSERT_TRUE(SaveStreamToFile(bytes, pack));
  // Another pack, unsigned, that someone puts in place of the desktop copy
  // once the download has been verified and saved.
  const std::u16string v2 = MakeVersion(Work, u"v2", {{u"a.txt", "swapped"}, {u"planted.txt", "planted"}});
  const std::string swapped = ReadTestFile(MakePack(v2, Work / "swapped.vsp"));
  const std::u16string desktopCopy = DesktopFolder() + u"\\VeltrimSetupPack_6.vsp";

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
  EXPECT_EQ(ReadTestFile(Destination() + u"\\a.txt"), "verified");
  EXPECT_FALSE(TestFileExists(Destination() + u"\\planted.txt"));
  EXPECT_EQ(window.DownloadStream().Size(), 0);
  DeleteFileW(W(LongPath(desktopCopy)));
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
      const std::u16string path =
          (i == 1 ? beside / "sub\\" : beside / "") + TestWide("VeltrimSetupPack_" + std::to_string(i));
      WriteTestFile(path, "x");
      SetTime(path, i == 1 ? 2024 : 2020 + i);  // the one in "sub" is the newest
    }
    TTestWindow window(Destination());
    window.Source = u"before";
    TMessageBoxRecorder boxes;
    if (c.answer) boxes.Answer(c.answer);
    FindLocalSetupPacks(window, c.ask, beside.Path());
    EXPECT_EQ(boxes.Boxes().size(), c.answer ? 1u : 0u) << c.packs << c.ask;
    if (c.answer) {
      EXPECT_NE(boxes.Boxes()[0].Text.find(c.packs == 1 ? "znaleziono plik"_cp : "co najmniej dwa"_cp),
                std::string::npos);
    }
    const std::u16string newest = c.packs == 1 ? beside / "VeltrimSetupPack_0" : beside / "sub\\VeltrimSetupPack_1";
    EXPECT_EQ(window.Source, c.filled ? newest : u"") << c.packs << c.ask;
  }
}

TEST_F(Procedures, UninstallationRemovesEverything) {
  const std::u16string v1 = MakeVersion(Work, u"v1", {{u"sub\\hidden.txt", "h"}, {u"a.txt", "a"}});
  ASSERT_TRUE(InstallFirstVersion(v1, u"VeltrimSetupPack_1.vsp"));
  SetFileAttributesW(W(LongPath(Destination() + u"\\sub\\hidden.txt")), FILE_ATTRIBUTE_HIDDEN);
  DeleteFileW(W(LongPath(Log)));

  TTestWindow window(u"");
  TMessageBoxRecorder boxes({IDOK});
  UninstallProduct(window, Settings);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].WideText,
            TestWide("Uwaga, usunięte zostaną wszystkie pliki w ścieżce \""_cp) + Destination() + u"\".");
  EXPECT_TRUE(window.Closed);
  EXPECT_FALSE(TestFileExists(Destination()));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Veltrim"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veltrim"));
  // The journals' key goes with the installation.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\VESKOR\\Veltrim\\Setup"));
  EXPECT_FALSE(TestFileExists(ShortcutPath("Common Programs", u"Veltrim").value()));
  EXPECT_EQ(LogLines(Log), (std::vector<std::string>{"PostInstall.exe uninstall", "Veltrim.exe /unregserver"}));
  EXPECT_EQ(Site.CountRequests("command=SuccessfulUnInstall"), 1);
  const std::string batch = ReadTestFile(ShortPath(TempFolder()) + u"\\u.bat");
  if (batch != "<missing>") {
    EXPECT_EQ(batch.rfind(":Repeat\r\ndel /f \"", 0), 0u);
  }
}

TEST_F(Procedures, UninstallationWithoutAppDirStops) {
  TTestWindow window(u"");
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
  {
    TRegistryKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, W(u"Veltrim"), 0, nullptr, 0, KEY_WRITE, nullptr, key.Receive(),
                              nullptr),
              ERROR_SUCCESS);
    const std::u16string root = u"C:\\";
    RegSetValueExW(key.Get(), W(u"AppDir"), 0, REG_SZ, reinterpret_cast<const BYTE*>(root.c_str()),
                   static_cast<DWORD>((root.size() + 1) * 2));
  }
  TTestWindow window(u"");
  TMessageBoxRecorder boxes({IDOK});
  UninstallProduct(window, Settings);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].Text.find("folder systemowy"), std::string::npos);
  EXPECT_FALSE(window.Closed);
  EXPECT_TRUE(window.InputsEnabled.empty());
}

namespace {

// The files under a folder, relative to it, sorted: what a file-by-file
// comparison needs (backups, strays and missing files all show).
std::vector<std::u16string> FilesUnder(const std::u16string& folder) {
  TWideStringList list;
  ListFiles(folder, u"*", false, false, true, list);
  std::vector<std::u16string> relative;
  for (const std::u16string& path : list) relative.push_back(path.substr(folder.size() + 1));
  std::sort(relative.begin(), relative.end());
  return relative;
}

std::vector<std::u16string> Sorted(std::vector<std::u16string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

std::string Utf8(const std::vector<std::u16string>& items) {
  std::string text;
  for (const std::u16string& item : items) text += ::Utf8(item) + "\n";
  return text;
}

// Every byte value, so that a changed byte anywhere shows.
std::string AllBytes(char salt) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i ^ salt);
  return bytes;
}

}  // namespace

TEST_F(Procedures, NamesOutsideCodePage1250InstallUpdateAndUninstall) {
  const std::u16string temp = Work / u"Tmp Дизайн Ørsted";
  ASSERT_TRUE(ForceFolder(temp));
  TTempFolderOverride tempOverride(temp);
  ASSERT_EQ(ShortPath(TempFolder()), temp);
  const std::u16string destination = Work / u"Ørsted\\Дизайн Veltrim";
  // The pack's own names are code page 1250 by its format; the folders
  // around them are not.
  const std::u16string v1 = MakeVersion(
      Work, u"v1 Ørsted", {{u"zażółć\\gęślą.txt", "one"}, {u"shared.txt", "v1"}, {u"old only.txt", "old"}});
  const std::u16string v2 =
      MakeVersion(Work, u"v2 Дизайн", {{u"zażółć\\gęślą.txt", "two"}, {u"shared.txt", "v2"}, {u"new.txt", "new"}});

  // Installation; a trailing separator typed in the field is not stored.
  Settings.StartProduct = false;
  {
    TTestWindow window(destination + u"\\");
    TMessageBoxRecorder boxes;
    Install(window, MakePack(v1, Work / u"Пакет VeltrimSetupPack_1.vsp"));
    ASSERT_TRUE(window.Closed);
  }
  EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, u"Veltrim", u"AppDir"), destination);
  EXPECT_EQ(FilesUnder(destination), Sorted({u"PostInstall.exe", u"Veltrim.exe", u"shared.txt", u"old only.txt",
                                             u"zażółć\\gęślą.txt"}))
      << Utf8(FilesUnder(destination));
  EXPECT_EQ(ReadTestFile(destination + u"\\zażółć\\gęślą.txt"), "one");
  // Files the product made itself, and a program of it, named beyond code
  // page 1250.
  ASSERT_TRUE(CopyFileW(W(StandIn(u"Veltrim.exe")), W(LongPath(destination + u"\\Дизайн.exe")), FALSE));
  ASSERT_TRUE(ForceFolder(destination + u"\\Ørsted"));
  WriteTestFile(destination + u"\\Ørsted\\Дизайн.cfg", "settings");
  WriteTestFile(destination + u"\\Ωmega.txt", "notes");

  // The program with that name runs: the update asks for its end.
  WriteTestFile(destination + u"\\stay", "");
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  std::u16string line = u"\"" + destination + u"\\Дизайн.exe\"";
  ASSERT_TRUE(CreateProcessW(nullptr, W(line.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  const TProcessHandles product(pi);
  ASSERT_TRUE(WaitFor([] { return CountProcesses(u"Дизайн.exe") == 1; }));
  // The update's pack lies inside the destination: it is read from a copy in
  // the temporary folder.
  const std::u16string pack2 = MakePack(v2, destination + u"\\Пакет VeltrimSetupPack_2.vsp");
  Settings.UpdateMode = true;
  {
    TTestWindow window(destination);
    window.ReadOnly = true;
    TMessageBoxRecorder boxes({IDCANCEL});
    Install(window, pack2);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].WideText, TestWide("Zakończ program"_cp) + u" \"Дизайн.exe\".");
    EXPECT_FALSE(window.Closed);
    EXPECT_EQ(ReadTestFile(destination + u"\\shared.txt"), "v1");
    EXPECT_EQ(ReadTestFile(destination + u"\\Ωmega.txt"), "notes");
    EXPECT_FALSE(TestFileExists(destination + u"\\_Ωmega.txt"));
  }
  DeleteFileW(W(LongPath(destination + u"\\stay")));
  EXPECT_EQ(WaitForSingleObject(product.Process.Get(), 30000), WAIT_OBJECT_0);
  ASSERT_TRUE(WaitFor([] { return CountProcesses(u"Дизайн.exe") == 0; }));
  {
    TTestWindow window(destination);
    window.ReadOnly = true;
    TMessageBoxRecorder boxes;
    Install(window, pack2);
    ASSERT_TRUE(window.Closed);
  }
  // Replaced, kept and new files; no backup stays.
  EXPECT_EQ(FilesUnder(destination),
            Sorted({u"PostInstall.exe", u"Veltrim.exe", u"shared.txt", u"old only.txt", u"new.txt",
                    u"zażółć\\gęślą.txt", u"Дизайн.exe", u"Ørsted\\Дизайн.cfg", u"Ωmega.txt",
                    u"Пакет VeltrimSetupPack_2.vsp"}))
      << Utf8(FilesUnder(destination));
  EXPECT_EQ(ReadTestFile(destination + u"\\zażółć\\gęślą.txt"), "two");
  EXPECT_EQ(ReadTestFile(destination + u"\\shared.txt"), "v2");
  EXPECT_EQ(ReadTestFile(destination + u"\\new.txt"), "new");
  EXPECT_EQ(ReadTestFile(destination + u"\\old only.txt"), "old");
  EXPECT_EQ(ReadTestFile(destination + u"\\Ørsted\\Дизайн.cfg"), "settings");
  EXPECT_EQ(ReadTestFile(destination + u"\\Ωmega.txt"), "notes");
  EXPECT_TRUE(FilesUnder(temp).empty()) << Utf8(FilesUnder(temp));  // the pack's copy is gone

  // Uninstallation: nothing of the installation stays.
  {
    TTestWindow window(u"");
    TMessageBoxRecorder boxes({IDOK});
    UninstallProduct(window, Settings);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].WideText,
              TestWide("Uwaga, usunięte zostaną wszystkie pliki w ścieżce \""_cp) + destination + u"\".");
    EXPECT_TRUE(window.Closed);
  }
  EXPECT_FALSE(TestFileExists(destination));
  EXPECT_TRUE(TestFileExists(Work / u"Ørsted"));  // the folder above is not the installation's
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"Veltrim"));
  // The removal batch in that temporary folder ran and removed itself.
  EXPECT_TRUE(WaitFor([&] { return !TestFileExists(temp + u"\\u.bat"); }, 60000));
}

TEST_F(Procedures, LinksInsideTheInstallationAreNeverFollowed) {
  const std::u16string v1 = MakeVersion(Work, u"v1", {{u"data\\a.txt", "old a"}, {u"z.txt", "old z"}});
  Settings.StartProduct = false;
  {
    TTestWindow first(Destination());
    TMessageBoxRecorder boxes;
    Install(first, MakePack(v1, Work / "VeltrimSetupPack_1.vsp"));
    ASSERT_TRUE(first.Closed);
  }
  // A folder and a file outside the installation, reached through links
  // inside it.
  const std::u16string outside = Work / u"outside Дизайн";
  ForceFolder(outside + u"\\deeper");
  const std::string folderBytes = AllBytes(0x11), deeperBytes = AllBytes(0x22), fileBytes = AllBytes(0x33);
  WriteTestFile(outside + u"\\kept.bin", folderBytes);
  WriteTestFile(outside + u"\\deeper\\kept.bin", deeperBytes);
  const std::u16string outsideFile = WriteTestFile(Work / u"outside.bin", fileBytes);
  const std::u16string folderLink = Destination() + u"\\data\\linked folder";
  const std::u16string fileLink = Destination() + u"\\linked.bin";
  if (!MakeHostSymbolicLink(folderLink, outside) || !MakeHostSymbolicLink(fileLink, outsideFile))
    GTEST_SKIP() << "the host makes no symbolic links here";
  ASSERT_EQ(ReadTestFile(folderLink + u"\\deeper\\kept.bin"), deeperBytes);
  ASSERT_EQ(ReadTestFile(fileLink), fileBytes);
  const auto outsideIntact = [&] {
    EXPECT_EQ(FilesUnder(outside), (std::vector<std::u16string>{u"deeper\\kept.bin", u"kept.bin"}));
    EXPECT_EQ(ReadTestFile(outside + u"\\kept.bin"), folderBytes);
    EXPECT_EQ(ReadTestFile(outside + u"\\deeper\\kept.bin"), deeperBytes);
    EXPECT_EQ(ReadTestFile(outsideFile), fileBytes);
  };

  // A failed update: the old files come back, the linked ones were never touched.
  const std::u16string v2 = MakeVersion(Work, u"v2", {{u"data\\a.txt", "new a"}, {u"zz.txt", "last"}});
  const std::u16string pack = MakePack(v2, Work / "VeltrimSetupPack_2.vsp");
  TMemoryStream bytes;
  ASSERT_TRUE(LoadFileToStream(pack, bytes));
  bytes.SetSize(bytes.Size() - 3);
  ASSERT_TRUE(SaveStreamToFile(bytes, pack));
  {
    Settings.UpdateMode = true;
    TTestWindow window(Destination());
    window.ReadOnly = true;
    TMessageBoxRecorder boxes({IDOK});
    Install(window, pack);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_FALSE(window.Closed);
  }
  outsideIntact();
  EXPECT_EQ(ReadTestFile(Destination() + u"\\data\\a.txt"), "old a");
  EXPECT_FALSE(TestFileExists(outside + u"\\_kept.bin"));
  EXPECT_FALSE(TestFileExists(Work / u"_outside.bin"));

  // Uninstallation: what the links point to stays. Under Wine no call
  // removes a host link itself, so the links stay too, and with them the
  // folder that holds them; everything else of the installation goes.
  {
    TTestWindow window(u"");
    TMessageBoxRecorder boxes({IDOK});
    UninstallProduct(window, Settings);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(window.Closed);
  }
  outsideIntact();
  EXPECT_TRUE(IsLink(fileLink));
  EXPECT_TRUE(IsLink(folderLink));
  EXPECT_EQ(FilesUnder(Destination()), (std::vector<std::u16string>{}));
}

TEST_F(Procedures, TheRemovalBatchRemovesTheInstallerCopy) {
  struct Case {
    const char16_t* Temp;
    bool ReadOnly;
  } cases[] = {
      {u"Tmp Дизайн Ørsted", false},  // beyond the OEM code page
      {u"Tmp Ørsted ro", true},       // a read-only copy must not keep the batch looping
      {u"Tmp plain", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.Temp));
    const std::u16string v1 = MakeVersion(Work, u"v1", {{u"a.txt", "a"}});
    Settings.StartProduct = false;
    {
      TTestWindow first(Destination());
      TMessageBoxRecorder boxes;
      Install(first, MakePack(v1, Work / "VeltrimSetupPack_1.vsp"));
      ASSERT_TRUE(first.Closed);
    }
    const std::u16string temp = Work / c.Temp;
    ASSERT_TRUE(ForceFolder(temp));
    TTempFolderOverride tempOverride(temp);
    const std::u16string copy = WriteTestFile(temp + u"\\VeltrimSetup.exe", "the installer's copy");
    if (c.ReadOnly) SetFileAttributesW(W(LongPath(copy)), FILE_ATTRIBUTE_READONLY);
    {
      TTestWindow window(u"");
      TMessageBoxRecorder boxes({IDOK});
      UninstallProduct(window, Settings);
      EXPECT_TRUE(window.Closed);
    }
    EXPECT_TRUE(WaitFor([&] { return !TestFileExists(copy) && !TestFileExists(temp + u"\\u.bat"); }, 60000))
        << ReadTestFile(temp + u"\\u.bat");
    // A batch still looping ends once the copy can go.
    SetFileAttributesW(W(LongPath(copy)), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(W(LongPath(copy)));
    WaitFor([&] { return !TestFileExists(temp + u"\\u.bat"); }, 60000);
    CleanRegistration();
  }
}

TEST_F(Procedures, MovingFilesAsideEndsAllAsideOrGivenUp) {
  // A file that cannot go aside: its backup name is taken while a journal is
  // in force. `clearOnRetry` removes that blocker when the user retries.
  struct TCase {
    const char* what;
    bool blocked;
    std::deque<int> answers;
    bool clearOnRetry;
    TAsideResult expected;
    bool aside;  // the files end at their backup names
  } cases[] = {
      {"nothing in the way", false, {}, false, amAllAside, true},
      {"blocked, the user cancels", true, {IDCANCEL}, false, amGivenUp, false},
      {"blocked, retried after the blocker went", true, {IDRETRY}, true, amAllAside, true},
  };
  for (const TCase& c : cases) {
    TTestFolder folder("vaside");
    const std::u16string first = WriteTestFile(folder / "a.txt", "a");
    const std::u16string second = WriteTestFile(folder / "b.txt", "b");
    const std::u16string blocker = folder / "_b.txt";
    if (c.blocked) WriteTestFile(blocker, "an old backup");
    TWideStringList files;
    files.Add(first);
    files.Add(second);
    TAsideResult result;
    {
      TMessageBoxRecorder boxes(c.answers);
      std::optional<TMessageBoxHandler> clearing;
      if (c.clearOnRetry)
        clearing.emplace(SetMessageBoxHandler([&](HWND, const std::u16string&, const std::string&, UINT) {
          DeleteFileW(W(LongPath(blocker)));
          return IDRETRY;
        }));
      result = MoveFilesAside(files, nullptr, Settings.InstallerPath, 1, true);
      if (clearing) SetMessageBoxHandler(std::move(*clearing));
      EXPECT_EQ(boxes.Boxes().size(), c.clearOnRetry ? 0u : c.answers.size()) << c.what;
    }
    EXPECT_EQ(result, c.expected) << c.what;
    EXPECT_EQ(TestFileExists(first), !c.aside) << c.what;
    EXPECT_EQ(TestFileExists(BackupName(first)), c.aside) << c.what;
    EXPECT_EQ(ReadTestFile(c.aside ? BackupName(second) : second), "b") << c.what;
    if (c.aside) {
      EXPECT_TRUE(RestoreFiles(files)) << c.what;
      EXPECT_EQ(ReadTestFile(first), "a") << c.what;
    }
  }
}

TEST_F(Procedures, AnUninstallationIsNotStartedAgainWhileItHoldsTheInputs) {
  const std::u16string v1 = MakeVersion(Work, u"v1", {{u"a.txt", "a"}});
  ASSERT_TRUE(InstallFirstVersion(v1, u"VeltrimSetupPack_1.vsp"));
  TTestWindow window(u"");
  // A click that reaches the window while the procedure runs (a box of the
  // procedure runs the message loop) starts it again.
  int nested = 0;
  window.OnStatus = [&](const std::string&) {
    if (nested++ == 0) UninstallProduct(window, Settings);
  };
  TMessageBoxRecorder boxes({IDOK, IDOK});
  UninstallProduct(window, Settings);
  // One confirmation: the second start did nothing.
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_TRUE(window.Closed);
  EXPECT_FALSE(TestFileExists(Destination()));
  EXPECT_EQ(window.InputsEnabled, (std::vector<bool>{false, true}));
}
