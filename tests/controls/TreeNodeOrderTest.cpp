// The walk over a tree view's nodes: every node in display order, those
// under collapsed nodes and under a hidden root included.
#include <string>

#include "ToolkitFixture.h"
#include "VeltrimTest.h"
#include "controls/TGCTreeView.h"

namespace {

std::string Walk(TGCTreeNode* from) {
  std::string names;
  ForEachNode(from, [&](TGCTreeNode& n) {
    for (char16_t c : n.NodeText(0)) names += static_cast<char>(c);
    names += ' ';
  });
  return names;
}

}  // namespace

TEST(TreeNodeOrder, EveryNodeInDisplayOrderCollapsedOrNot) {
  TToolkitForm f;
  auto* tree = f.Add<TGCTreeView>(nullptr, 10, 10, 200, 150);
  f.Show();
  struct TCase {
    bool ShowRoot;
    bool Expand;  // every node expanded, else only the root
  };
  for (const TCase c : {TCase{true, false}, TCase{true, true}, TCase{false, false}}) {
    tree->ClearNodes();
    tree->SetShowRoot(c.ShowRoot);
    TGCTreeNode* r = tree->AddNode(nullptr, u"r");
    TGCTreeNode* a = tree->AddNode(r, u"a");
    TGCTreeNode* a1 = tree->AddNode(a, u"a1");
    tree->AddNode(a1, u"a1x");
    tree->AddNode(a, u"a2");
    TGCTreeNode* b = tree->AddNode(r, u"b");
    tree->AddNode(b, u"b1");
    tree->AddNode(r, u"c");
    if (c.Expand) {
      r->SetExpanded(true);
      a->SetExpanded(true);
      a1->SetExpanded(true);
      b->SetExpanded(true);
    }
    EXPECT_EQ(Walk(r), "r a a1 a1x a2 b b1 c ") << c.ShowRoot << c.Expand;
    EXPECT_EQ(Walk(a), "a a1 a1x a2 ") << c.ShowRoot << c.Expand;
    EXPECT_EQ(Walk(b->Child(0)), "b1 ") << c.ShowRoot << c.Expand;
  }
  EXPECT_EQ(Walk(nullptr), "");
}
