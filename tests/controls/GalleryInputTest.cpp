// veltrim-gallery driven by real pointer and key input under Xvfb (xdotool):
// hover colours on the screen, one OnClick per click, Tab in reading order,
// Space on a check box, arrows among radio buttons, a link label's action,
// and the whole window in both schemes against reference pictures. The
// gallery logs its layout and its events to a file; every wait is on a line
// of that file or on the screen, with a generous limit.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GraphicsTestSupport.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "classlib/TPngImage.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/Win32Text.h"
#include "controls/GCColors.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"

namespace {

using namespace std::chrono_literals;

struct TRectOnScreen {
  int X = 0, Y = 0, W = 0, H = 0;
  int CX() const { return X + W / 2; }
  int CY() const { return Y + H / 2; }
};

BOOL CALLBACK CloseWindowOf(HWND window, LPARAM process) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == static_cast<DWORD>(process) && IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

// A running gallery with its log.
class TGallery {
public:
  TGallery(const THostFolder& folder, const std::string& extra = {}) : FFolder(folder) {
    FLog = folder.Windows + u"\\events" + AnsiToWide(std::to_string(++Runs)) + u".log";
    std::u16string exe = ExecutablePath();
    exe = exe.substr(0, exe.find_last_of(u'\\')) + u"\\veltrim-gallery.exe";
    std::u16string commandLine = u"\"" + exe + u"\" \"log=" + FLog + u"\" " + AnsiToWide(extra);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(W(exe), W(commandLine.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &FProcess)) {
      ADD_FAILURE() << "veltrim-gallery did not start: " << GetLastError();
      return;
    }
    CloseHandle(FProcess.hThread);
    if (!WaitUntil([this] { return Layout().count("LanguageSwitch") > 0; })) ADD_FAILURE() << "no gallery layout";
  }
  ~TGallery() {
    if (!FProcess.hProcess) return;
    // Closed as a person closes it, so that it lets go of the pointer and
    // the keyboard before the next program starts.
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
  std::map<std::string, TRectOnScreen> Layout() const {
    std::map<std::string, TRectOnScreen> layout;
    for (const std::string& line : Lines()) {
      std::istringstream in(line);
      std::string word, name;
      TRectOnScreen r;
      if (in >> word >> name >> r.X >> r.Y >> r.W >> r.H && word == "layout") layout[name] = r;
    }
    return layout;
  }
  int Count(const std::string& line) const {
    int n = 0;
    for (const std::string& l : Lines()) n += l == line;
    return n;
  }
  bool WaitLine(const std::string& line) {
    return WaitUntil([&] { return Count(line) > 0; });
  }
  TRectOnScreen At(const std::string& name) { return Layout()[name]; }

  void Xdo(const std::string& commands) {
    const TProgramRun run = RunHostCommand(FFolder, "DISPLAY=" + XDisplay() + " /usr/bin/xdotool " + commands, 60);
    EXPECT_EQ(run.ExitCode, 0) << commands << ": " << run.Errors;
  }
  void Move(int x, int y) { Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y)); }
  void Click(const std::string& name) {
    const TRectOnScreen r = At(name);
    Xdo("mousemove " + std::to_string(r.X + 8) + " " + std::to_string(r.CY()) + " click 1");
  }
  void Key(const std::string& keys) { Xdo("key " + keys); }

  // The screen's pixels of a rectangle.
  std::unique_ptr<TBitmap> Shot(const TRectOnScreen& r) {
    const std::string file = FFolder.Unix + "/screen.png";
    const TProgramRun run = RunHostCommand(FFolder, "DISPLAY=" + XDisplay() + " /usr/bin/import -window root " + file, 60);
    if (run.ExitCode != 0) return nullptr;
    TPngImage screen;
    try {
      screen.LoadFromFile(Utf8ToCp1250(WideToUtf8(FFolder.Windows + u"\\screen.png")));
    } catch (const std::exception&) {
      return nullptr;
    }
    if (screen.Width() < r.X + r.W || screen.Height() < r.Y + r.H) return nullptr;
    auto shot = std::make_unique<TBitmap>(r.W, r.H, TPixelFormat::pf32bit);
    shot->Recreate(r.W, r.H, true);
    for (int y = 0; y < r.H; ++y)
      for (int x = 0; x < r.W; ++x) {
        TBgra p = PixelAt(screen.Bitmap(), r.X + x, r.Y + y);
        p.A = 255;
        SetPixel(*shot, x, y, p);
      }
    return shot;
  }
  // Waits until the screen pixel at (x, y) has the colour (0x00BBGGRR),
  // or passes the test.
  bool WaitPixelWhere(int x, int y, const std::function<bool(const TBgra&)>& test) {
    return WaitUntil([&] {
      auto shot = Shot({x, y, 1, 1});
      return shot && test(PixelAt(*shot, 0, 0));
    });
  }
  bool WaitPixel(int x, int y, TGCColor colour) {
    return WaitPixelWhere(x, y, [colour](const TBgra& p) {
      return p.R == (colour & 0xFF) && p.G == ((colour >> 8) & 0xFF) && p.B == ((colour >> 16) & 0xFF);
    });
  }

  static inline int Runs = 0;

private:
  const THostFolder& FFolder;
  std::u16string FLog;
  PROCESS_INFORMATION FProcess{};
};

}  // namespace

TEST(GalleryInput, HoverShowsTheHoverColoursAndAClickFiresOnce) {
  SetGCColorScheme(true);
  THostFolder folder("gallery");
  TGallery g(folder);
  const TRectOnScreen b = g.At("ButtonNormal");
  ASSERT_GT(b.W, 0);
  // Not hovered: the plain fill and edge.
  g.Move(b.X + b.W + 200, b.Y + 300);
  // The one-pixel edge lies across the border of two pixels: the edge
  // pixel is grey (the dark edge over the fill) until hovered, then orange.
  const auto grey = [](const TBgra& p) { return p.R == p.G && p.G == p.B && p.R < 0xC0; };
  const auto orange = [](const TBgra& p) { return p.R > p.B + 60 && p.R > p.G + 30; };
  EXPECT_TRUE(g.WaitPixel(b.X + 3, b.Y + 3, GCColors[crButtonFill]));
  EXPECT_TRUE(g.WaitPixelWhere(b.X, b.CY(), grey));
  g.Move(b.X + b.W - 6, b.CY());
  EXPECT_TRUE(g.WaitPixel(b.X + 3, b.Y + 3, GCColors[crHoverFill]));
  EXPECT_TRUE(g.WaitPixelWhere(b.X, b.CY(), orange));
  // One click, one OnClick: the click on the next button is logged after it.
  g.Click("ButtonNormal");
  g.Click("ToggleLeft");
  ASSERT_TRUE(g.WaitLine("click ToggleLeft"));
  EXPECT_EQ(g.Count("click ButtonNormal"), 1);
  // A link label runs its action.
  g.Click("LabelLink");
  EXPECT_TRUE(g.WaitLine("link LabelLink"));
}

TEST(GalleryInput, TabGoesInReadingOrderAndKeysWorkTheBoxes) {
  THostFolder folder("gallery");
  TGallery g(folder);
  ASSERT_TRUE(g.WaitLine("focus ButtonFocused"));
  // From the focused button, every control that takes the focus, in rows
  // from the top and from the left, back to the first.
  const std::vector<std::string> order = {"ButtonHovered", "ButtonDown",   "ButtonSplit",  "ToggleLeft",
                                          "ToggleRight",   "LabelLink",    "CheckPlain",   "CheckChecked",
                                          "CheckHovered",  "RadioFirst",   "RadioSecond",  "RadioThird",
                                          "SchemeSwitch",  "LanguageSwitch", "BigTree",      "ButtonNormal",
                                          "ButtonFocused"};
  for (const std::string& name : order) {
    const int before = g.Count("focus " + name);
    g.Key("Tab");
    EXPECT_TRUE(WaitUntil([&] { return g.Count("focus " + name) > before; })) << name;
  }
  // Space toggles the focused check box, twice.
  g.Click("CheckPlain");
  ASSERT_TRUE(g.WaitLine("check CheckPlain 1"));
  g.Key("space");
  EXPECT_TRUE(g.WaitLine("check CheckPlain 0"));
  // Arrows move among the radio buttons.
  g.Click("RadioFirst");
  ASSERT_TRUE(g.WaitLine("focus RadioFirst"));
  g.Key("Right");
  EXPECT_TRUE(g.WaitLine("focus RadioSecond"));
  g.Key("Left");
  EXPECT_TRUE(WaitUntil([&] { return g.Count("focus RadioFirst") >= 2; }));
}

namespace {

// Compares a shot with a reference picture: a pixel differs when one of its
// channels differs by more than 40; at most 0.5 % of the pixels may differ.
// Prints the rectangle that holds the differences.
void ExpectLikeReference(const TBitmap& shot, const std::string& name) {
  const std::string path = std::string(VELTRIM_CONTROLS_TEST_DATA) + "/" + name;
  TPngImage reference;
  try {
    reference.LoadFromFile(path);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "no reference " << path << ": " << e.what();
    return;
  }
  ASSERT_EQ(reference.Width(), shot.Width()) << name;
  ASSERT_EQ(reference.Height(), shot.Height()) << name;
  int differing = 0, x0 = shot.Width(), y0 = shot.Height(), x1 = -1, y1 = -1;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) {
      const TBgra a = PixelAt(shot, x, y), b = PixelAt(reference.Bitmap(), x, y);
      if (std::abs(a.R - b.R) > 40 || std::abs(a.G - b.G) > 40 || std::abs(a.B - b.B) > 40) {
        ++differing;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
  EXPECT_LE(differing, shot.Width() * shot.Height() / 200)
      << name << ": " << differing << " pixels differ, within (" << x0 << ", " << y0 << ") - (" << x1 << ", " << y1
      << ")";
}

}  // namespace

TEST(GalleryInput, BothSchemesLookLikeTheirReferences) {
  struct Case {
    const char* Extra;
    const char* Reference;
  } cases[] = {{"", "gallery-light.png"}, {"scheme=dark", "gallery-dark.png"}};
  for (const Case& c : cases) {
    THostFolder folder("gallery");
    TGallery g(folder, c.Extra);
    const TRectOnScreen root = g.At("Root");
    ASSERT_GT(root.W, 0);
    // The pointer away from the window; the switches' colours show the
    // scheme once painted.
    g.Move(root.X + root.W + 100, root.Y + root.H + 100);
    const TRectOnScreen sw = g.At("SchemeSwitch");
    ASSERT_TRUE(g.WaitPixel(sw.X + 3, sw.Y + 3, GCSchemeColor(crButtonFill, c.Extra[0] == 0)));
    // The first section of the gallery: the buttons, labels, boxes and
    // switches (the later sections have pictures of their own).
    auto shot = g.Shot({root.X, root.Y, 754, 395});
    ASSERT_NE(shot, nullptr);
    if (std::getenv("VELTRIM_WRITE_REFERENCES")) {
      TPngImage png;
      png.Assign(*shot);
      png.SaveToFile(std::string(VELTRIM_CONTROLS_TEST_DATA) + "/" + c.Reference);
    }
    ExpectLikeReference(*shot, c.Reference);
  }
}
