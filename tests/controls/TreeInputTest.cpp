// The gallery's tree of ten thousand nodes under real pointer and key input
// (xdotool on the session's display): a click on a triangle expands, a click
// on a text selects, a click on a check box checks, a slow second click
// renames in place (typed text, Enter), and a press moved over other rows
// drags. Every wait is on a line of the gallery's log, with a generous limit.
#include <thread>

#include "GalleryDriver.h"

namespace {

struct TBox {
  int L = 0, T = 0, R = 0, B = 0;
  int CY() const { return (T + B) / 2; }
};

// The tree's top-left corner on the screen.
void TreeOrigin(const TGallery& g, int& x, int& y) {
  std::istringstream in(g.Find("layout BigTree "));
  std::string word, name;
  in >> word >> name >> x >> y;
}
// A row's text box logged by the gallery (tree pixels).
TBox Row(const TGallery& g, const std::string& text) {
  TBox b;
  std::istringstream in(g.Find("treerow " + text + " ").substr(8 + text.size()));
  in >> b.L >> b.T >> b.R >> b.B;
  return b;
}
std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

}  // namespace

TEST(TreeInput, ExpandSelectCheckRenameAndDragWithThePointer) {
  THostFolder folder("treeinput");
  TGallery g(folder);
  ASSERT_TRUE(g.WaitFor("layout BigTree ")) << "no tree in the layout";
  int x = 0, y = 0;
  TreeOrigin(g, x, y);
  const TBox group = Row(g, "Grupa 1"), first = Row(g, "Wszystko");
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
