// The installer's windows as a person uses them: the test build of
// VeltrimSetup.exe (the product's code; its site, key and waits from the
// environment, and a log of its layout and message boxes) in real windows
// under Xvfb, driven with xdotool.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

#include "InstallerTestSupport.h"
#include "TestSite.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "classlib/TBitmap.h"
#include "classlib/TPngImage.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/Processes.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "GraphicsTestSupport.h"
#include "ScreenDriver.h"
#include "odb/PackSignature.h"
#include "odb/SetupPack.h"

namespace {

struct TOnScreen {
  int X = 0, Y = 0, W = 0, H = 0;
  bool Visible = false, Enabled = false;
  int CX() const { return X + W / 2; }
  int CY() const { return Y + H / 2; }
};

std::u16string TestInstaller() { return NormalPath(ExecutableFolder() + u"\\..\\testbin\\VeltrimSetup.exe"); }

std::string Hex(const std::string& bytes) {
  std::string out;
  char digits[3];
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof(digits), "%02x", c);
    out += digits;
  }
  return out;
}

// One run of the installer's window: started with the items, its log read
// back, xdotool for the pointer and the keys.
class TSetupRun {
public:
  TSetupRun(const std::u16string& exe, const std::u16string& items, const std::u16string& log, THostFolder& host)
      : FLog(log), FHost(host) {
    SetEnvironmentVariableW(W(u"VELTRIM_TEST_LOG"), W(log));
    std::u16string commandLine = u"\"" + exe + u"\" " + items;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(nullptr, W(commandLine.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &FProcess))
      ADD_FAILURE() << "the installer did not start: " << GetLastError();
    else
      CloseHandle(FProcess.hThread);
    SetEnvironmentVariableW(W(u"VELTRIM_TEST_LOG"), nullptr);
  }
  ~TSetupRun() {
    if (!FProcess.hProcess) return;
    if (WaitForSingleObject(FProcess.hProcess, 0) != WAIT_OBJECT_0) {
      Xdo("key Escape");
      CloseWindowsOf(FProcess.dwProcessId);
      if (WaitForSingleObject(FProcess.hProcess, 20000) != WAIT_OBJECT_0) TerminateProcess(FProcess.hProcess, 0);
    }
    CloseHandle(FProcess.hProcess);
  }

  std::vector<std::string> Lines() const { return ReadLogLines(FLog); }
  // A line of the log begins with the text.
  bool Has(const std::string& start) const {
    for (const std::string& l : Lines())
      if (l.rfind(start, 0) == 0) return true;
    return false;
  }
  bool WaitLine(const std::string& line, double seconds = 60) {
    return WaitUntil([&] { return Has(line); }, seconds);
  }
  // The last snapshot of the window (rewritten at every paint).
  std::map<std::string, TOnScreen> Layout() const {
    std::map<std::string, TOnScreen> layout;
    for (const std::string& line : ReadLogLines(FLog + u".layout")) {
      std::istringstream words(line);
      std::string word, name;
      TOnScreen r;
      int visible = 0, enabled = 0;
      if (words >> word >> name >> r.X >> r.Y >> r.W >> r.H >> visible >> enabled && word == "layout") {
        r.Visible = visible != 0;
        r.Enabled = enabled != 0;
        layout[name] = r;
      }
    }
    return layout;
  }
  // The value of a "text NAME value" or "caption value" line of the snapshot.
  std::string Value(const std::string& key) const {
    for (const std::string& line : ReadLogLines(FLog + u".layout"))
      if (line.compare(0, key.size() + 1, key + " ") == 0) return line.substr(key.size() + 1);
    return {};
  }
  TOnScreen At(const std::string& name) const {
    const auto layout = Layout();
    const auto found = layout.find(name);
    return found == layout.end() ? TOnScreen() : found->second;
  }
  bool WaitFor(const std::string& name, bool visible, bool enabled, double seconds = 60) {
    return WaitUntil([&] {
      const TOnScreen r = At(name);
      return r.W > 0 && r.Visible == visible && (!visible || r.Enabled == enabled);
    }, seconds);
  }

  void Xdo(const std::string& commands) { RunXdotool(FHost, commands); }
  void Click(const std::string& name) {
    TOnScreen r;
    WaitUntil([&] { return (r = At(name)).W > 0; }, 30);
    ASSERT_GT(r.W, 0) << name;
    Xdo("mousemove " + std::to_string(r.X + std::min(10, r.W / 2)) + " " + std::to_string(r.CY()) + " click 1");
  }
  void Key(const std::string& keys) { Xdo("key " + keys); }
  // Answers the message box on the screen with a key: the box gets the
  // keyboard first (there is no window manager to give it).
  void Answer(const std::string& key) {
    Xdo("search --onlyvisible --classname 'veltrimsetup' windowfocus --sync %@ key " + key);
  }
  // Types into the focused control, replacing its text.
  void Replace(const std::string& name, const std::string& text) {
    Click(name);
    Key("ctrl+a BackSpace");
    Xdo("type --delay 20 '" + text + "'");
  }
  // A visible top-level window whose title matches.
  bool WindowShown(const std::string& title) {
    const TProgramRun run = RunHostCommand(
        FHost, "DISPLAY=" + XDisplay() + " /usr/bin/xdotool search --onlyvisible --name '" + title + "'", 30);
    return run.ExitCode == 0 && !run.Output.empty();
  }
  // The screen rectangle of a visible top-level window whose title matches
  // (width 0 when there is none).
  TOnScreen WindowAt(const std::string& title) {
    const TProgramRun run = RunHostCommand(FHost,
                                           "DISPLAY=" + XDisplay() + " /usr/bin/xdotool search --onlyvisible --name '" +
                                               title + "' getwindowgeometry --shell",
                                           30);
    TOnScreen r;
    std::istringstream in(run.Output);
    for (std::string line; std::getline(in, line);) {
      const size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      const std::string key = line.substr(0, equals);
      const int value = std::atoi(line.c_str() + equals + 1);
      if (key == "X") r.X = value;
      if (key == "Y") r.Y = value;
      if (key == "WIDTH") r.W = value;
      if (key == "HEIGHT") r.H = value;
    }
    r.Visible = r.W > 0;
    return r;
  }
  // The screen's pixels of a rectangle.
  std::unique_ptr<TBitmap> Shot(const TOnScreen& r) { return ScreenShot(FHost, r.X, r.Y, r.W, r.H); }

  // The process's exit code once it ended within the time, else -1.
  int WaitExit(double seconds) {
    if (!FProcess.hProcess) return -1;
    if (WaitForSingleObject(FProcess.hProcess, static_cast<DWORD>(seconds * 1000)) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(FProcess.hProcess, &code);
    return static_cast<int>(code);
  }
  bool Running() const { return FProcess.hProcess && WaitForSingleObject(FProcess.hProcess, 0) != WAIT_OBJECT_0; }

private:
  std::u16string FLog;
  THostFolder& FHost;
  PROCESS_INFORMATION FProcess{};
};

// Compares a shot with a reference picture: a pixel differs when one of its
// channels differs by more than 40; at most 1 % of the pixels may differ
// (text rendering moves by a pixel between runs of the font engine).
void ExpectLikeReference(const TBitmap& shot, const std::string& name) {
  const std::string path = std::string(VELTRIM_INSTALLER_TEST_DATA) + "/" + name;
  if (std::getenv("VELTRIM_WRITE_REFERENCES")) {
    TPngImage png;
    png.Assign(shot);
    png.SaveToFile(path);
  }
  EXPECT_TRUE(LooksLikeReference(shot, path, 40, shot.Width() * shot.Height() / 100));
}

// A visible top-level window of the class and with a title that begins
// with the text (either may be null).
HWND VisibleWindow(const char16_t* className, const char16_t* title) {
  struct TSearch {
    const char16_t* Class;
    const char16_t* Title;
    HWND Found = nullptr;
  } search{className, title};
  EnumWindows(
      [](HWND window, LPARAM parameter) -> BOOL {
        auto* s = reinterpret_cast<TSearch*>(parameter);
        char16_t text[128] = {};
        if (!IsWindowVisible(window)) return TRUE;
        if (s->Class && (!GetClassNameW(window, W(text), 128) || std::u16string(text) != s->Class)) return TRUE;
        if (s->Title && (GetWindowTextW(window, W(text), 128) <= 0 || std::u16string(text).find(s->Title) != 0))
          return TRUE;
        s->Found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// The visible window that lies 20 pixels around the form on every side: its
// shadow.
HWND ShadowOf(HWND form) {
  struct TSearch {
    HWND Form;
    RECT Wanted;
    HWND Found = nullptr;
  } search{form, {}};
  GetWindowRect(form, &search.Wanted);
  InflateRect(&search.Wanted, 20, 20);
  EnumWindows(
      [](HWND window, LPARAM parameter) -> BOOL {
        auto* s = reinterpret_cast<TSearch*>(parameter);
        RECT r{};
        if (window == s->Form || !IsWindowVisible(window) || !GetWindowRect(window, &r) || !EqualRect(&r, &s->Wanted))
          return TRUE;
        s->Found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// Going down the z-order from a window, the first of the two met.
HWND FirstBelow(HWND from, HWND one, HWND other) {
  for (HWND h = GetWindow(from, GW_HWNDNEXT); h; h = GetWindow(h, GW_HWNDNEXT))
    if (h == one || h == other) return h;
  return nullptr;
}

// The screen's pixels of a window once two shots in a row agree.
std::unique_ptr<TBitmap> SettledShot(THostFolder& host, const TOnScreen& r) {
  std::unique_ptr<TBitmap> shot = ScreenShot(host, r.X, r.Y, r.W, r.H);
  WaitUntil([&] {
    std::unique_ptr<TBitmap> next = ScreenShot(host, r.X, r.Y, r.W, r.H);
    const bool same = shot && next && SamePixels(*shot, *next);
    shot = std::move(next);
    return same;
  });
  return shot;
}

class SetupWindow : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(WaitFor(NoStandInRuns)) << "a stand-in product of an earlier test still runs";
    CleanRegistration();
    SetEnvironmentVariableW(W(u"VELTRIM_STANDIN_LOG"), W(Work / "standin.log"));
    Installer = Work / "VeltrimSetup.exe";
    ASSERT_TRUE(CopyFileW(W(TestInstaller()), W(Installer), FALSE)) << WideToUtf8(TestInstaller());
    Destination = Work / "dest";
  }
  void TearDown() override {
    EXPECT_TRUE(WaitFor(NoStandInRuns)) << "the stand-in product did not end";
    CleanRegistration();
    SetEnvironmentVariableW(W(u"VELTRIM_STANDIN_LOG"), nullptr);
    SetEnvironmentVariableW(W(u"VELTRIM_TEST_SITE"), nullptr);
    SetEnvironmentVariableW(W(u"VELTRIM_TEST_KEY"), nullptr);
  }
  // A pack of a version of the product (its readme says which).
  std::u16string MakePack(const std::string& version, const std::u16string& pack) {
    const std::u16string folder = Work / (u"product-" + AnsiToWide(version));
    WriteProductVersion(folder, {{u"readme.txt", version}});
    CreatePack(folder, pack, nullptr);
    return pack;
  }
  // A signed pack on the test site, its key trusted by the installer.
  void ServeSignedPack(const std::string& version) {
    const std::optional<TPackKeyPair> keys = GeneratePackKeyPair();
    ASSERT_TRUE(keys);
    const std::u16string pack = MakePack(version, Site.Folder() + u"\\VeltrimSetupPack_" + AnsiToWide(version) + u".vsp");
    TMemoryStream bytes;
    ASSERT_TRUE(LoadFileToStream(pack, bytes));
    const std::string trailer = MakePackSignature(bytes.Memory(), static_cast<size_t>(bytes.Size()), keys->Private).value();
    bytes.SetPosition(bytes.Size());
    bytes.WriteBuffer(trailer.data(), static_cast<int64_t>(trailer.size()));
    ASSERT_TRUE(SaveStreamToFile(bytes, pack));
    SetEnvironmentVariableW(W(u"VELTRIM_TEST_SITE"), W(AnsiToWide(Site.Address())));
    SetEnvironmentVariableW(W(u"VELTRIM_TEST_KEY"), W(AnsiToWide(Hex(keys->Public))));
  }
  std::unique_ptr<TSetupRun> Start(const std::u16string& items, const std::u16string& exe = {}) {
    auto run = std::make_unique<TSetupRun>(exe.empty() ? Installer : exe, items, Work / (u"window" + AnsiToWide(std::to_string(++Runs)) + u".log"), Host);
    return run;
  }
  // Presses Next: pressed again while a press comes too early for the
  // window and is lost, until the procedure shows its status, asks or ends.
  void PressNext(TSetupRun& run) {
    ASSERT_TRUE(WaitUntil([&] {
      if (!run.Running() || run.Has("message ") || run.At("InfoLabel").Visible) return true;
      run.Click("NextButton");
      return WaitUntil([&] { return !run.Running() || run.Has("message ") || run.At("InfoLabel").Visible; }, 3);
    }, 60)) << "Next did nothing";
  }
  // Ticks the box, chooses the destination and presses Next: the product is
  // installed and started, and the window closes.
  void AcceptAndInstall(TSetupRun& run) {
    // A click that comes while the window is still settling may be lost:
    // clicked again until the box shows its tick.
    ASSERT_TRUE(WaitUntil([&] {
      if (run.Value("checked AcceptCheckbox") == "1") return true;
      run.Click("AcceptCheckbox");
      return WaitUntil([&] { return run.Value("checked AcceptCheckbox") == "1"; }, 3);
    })) << "the acceptance box did not take the tick";
    ASSERT_TRUE(run.WaitFor("NextButton", true, true)) << "Next did not become enabled";
    run.Replace("DstEdit", WideToUtf8(Destination));
    ASSERT_TRUE(WaitUntil([&] { return run.Value("text DstEdit") == WideToUtf8(Destination); }))
        << run.Value("text DstEdit");
    PressNext(run);
  }
  void ExpectInstalled(const std::string& version) {
    EXPECT_EQ(ReadTestFile(Destination + u"\\readme.txt"), version);
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, u"Veltrim", u"AppDir"), Destination);
    EXPECT_TRUE(WaitFor([&] { return ReadTestFile(Work / "standin.log").find("Veltrim.exe") != std::string::npos; }))
        << "the product was not started: " << ReadTestFile(Work / "standin.log");
  }

  TTestFolder Work{"vwin"};
  THostFolder Host{"vwin"};
  TTestSite Site;
  std::u16string Installer, Destination;
  int Runs = 0;
};

}  // namespace

TEST_F(SetupWindow, InstallsFromTheLocalPackBesideIt) {
  const std::u16string pack = MakePack("v1", Work / "VeltrimSetupPack_1.vsp");
  WriteTestFile(Work / "Veltrim_EULA.rtf", "{\\rtf1\\ansi Licence of the test\\par Second line\\par}");
  auto run = Start(u"lang=PL");
  ASSERT_TRUE(run->WaitLine("painted", 90)) << "no window";
  // The deferred search found the pack: the local choice, its path, and Next
  // still waiting for the acceptance.
  ASSERT_TRUE(WaitUntil([&] { return run->Value("text SrcEdit") == WideToUtf8(pack); })) << run->Value("text SrcEdit");
  EXPECT_TRUE(run->At("LocalRadio").Visible);
  EXPECT_FALSE(run->At("NextButton").Enabled);
  EXPECT_TRUE(WaitUntil([&] { return run->Value("caption") == std::string("Instalacja"); })) << run->Value("caption");
  // The licence, from the file beside the installer, and closed again.
  run->Click("LicenseLabel");
  ASSERT_TRUE(WaitUntil([&] { return run->WindowShown("Umowa licencyjna"); })) << "no licence window";
  // Its "Zamknij" button, bottom right, below the caption panel the chrome
  // put on top.
  const TOnScreen licence = run->WindowAt("Umowa licencyjna");
  ASSERT_GT(licence.W, 0);
  // The text of the file is in the viewer: dark pixels on its white.
  ASSERT_TRUE(WaitUntil([&] {
    auto memo = run->Shot({licence.X + 12, licence.Y + 44, 300, 60});
    int dark = 0;
    for (int y = 0; memo && y < memo->Height(); ++y)
      for (int x = 0; x < memo->Width(); ++x) dark += PixelAt(*memo, x, y).G < 100;
    return dark > 40;
  })) << "the licence text is not shown";
  run->Xdo("mousemove " + std::to_string(licence.X + licence.W - 88) + " " + std::to_string(licence.Y + licence.H - 30) +
           " click 1");
  ASSERT_TRUE(WaitUntil([&] { return !run->WindowShown("Umowa licencyjna"); })) << "the licence window stayed";
  AcceptAndInstall(*run);
  EXPECT_EQ(run->WaitExit(180), 0) << "the window did not close after the installation";
  ExpectInstalled("v1");
}

// The main window's shadow lies directly below it, so the windows it owns
// (the licence window, a message box) are never covered by the shadow.
TEST_F(SetupWindow, TheMainWindowsShadowLiesBelowItAndUnderTheWindowsItOwns) {
  MakePack("v1", Work / "VeltrimSetupPack_1.vsp");
  WriteTestFile(Work / "Veltrim_EULA.rtf", "{\\rtf1\\ansi Licence of the test\\par Second line\\par}");
  auto run = Start(u"lang=PL");
  ASSERT_TRUE(run->WaitLine("painted", 90)) << "no window";
  const HWND main = VisibleWindow(nullptr, u"Instalacja");
  ASSERT_NE(main, nullptr);
  HWND shadow = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (shadow = ShadowOf(main)) != nullptr; })) << "no shadow around the window";
  EXPECT_EQ(GetWindow(main, GW_HWNDNEXT), shadow);

  // The licence window: over the main window and its shadow, and its
  // pixels as in the reference (none of the shadow's dark bands on it).
  run->Click("LicenseLabel");
  HWND licence = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (licence = VisibleWindow(nullptr, u"Umowa licencyjna")) != nullptr; }))
      << "no licence window";
  EXPECT_EQ(FirstBelow(licence, main, shadow), main);
  EXPECT_EQ(GetWindow(main, GW_HWNDNEXT), shadow);
  run->Xdo("mousemove 5 1000");
  const TOnScreen at = run->WindowAt("Umowa licencyjna");
  ASSERT_GT(at.W, 0);
  ASSERT_TRUE(WaitUntil([&] {
    auto memo = run->Shot({at.X + 12, at.Y + 44, 300, 60});
    int dark = 0;
    for (int y = 0; memo && y < memo->Height(); ++y)
      for (int x = 0; x < memo->Width(); ++x) dark += PixelAt(*memo, x, y).G < 100;
    return dark > 40;
  })) << "the licence text is not shown";
  std::unique_ptr<TBitmap> shot = SettledShot(Host, at);
  ASSERT_NE(shot, nullptr);
  ExpectLikeReference(*shot, "licence-pl.png");
  run->Xdo("mousemove " + std::to_string(at.X + at.W - 88) + " " + std::to_string(at.Y + at.H - 30) + " click 1");
  ASSERT_TRUE(WaitUntil([&] { return !run->WindowShown("Umowa licencyjna"); })) << "the licence window stayed";

  // A message box of the main window: a folder that may not be the
  // installation folder.
  Destination = u"C:\\Windows";
  AcceptAndInstall(*run);
  ASSERT_TRUE(run->WaitLine("message Wybrany folder nie może być folderem instalacyjnym.", 60)) << "no warning";
  HWND box = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (box = VisibleWindow(u"#32770", nullptr)) != nullptr; })) << "no message box";
  EXPECT_EQ(FirstBelow(box, main, shadow), main);
  EXPECT_EQ(GetWindow(main, GW_HWNDNEXT), shadow);
  RECT r{};
  GetWindowRect(box, &r);
  shot = SettledShot(Host, {r.left, r.top, r.right - r.left, r.bottom - r.top});
  ASSERT_NE(shot, nullptr);
  ExpectLikeReference(*shot, "warning-protected-folder-pl.png");
  run->Answer("Return");
  EXPECT_TRUE(run->WaitFor("NextButton", true, true, 30)) << "the window did not come back";
}

TEST_F(SetupWindow, InstallsFromTheSiteShowingProgress) {
  ServeSignedPack("5");
  // Slow enough for the progress bar to be seen moving.
  Site.Control("pack=drip&drip_bytes=4096&drip_seconds=0.05");
  auto run = Start(u"lang=PL");
  ASSERT_TRUE(run->WaitLine("painted", 90)) << "no window";
  EXPECT_FALSE(run->At("SrcEdit").Visible);
  AcceptAndInstall(*run);
  EXPECT_TRUE(run->WaitFor("ProgressBar", true, true, 60)) << "no progress bar during the download";
  EXPECT_EQ(run->WaitExit(240), 0);
  ExpectInstalled("5");
  DeleteFileW(W(LongPath(DesktopFolder() + u"\\VeltrimSetupPack_5.vsp")));
}

TEST_F(SetupWindow, AStalledSiteWarnsAndTheWindowStaysUsable) {
  ServeSignedPack("6");
  Site.Control("pack=stall&stall_seconds=30");
  auto run = Start(u"lang=PL");
  ASSERT_TRUE(run->WaitLine("painted", 90)) << "no window";
  AcceptAndInstall(*run);
  // The warning of a failed download; answered, the window is back.
  ASSERT_TRUE(run->WaitLine("message ", 120)) << "no warning";
  run->Answer("Return");
  EXPECT_TRUE(run->WaitFor("NextButton", true, true, 30)) << "the inputs stayed locked";
  EXPECT_TRUE(run->Running());
  EXPECT_FALSE(TestFileExists(Destination + u"\\readme.txt"));
  // The site recovers; Next again installs.
  Site.Control("reset=1");
  run->Click("NextButton");
  EXPECT_EQ(run->WaitExit(240), 0);
  ExpectInstalled("6");
  DeleteFileW(W(LongPath(DesktopFolder() + u"\\VeltrimSetupPack_6.vsp")));
}

TEST_F(SetupWindow, UpdateAndUninstallModesShowTheirControlsAndRunTheirProcedures) {
  // An installation to update and then remove.
  MakePack("v1", Work / "VeltrimSetupPack_1.vsp");
  {
    auto run = Start(u"lang=PL");
    ASSERT_TRUE(run->WaitLine("painted", 90));
    AcceptAndInstall(*run);
    ASSERT_EQ(run->WaitExit(180), 0);
  }
  ASSERT_TRUE(WaitFor(NoStandInRuns));
  DeleteFileW(W(Work / "VeltrimSetupPack_1.vsp"));
  ServeSignedPack("7");

  // Update: no acceptance, no language selector; Next enabled at once.
  {
    auto run = Start(u"lang=PL action=update cvn=1");
    ASSERT_TRUE(run->WaitLine("painted", 90));
    EXPECT_TRUE(WaitUntil([&] { return run->Value("caption") == std::string("Aktualizacja"); })) << run->Value("caption");
    EXPECT_FALSE(run->At("AcceptCheckbox").Visible);
    EXPECT_FALSE(run->At("LicenseLabel").Visible);
    EXPECT_FALSE(run->At("LangCombo").Visible);
    // The registered folder, read-only, its button disabled.
    EXPECT_EQ(run->Value("text DstEdit"), WideToUtf8(Destination));
    EXPECT_FALSE(run->At("ChooseDstButton").Enabled);
    ASSERT_TRUE(run->WaitFor("NextButton", true, true));
    PressNext(*run);
    EXPECT_EQ(run->WaitExit(240), 0);
    EXPECT_EQ(ReadTestFile(Destination + u"\\readme.txt"), "7");
    DeleteFileW(W(LongPath(DesktopFolder() + u"\\VeltrimSetupPack_7.vsp")));
  }
  ASSERT_TRUE(WaitFor(NoStandInRuns));

  // Uninstall: only the link and the button (and the logo) remain.
  {
    auto run = Start(u"lang=PL action=uninstall");
    ASSERT_TRUE(run->WaitLine("painted", 90));
    EXPECT_TRUE(WaitUntil([&] { return run->Value("caption") == std::string("Odinstalowywanie"); })) << run->Value("caption");
    for (const char* hidden : {"DownloadRadio", "LocalRadio", "DstEdit", "AcceptCheckbox", "LabelFX1", "ProgressBar"})
      EXPECT_FALSE(run->At(hidden).Visible) << hidden;
    EXPECT_TRUE(run->At("VeltrimEULabel").Visible);
    EXPECT_TRUE(run->At("NextButton").Enabled);
    EXPECT_EQ(run->Value("text NextButton"), "Odinstaluj");
    PressNext(*run);
    // The question whether to remove the product: yes.
    ASSERT_TRUE(run->WaitLine("message ", 60)) << "no question";
    run->Answer("Return");
    EXPECT_EQ(run->WaitExit(180), 0);
    EXPECT_TRUE(WaitFor([&] { return !TestFileExists(Destination + u"\\readme.txt"); }));
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, u"Veltrim", u"AppDir"), u"<no key>");
  }
}

TEST_F(SetupWindow, ModesAndLanguagesLookLikeTheirReferences) {
  struct Case {
    const char16_t* Items;
    const char* Caption;
    const char* Reference;
  } cases[] = {
      {u"lang=PL", "Instalacja", "setup-install-pl.png"},
      {u"lang=EN", "Installation", "setup-install-en.png"},
      {u"lang=PL action=update cvn=1", "Aktualizacja", "setup-update-pl.png"},
      {u"lang=EN action=update cvn=1", "Update", "setup-update-en.png"},
      {u"lang=PL action=uninstall", "Odinstalowywanie", "setup-uninstall-pl.png"},
      {u"lang=EN action=uninstall", "Uninstallation", "setup-uninstall-en.png"},
  };
  for (const Case& c : cases) {
    auto run = Start(c.Items);
    ASSERT_TRUE(run->WaitLine("painted", 90)) << c.Reference;
    EXPECT_TRUE(WaitUntil([&] { return run->Value("caption") == std::string(c.Caption); })) << run->Value("caption") << c.Reference;
    // The pointer away from the window.
    run->Xdo("mousemove 5 1000");
    ASSERT_TRUE(WaitUntil([&] { return run->At("SetupMainForm").W > 0; }));
    // Settled: two shots in a row agree.
    std::unique_ptr<TBitmap> shot = run->Shot(run->At("SetupMainForm"));
    ASSERT_TRUE(WaitUntil([&] {
      std::unique_ptr<TBitmap> next = run->Shot(run->At("SetupMainForm"));
      const bool same = shot && next && SamePixels(*shot, *next);
      shot = std::move(next);
      return same;
    })) << c.Reference;
    ASSERT_NE(shot, nullptr) << c.Reference;
    ExpectLikeReference(*shot, c.Reference);
  }
}

TEST_F(SetupWindow, AMissingTranslationEndsWithTheStartUpMessageAndNoWindow) {
  auto run = Start(u"lang=XX");
  ASSERT_TRUE(run->WaitLine("message Nie powiodło się inicjowanie instalatora.", 90));
  EXPECT_FALSE(run->Has("painted"));
  EXPECT_FALSE(run->WindowShown("Instalacja"));
  run->Answer("Return");
  EXPECT_EQ(run->WaitExit(30), 0);
}

namespace {

// Ends every running process of the executable file name (its windows
// closed first) and waits for them to be gone.
void EndProcessesNamed(const std::u16string& fileName) {
  const TKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
    if (CompareTextIgnoringCase(std::u16string(reinterpret_cast<const char16_t*>(entry.szExeFile)), fileName) != 0)
      continue;
    const TKernelHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, entry.th32ProcessID));
    if (!process) continue;
    CloseWindowsOf(entry.th32ProcessID);
    if (WaitForSingleObject(process.Get(), 20000) != WAIT_OBJECT_0) TerminateProcess(process.Get(), 0);
    WaitForSingleObject(process.Get(), 10000);
  }
}

}  // namespace

TEST_F(SetupWindow, AChosenLanguageEndsTheRunNormallyAndStartsItAnewInThatLanguage) {
  SetEnvironmentVariableW(W(u"VELTRIM_TEST_CHOOSE_LANGUAGE"), W(u"EN"));
  auto run = Start(u"lang=PL");
  SetEnvironmentVariableW(W(u"VELTRIM_TEST_CHOOSE_LANGUAGE"), nullptr);
  ASSERT_TRUE(run->WaitLine("painted", 90)) << "no window";
  ASSERT_TRUE(run->WaitLine("choosing EN", 60)) << "the language was not chosen";
  // The run leaves its message loop and comes back to the entry point,
  // which ends the process with exit code 0.
  EXPECT_EQ(run->WaitExit(60), 0);
  EXPECT_TRUE(run->Has("ended 0")) << "the process did not end from its entry point";
  // The installer anew, in the chosen language (its log is the same file).
  EXPECT_TRUE(WaitUntil([&] { return run->Value("caption") == std::string("Installation"); }, 90))
      << run->Value("caption");
  EndProcessesNamed(u"VeltrimSetup.exe");
}

TEST_F(SetupWindow, AnErrorThatEscapesTheStartUpIsToldAndGivesOne) {
  SetEnvironmentVariableW(W(u"VELTRIM_TEST_ESCAPE"), W(u"window"));
  auto run = Start(u"lang=PL");
  SetEnvironmentVariableW(W(u"VELTRIM_TEST_ESCAPE"), nullptr);
  // The entry point's message: the translated sentence and the error's text.
  ASSERT_TRUE(run->WaitLine("message Instalator przerwał pracę z powodu błędu:  an error that no part of the installer "
                            "handles",
                            90))
      << "no message of the escaped error";
  EXPECT_FALSE(run->Has("message Nie powiodło się inicjowanie instalatora."));
  // The line is written before the box is up: answered once it is shown.
  ASSERT_TRUE(WaitUntil([&] { return run->WindowShown("^Veltrim$"); }, 30)) << "no box on the screen";
  run->Answer("Return");
  EXPECT_EQ(run->WaitExit(30), 1);
  EXPECT_FALSE(run->Has("ended"));
}
