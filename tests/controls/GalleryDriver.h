// veltrim-gallery as a test drives it: started with a log file, its layout
// and event lines read back, real pointer and key input through xdotool on
// the session's display, and the screen's pixels through ImageMagick.
#pragma once

#include <windows.h>

#include <algorithm>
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

// Compares a shot with a reference picture: a pixel differs when one of its
// channels differs by more than 40; at most 0.5 % of the pixels may differ.
// Prints the rectangle that holds the differences. The pictures live in
// VELTRIM_CONTROLS_TEST_DATA.
inline void ExpectLikeReference(const TBitmap& shot, const std::string& name) {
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
