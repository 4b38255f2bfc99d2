// The gallery's long scroll box under real pointer input (xdotool under
// Xvfb): the wheel, the scroll bar's arrow and thumb, and panning by
// dragging the background. The gallery logs every scroll as
//   scroll ScrolledPanel POSITION TOP-OF-FIRST-ROW MAX PAGESIZE
// and each check waits on those lines with a generous limit.
#include <cmath>

#include "GalleryDriver.h"

namespace {

struct TScroll {
  int Position = -1, FirstTop = 0, Max = 0, Page = 0;
};

// The scroll lines of the gallery's log so far.
std::vector<TScroll> Scrolls(const TGallery& g) {
  std::vector<TScroll> out;
  for (const std::string& line : g.Lines()) {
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
TScroll WaitScroll(const TGallery& g, const std::function<bool(const TScroll&)>& test, const std::string& what) {
  TScroll last;
  const bool ok = WaitUntil([&] {
    const auto now = Scrolls(g);
    if (now.empty()) return false;
    last = now.back();
    return test(last);
  });
  EXPECT_TRUE(ok) << what << "; last position " << last.Position;
  return last;
}
std::string Point(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// The first row's top follows the position: rows start 4 pixels down.
void ExpectRowsAt(const TScroll& s) { EXPECT_EQ(s.FirstTop, 4 - s.Position) << "position " << s.Position; }

}  // namespace

TEST(PanelInput, WheelArrowThumbAndPanningScrollTheLongPanel) {
  THostFolder folder("panel-input");
  TGallery g(folder);
  ASSERT_TRUE(WaitUntil([&] { return g.At("ScrolledPanel").W > 0; })) << "no scroll box in the layout";
  const TRectOnScreen p = g.At("ScrolledPanel");
  const int barX = p.X + p.W - 8;

  // The wheel over a row: 200 down, then back up to the start.
  g.Xdo("mousemove " + Point(p.X + 40, p.Y + p.H / 2) + " click 5");
  TScroll s = WaitScroll(g, [](const TScroll& x) { return x.Position == 200; }, "wheel down");
  ExpectRowsAt(s);
  // 40 rows 24 apart: the range is the content's height less the panel's.
  EXPECT_EQ(s.Page, p.H);
  EXPECT_GT(s.Max + s.Page, 39 * 24);
  EXPECT_LE(s.Max + s.Page, 40 * 24 + 4);
  g.Xdo("click 4");
  ExpectRowsAt(WaitScroll(g, [](const TScroll& x) { return x.Position == 0; }, "wheel up"));

  // The forward arrow at the bar's bottom: one pixel.
  g.Xdo("mousemove " + Point(barX, p.Y + p.H - 7) + " click 1");
  ExpectRowsAt(WaitScroll(g, [](const TScroll& x) { return x.Position == 1; }, "forward arrow"));

  // The thumb dragged 40 pixels down moves the position by 40 pixels' share
  // of the range.
  const double length = (p.H - 30.0) / p.H * p.H * p.H / (s.Max + p.H);
  const double free = p.H - 30.0 - length;
  const double offset = 1.0 / s.Max * free;
  const int grabY = p.Y + 15 + static_cast<int>(offset + length / 2);
  g.Xdo("mousemove " + Point(barX, grabY));
  g.Xdo("mousedown 1");
  for (int dy = 10; dy <= 40; dy += 10) g.Xdo("mousemove " + Point(barX, grabY + dy));
  g.Xdo("mouseup 1");
  // Within one pixel's share: the grab offset is a whole pixel.
  const double expected = 1 + 40 * s.Max / free, pixel = s.Max / free;
  s = WaitScroll(g, [&](const TScroll& x) { return std::fabs(x.Position - expected) <= pixel + 1; }, "thumb drag");
  ExpectRowsAt(s);

  // Dragging the background (right of the rows) 30 pixels down pans the
  // content down: the position drops by 30.
  const int before = s.Position;
  const int panX = p.X + p.W - 40, panY = p.Y + p.H / 2;
  g.Xdo("mousemove " + Point(panX, panY));
  g.Xdo("mousedown 1");
  for (int dy = 10; dy <= 30; dy += 10) g.Xdo("mousemove " + Point(panX, panY + dy));
  g.Xdo("mouseup 1");
  ExpectRowsAt(WaitScroll(g, [&](const TScroll& x) { return x.Position == before - 30; }, "panning"));
}
