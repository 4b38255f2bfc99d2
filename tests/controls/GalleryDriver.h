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
#include "ScreenDriver.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "classlib/TPngImage.h"
#include "common/Paths.h"
#include "common/Win32Text.h"
#include "controls/GCColors.h"

namespace {

using namespace std::chrono_literals;

struct TRectOnScreen {
  int X = 0, Y = 0, W = 0, H = 0;
  int CX() const { return X + W / 2; }
  int CY() const { return Y + H / 2; }
};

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
    // The gallery writes its layout one control at a time, the controls of
    // its later sections last: it is whole once its closing line is there.
    if (!WaitUntil([this] { return Count("layout-complete") > 0; })) ADD_FAILURE() << "no gallery layout";
  }
  ~TGallery() {
    if (!FProcess.hProcess) return;
    // Closed as a person closes it, so that it lets go of the pointer and
    // the keyboard before the next program starts.
    CloseWindowsOf(FProcess.dwProcessId);
    if (WaitForSingleObject(FProcess.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(FProcess.hProcess, 0);
    WaitForSingleObject(FProcess.hProcess, 30000);
    CloseHandle(FProcess.hProcess);
  }

  std::vector<std::string> Lines() const { return ReadLogLines(FLog); }
  // The first line that starts with the prefix, or empty.
  std::string Find(const std::string& prefix) const {
    for (const std::string& l : Lines())
      if (l.compare(0, prefix.size(), prefix) == 0) return l;
    return {};
  }
  bool Has(const std::string& prefix) const { return !Find(prefix).empty(); }
  bool WaitFor(const std::string& prefix) {
    return WaitUntil([&] { return Has(prefix); });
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
  // The log's lines that start with the prefix, one a line, for a failure's
  // message.
  std::string LinesStartingWith(const std::string& prefix) const {
    std::string text;
    for (const std::string& l : Lines())
      if (l.compare(0, prefix.size(), prefix) == 0) text += l + "\n";
    return text;
  }

  void Xdo(const std::string& commands) { RunXdotool(FFolder, commands); }
  void Move(int x, int y) { Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y)); }
  void Click(const std::string& name) {
    const TRectOnScreen r = At(name);
    Xdo("mousemove " + std::to_string(r.X + 8) + " " + std::to_string(r.CY()) + " click 1");
  }
  void Key(const std::string& keys) { Xdo("key " + keys); }

  // The screen's pixels of a rectangle.
  std::unique_ptr<TBitmap> Shot(const TRectOnScreen& r) { return ScreenShot(FFolder, r.X, r.Y, r.W, r.H); }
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
  EXPECT_TRUE(LooksLikeReference(shot, std::string(VELTRIM_CONTROLS_TEST_DATA) + "/" + name, 40,
                                 shot.Width() * shot.Height() / 200));
}

}  // namespace
