// Panels, scroll bars and progress bars in process: the bars a scroll box
// makes and removes as its content changes, the scroll bar's range and
// position, its thumb, auto height, the flow layout's rows, the panel's own
// order of children, the group-box title, the marquee and the progress
// bar's range.
#include <memory>
#include <string>
#include <vector>

#include "ToolkitFixture.h"
#include "VeltrimTest.h"
#include "controls/TGCArrowButton.h"
#include "controls/TGCButton.h"
#include "controls/TGCPanel.h"
#include "controls/TGCProgressBar.h"
#include "controls/TGCScrollBar.h"
#include "graphics/drawables/TLine.h"
#include "graphics/drawables/TRectangle.h"
#include "graphics/drawables/TText.h"

namespace {

// The corners (x0, y0, x1, y1) of a rectangle drawable.
std::vector<double> Corners(TRectangle& r) {
  return {r.GetPoint(0).X, r.GetPoint(0).Y, r.GetPoint(2).X, r.GetPoint(2).Y};
}

// A scroll box of 200 x 100 on a form, with one child.
struct TScrollBoxCase {
  TScrollBoxCase() {
    Panel = F.Add<TGCPanel>(nullptr, 10, 10, 200, 100);
    Panel->SetScrollBox(true);
    Child = F.Add<TGCButton>(Panel, 0, 0, 100, 50);
  }
  TToolkitForm F;
  TGCPanel* Panel;
  TGCButton* Child;
};

}  // namespace

TEST(Panels, ScrollBoxAddsAndRemovesBarsAsTheContentNeedsThem) {
  TScrollBoxCase c;
  EXPECT_EQ(c.Panel->VerticalBar(), nullptr) << "the child fits";
  EXPECT_EQ(c.Panel->HorizontalBar(), nullptr);

  // 50 pixels taller than the panel: a vertical bar with the excess as range.
  c.Child->SetBounds(0, 0, 100, 150);
  TGCScrollBar* bar = c.Panel->VerticalBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(c.Panel->HorizontalBar(), nullptr);
  EXPECT_EQ(bar->Max(), 50);
  EXPECT_EQ(bar->PageSize(), 100);
  EXPECT_EQ(bar->BoundsRect(), (TRect{185, 0, 200, 100}));
  EXPECT_EQ(c.Panel->ClientWidth(), 185) << "the client area leaves the bar out";

  // Scrolling moves the child; the range stays.
  bar->SetPosition(30);
  EXPECT_EQ(c.Child->Top(), -30);
  EXPECT_EQ(bar->Max(), 50);

  // Fitting again scrolls back and removes the bar.
  c.Child->SetBounds(c.Child->Left(), c.Child->Top(), 100, 80);
  EXPECT_EQ(c.Panel->VerticalBar(), nullptr);
  EXPECT_EQ(c.Child->Top(), 0);
  EXPECT_EQ(c.Panel->ClientWidth(), 200);

  // A panel that is no scroll box has no bars whatever its content.
  c.Child->SetBounds(0, 0, 400, 400);
  ASSERT_NE(c.Panel->VerticalBar(), nullptr);
  c.Panel->SetScrollBox(false);
  EXPECT_EQ(c.Panel->VerticalBar(), nullptr);
  EXPECT_EQ(c.Panel->HorizontalBar(), nullptr);
}

TEST(Panels, ContentSlightlyWiderAndTallerGetsBothBars) {
  TScrollBoxCase c;
  // 190 fits 200, but not the 185 the vertical bar leaves.
  c.Child->SetBounds(0, 0, 190, 150);
  TGCScrollBar* v = c.Panel->VerticalBar();
  TGCScrollBar* h = c.Panel->HorizontalBar();
  ASSERT_NE(v, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->Kind(), TScrollBarKind::sbHorizontal);
  EXPECT_EQ(v->Max(), 150 - 100 + 15);
  EXPECT_EQ(v->PageSize(), 85);
  EXPECT_EQ(h->Max(), 190 - 200 + 15);
  EXPECT_EQ(h->PageSize(), 185);
  EXPECT_EQ(h->BoundsRect(), (TRect{0, 85, 185, 100}));
  EXPECT_EQ(v->BoundsRect(), (TRect{185, 0, 200, 100}));
  h->SetPosition(5);
  EXPECT_EQ(c.Child->Left(), -5);
}

TEST(ScrollBars, PositionIsRoundedAndClampedAndFiresOnlyOnChange) {
  TToolkitForm f;
  auto* bar = f.Add<TGCScrollBar>(nullptr, 10, 10, 15, 200);
  bar->SetMax(100);
  std::vector<double> deltas;
  bar->OnChange = [&](TGCScrollBar*, double delta) { deltas.push_back(delta); };
  struct Case {
    double Set, Expected;
    std::vector<double> Deltas;  // after this step, all so far
  } cases[] = {
      {7.6, 8, {8}},
      {8.4, 8, {8}},  // the same rounded value: no event
      {-3, 0, {8, -8}},
      {250, 100, {8, -8, 100}},
      {100, 100, {8, -8, 100}},
  };
  for (const Case& c : cases) {
    bar->SetPosition(c.Set);
    EXPECT_EQ(bar->Position(), c.Expected) << c.Set;
    EXPECT_EQ(deltas, c.Deltas) << c.Set;
  }
  // The range and page keep their limits.
  bar->SetMax(-5);
  EXPECT_EQ(bar->Max(), 0);
  bar->SetPageSize(0.5);
  EXPECT_EQ(bar->PageSize(), 1);
}

TEST(ScrollBars, ThumbLengthAndPlace) {
  TToolkitForm f;
  auto* bar = f.Add<TGCScrollBar>(nullptr, 10, 10, 15, 200);
  EXPECT_EQ(bar->Width(), 15) << "a vertical bar is 15 wide";
  EXPECT_EQ(bar->Borders(), static_cast<TGCBorders>(bkLeft));
  bar->SetMax(200);
  bar->SetPageSize(200);
  EXPECT_DOUBLE_EQ(bar->ThumbLength(), 85);
  bar->SetPosition(100);
  bar->BuildDrawables();
  // Halfway along the free track of 200 - 30 - 85.
  EXPECT_DOUBLE_EQ(bar->ThumbOffset(), 42.5);
  EXPECT_EQ(Corners(bar->Thumb()), (std::vector<double>{1, -15 - 42.5, 14, -15 - 42.5 - 85}));
  EXPECT_TRUE(bar->Thumb().Visible());
  EXPECT_EQ(bar->ForwardButton().BoundsRect(), (TRect{0, 185, 15, 200}));
  EXPECT_EQ(bar->BackButton().BoundsRect(), (TRect{0, 0, 15, 15}));
  // No range: no thumb.
  bar->SetMax(0);
  EXPECT_DOUBLE_EQ(bar->ThumbLength(), 0);
  EXPECT_FALSE(bar->Thumb().Visible());

  // Horizontal: 15 high, the top edge, the thumb along x.
  bar->SetKind(TScrollBarKind::sbHorizontal);
  bar->SetBounds(10, 10, 200, 15);
  EXPECT_EQ(bar->Height(), 15);
  EXPECT_EQ(bar->Borders(), static_cast<TGCBorders>(bkTop));
  bar->SetMax(200);
  bar->SetPosition(0);
  bar->BuildDrawables();
  EXPECT_EQ(Corners(bar->Thumb()), (std::vector<double>{15, -1, 100, -14}));
  EXPECT_EQ(bar->ForwardButton().BoundsRect(), (TRect{185, 0, 200, 15}));
}

TEST(Panels, AutoHeightFitsStackedChildren) {
  TToolkitForm f;
  auto* panel = f.Add<TGCPanel>(nullptr, 0, 0, 300, 10);
  panel->SetAlign(TAlign::alTop);
  panel->Padding().SetTop(2);
  panel->Padding().SetBottom(2);
  std::vector<TGCButton*> children;
  for (int i = 0; i < 3; ++i) {
    auto* b = f.Add<TGCButton>(panel, 0, 100 + i, 50, 20);
    b->SetAlign(TAlign::alTop);
    children.push_back(b);
  }
  EXPECT_EQ(panel->Height(), 64);
  EXPECT_EQ(children[2]->Top(), 42);
  // A child placed freely: the panel keeps its height.
  children[1]->SetAlign(TAlign::alNone);
  panel->SetHeight(90);
  panel->Realign();
  EXPECT_EQ(panel->Height(), 90);
  // Nested: a panel of two top-aligned children counts with its own fit.
  children[1]->SetAlign(TAlign::alTop);
  auto* inner = f.Add<TGCPanel>(panel, 0, 200, 300, 5);
  inner->SetAlign(TAlign::alTop);
  for (int i = 0; i < 2; ++i) f.Add<TGCButton>(inner, 0, i, 50, 10)->SetAlign(TAlign::alTop);
  EXPECT_EQ(inner->Height(), 20);
  EXPECT_EQ(panel->Height(), 2 + 60 + 20 + 2);
}

TEST(Panels, FlowRowsInEachAlignment) {
  struct Case {
    TAlignment Alignment;
    std::vector<int> Lefts;
  } cases[] = {
      {taLeftJustify, {0, 60, 120, 0, 60}},
      {taRightJustify, {140, 80, 20, 140, 80}},
      {taCenter, {10, 70, 130, 40, 100}},
  };
  for (const Case& c : cases) {
    TToolkitForm f;
    auto* panel = f.Add<TGCPanel>(nullptr, 0, 0, 200, 300);
    std::vector<TGCButton*> children;
    // Made in a jumbled order; the flow sorts them into reading order.
    for (int i : {3, 0, 4, 1, 2}) {
      auto* b = f.Add<TGCButton>(panel, i * 5, i * 7, 60, 20);
      b->SetName("B" + std::to_string(i));
      children.push_back(b);
    }
    panel->SetFlowPanelAlignment(c.Alignment);
    panel->SetFlowPanel(true);
    std::vector<int> lefts, tops;
    for (TControl* child : panel->OrderedChildren()) {
      lefts.push_back(child->Left());
      tops.push_back(child->Top());
    }
    EXPECT_EQ(lefts, c.Lefts) << c.Alignment;
    EXPECT_EQ(tops, (std::vector<int>{0, 0, 0, 20, 20})) << c.Alignment;
    EXPECT_EQ(panel->OrderedChildren()[0]->Name(), "B0");
    EXPECT_EQ(panel->FlowHeight(), 40);
    EXPECT_EQ(panel->Height(), 40) << "auto height of a flowing panel";
  }
}

TEST(Panels, OrderedChildrenFollowInsertionZOrderAndStreaming) {
  TToolkitForm f;
  auto* panel = f.Add<TGCPanel>(nullptr, 0, 0, 200, 300);
  auto* a = f.Add<TGCButton>(panel, 0, 0, 10, 10);
  auto* b = f.Add<TGCButton>(panel, 0, 20, 10, 10);
  auto* c = f.Add<TGCButton>(panel, 0, 40, 10, 10);
  auto* foreign = new TGCButton(nullptr);  // owned by nobody under the form
  foreign->SetParent(panel);
  const auto streamed = [&] {
    std::vector<TComponent*> out;
    panel->GetChildren([&](TComponent* x) { out.push_back(x); }, f.Form);
    return out;
  };
  EXPECT_EQ(panel->OrderedChildren(), (std::vector<TControl*>{a, b, c, foreign}));
  a->BringToFront();
  EXPECT_EQ(panel->OrderedChildren(), (std::vector<TControl*>{b, c, foreign, a}));
  c->SendToBack();
  EXPECT_EQ(streamed(), (std::vector<TComponent*>{c, b, a}));
  delete foreign;
  b->SetParent(nullptr);
  EXPECT_EQ(panel->OrderedChildren(), (std::vector<TControl*>{c, a}));
  b->SetParent(panel);
  EXPECT_EQ(panel->OrderedChildren(), (std::vector<TControl*>{c, a, b}));
}

TEST(Panels, GroupBoxTitleSitsInTheTopEdge) {
  TToolkitForm f;
  auto* panel = f.Add<TGCPanel>(nullptr, 0, 0, 200, 100);
  panel->SetCaption(u"Grupa");
  panel->SetGroupBox(true);
  panel->BuildDrawables();
  TText& title = panel->CaptionText();
  EXPECT_TRUE(title.Visible());
  EXPECT_EQ(title.Text(), u"Grupa");
  EXPECT_DOUBLE_EQ(title.GetPoint(0).X, 10);
  const double height = title.GetPoint(0).Y - title.GetPoint(1).Y;
  EXPECT_GT(height, 5);
  EXPECT_DOUBLE_EQ(panel->TopInset(), height / 2);
  TLine& top = panel->Edge(bkTop);
  EXPECT_DOUBLE_EQ(top.GetPoint(0).X, title.GetPoint(1).X);
  EXPECT_DOUBLE_EQ(top.GetPoint(0).Y, -height / 2);
  EXPECT_DOUBLE_EQ(top.GetPoint(1).X, 200);
  panel->SetGroupBox(false);
  panel->BuildDrawables();
  EXPECT_FALSE(title.Visible());
  EXPECT_EQ(panel->TopInset(), 0);
}

TEST(ProgressBars, BarFollowsPositionAndMaxAndTheMarqueeWraps) {
  TToolkitForm f;
  auto* bar = f.Add<TGCProgressBar>(nullptr, 0, 0, 403, 20);
  // Max 0: the bar is left as it was.
  bar->SetPosition(50);
  bar->BuildDrawables();
  const std::vector<double> before = Corners(bar->Bar());
  bar->SetPosition(70);
  bar->BuildDrawables();
  EXPECT_EQ(Corners(bar->Bar()), before);
  // A quarter; past Max it runs past the right edge.
  bar->SetMax(200);
  bar->SetPosition(50);
  bar->BuildDrawables();
  EXPECT_EQ(Corners(bar->Bar()), (std::vector<double>{0, 0, 403 / 4.0, -20}));
  bar->SetPosition(400);
  bar->BuildDrawables();
  EXPECT_EQ(Corners(bar->Bar()), (std::vector<double>{0, 0, 806, -20}));
  // The marquee starts at 0 and moves by 5 per call; past 400 it wraps.
  bar->SetMarquee(true);
  EXPECT_EQ(bar->Position(), 0);
  for (int i = 0; i < 80; ++i) bar->SetMarquee(true);
  EXPECT_EQ(bar->Position(), 400);
  bar->BuildDrawables();
  EXPECT_EQ(Corners(bar->Bar()), (std::vector<double>{400, 0, 400 + 403 / 3.0, -20}));
  bar->SetMarquee(true);
  EXPECT_EQ(bar->Position(), 0);
  // Off: the band stays where it is.
  bar->SetMarquee(false);
  EXPECT_EQ(bar->Position(), 0);
}
