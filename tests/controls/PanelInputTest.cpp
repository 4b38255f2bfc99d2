// The gallery's long scroll box under real pointer input (xdotool under
// Xvfb): the wheel, the scroll bar's arrow and thumb, and panning by
// dragging the background. The gallery logs every scroll as
//   scroll ScrolledPanel POSITION TOP-OF-FIRST-ROW MAX PAGESIZE
// and each check waits on those lines with a generous limit.
#include <windows.h>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/Win32Text.h"
#include "core/TMemoryStream.h"

namespace {

struct TScroll {
  int Position = -1, FirstTop = 0, Max = 0, Page = 0;
};

BOOL CALLBACK CloseWindowOf(HWND window, LPARAM process) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == static_cast<DWORD>(process) && IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

// A running gallery with its log.
class TPanelGallery {
public:
  explicit TPanelGallery(const THostFolder& folder) : FFolder(folder) {
    FLog = folder.Windows + u"\\events.log";
    std::u16string exe = ExecutablePath();
    exe = exe.substr(0, exe.find_last_of(u'\\')) + u"\\veltrim-gallery.exe";
    std::u16string commandLine = u"\"" + exe + u"\" \"log=" + FLog + u"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(W(exe), W(commandLine.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &FProcess)) {
      ADD_FAILURE() << "veltrim-gallery did not start: " << GetLastError();
      return;
    }
    CloseHandle(FProcess.hThread);
    if (!WaitUntil([this] { return Panel().W > 0; })) ADD_FAILURE() << "no gallery layout";
  }
  ~TPanelGallery() {
    if (!FProcess.hProcess) return;
    EnumWindows(CloseWindowOf, static_cast<LPARAM>(FProcess.dwProcessId));
    if (WaitForSingleObject(FProcess.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(FProcess.hProcess, 0);
    WaitForSingleObject(FProcess.hProcess, 30000);
    CloseHandle(FProcess.hProcess);
  }

  std::vector<std::string> Lines() const {
    TMemoryStream stream;
    std::vector<std::string> lines;
    if (!LoadFileToStream(FLog, stream)) return lines;
    std::istringstream in(std::string(stream.Memory(), static_cast<size_t>(stream.Size())));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The scroll box on the screen.
  struct TRectOnScreen {
    int X = 0, Y = 0, W = 0, H = 0;
  };
  TRectOnScreen Panel() const {
    TRectOnScreen r;
    for (const std::string& line : Lines()) {
      std::istringstream in(line);
      std::string word, name;
      TRectOnScreen read;
      if (in >> word >> name >> read.X >> read.Y >> read.W >> read.H && word == "layout" && name == "ScrolledPanel")
        r = read;
    }
    return r;
  }
  // The scroll lines so far.
  std::vector<TScroll> Scrolls() const {
    std::vector<TScroll> out;
    for (const std::string& line : Lines()) {
      std::istringstream in(line);
      std::string word, name;
      TScroll s;
      if (in >> word >> name >> s.Position >> s.FirstTop >> s.Max >> s.Page && word == "scroll" &&
          name == "ScrolledPanel")
        out.push_back(s);
    }
    return out;
  }
  // Waits until the last scroll line passes the test, and gives it.
  TScroll WaitScroll(const std::function<bool(const TScroll&)>& test, const std::string& what) {
    TScroll last;
    const bool ok = WaitUntil([&] {
      const auto now = Scrolls();
      if (now.empty()) return false;
      last = now.back();
      return test(last);
    });
    EXPECT_TRUE(ok) << what << "; last position " << last.Position;
    return last;
  }
  void Xdo(const std::string& commands) {
    const TProgramRun run = RunHostCommand(FFolder, "DISPLAY=" + XDisplay() + " /usr/bin/xdotool " + commands, 60);
    EXPECT_EQ(run.ExitCode, 0) << commands << ": " << run.Errors;
  }
  static std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

private:
  const THostFolder& FFolder;
  std::u16string FLog;
  PROCESS_INFORMATION FProcess{};
};

// The first row's top follows the position: rows start 4 pixels down.
void ExpectRowsAt(const TScroll& s) { EXPECT_EQ(s.FirstTop, 4 - s.Position) << "position " << s.Position; }

}  // namespace

TEST(PanelInput, WheelArrowThumbAndPanningScrollTheLongPanel) {
  THostFolder folder("panel-input");
  TPanelGallery g(folder);
  const auto p = g.Panel();
  ASSERT_GT(p.W, 0);
  const int barX = p.X + p.W - 8;

  // The wheel over a row: 200 down, then back up to the start.
  g.Xdo("mousemove " + TPanelGallery::At(p.X + 40, p.Y + p.H / 2) + " click 5");
  TScroll s = g.WaitScroll([](const TScroll& x) { return x.Position == 200; }, "wheel down");
  ExpectRowsAt(s);
  // 40 rows 24 apart: the range is the content's height less the panel's.
  EXPECT_EQ(s.Page, p.H);
  EXPECT_GT(s.Max + s.Page, 39 * 24);
  EXPECT_LE(s.Max + s.Page, 40 * 24 + 4);
  g.Xdo("click 4");
  ExpectRowsAt(g.WaitScroll([](const TScroll& x) { return x.Position == 0; }, "wheel up"));

  // The forward arrow at the bar's bottom: one pixel.
  g.Xdo("mousemove " + TPanelGallery::At(barX, p.Y + p.H - 7) + " click 1");
  ExpectRowsAt(g.WaitScroll([](const TScroll& x) { return x.Position == 1; }, "forward arrow"));

  // The thumb dragged 40 pixels down moves the position by 40 pixels' share
  // of the range.
  const double length = (p.H - 30.0) / p.H * p.H * p.H / (s.Max + p.H);
  const double free = p.H - 30.0 - length;
  const double offset = 1.0 / s.Max * free;
  const int grabY = p.Y + 15 + static_cast<int>(offset + length / 2);
  g.Xdo("mousemove " + TPanelGallery::At(barX, grabY));
  g.Xdo("mousedown 1");
  for (int dy = 10; dy <= 40; dy += 10) g.Xdo("mousemove " + TPanelGallery::At(barX, grabY + dy));
  g.Xdo("mouseup 1");
  // Within one pixel's share: the grab offset is a whole pixel.
  const double expected = 1 + 40 * s.Max / free, pixel = s.Max / free;
  s = g.WaitScroll([&](const TScroll& x) { return std::fabs(x.Position - expected) <= pixel + 1; }, "thumb drag");
  ExpectRowsAt(s);

  // Dragging the background (right of the rows) 30 pixels down pans the
  // content down: the position drops by 30.
  const int before = s.Position;
  const int panX = p.X + p.W - 40, panY = p.Y + p.H / 2;
  g.Xdo("mousemove " + TPanelGallery::At(panX, panY));
  g.Xdo("mousedown 1");
  for (int dy = 10; dy <= 30; dy += 10) g.Xdo("mousemove " + TPanelGallery::At(panX, panY + dy));
  g.Xdo("mouseup 1");
  ExpectRowsAt(g.WaitScroll([&](const TScroll& x) { return x.Position == before - 30; }, "panning"));
}
