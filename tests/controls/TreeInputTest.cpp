// The gallery's tree of ten thousand nodes under real pointer and key input
// (xdotool on the session's display): a click on a triangle expands, a click
// on a text selects, a click on a check box checks, a slow second click
// renames in place (typed text, Enter), and a press moved over other rows
// drags. Every wait is on a line of the gallery's log, with a generous limit.
#include <windows.h>

#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/Win32Text.h"
#include "core/TMemoryStream.h"

namespace {

BOOL CALLBACK CloseWindowOf(HWND window, LPARAM process) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == static_cast<DWORD>(process) && IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

struct TBox {
  int L = 0, T = 0, R = 0, B = 0;
  int CY() const { return (T + B) / 2; }
};

// A running gallery with its log.
class TTreeGallery {
public:
  explicit TTreeGallery(const THostFolder& folder) : FFolder(folder) {
    FLog = folder.Windows + u"\\tree-events.log";
    std::u16string exe = ExecutablePath();
    exe = exe.substr(0, exe.find_last_of(u'\\')) + u"\\veltrim-gallery.exe";
    std::u16string commandLine = u"\"" + exe + u"\" \"log=" + FLog + u"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (!CreateProcessW(W(exe), W(commandLine.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &FProcess)) {
      ADD_FAILURE() << "veltrim-gallery did not start: " << GetLastError();
      return;
    }
    CloseHandle(FProcess.hThread);
    if (!WaitUntil([this] { return Has("layout BigTree "); })) ADD_FAILURE() << "no gallery layout";
  }
  ~TTreeGallery() {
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
  // The tree's top-left corner on the screen.
  void TreeOrigin(int& x, int& y) const {
    std::istringstream in(Find("layout BigTree "));
    std::string word, name;
    in >> word >> name >> x >> y;
  }
  // A row's text box logged by the gallery (tree pixels).
  TBox Row(const std::string& text) const {
    TBox b;
    std::istringstream in(Find("treerow " + text + " ").substr(8 + text.size()));
    in >> b.L >> b.T >> b.R >> b.B;
    return b;
  }
  void Xdo(const std::string& commands) {
    const TProgramRun run = RunHostCommand(FFolder, "DISPLAY=" + XDisplay() + " /usr/bin/xdotool " + commands, 60);
    EXPECT_EQ(run.ExitCode, 0) << commands << ": " << run.Errors;
  }

private:
  const THostFolder& FFolder;
  std::u16string FLog;
  PROCESS_INFORMATION FProcess{};
};

std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

}  // namespace

TEST(TreeInput, ExpandSelectCheckRenameAndDragWithThePointer) {
  THostFolder folder("treeinput");
  TTreeGallery g(folder);
  int x = 0, y = 0;
  g.TreeOrigin(x, y);
  const TBox group = g.Row("Grupa 1"), first = g.Row("Wszystko");
  ASSERT_GT(group.R, group.L);
  const int pitch = group.T - first.T;
  ASSERT_GT(pitch, 0);
  // The triangle lies in the 20 pixels before the level's indent: a click
  // there opens the group.
  g.Xdo("mousemove " + At(x + group.L - 30, y + group.CY()) + " click 1");
  ASSERT_TRUE(g.WaitFor("expand Grupa 1 1"));
  EXPECT_FALSE(g.Has("select Grupa 1"));
  // A click on the text selects.
  g.Xdo("mousemove " + At(x + group.L + 5, y + group.CY()) + " click 1");
  ASSERT_TRUE(g.WaitFor("select Grupa 1"));
  // The check box sits just left of the text.
  g.Xdo("mousemove " + At(x + group.L - 12, y + group.CY()) + " click 1");
  ASSERT_TRUE(g.WaitFor("checkbox Grupa 1 1"));
  // A second click on the selected text after more than the double-click
  // time starts a rename one double-click time later.
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * GetDoubleClickTime() + 200));
  g.Xdo("mousemove " + At(x + group.L + 5, y + group.CY()) + " click 1");
  ASSERT_TRUE(g.WaitFor("editing Grupa 1"));
  g.Xdo("type --delay 50 Nowa");
  g.Xdo("key Return");
  ASSERT_TRUE(g.WaitFor("renamed Grupa 1 Nowa"));
  // The rows below the open group: Element 1.1 to 1.8. A press on 1.2 moved
  // down over three rows drags it onto 1.5.
  const int from = y + first.T + 3 * pitch + pitch / 2 - 2, onto = y + first.T + 6 * pitch + pitch / 2 - 2;
  const int px = x + group.L + 30;
  g.Xdo("mousemove " + At(px, from) + " mousedown 1 sleep 0.2 mousemove " + At(px, from + 5) +
        " sleep 0.2 mousemove " + At(px, (from + onto) / 2) + " sleep 0.2 mousemove " + At(px, onto) +
        " sleep 0.2 mouseup 1");
  ASSERT_TRUE(g.WaitFor("enddrag "));
  EXPECT_TRUE(g.Has("drag Element 1.2 ")) << g.Find("drag ");
  EXPECT_EQ(g.Find("enddrag "), "enddrag " + At(px - x, onto - y) + " Element 1.5");
  EXPECT_TRUE(g.Has("select Element 1.2"));
}
