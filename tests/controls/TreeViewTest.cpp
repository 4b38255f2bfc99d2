// The tree view in a real window: where its rows go, the keys, the edge
// cases of columns and selection, rename in place by a slow second click,
// and a tree of ten thousand nodes expanded, collapsed and scrolled to both
// ends, with the first and last rows checked against the scroll position.
#include <cmath>
#include <string>

#include "ToolkitFixture.h"
#include "VeltrimTest.h"
#include "controls/TGCCheckBox.h"
#include "controls/TGCEdit.h"
#include "controls/TGCScrollBar.h"
#include "controls/TGCTreeView.h"
#include "graphics/drawables/TDrawableGroup.h"
#include "graphics/drawables/TLine.h"
#include "graphics/drawables/TRectangle.h"
#include "graphics/drawables/TText.h"

namespace {

double Top(const TGCTreeNode* n) { return n->Text(0)->GetPoint(0).Y; }
double Bottom(const TGCTreeNode* n) { return n->Text(0)->GetPoint(1).Y; }
double Left(const TGCTreeNode* n) { return n->Text(0)->GetPoint(0).X; }

std::u16string Name(int i) { return u"N" + std::u16string(std::to_string(i).begin(), std::to_string(i).end()); }

void Key(TGCTreeView& tree, uint16_t key) { tree.KeyDown(key, 0); }

struct TTreeFixture : ::testing::Test {
  TToolkitForm F;
  TGCTreeView* Tree = nullptr;
  void SetUp() override {
    Tree = F.Add<TGCTreeView>(nullptr, 10, 10, 200, 150);
    F.Show();
  }
  // A root with `children` children, each with `grand` children.
  TGCTreeNode* Fill(int children, int grand) {
    TGCTreeNode* root = Tree->AddNode(nullptr, u"root");
    for (int i = 0; i < children; ++i) {
      TGCTreeNode* c = Tree->AddNode(root, Name(i));
      for (int j = 0; j < grand; ++j) Tree->AddNode(c, Name(i * 100 + j));
    }
    return root;
  }
};

}  // namespace

TEST_F(TTreeFixture, RowsGoDownByTheTextHeightPlusFourAndIndentByLevel) {
  TGCTreeNode* root = Fill(2, 2);
  root->SetExpanded(true);
  root->Child(0)->SetExpanded(true);
  // root, N0, N0's two, N1.
  ASSERT_EQ(Tree->Rows().size(), 5u);
  EXPECT_EQ(Top(Tree->Rows()[0]), 0);
  for (size_t i = 1; i < Tree->Rows().size(); ++i)
    EXPECT_DOUBLE_EQ(Top(Tree->Rows()[i]), Bottom(Tree->Rows()[i - 1]) - 4) << i;
  // Triangle room 20, indent 20 a level, 4 of margin.
  EXPECT_EQ(Left(root), 24);
  EXPECT_EQ(Left(root->Child(0)), 44);
  EXPECT_EQ(Left(root->Child(0)->Child(0)), 64);
  // Triangles on nodes with children only; expanded points down.
  EXPECT_TRUE(root->ButtonGroup().Visible());
  EXPECT_FALSE(root->Child(0)->Child(0)->ButtonGroup().Visible());
  const TLine& b = root->Child(0)->Button();
  EXPECT_EQ(b.GetPoint(0).Y, b.GetPoint(2).Y);
  EXPECT_LT(b.GetPoint(1).Y, b.GetPoint(0).Y);
  // Without buttons the room goes; with check boxes the box's width comes.
  Tree->SetShowButtons(false);
  EXPECT_EQ(Left(root), 4);
  Tree->SetCheckBoxes(true);
  ASSERT_NE(root->CheckBox(), nullptr);
  // The box's room is 16; the box sits at the row's start.
  EXPECT_EQ(Left(root), 4 + 16);
  EXPECT_EQ(root->CheckBox()->Tag, reinterpret_cast<intptr_t>(root));
  EXPECT_EQ(root->CheckBox()->Left(), 0);
  Tree->SetCheckBoxes(false);
  EXPECT_EQ(root->CheckBox(), nullptr);
}

TEST_F(TTreeFixture, WithoutShowRootThreeChildrenAreThreeRowsFromTheTop) {
  Tree->SetShowRoot(false);
  TGCTreeNode* root = Fill(3, 0);
  ASSERT_EQ(Tree->Rows().size(), 3u);
  EXPECT_EQ(Tree->Rows()[0], root->Child(0));
  EXPECT_EQ(Top(root->Child(0)), 0);
  EXPECT_FALSE(root->NodeVisible());
  // The root counts as no selection; Left on a root child does nothing.
  Tree->SelectNode(root);
  EXPECT_EQ(Tree->Selected(), nullptr);
  Tree->SelectNode(root->Child(0));
  Key(*Tree, VK_LEFT);
  EXPECT_EQ(Tree->Selected(), root->Child(0));
  EXPECT_EQ(root->Child(0)->Level(), 0);
}

TEST_F(TTreeFixture, KeysMoveTheSelectionAndExpand) {
  TGCTreeNode* root = Fill(2, 2);
  int changes = 0;
  Tree->OnChange = [&](TObject*) { ++changes; };
  // Nothing without a selection.
  Key(*Tree, VK_DOWN);
  EXPECT_EQ(Tree->Selected(), nullptr);
  Tree->SelectNode(root);
  EXPECT_EQ(changes, 1);
  Key(*Tree, VK_RIGHT);
  EXPECT_TRUE(root->Expanded());
  Key(*Tree, VK_DOWN);
  EXPECT_EQ(Tree->Selected(), root->Child(0));
  Key(*Tree, VK_RIGHT);
  Key(*Tree, VK_DOWN);
  EXPECT_EQ(Tree->Selected(), root->Child(0)->Child(0));
  Key(*Tree, VK_LEFT);  // no children: to the parent
  EXPECT_EQ(Tree->Selected(), root->Child(0));
  Key(*Tree, VK_LEFT);  // expanded: collapses
  EXPECT_FALSE(root->Child(0)->Expanded());
  EXPECT_EQ(Tree->Selected(), root->Child(0));
  Key(*Tree, VK_DOWN);
  EXPECT_EQ(Tree->Selected(), root->Child(1));
  // Down on the last row does nothing; Up goes back.
  const int before = changes;
  Key(*Tree, VK_DOWN);
  EXPECT_EQ(Tree->Selected(), root->Child(1));
  EXPECT_EQ(changes, before);
  Key(*Tree, VK_UP);
  EXPECT_EQ(Tree->Selected(), root->Child(0));
}

TEST_F(TTreeFixture, CollapsingAnAncestorSelectsIt) {
  TGCTreeNode* root = Fill(2, 3);
  Tree->SelectNode(root->Child(1)->Child(2));
  // Selecting expands the ancestors.
  EXPECT_TRUE(root->Expanded());
  EXPECT_TRUE(root->Child(1)->Expanded());
  EXPECT_TRUE(Tree->SelectionBar().Visible());
  root->SetExpanded(false);
  EXPECT_EQ(Tree->Selected(), root);
  EXPECT_EQ(Tree->Rows().size(), 1u);
  EXPECT_FALSE(root->Child(1)->Child(2)->NodeVisible());
  // The selection bar frames the root's text.
  const TDoublePoint corner = Tree->SelectionBar().GetPoint(0);
  EXPECT_EQ(corner.X, Left(root) - 2);
  EXPECT_EQ(corner.Y, Top(root) + 2);
}

TEST_F(TTreeFixture, ColumnsKeepTenPixelsAndTwoColumnsGrowByHalf) {
  Fill(3, 0);
  Tree->SetColumnCount(2);
  EXPECT_TRUE(Tree->HeaderRegion(1).Visible());
  EXPECT_GT(Tree->HeaderHeight(), 0);
  // The rows start below the header.
  EXPECT_DOUBLE_EQ(Top(Tree->Rows()[0]), -Tree->HeaderHeight());
  Tree->SetColumnWidth(0, 120);
  Tree->SetColumnWidth(1, 80);
  EXPECT_EQ(Tree->ColumnLeft(1), 120);
  Tree->SetColumnWidth(0, 3);
  EXPECT_EQ(Tree->ColumnWidth(0), 10);
  EXPECT_EQ(Tree->ColumnLeft(1), 10);
  Tree->SetColumnWidth(0, 120);
  Tree->SetBounds(10, 10, 300, 150);
  EXPECT_DOUBLE_EQ(Tree->ColumnWidth(0), 180);
  EXPECT_DOUBLE_EQ(Tree->ColumnWidth(1), 120);
  // A second text goes to its column's left.
  TGCTreeNode* n = Tree->Root()->Child(0);
  Tree->Root()->SetExpanded(true);
  n->SetNodeText(1, u"second");
  ASSERT_EQ(n->TextCount(), 2);
  EXPECT_EQ(n->Text(1)->GetPoint(0).X, 180 + 4);
  EXPECT_EQ(n->Text(1)->GetPoint(0).Y, Top(n));
  // Back to one column: its texts go, the header hides.
  Tree->SetColumnCount(1);
  EXPECT_EQ(n->TextCount(), 1);
  EXPECT_EQ(Tree->HeaderHeight(), 0);
}

TEST_F(TTreeFixture, AColumnDividerDraggedNarrowerStopsAtTen) {
  Fill(2, 0);
  Tree->SetColumnCount(2);
  Tree->SetColumnWidth(0, 100);
  const double hh = Tree->HeaderHeight();
  Tree->EditPointerMove(0, 100, -hh - 2);  // near the first divider
  Tree->EditPointerDown(TMouseButton::mbLeft, 0, 100, -hh - 2);
  Tree->EditPointerMove(0, 2, -hh - 2);
  EXPECT_EQ(Tree->ColumnWidth(0), 10);
  Tree->EditPointerMove(0, 60, -hh - 2);
  EXPECT_EQ(Tree->ColumnWidth(0), 60);
  Tree->EditPointerUp(TMouseButton::mbLeft, 0, 60, -hh - 2);
}

TEST_F(TTreeFixture, ASlowSecondClickRenamesAndADoubleClickToggles) {
  Tree->SetReadOnly(false);
  TGCTreeNode* root = Fill(2, 1);
  uint32_t now = 100000;
  Tree->Clock = [&] { return now; };
  const double y = (Top(root) + Bottom(root)) / 2, x = Left(root) + 3;
  const auto click = [&] {
    Tree->EditPointerDown(TMouseButton::mbLeft, 0, x, y);
    Tree->EditPointerUp(TMouseButton::mbLeft, 0, x, y);
  };
  int edited = 0;
  Tree->OnEdited = [&](TGCTreeView*, std::u16string& text) {
    ++edited;
    text += u"!";
  };
  click();  // selects
  EXPECT_EQ(Tree->Selected(), root);
  // A double-click: toggles, no rename.
  now += 10;
  click();
  Tree->DblClick();
  EXPECT_TRUE(root->Expanded());
  PumpUntil([] { return false; }, GetDoubleClickTime() * 2);
  EXPECT_FALSE(Tree->Renaming());
  // A slow second click: the rename starts one double-click time later.
  now += GetDoubleClickTime() + 50;
  click();
  EXPECT_FALSE(Tree->Renaming());
  ASSERT_TRUE(PumpUntil([&] { return Tree->Renaming(); }));
  EXPECT_EQ(Tree->Editor().Text(), u"root");
  EXPECT_GE(Tree->Editor().Width(), 50);
  Tree->Editor().SetText(u"renamed");
  uint16_t enter = VK_RETURN;
  Tree->Editor().OnKeyDown(&Tree->Editor(), enter, 0);
  EXPECT_FALSE(Tree->Renaming());
  EXPECT_EQ(edited, 1);
  EXPECT_EQ(root->NodeText(0), u"renamed!");
  // Escape puts the old text back.
  Tree->BeginRename();
  ASSERT_TRUE(Tree->Renaming());
  Tree->Editor().SetText(u"other");
  uint16_t escape = VK_ESCAPE;
  Tree->Editor().OnKeyDown(&Tree->Editor(), escape, 0);
  EXPECT_EQ(root->NodeText(0), u"renamed!!");
  // Read-only: no rename.
  Tree->SetReadOnly(true);
  now += GetDoubleClickTime() + 50;
  click();
  PumpUntil([] { return false; }, GetDoubleClickTime() * 2);
  EXPECT_FALSE(Tree->Renaming());
}

TEST_F(TTreeFixture, DraggingANodeReportsPositionsAndEnds) {
  TGCTreeNode* root = Fill(3, 0);
  root->SetExpanded(true);
  TGCTreeNode* n = root->Child(0);
  std::vector<std::string> events;
  Tree->OnDragOver = [&](TGCControl*, int x, int y) { events.push_back("over " + std::to_string(x) + " " + std::to_string(y)); };
  Tree->OnEndDrag = [&](TGCControl*, int x, int y) { events.push_back("end " + std::to_string(x) + " " + std::to_string(y)); };
  const double y = (Top(n) + Bottom(n)) / 2;
  Tree->EditPointerDown(TMouseButton::mbLeft, 0, Left(n) + 2, y);
  Tree->EditPointerMove(0, Left(n) + 10, -60);
  EXPECT_TRUE(Tree->Dragging());
  EXPECT_EQ(Tree->Selected(), n);
  Tree->EditPointerUp(TMouseButton::mbLeft, 0, Left(n) + 10, -61);
  EXPECT_FALSE(Tree->Dragging());
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "over " + std::to_string(static_cast<int>(Left(n)) + 10) + " 60");
  EXPECT_EQ(events[1], "end " + std::to_string(static_cast<int>(Left(n)) + 10) + " 61");
}

TEST_F(TTreeFixture, CheckBoxClicksNameTheirNode) {
  Tree->SetCheckBoxes(true);
  TGCTreeNode* root = Fill(2, 0);
  root->SetExpanded(true);
  TGCTreeNode* clicked = nullptr;
  Tree->OnCheckBoxClick = [&](TGCTreeView*, TGCTreeNode* n) { clicked = n; };
  ASSERT_NE(root->Child(1)->CheckBox(), nullptr);
  root->Child(1)->CheckBox()->SetChecked(true);
  EXPECT_EQ(clicked, root->Child(1));
  EXPECT_FALSE(root->Child(1)->CheckBox()->TabStop());
  // The box sits on its row.
  EXPECT_EQ(root->Child(1)->CheckBox()->Top(), static_cast<int>(std::lround(-Top(root->Child(1)))));
}

// ---- Ten thousand nodes.

struct TBigTree : TTreeFixture {
  static constexpr int Groups = 1111, PerGroup = 8;  // 1 + 1111 + 8888
  TGCTreeNode* Root = nullptr;
  void SetUp() override {
    TTreeFixture::SetUp();
    Tree->SetBounds(10, 10, 300, 250);
    Tree->SetCheckBoxes(true);
    Tree->BeginUpdate();
    Root = Tree->AddNode(nullptr, u"root");
    for (int g = 0; g < Groups; ++g) {
      TGCTreeNode* group = Tree->AddNode(Root, Name(g));
      for (int e = 0; e < PerGroup; ++e) Tree->AddNode(group, Name(g * 100 + e));
    }
    Tree->EndUpdate();
  }
  double ClientHeight() const { return Tree->ClientRect().Bottom - Tree->ClientRect().Top; }
  // The rows keep their order and spacing, and the first row's top is the
  // scroll position.
  void ExpectRowsFollow(const char* where) {
    const auto& rows = Tree->Rows();
    ASSERT_FALSE(rows.empty()) << where;
    EXPECT_DOUBLE_EQ(Top(rows.front()), Tree->VerticalPosition()) << where;
    for (size_t i = 1; i < rows.size(); i += 997)
      EXPECT_DOUBLE_EQ(Top(rows[i]), Bottom(rows[i - 1]) - 4) << where << " row " << i;
  }
};

TEST_F(TBigTree, PagesScrolledWithoutLookingStillLayOutAndPlaceTheBoxes) {
  // Scrolled rows move when they are drawn or read: nothing reads them
  // between the scrolls, the collapse and the layout from the middle.
  Root->SetExpanded(true);
  for (int g = 0; g < Groups; ++g) Root->Child(g)->SetExpanded(true);
  TGCScrollBar* bar = Tree->VerticalBar();
  ASSERT_NE(bar, nullptr);
  for (int page = 0; page < 3; ++page) bar->SetPosition(bar->Position() + bar->PageSize());
  TGCTreeNode* middle = Tree->NodeAtY(-ClientHeight() / 2);
  ASSERT_NE(middle, nullptr);
  TGCTreeNode* group = middle->Parent() == Root ? middle : middle->Parent();
  group->SetExpanded(false);
  bar->SetPosition(bar->Position() + bar->PageSize() / 2);
  group->SetExpanded(true);
  bar->SetPosition(bar->Position() - bar->PageSize() / 3);
  PumpUntilPainted(*Tree);
  ExpectRowsFollow("scrolled unread");
  // The node found at a height spans it; the triangle sits on its row.
  const double y = -ClientHeight() / 3;
  TGCTreeNode* at = Tree->NodeAtY(y);
  ASSERT_NE(at, nullptr);
  EXPECT_GE(Top(at), y);
  EXPECT_LE(Bottom(at), y);
  TGCTreeNode* g = at->HasChildren() ? at : at->Parent();
  const TLine& button = g->Button();
  EXPECT_LE(button.GetPoint(0).Y, Top(g));
  EXPECT_GE(button.GetPoint(0).Y, Bottom(g));
  // Every box of a row on the page: its row's place, and its window there.
  int boxes = 0;
  for (TGCTreeNode* n : Tree->Rows()) {
    if (Bottom(n) > 0 || Top(n) < -ClientHeight()) continue;
    ASSERT_NE(n->CheckBox(), nullptr) << Top(n);
    TGCCheckBox& box = *n->CheckBox();
    EXPECT_EQ(box.Top(), static_cast<int>(std::lround(-Top(n))));
    ASSERT_TRUE(box.HandleAllocated());
    RECT r;
    GetWindowRect(box.Handle(), &r);
    MapWindowPoints(nullptr, Tree->Handle(), reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, box.Left());
    EXPECT_EQ(r.top, box.Top());
    ++boxes;
  }
  EXPECT_GT(boxes, 5);
}

TEST_F(TBigTree, ExpandingAndScrollingStayCorrectAtTheEnds) {
  // All collapsed: the root alone, no bar.
  EXPECT_EQ(Tree->Rows().size(), 1u);
  EXPECT_EQ(Tree->VerticalBar(), nullptr);
  ExpectRowsFollow("collapsed");
  // The root open: 1112 rows, a bar whose range is the content less a page.
  Root->SetExpanded(true);
  ASSERT_EQ(Tree->Rows().size(), static_cast<size_t>(Groups + 1));
  TGCScrollBar* bar = Tree->VerticalBar();
  ASSERT_NE(bar, nullptr);
  ExpectRowsFollow("root open");
  // Every group open: all 10,000 nodes are rows.
  for (int g = 0; g < Groups; ++g) Root->Child(g)->SetExpanded(true);
  ASSERT_EQ(Tree->Rows().size(), static_cast<size_t>(1 + Groups * (PerGroup + 1)));
  ASSERT_NE(Tree->VerticalBar(), nullptr);
  bar = Tree->VerticalBar();
  ExpectRowsFollow("all open");
  // The last node's bottom lies at the bottom of the client area at the end.
  bar->SetPosition(bar->Max());
  TGCTreeNode* last = Tree->Rows().back();
  EXPECT_EQ(last, Root->Child(Groups - 1)->Child(PerGroup - 1));
  EXPECT_NEAR(Bottom(last), -ClientHeight(), 6);
  EXPECT_GE(Bottom(last), -ClientHeight() - 0.5);
  ExpectRowsFollow("end");
  // A page up, then the start: the first node is at the top again.
  bar->SetPosition(bar->Position() - bar->PageSize());
  ExpectRowsFollow("page up");
  bar->SetPosition(0);
  EXPECT_EQ(Top(Tree->Rows().front()), 0);
  EXPECT_EQ(Tree->FirstVisibleNode(), Root);
  // Selecting the last node scrolls it into view; Up keeps it in view.
  Tree->SelectNode(last);
  EXPECT_GE(Bottom(last), -ClientHeight() - 0.5);
  EXPECT_LE(Top(last), 0);
  TGCTreeNode* before = last->PrevVisibleNode();
  Key(*Tree, VK_UP);
  EXPECT_EQ(Tree->Selected(), before);
  ExpectRowsFollow("selected last");
  // The check boxes on the screen sit on their rows.
  for (TGCTreeNode* n : Tree->Rows()) {
    if (Bottom(n) > 0 || Top(n) < -ClientHeight()) continue;
    EXPECT_EQ(n->CheckBox()->Top(), static_cast<int>(std::lround(-Top(n))));
  }
  // Collapsing the root at the end: one row, the bar goes back to 0.
  Tree->SelectNode(nullptr);
  Root->SetExpanded(false);
  EXPECT_EQ(Tree->Rows().size(), 1u);
  EXPECT_EQ(Tree->VerticalBar(), nullptr);
  EXPECT_EQ(Top(Root), 0);
  // Empty: nothing left to show.
  Tree->ClearNodes();
  EXPECT_TRUE(Tree->Rows().empty());
  EXPECT_EQ(Tree->FirstVisibleNode(), nullptr);
  EXPECT_EQ(Tree->ContentHeight(), 0);
  EXPECT_EQ(Tree->VerticalBar(), nullptr);
  PumpUntilPainted(*Tree);
}

TEST_F(TBigTree, TheFirstVisibleNodeFollowsThePosition) {
  Root->SetExpanded(true);
  for (int g = 0; g < Groups; ++g) Root->Child(g)->SetExpanded(true);
  EXPECT_EQ(Tree->FirstVisibleNode(), Root);
  Tree->VerticalBar()->SetPosition(5000);
  TGCTreeNode* paged = Tree->FirstVisibleNode();
  ASSERT_NE(paged, nullptr);
  // The first row whose text reaches below the top of the client area.
  EXPECT_LT(Bottom(paged), 0);
  ASSERT_NE(paged->PrevVisibleNode(), nullptr);
  EXPECT_GE(Bottom(paged->PrevVisibleNode()), 0);
  EXPECT_EQ(Tree->NodeAtY((Top(paged) + Bottom(paged)) / 2), paged);
  // The content is every row: its height does not depend on the position.
  const double height = Tree->ContentHeight();
  Tree->VerticalBar()->SetPosition(0);
  EXPECT_DOUBLE_EQ(Tree->ContentHeight(), height);
  PumpUntilPainted(*Tree);
}
