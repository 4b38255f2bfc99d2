// The test build of the installer: the product's entry point, but the web
// site, the trusted pack key (hex) and short waits come from the
// environment (VELTRIM_TEST_SITE, VELTRIM_TEST_KEY), so that a test points
// the real windows at the test site on loopback; the procedures can be
// stopped at their pause points (VELTRIM_TEST_PAUSE_AT, TestPauseFromEnvironment.h).
// VELTRIM_TEST_CHOOSE_LANGUAGE=CODE: once the main window is painted, the
// language selector is set to CODE (unless that is the language in use), as
// a user's choice sets it. VELTRIM_TEST_ESCAPE=window: the creation of the
// main window raises an error that no part of the installer handles.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "classlib/TWinControl.h"
#include "common/CaughtErrors.h"
#include "common/MessageBoxes.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "installer/ServerClient.h"
#include "installer/TSetupMainForm.h"
#include "controls/TGCButton.h"
#include "controls/TGCCheckBox.h"
#include "controls/TGCComboBox.h"
#include "controls/TGCEdit.h"
#include "controls/TGCRadioButton.h"
#include "installer/StartUp.h"
#include "installer/Unattended.h"
#include "common/Paths.h"
#include "common/Processes.h"
#include "graphics/DxfColors.h"
#include "localisation/GCLocalisation.h"
#include "odb/PackSignature.h"
#include "installer/TestPause.h"
#include "TestPauseFromEnvironment.h"

namespace {

std::string Environment(const char* name) {
  char buffer[512] = {};
  const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof(buffer));
  return length > 0 && length < sizeof(buffer) ? std::string(buffer, length) : std::string();
}

// VELTRIM_TEST_LOG: a file that gets "painted MS" (milliseconds since the
// process was created) once the main window has been painted for the first
// time, and "message TEXT" for every message box. Beside it, LOG.layout is
// rewritten after every paint of the main window: "caption TEXT", then for
// the window and every control in it "layout NAME LEFT TOP WIDTH HEIGHT
// VISIBLE ENABLED" (screen pixels; visible as the user sees it), and "text
// NAME TEXT" for edit boxes and buttons, "checked NAME 0|1" for check boxes
// and radio buttons. Texts are UTF-8.
std::u16string LogPath;
TSetupMainForm* MainForm = nullptr;
HHOOK PaintHook = nullptr;
bool Painted = false;

void WriteFile(const std::u16string& path, const std::string& text, bool append) {
  HANDLE file = CreateFileW(W(path), append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

void AppendLog(const std::string& text) { WriteFile(LogPath, text, true); }

double MillisecondsSinceStart() {
  FILETIME created, exited, kernel, user, now;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  GetSystemTimeAsFileTime(&now);
  auto ticks = [](const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return static_cast<double>(ticks(now) - ticks(created)) / 10000.0;
}

bool ShownToTheUser(TControl& control) {
  for (TControl* c = &control; c; c = c->Parent())
    if (!c->Visible()) return false;
  return true;
}

void LogControl(std::string& out, TControl& control) {
  const TPoint at = control.ClientToScreen({0, 0});
  out += "layout " + control.Name() + " " + std::to_string(at.X) + " " + std::to_string(at.Y) + " " +
         std::to_string(control.Width()) + " " + std::to_string(control.Height()) + " " +
         (ShownToTheUser(control) ? "1" : "0") + " " + (control.Enabled() ? "1" : "0") + "\n";
  if (auto* edit = dynamic_cast<TGCEdit*>(&control)) out += "text " + control.Name() + " " + WideToUtf8(edit->Text()) + "\n";
  if (auto* button = dynamic_cast<TGCButton*>(&control))
    out += "text " + control.Name() + " " + WideToUtf8(button->WideCaption()) + "\n";
  if (auto* box = dynamic_cast<TGCCheckBox*>(&control))
    out += "checked " + control.Name() + (box->Checked() ? " 1" : " 0") + "\n";
  if (auto* radio = dynamic_cast<TGCRadioButton*>(&control))
    out += "checked " + control.Name() + (radio->Checked() ? " 1" : " 0") + "\n";
  if (auto* container = dynamic_cast<TWinControl*>(&control))
    for (int i = 0; i < container->ControlCount(); ++i) LogControl(out, *container->Controls(i));
}

void WriteSnapshot() {
  try {
    std::string out = "caption " + WideToUtf8(MainForm->WideCaption()) + "\n";
    LogControl(out, *MainForm);
    static std::string last;
    if (out == last) return;
    // Written aside and put in place at once: a reader never sees half. A
    // reader that holds the file open keeps it from being replaced: the
    // snapshot is then written again at the next paint or tick.
    WriteFile(LogPath + u".layout.new", out, false);
    if (MoveFileExW(W(LogPath + u".layout.new"), W(LogPath + u".layout"), MOVEFILE_REPLACE_EXISTING)) last = out;
  } catch (...) {
  }
}

// Paints sent to the window (an immediate redraw) pass here; those the
// message loop dispatches do not, so a timer writes the snapshot too.
LRESULT CALLBACK AfterPaint(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  if (code == HC_ACTION && message->message == WM_PAINT && MainForm && MainForm->HandleAllocated() &&
      (message->hwnd == MainForm->Handle() || IsChild(MainForm->Handle(), message->hwnd))) {
    // The snapshot first: a test that reads "painted" finds the controls.
    WriteSnapshot();
    if (!Painted) {
      Painted = true;
      AppendLog("painted " + std::to_string(MillisecondsSinceStart()) + "\n");
    }
  }
  return CallNextHookEx(PaintHook, code, wParam, lParam);
}

// VELTRIM_BENCH_REPAINTS=N: once painted, the main window is repainted N
// times at once (invalidated and updated with its children), "repaint
// MEDIAN_MS" is logged and the window closes.
int BenchRepaints = 0;

void CALLBACK BenchTimer(HWND, UINT, UINT_PTR id, DWORD) {
  if (!Painted || !MainForm || !MainForm->HandleAllocated()) return;
  KillTimer(nullptr, id);
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> times;
  for (int i = 0; i < BenchRepaints; ++i) {
    QueryPerformanceCounter(&start);
    RedrawWindow(MainForm->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    QueryPerformanceCounter(&end);
    times.push_back(static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart));
  }
  std::sort(times.begin(), times.end());
  AppendLog("repaint " + std::to_string(times.empty() ? 0.0 : times[times.size() / 2]) + "\n");
  MainForm->Close();
}

void CALLBACK SnapshotTimer(HWND, UINT, UINT_PTR, DWORD) {
  if (Painted && MainForm && MainForm->HandleAllocated()) WriteSnapshot();
}

// VELTRIM_TEST_CHOOSE_LANGUAGE: the selector's item of that code, chosen
// once the window is painted.
std::string ChosenLanguage;

void CALLBACK ChooseLanguageTimer(HWND, UINT, UINT_PTR id, DWORD) {
  if (!Painted || !MainForm || !MainForm->LangCombo) return;
  KillTimer(nullptr, id);
  const std::vector<std::u16string>& items = MainForm->LangCombo->Items();
  const auto found = std::find(items.begin(), items.end(), AnsiToWide(ChosenLanguage));
  if (found == items.end()) return;
  AppendLog("choosing " + ChosenLanguage + "\n");
  // The item, and the selector's change event as a user's choice raises it.
  MainForm->LangCombo->SetItemIndex(static_cast<int>(found - items.begin()));
  MainForm->LangCombo->OnChange(MainForm->LangCombo);
}

void MainWindowCreated(TSetupMainForm& form) {
  MainForm = &form;
  PaintHook = SetWindowsHookExW(WH_CALLWNDPROCRET, AfterPaint, nullptr, GetCurrentThreadId());
  SetTimer(nullptr, 0, 100, SnapshotTimer);
  const std::string repaints = Environment("VELTRIM_BENCH_REPAINTS");
  BenchRepaints = repaints.empty() ? 0 : std::atoi(repaints.c_str());
  if (BenchRepaints > 0) SetTimer(nullptr, 0, 50, BenchTimer);
  ChosenLanguage = Environment("VELTRIM_TEST_CHOOSE_LANGUAGE");
  if (!ChosenLanguage.empty() && ChosenLanguage != CurrentLanguageCode()) SetTimer(nullptr, 0, 100, ChooseLanguageTimer);
  if (Environment("VELTRIM_TEST_ESCAPE") == "window")
    throw std::runtime_error("an error that no part of the installer handles");
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    SetTestPauseHook(PauseAtEnvironmentPoints);
    const std::string site = Environment("VELTRIM_TEST_SITE");
    if (!site.empty()) {
      const std::string key = Environment("VELTRIM_TEST_KEY");
      const char* const keys[] = {key.c_str(), nullptr};
      THttpTimings timings;
      timings.IdleLimitMs = 1500;
      timings.RetryPauseMs = 200;
      OverrideDefaultServerSettings(site, key.empty() ? std::vector<std::string>() : DecodePackKeys(keys), timings);
    }
    const std::string log = Environment("VELTRIM_TEST_LOG");
    if (!log.empty()) {
      LogPath = AnsiToWide(log);
      SetMainWindowCreatedHook(MainWindowCreated);
      // Every message box is logged ("message TEXT", UTF-8, one line) and
      // then shown as usual, for a person (or xdotool) to answer.
      SetMessageBoxHandler([](HWND owner, const std::u16string& text, const std::string& title, UINT flags) {
        std::string line = WideToUtf8(text);
        for (char& c : line)
          if (c == '\r' || c == '\n') c = ' ';
        AppendLog("message " + line + "\n");
        return MessageBoxW(owner, W(text), W(AnsiToWide(title)), flags);
      });
    }
    LoadDxfColors();
    const int exitCode = TStartUp(ExecutablePath(), CommandLineList()).Run();
    // The run came back to the entry point (no end from inside the loop).
    if (!LogPath.empty()) AppendLog("ended " + std::to_string(exitCode) + "\n");
    return exitCode;
  } catch (...) {
    // Catches all, as the installer's own entry point does.
    return ReportEscapedError(CommandLineList(), CaughtErrorText(std::current_exception()));
  }
}
