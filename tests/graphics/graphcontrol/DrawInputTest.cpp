// veltrim-draw driven by real pointer and key input under Xvfb (xdotool):
// drawing with the tools, a rubber band, a move and a turn by a grip, undo
// and redo, saving, reopening; and a damaged document that leaves the window
// empty and working. Every wait is on a real condition (a window shown, a
// file written, the screen showing the expected picture) with a generous
// limit.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DrawableTestHost.h"
#include "GraphicsTestSupport.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "classlib/TPngImage.h"
#include "common/Paths.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "graphics/drawables/TDrawable.h"
#include "graphics/drawables/TLine.h"
#include "graphics/drawables/TRectangle.h"
#include "odb/ODBErrors.h"
#include "odb/TODB.h"

namespace {

using namespace std::chrono_literals;

// A running veltrim-draw with its window and the screen position of its
// graph control's client area.
class TDrawProgram {
public:
  TDrawProgram(const THostFolder& folder, const std::u16string& document, const std::u16string& boxLog)
      : FFolder(folder) {
    std::u16string exe = ExecutablePath();
    exe = exe.substr(0, exe.find_last_of(u'\\')) + u"\\veltrim-draw.exe";
    std::u16string commandLine = u"\"" + exe + u"\" \"" + document + u"\" \"boxlog=" + boxLog + u"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(W(exe), W(commandLine.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &FProcess)) {
      ADD_FAILURE() << "veltrim-draw did not start: " << GetLastError();
      return;
    }
    CloseHandle(FProcess.hThread);
    const bool shown = WaitUntil([this] {
      EnumWindows(&TDrawProgram::FindWindowOf, reinterpret_cast<LPARAM>(this));
      return FWindow != nullptr;
    });
    if (!shown) {
      ADD_FAILURE() << "no veltrim-draw window";
      return;
    }
    FGraph = FindWindowExW(FWindow, nullptr, nullptr, nullptr);
    POINT origin{0, 0};
    ClientToScreen(FGraph, &origin);
    X0 = origin.x;
    Y0 = origin.y;
    RECT client{};
    GetClientRect(FGraph, &client);
    Width = client.right;
    Height = client.bottom;
  }
  ~TDrawProgram() {
    if (!FProcess.hProcess) return;
    if (FWindow) PostMessageW(FWindow, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(FProcess.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(FProcess.hProcess, 1);
    CloseHandle(FProcess.hProcess);
  }
  bool Running() const { return FGraph != nullptr; }

  // Waits until the program has run longer than the double-click time, so
  // that its first press on a selected drawable is a press, not a second click.
  void WaitPastDoubleClickTime() {
    FILETIME created, exited, kernel, user, now;
    GetProcessTimes(FProcess.hProcess, &created, &exited, &kernel, &user);
    const auto ticks = [](FILETIME t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    const uint64_t limit = ticks(created) + (GetDoubleClickTime() + 200) * 10000ull;
    WaitUntil([&] {
      GetSystemTimeAsFileTime(&now);
      return ticks(now) > limit;
    });
  }

  // xdotool commands; positions are pixels of the graph control.
  void Xdo(const std::string& commands) {
    const TProgramRun run =
        RunHostCommand(FFolder, "DISPLAY=" + XDisplay() + " /usr/bin/xdotool " + commands, 60);
    EXPECT_EQ(run.ExitCode, 0) << commands << ": " << run.Errors;
  }
  std::string At(int x, int y) const { return " mousemove " + std::to_string(X0 + x) + " " + std::to_string(Y0 + y); }
  void Click(int x, int y) { Xdo(At(x, y) + " click 1"); }
  void Drag(std::vector<std::pair<int, int>> path) {
    std::string commands = At(path.front().first, path.front().second) + " mousedown 1";
    for (size_t i = 1; i < path.size(); ++i) commands += At(path[i].first, path[i].second);
    Xdo(commands + " mouseup 1");
  }
  void Key(const std::string& keys) { Xdo("key " + keys); }
  // Picks a tool by its key and waits until the title names it. With no
  // window manager a new window gets the keyboard only once it is clicked
  // (after another program's windows it may not have it): a key that did not
  // arrive is pressed again after a click on the drawing's empty corner.
  void Tool(const std::string& key, const std::u16string& name) {
    const auto shows = [&] {
      char16_t title[512] = {};
      const int n = GetWindowTextW(FWindow, reinterpret_cast<LPWSTR>(title), 512);
      const std::u16string text(title, static_cast<size_t>(std::max(n, 0)));
      return text.size() >= name.size() && text.compare(text.size() - name.size(), name.size(), name) == 0;
    };
    for (int attempt = 0; attempt < 5 && !shows(); ++attempt) {
      // Again after a click on the drawing's empty corner, which gives the
      // window the keyboard.
      if (attempt > 0) Click(Width - 4, Height - 4);
      Key(key);
      if (WaitUntil(shows, 3)) return;
    }
    EXPECT_TRUE(shows()) << "the tool of the key " << key << " was not taken";
  }

  // The graph control's pixels as the screen shows them.
  std::unique_ptr<TBitmap> Screenshot() {
    const std::string file = FFolder.Unix + "/screen.png";
    const TProgramRun run = RunHostCommand(FFolder, "DISPLAY=" + XDisplay() + " /usr/bin/import -window root " + file, 60);
    if (run.ExitCode != 0) return nullptr;
    TPngImage screen;
    try {
      screen.LoadFromFile(Utf8ToCp1250(WideToUtf8(FFolder.Windows + u"\\screen.png")));
    } catch (const std::exception&) {
      return nullptr;
    }
    if (screen.Width() < X0 + Width || screen.Height() < Y0 + Height) return nullptr;
    auto shot = std::make_unique<TBitmap>(Width, Height, TPixelFormat::pf32bit);
    shot->Recreate(Width, Height, true);
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) {
        TBgra p = PixelAt(screen.Bitmap(), X0 + x, Y0 + y);
        p.A = 255;
        SetPixel(*shot, x, y, p);
      }
    return shot;
  }

  int X0 = 0, Y0 = 0, Width = 0, Height = 0;

private:
  // The program's top-level window that holds a child (the graph control).
  static BOOL CALLBACK FindWindowOf(HWND window, LPARAM self) {
    auto* program = reinterpret_cast<TDrawProgram*>(self);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == program->FProcess.dwProcessId && IsWindowVisible(window) && GetWindow(window, GW_OWNER) == nullptr &&
        FindWindowExW(window, nullptr, nullptr, nullptr)) {
      program->FWindow = window;
      return FALSE;
    }
    return TRUE;
  }

  const THostFolder& FFolder;
  PROCESS_INFORMATION FProcess{};
  HWND FWindow = nullptr;
  HWND FGraph = nullptr;
};

// The drawing in a document, or none while it cannot be read (not yet
// written, or being replaced).
bool ReadDocument(const std::u16string& path, std::vector<std::unique_ptr<TDrawable>>& drawables) {
  drawables.clear();
  if (GetFileAttributesW(W(path)) == INVALID_FILE_ATTRIBUTES) return false;
  try {
    TODB odb("1");
    odb.OpenFile(path, false);
    RegisterGraphicsClasses(odb);
    ReadDrawing(odb, drawables);
    return true;
  } catch (const EODBError&) {
    drawables.clear();
    return false;
  }
}

void ExpectPoints(const TDrawable& d, const std::vector<TDoublePoint>& expected, double tolerance) {
  ASSERT_EQ(d.Points().size(), expected.size()) << d.ClassName();
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(d.Points()[i].X, expected[i].X, tolerance) << d.ClassName() << " point " << i;
    EXPECT_NEAR(d.Points()[i].Y, expected[i].Y, tolerance) << d.ClassName() << " point " << i;
  }
}

// The world is the control's pixels with y up: (x, 480 - row).
constexpr double ViewHeight = 480;
TDoublePoint World(double x, double row) { return {x, ViewHeight - row}; }

std::vector<TDoublePoint> Rect(TDoublePoint a, TDoublePoint c) { return {a, {c.X, a.Y}, c, {a.X, c.Y}, a}; }

}  // namespace

TEST(DrawInput, ToolsRubberBandMoveTurnUndoRedoSaveAndReopen) {
  THostFolder folder("vt-draw-input");
  const std::u16string document = folder.Windows + u"\\rysunek.odb";
  const std::u16string boxLog = folder.Windows + u"\\boxes.txt";
  std::vector<std::unique_ptr<TDrawable>> saved;
  {
    TDrawProgram draw(folder, document, boxLog);
    ASSERT_TRUE(draw.Running());
    ASSERT_EQ(draw.Width, 640);
    ASSERT_EQ(draw.Height, 480);
    draw.WaitPastDoubleClickTime();

    // A rectangle: press, move, press; a line: press, move, press, Esc.
    draw.Tool("r", u"Prostokąt");
    draw.Click(100, 110);
    draw.Xdo(draw.At(200, 180) + draw.At(260, 220) + " click 1");
    draw.Tool("l", u"Linia");
    draw.Click(300, 60);
    draw.Xdo(draw.At(350, 110) + draw.At(400, 160) + " click 1");
    draw.Key("Escape");
    // Both inside a rubber band, then moved by a drag on the rectangle.
    draw.Drag({{60, 40}, {200, 200}, {450, 300}});
    draw.Drag({{180, 160}, {190, 170}, {200, 190}});
    // The rectangle alone (a click on empty ground, then on it), turned by
    // its bottom-right grip with the turn tool.
    draw.Click(500, 400);
    draw.Click(200, 200);
    draw.Tool("o", u"Obrót");
    draw.Drag({{280, 250}, {300, 270}, {320, 300}});
    draw.Key("ctrl+s");
    ASSERT_TRUE(WaitUntil([&] { return ReadDocument(document, saved); }));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0]->ClassName(), "TRectangle");
    EXPECT_EQ(saved[1]->ClassName(), "TLine");
    EXPECT_GT(std::fabs(saved[0]->RotationAngle()), 0.1) << "the rectangle turned";
    EXPECT_NEAR(saved[1]->RotationAngle(), 0, 1e-12) << "the line did not";
    ExpectPoints(*saved[1], {World(320, 90), World(420, 190)}, 0.5);
    for (const char16_t* extension : {u".svg", u".html", u".dxf"})
      EXPECT_TRUE(TestFileExists(folder.Windows + u"\\rysunek" + extension)) << Utf8(extension);

    // Back three steps (the turn, the move, the line's second point), then
    // forward one (the line's point again), and save once more.
    ASSERT_NE(DeleteFileW(W(document)), 0);
    draw.Key("ctrl+z ctrl+z ctrl+z ctrl+y ctrl+s");
    ASSERT_TRUE(WaitUntil([&] { return ReadDocument(document, saved); }));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0]->RotationAngle(), 0);
    ExpectPoints(*saved[0], Rect(World(100, 110), World(260, 220)), 0.5);
    ExpectPoints(*saved[1], {World(300, 60), World(400, 160)}, 0.5);
    EXPECT_EQ(ReadTestFile(boxLog), "<missing>") << "no message box";
  }

  // Reopened, the drawing is the one saved and looks as expected.
  TDrawProgram again(folder, document, boxLog);
  ASSERT_TRUE(again.Running());
  std::vector<std::unique_ptr<TDrawable>> reread;
  ASSERT_TRUE(ReadDocument(document, reread));
  ASSERT_EQ(reread.size(), saved.size());
  for (size_t i = 0; i < saved.size(); ++i) ExpectPoints(*reread[i], saved[i]->Points(), 1e-9);
  // Tolerance: the picture is our own rendering copied to the screen; 8
  // per channel covers the display's colour rounding, and any fault of
  // geometry differs by far more.
  std::unique_ptr<TBitmap> shot;
  const bool looks = WaitUntil([&] {
    shot = again.Screenshot();
    return shot && MatchesReference(*shot, "draw-reopened.png", 8);
  });
  if (!looks && shot) EXPECT_TRUE(MatchesReference(*shot, "draw-reopened.png", 8));
  EXPECT_TRUE(looks);
}

TEST(DrawInput, DamagedDocumentGivesTheStreamsMessageAndAnEmptyWorkingWindow) {
  THostFolder folder("vt-draw-damaged");
  const std::u16string document = folder.Windows + u"\\uszkodzony.odb";
  const std::u16string boxLog = folder.Windows + u"\\boxes.txt";
  // A drawing of two rectangles cut short.
  std::string bytes;
  {
    std::vector<TDrawable*> list;
    std::vector<std::unique_ptr<TDrawable>> owned;
    for (int i = 0; i < 2; ++i) {
      auto r = std::make_unique<TRectangle>();
      r->SetCorners(10 * i, 10, 10 * i + 50, 60);
      list.push_back(r.get());
      owned.push_back(std::move(r));
    }
    bytes = Stored(list);
  }
  bytes.resize(bytes.size() - 20);
  WriteTestFile(document, bytes);
  std::string message;
  {
    std::vector<std::unique_ptr<TDrawable>> read;
    try {
      TODB odb("1");
      odb.OpenFile(document, false);
      RegisterGraphicsClasses(odb);
      ReadDrawing(odb, read);
    } catch (const EODBError& e) {
      message = e.Message();
    }
  }
  ASSERT_FALSE(message.empty()) << "the cut document is damaged";

  TDrawProgram draw(folder, document, boxLog);
  ASSERT_TRUE(draw.Running());
  ASSERT_TRUE(WaitUntil([&] { return ReadTestFile(boxLog) != "<missing>"; }));
  EXPECT_EQ(ReadTestFile(boxLog), Cp1250ToUtf8(message) + "\n");
  // Empty: the screen shows the background alone; working: a rectangle
  // drawn now is saved over the damaged document.
  std::unique_ptr<TBitmap> shot;
  EXPECT_TRUE(WaitUntil([&] {
    shot = draw.Screenshot();
    if (!shot) return false;
    for (int y = 0; y < shot->Height(); y += 7)
      for (int x = 0; x < shot->Width(); x += 7)
        if (!(PixelAt(*shot, x, y) == TBgra{0xC0, 0xC0, 0xC0, 255})) return false;
    return true;
  }));
  draw.Tool("r", u"Prostokąt");
  draw.Click(50, 50);
  draw.Xdo(draw.At(150, 120) + " click 1");
  draw.Key("ctrl+s");
  std::vector<std::unique_ptr<TDrawable>> saved;
  ASSERT_TRUE(WaitUntil([&] { return ReadDocument(document, saved); }));
  ASSERT_EQ(saved.size(), 1u);
  ExpectPoints(*saved[0], Rect(World(50, 50), World(150, 120)), 0.5);
}
