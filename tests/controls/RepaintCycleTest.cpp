// The repaint cycle of toolkit controls: requests merged into one render of
// the root's bitmap, RepaintNow, lazy building and what hidden controls skip.
#include "ToolkitFixture.h"
#include "VeltrimTest.h"
#include "controls/TGCBorderControl.h"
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
