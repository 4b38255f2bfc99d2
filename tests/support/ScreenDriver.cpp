/*
 * Helpers for tests that drive a program on the session's X display from under Wine. Pointer and
 * key input go to the host's xdotool, and screen shots come from ImageMagick's import, run through
 * RunHostCommand in a host folder. ScreenShot has import write screen.png through the folder's
 * Unix path and loads it back through its Windows path, so both must name the same folder. The
 * shot is cropped into an opaque bitmap and compared with SamePixels or, within tolerances, with a
 * reference PNG. Kept copies of shots are numbered by a counter that lasts for the whole process.
 */
#include "ScreenDriver.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include "GraphicsTestSupport.h"
#include "classlib/TPngImage.h"
#include "common/Files.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"

// Splits on '\n' only, so a CRLF file leaves '\r' at the end of each line. A file that cannot be
// loaded gives no lines.
std::vector<std::string> ReadLogLines(const std::u16string& path) {
  TMemoryStream stream;
  std::vector<std::string> lines;
  if (!LoadFileToStream(path, stream)) return lines;
  std::istringstream in(std::string(stream.Memory(), static_cast<size_t>(stream.Size())));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void RunXdotool(const THostFolder& folder, const std::string& commands) {
  // The commands are appended as they are, so the caller writes them in xdotool's own syntax.
  const TProgramRun run = RunHostCommand(folder, "DISPLAY=" + XDisplay() + " /usr/bin/xdotool " + commands, 60);
  EXPECT_EQ(run.ExitCode, 0) << commands << ": " << run.Errors;
}

namespace {

// The host folder where the test run keeps every screen shot (set by
// scripts/wine-test.sh), or empty.
std::string KeptShotsFolder() {
  // A value that does not fit makes the call return the size it needs, 1024 or more, and that
  // counts as unset, like an absent value (0).
  char16_t buffer[1024] = {};
  const DWORD n = GetEnvironmentVariableW(W(u"VELTRIM_TEST_SHOTS"), reinterpret_cast<LPWSTR>(buffer), 1024);
  return n > 0 && n < 1024 ? WideToUtf8(std::u16string(buffer, n)) : std::string();
}

// The name a kept shot gets: its number in the run and the test that took it.
std::string KeptShotName() {
  // The counter lasts for the process, so shots are numbered across every test. Numbers are padded
  // to four digits: 7 becomes "0007", and 12345 stays as it is.
  static int counter = 0;
  std::string name = std::to_string(++counter);
  name.insert(0, name.size() < 4 ? 4 - name.size() : 0, '0');
  // Outside a running test there is no test info, and the name is just the number.
  if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info())
    name += std::string("-") + test->test_suite_name() + "." + test->name();
  // Every character other than a letter, digit, '.' or '-' becomes '_', so the name cannot end the
  // single quotes around it in the shell command.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
  return name + ".png";
}

}  // namespace

std::unique_ptr<TBitmap> ScreenShot(const THostFolder& folder, int x, int y, int w, int h) {
  const std::string file = folder.Unix + "/screen.png";
  // A copy of the whole screen stays with the run's log, for reading a
  // failure afterwards.
  const std::string kept = KeptShotsFolder();
  // The copy runs only after import succeeds (&&), and "|| true" keeps a failed copy from failing
  // the whole command.
  const std::string keep = kept.empty() ? "" : " && { cp " + file + " '" + kept + "/" + KeptShotName() + "' || true; }";
  const TProgramRun run =
      RunHostCommand(folder, "DISPLAY=" + XDisplay() + " /usr/bin/import -window root " + file + keep, 60);
  if (run.ExitCode != 0) return nullptr;
  TPngImage screen;
  try {
    // The Windows path is converted from UTF-16 through UTF-8 to CP1250 for the loader.
    screen.LoadFromFile(Utf8ToCp1250(WideToUtf8(folder.Windows + u"\\screen.png")));
  } catch (const std::exception&) {
    return nullptr;
  }
  // The rectangle must lie on the screen: on a 1024-wide screen, x = 1000 with w = 30 ends at 1030
  // and gives null.
  if (x < 0 || y < 0 || screen.Width() < x + w || screen.Height() < y + h) return nullptr;
  auto shot = std::make_unique<TBitmap>(w, h, TPixelFormat::pf32bit);
  shot->Recreate(w, h, true);
  for (int row = 0; row < h; ++row)
    for (int column = 0; column < w; ++column) {
      TBgra p = PixelAt(screen.Bitmap(), x + column, y + row);
      // Alpha is forced to 255, so the shot is opaque whatever import stored.
      p.A = 255;
      SetPixel(*shot, column, row, p);
    }
  return shot;
}

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const TBgra p = PixelAt(a, x, y), q = PixelAt(b, x, y);
      // Alpha is ignored; only the three colour channels decide.
      if (p.R != q.R || p.G != q.G || p.B != q.B) return false;
    }
  return true;
}

namespace {

// Called once for each top-level window. It posts WM_CLOSE without waiting to visible windows of
// the process passed in, and returns TRUE so the enumeration goes on.
BOOL CALLBACK CloseWindowOf(HWND window, LPARAM process) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == static_cast<DWORD>(process) && IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

void CloseWindowsOf(DWORD processId) { EnumWindows(CloseWindowOf, static_cast<LPARAM>(processId)); }

::testing::AssertionResult LooksLikeReference(const TBitmap& shot, const std::string& path, int channelTolerance,
                                              int maxDiffering) {
  TPngImage reference;
  try {
    reference.LoadFromFile(path);
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "no reference " << path << ": " << e.what();
  }
  if (reference.Width() != shot.Width() || reference.Height() != shot.Height())
    return ::testing::AssertionFailure() << path << ": the reference is " << reference.Width() << " x "
                                         << reference.Height() << ", the shot " << shot.Width() << " x "
                                         << shot.Height();
  // The box starts inverted (x0 at the width, x1 at -1), so the first differing pixel sets all
  // four corners.
  int differing = 0, x0 = shot.Width(), y0 = shot.Height(), x1 = -1, y1 = -1;
  for (int y = 0; y < shot.Height(); ++y)
    for (int x = 0; x < shot.Width(); ++x) {
      const TBgra a = PixelAt(shot, x, y), b = PixelAt(reference.Bitmap(), x, y);
      // Each channel is checked alone: with a tolerance of 2, red 100 against 103 makes the pixel
      // differ.
      if (std::abs(a.R - b.R) > channelTolerance || std::abs(a.G - b.G) > channelTolerance ||
          std::abs(a.B - b.B) > channelTolerance) {
        ++differing;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
  if (differing <= maxDiffering) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << ": " << differing << " pixels differ (at most " << maxDiffering
                                       << " may), within (" << x0 << ", " << y0 << ") - (" << x1 << ", " << y1
                                       << ")";
}
