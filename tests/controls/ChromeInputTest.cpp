// The window chrome under real pointer input (xdotool on the session's
// display): chrome_test_program shows one chrome-managed window and logs its
// caption, its buttons and, whenever it changes, the window's and its
// shadow's rectangles and state. Every wait is on a line of that log or on
// the screen, with a generous limit.
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "ScreenDriver.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "classlib/TPngImage.h"
#include "common/Paths.h"
#include "common/Win32Text.h"

namespace {

struct TBox {
  int X = 0, Y = 0, W = 0, H = 0;
  bool operator==(const TBox& o) const { return X == o.X && Y == o.Y && W == o.W && H == o.H; }
};
std::ostream& operator<<(std::ostream& out, const TBox& b) {
  return out << "(" << b.X << ", " << b.Y << ", " << b.W << " x " << b.H << ")";
}

// One "state" line of the log.
struct TState {
  TBox Form, Shadow;
  bool Zoomed = false, Iconic = false, Visible = false, HasShadow = false;
};

TBox ReadBox(std::istringstream& in) {
  TBox b;
  in >> b.X >> b.Y >> b.W >> b.H;
  return b;
}

// The shadow lies 20 pixels around the window on every side.
TBox Around(const TBox& form) { return {form.X - 20, form.Y - 20, form.W + 40, form.H + 40}; }

class TChromeWindow {
public:
  explicit TChromeWindow(const THostFolder& folder) : FFolder(folder) {
    FLog = folder.Windows + u"\\chrome.log";
    std::u16string exe = ExecutablePath();
    exe = exe.substr(0, exe.find_last_of(u'\\')) + u"\\chrome_test_program.exe";
    std::u16string commandLine = u"\"" + exe + u"\" \"log=" + FLog + u"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(W(exe), W(commandLine.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &FProcess)) {
      ADD_FAILURE() << "chrome_test_program did not start: " << GetLastError();
      return;
    }
    CloseHandle(FProcess.hThread);
    if (!WaitUntil([this] { return Has("button CloseButton") && Last().HasShadow; }))
      ADD_FAILURE() << "no chrome window with its shadow";
  }
  ~TChromeWindow() {
    if (!FProcess.hProcess) return;
    if (WaitForSingleObject(FProcess.hProcess, 0) != WAIT_OBJECT_0) {
      PostThreadMessageW(FProcess.dwThreadId, WM_QUIT, 0, 0);
      if (WaitForSingleObject(FProcess.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(FProcess.hProcess, 0);
    }
    WaitForSingleObject(FProcess.hProcess, 30000);
    CloseHandle(FProcess.hProcess);
  }

  std::vector<std::string> Lines() const { return ReadLogLines(FLog); }
  bool Has(const std::string& prefix) const {
    for (const std::string& line : Lines())
      if (line.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }
  // The rectangle logged after the prefix ("caption", "button CloseButton").
  TBox Box(const std::string& prefix) const {
    for (const std::string& line : Lines())
      if (line.compare(0, prefix.size() + 1, prefix + " ") == 0) {
        std::istringstream in(line.substr(prefix.size() + 1));
        return ReadBox(in);
      }
    return {};
  }
  TState Last() const {
    TState state;
    const std::vector<std::string> lines = Lines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (it->compare(0, 6, "state ") != 0) continue;
      std::istringstream in(it->substr(6));
      state.Form = ReadBox(in);
      int zoomed = 0, iconic = 0, visible = 0, shadow = 0;
      in >> zoomed >> iconic >> visible >> shadow;
      state.Zoomed = zoomed, state.Iconic = iconic, state.Visible = visible, state.HasShadow = shadow;
      if (shadow) state.Shadow = ReadBox(in);
      break;
    }
    return state;
  }
  bool WaitState(const std::function<bool(const TState&)>& test) {
    return WaitUntil([&] { return test(Last()); });
  }
  bool Ended() { return WaitForSingleObject(FProcess.hProcess, 30000) == WAIT_OBJECT_0; }

  void Xdo(const std::string& commands) { RunXdotool(FFolder, commands); }
  // Presses the left button at one point, moves in steps to another and
  // lets go there.
  void Drag(int x0, int y0, int x1, int y1) {
    std::string commands = "mousemove " + std::to_string(x0) + " " + std::to_string(y0) + " sleep 0.2 mousedown 1";
    for (int step = 1; step <= 4; ++step)
      commands += " sleep 0.1 mousemove " + std::to_string(x0 + (x1 - x0) * step / 4) + " " +
                  std::to_string(y0 + (y1 - y0) * step / 4);
    commands += " sleep 0.2 mouseup 1";
    Xdo(commands);
  }
  void Click(int x, int y, int times = 1) {
    Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 click --repeat " +
        std::to_string(times) + " --delay 80 1");
  }
  void ClickButton(const std::string& name) {
    const TBox b = Box("button " + name);
    Click(b.X + b.W / 2, b.Y + b.H / 2);
  }

  // The screen's pixels of a rectangle.
  std::unique_ptr<TBitmap> Shot(const TBox& r) { return ScreenShot(FFolder, r.X, r.Y, r.W, r.H); }

private:
  const THostFolder& FFolder;
  std::u16string FLog;
  PROCESS_INFORMATION FProcess{};
};

int Brightness(const TBgra& p) { return (p.R + p.G + p.B) / 3; }

}  // namespace

// A plain white window behind the chrome window (the bare display is black,
// and a shadow of black pixels would not show on it).
struct TBackdrop {
  TBackdrop() {
    Window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 100, 80, 640, 480, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!Window) return;
    ShowWindow(Window, SW_SHOWNOACTIVATE);
    UpdateWindow(Window);
  }
  ~TBackdrop() {
    if (Window) DestroyWindow(Window);
  }
  HWND Window = nullptr;
};

// The shadow's soft edge cannot be seen on this display: without a
// compositing manager Wine's X11 driver does not blend a layered window's
// per-pixel alpha into the screen, it only shapes the X window by it (the
// pixels with any alpha show, in the bitmap's colour: black; those without
// show what lies below). The alpha itself is checked in the shadow's bitmap
// (ChromeTest.ShadowShowsWithTheFormGoesWhenMaximisedAndWithTheForm); here
// the screen shows the shadow's place: darker than the backdrop next to the
// window on every side, the backdrop beyond its rectangle and at its
// rounded outer corners (no alpha there), which holds on a blending screen
// as well. The caption panel is compared with its picture.
TEST(ChromeInput, CaptionPanelAndShadowOnTheScreen) {
  THostFolder folder("chrome");
  TBackdrop backdrop;
  ASSERT_NE(backdrop.Window, nullptr);
  TChromeWindow w(folder);
  const TState s = w.Last();
  ASSERT_TRUE(s.HasShadow);
  EXPECT_EQ(s.Shadow, Around(s.Form));
  const TBox caption = w.Box("caption");
  EXPECT_EQ(caption.X, s.Form.X);
  EXPECT_EQ(caption.Y, s.Form.Y);
  EXPECT_EQ(caption.W, s.Form.W);
  EXPECT_EQ(caption.H, 29);
  // The pointer away from the window (no hover colours in the picture).
  w.Xdo("mousemove 5 5");
  // The shadow with a margin of backdrop around it.
  const TBox area{s.Shadow.X - 10, s.Shadow.Y - 10, s.Shadow.W + 20, s.Shadow.H + 20};
  const int cx = area.W / 2, cy = area.H / 2, right = area.W - 1, bottom = area.H - 1;
  struct TSide {
    const char* Name;
    int ShadowX, ShadowY, BackdropX, BackdropY;  // 2 pixels off the window; 5 beyond the shadow
  };
  const TSide sides[] = {{"left", 28, cy, 5, cy},
                         {"right", right - 28, cy, right - 5, cy},
                         {"top", cx, 28, cx, 5},
                         {"bottom", cx, bottom - 28, cx, bottom - 5}};
  std::unique_ptr<TBitmap> shot;
  const auto darkEverywhere = [&] {
    shot = w.Shot(area);
    if (!shot) return false;
    for (const TSide& side : sides)
      if (Brightness(PixelAt(*shot, side.ShadowX, side.ShadowY)) >= Brightness(PixelAt(*shot, side.BackdropX, side.BackdropY)) - 20)
        return false;
    return true;
  };
  EXPECT_TRUE(WaitUntil(darkEverywhere)) << "the shadow did not show darker than the backdrop on every side";
  ASSERT_NE(shot, nullptr);
  const int backdrop0 = Brightness(PixelAt(*shot, 5, cy));
  EXPECT_GT(backdrop0, 200) << "the backdrop is light";
  for (const TSide& side : sides) {
    SCOPED_TRACE(side.Name);
    EXPECT_LT(Brightness(PixelAt(*shot, side.ShadowX, side.ShadowY)), backdrop0 - 20);
    EXPECT_NEAR(Brightness(PixelAt(*shot, side.BackdropX, side.BackdropY)), backdrop0, 8);
  }
  // The outer corners of the shadow's rectangle carry no alpha.
  for (const auto& corner : {std::pair{10, 10}, std::pair{right - 10, 10}, std::pair{10, bottom - 10},
                             std::pair{right - 10, bottom - 10}})
    EXPECT_NEAR(Brightness(PixelAt(*shot, corner.first, corner.second)), backdrop0, 8)
        << "corner " << corner.first << ", " << corner.second;

  // The caption panel against its picture: a pixel differs when a channel
  // differs by more than 40; at most 0.5 % may differ (font smoothing).
  auto panel = w.Shot(caption);
  ASSERT_NE(panel, nullptr);
  const std::string picture = std::string(VELTRIM_CONTROLS_TEST_DATA) + "/chrome-caption.png";
  if (std::getenv("VELTRIM_WRITE_REFERENCES")) {
    TPngImage png;
    png.Assign(*panel);
    png.SaveToFile(picture);
  }
  EXPECT_TRUE(LooksLikeReference(*panel, picture, 40, panel->Width() * panel->Height() / 200));
}

TEST(ChromeInput, DraggingTheCaptionMovesTheWindowAndItsShadow) {
  THostFolder folder("chrome");
  TChromeWindow w(folder);
  const TState before = w.Last();
  const TBox caption = w.Box("caption");
  w.Drag(caption.X + 60, caption.Y + 12, caption.X + 60 + 120, caption.Y + 12 + 80);
  ASSERT_TRUE(w.WaitState([&](const TState& s) {
    return s.Form.X == before.Form.X + 120 && s.Form.Y == before.Form.Y + 80 && s.HasShadow && s.Shadow == Around(s.Form);
  })) << "form " << w.Last().Form << ", shadow " << w.Last().Shadow;
  EXPECT_EQ(w.Last().Form.W, before.Form.W);
  EXPECT_EQ(w.Last().Form.H, before.Form.H);
}

TEST(ChromeInput, DoubleClickOnTheCaptionMaximisesAndRestores) {
  THostFolder folder("chrome");
  TChromeWindow w(folder);
  const TState before = w.Last();
  const TBox caption = w.Box("caption");
  w.Click(caption.X + 60, caption.Y + 12, 2);
  const int screenW = GetSystemMetrics(SM_CXSCREEN);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  ASSERT_GT(screenW, 0);
  ASSERT_TRUE(w.WaitState([&](const TState& s) {
    return s.Zoomed && !s.HasShadow && s.Form == TBox{work.left, work.top, work.right - work.left, work.bottom - work.top};
  })) << "form " << w.Last().Form;
  // The caption is now at the top of the work area.
  w.Click(work.left + 60, work.top + 12, 2);
  ASSERT_TRUE(w.WaitState([&](const TState& s) { return !s.Zoomed && s.HasShadow && s.Form == before.Form; }))
      << "form " << w.Last().Form;
  EXPECT_EQ(w.Last().Shadow, Around(before.Form));
}

// The shadow's size loop keeps the pointer for the whole drag (an activated
// shadow lost it after the first step under Wine's X11 driver).
TEST(ChromeInput, DraggingTheShadowsEdgeResizesTheWindow) {
  THostFolder folder("chrome");
  TChromeWindow w(folder);
  const TState before = w.Last();
  // The right edge of the shadow, halfway down, dragged 90 to the right;
  // then the bottom edge 50 down.
  const int rightX = before.Shadow.X + before.Shadow.W - 8, midY = before.Shadow.Y + before.Shadow.H / 2;
  w.Drag(rightX, midY, rightX + 90, midY);
  ASSERT_TRUE(w.WaitState([&](const TState& s) {
    return s.Form.W == before.Form.W + 90 && s.Form.X == before.Form.X && s.HasShadow && s.Shadow == Around(s.Form);
  })) << "form " << w.Last().Form << ", shadow " << w.Last().Shadow;
  const TState wider = w.Last();
  const int bottomY = wider.Shadow.Y + wider.Shadow.H - 8, midX = wider.Shadow.X + wider.Shadow.W / 2;
  w.Drag(midX, bottomY, midX, bottomY + 50);
  ASSERT_TRUE(w.WaitState([&](const TState& s) {
    return s.Form.H == wider.Form.H + 50 && s.Form.W == wider.Form.W && s.HasShadow && s.Shadow == Around(s.Form);
  })) << "form " << w.Last().Form << ", shadow " << w.Last().Shadow;
}

TEST(ChromeInput, MinimiseAndCloseButtons) {
  {
    THostFolder folder("chrome");
    TChromeWindow w(folder);
    w.ClickButton("MinimizeButton");
    ASSERT_TRUE(w.WaitState([](const TState& s) { return s.Iconic && !s.HasShadow; }));
  }
  THostFolder folder("chrome");
  TChromeWindow w(folder);
  w.ClickButton("CloseButton");
  EXPECT_TRUE(WaitUntil([&] { return w.Has("closed"); }));
  EXPECT_TRUE(w.Ended()) << "the program ends with its only window";
}
