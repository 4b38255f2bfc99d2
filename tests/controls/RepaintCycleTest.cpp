// The repaint cycle of toolkit controls: requests merged into one render of
// the root's bitmap, RepaintNow, lazy building and what hidden controls skip.
#include "ToolkitFixture.h"
#include "VeltrimTest.h"
#include "controls/TGCBorderControl.h"
#include "core/Exception.h"
#include "graphics/drawables/DrawFailures.h"
#include "graphics/drawables/TLine.h"
#include "graphics/drawables/TRectangle.h"

namespace {

// A bordered control that counts its builds.
class TCountingControl : public TGCBorderControl {
public:
  using TGCBorderControl::TGCBorderControl;
  void BuildDrawables() override {
    ++Builds;
    TGCBorderControl::BuildDrawables();
  }
  int Builds = 0;
};

// A rectangle that cannot draw.
class TFailingRectangle : public TSerializeableOf<TFailingRectangle, TRectangle> {
public:
  static const char* StaticClassName() { return "TRectangle"; }
  void Draw(TLayout&, bool) override { throw EOutOfResources("Out of system resources"); }
};

// A control whose first drawable cannot draw and whose second can.
class TFailingDrawableControl : public TGCControl {
public:
  explicit TFailingDrawableControl(TComponent* owner) : TGCControl(owner) {
    for (TRectangle* r : {static_cast<TRectangle*>(new TFailingRectangle), new TRectangle}) {
      r->SetCorners(2, -2, 20, -20);
      AddDrawable(r);
    }
  }
};

// A root panel with two children, the second holding a grandchild.
struct TTree {
  TTree() {
    Root = F.Add<TCountingControl>(nullptr, 10, 10, 300, 200);
    A = F.Add<TCountingControl>(Root, 10, 10, 100, 50);
    B = F.Add<TCountingControl>(Root, 120, 10, 150, 150);
    C = F.Add<TCountingControl>(B, 10, 10, 60, 40);
  }
  TToolkitForm F;
  TCountingControl *Root, *A, *B, *C;
};

}  // namespace

TEST(RepaintCycle, TenChangesInOneTreeRenderTheRootOnce) {
  TTree t;
  t.F.Show();
  ASSERT_TRUE(PumpUntilPainted(*t.Root));
  const int before = t.Root->RootRenders();
  ASSERT_GE(before, 1);
  // Ten changes of state and geometry on members of the tree.
  t.A->SetBorders(bkLeft);
  t.B->SetBorders(GCAllBorders);
  t.C->SetBorders(bkTop | bkBottom);
  t.A->SetBounds(12, 10, 100, 50);
  t.C->SetBounds(10, 12, 70, 40);
  t.Root->SetBorders(bkRight);
  t.A->SetAutoStyle(false);
  t.B->SetTransparent(true);
  t.C->RequestRepaint();
  t.A->RequestRebuild();
  EXPECT_TRUE(IdlePaintQueued(t.Root->Handle()));
  ASSERT_TRUE(PumpUntilPainted(*t.Root));
  EXPECT_EQ(t.Root->RootRenders(), before + 1);
  // Only the root renders: the members have no bitmap of their own.
  for (TGCControl* c : {static_cast<TGCControl*>(t.A), static_cast<TGCControl*>(t.B), static_cast<TGCControl*>(t.C)}) {
    EXPECT_EQ(c->RootRenders(), 0);
    EXPECT_EQ(c->View().Bitmap() != nullptr && c->View().Width() > 0, false);
  }
}

TEST(RepaintCycle, RepaintNowRendersWithoutTheMessageLoop) {
  TTree t;
  t.F.Show();
  ASSERT_TRUE(PumpUntilPainted(*t.Root));
  const int before = t.Root->RootRenders();
  t.C->SetBorders(bkLeft | bkRight);
  ASSERT_TRUE(t.Root->RepaintPending());
  t.C->RepaintNow();
  // Rendered at once, with no message handled in between.
  EXPECT_EQ(t.Root->RootRenders(), before + 1);
  EXPECT_FALSE(t.Root->RepaintPending());
  EXPECT_TRUE(t.C->Edge(bkLeft).Visible());
  // The idle message still queued finds nothing to do.
  ASSERT_TRUE(PumpUntilPainted(*t.Root));
  EXPECT_EQ(t.Root->RootRenders(), before + 1);
}

TEST(RepaintCycle, HiddenChildIsNeitherBuiltNorDrawn) {
  TTree t;
  t.B->Hide();
  t.F.Show();
  ASSERT_TRUE(PumpUntilPainted(*t.Root));
  EXPECT_GT(t.Root->Builds, 0);
  EXPECT_GT(t.A->Builds, 0);
  EXPECT_EQ(t.B->Builds, 0);
  EXPECT_EQ(t.C->Builds, 0);
  EXPECT_EQ(t.B->DrawnCount(), 0);
  EXPECT_EQ(t.C->DrawnCount(), 0);
  EXPECT_TRUE(t.B->NeedsBuild());
  // Shown again, it is built and drawn by the next render.
  t.B->Show();
  ASSERT_TRUE(PumpUntilPainted(*t.Root));
  EXPECT_EQ(t.B->Builds, 1);
  EXPECT_GT(t.C->DrawnCount(), 0);
}

TEST(RepaintCycle, MovingKeepsTheDrawablesAndResizingRebuildsThem) {
  TTree t;
  t.F.Show();
  ASSERT_TRUE(PumpUntilPainted(*t.Root));
  const int builds = t.A->Builds;
  t.A->SetBounds(30, 20, 100, 50);
  ASSERT_TRUE(PumpUntilPainted(*t.Root));
  EXPECT_EQ(t.A->Builds, builds);
  t.A->SetBounds(30, 20, 110, 50);
  ASSERT_TRUE(PumpUntilPainted(*t.Root));
  EXPECT_EQ(t.A->Builds, builds + 1);
  EXPECT_DOUBLE_EQ(t.A->Body().GetPoint(2).X, 110);
  // The window redraw switched off for the change is on again.
  EXPECT_FALSE(t.Root->RedrawSuspended());
  EXPECT_TRUE(IsWindowVisible(t.Root->Handle()));
}

TEST(RepaintCycle, ToolkitControlsStayLight) {
  TTree t;
  t.F.Show();
  ASSERT_TRUE(PumpUntilPainted(*t.Root));
  // Shown, built and rendered, no control made an editor's parts.
  for (TGCControl* c : {static_cast<TGCControl*>(t.Root), static_cast<TGCControl*>(t.A),
                        static_cast<TGCControl*>(t.B), static_cast<TGCControl*>(t.C)}) {
    EXPECT_FALSE(c->HasHistory());
    EXPECT_FALSE(c->HasSelection());
  }
}

TEST(RepaintCycle, RequestsWhileTheFormIsHiddenWaitForIt) {
  TTree t;
  // The windows exist (made from the form down), the form is hidden.
  t.F.Form->HandleNeeded();
  t.A->SetBorders(bkTop);
  EXPECT_TRUE(t.Root->RepaintPending());
  EXPECT_FALSE(IdlePaintQueued(t.Root->Handle()));
  EXPECT_EQ(t.Root->RootRenders(), 0);
  t.F.Show();
  ASSERT_TRUE(PumpUntil([&] { return t.Root->RootRenders() > 0 && !t.Root->RepaintPending(); }));
}

TEST(RepaintCycle, ADrawableThatCannotDrawIsCountedAndTheRestDrawn) {
  TTree t;
  auto* c = t.F.Add<TFailingDrawableControl>(t.Root, 10, 100, 40, 40);
  const int failures = DrawFailureCount();
  const int renders = t.Root->RootRenders();
  t.F.Show();
  ASSERT_TRUE(PumpUntilPainted(*t.Root));
  ASSERT_GT(t.Root->RootRenders(), renders);
  // One failure in every render of the root, and the other drawable drawn.
  EXPECT_EQ(DrawFailureCount() - failures, t.Root->RootRenders() - renders);
  EXPECT_EQ(c->DrawnCount(), t.Root->RootRenders() - renders);
}
