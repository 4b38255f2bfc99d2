/*
 * Keeps a tree node's own state (its texts, its shown, expanded and checked flags, its children
 * and its row) and reports each change to its host, which owns the drawables and the row list.
 * Visibility spreads downward: a node shows its children only while it is expanded and either
 * shown or the root, and hiding a node hides its whole subtree. The plain navigation methods walk
 * the parent and child lists in display order. The Visible variants step through the host's rows
 * and give nothing once the node's row no longer matches its entry there.
 */
#include "TGCTreeNode.h"

#include "TGCControl.h"
#include "treeview/TreeNodeHost.h"

// Clearing first destroys the children, each leaving the host before this node does, so the
// deepest nodes leave first.
TGCTreeNode::~TGCTreeNode() {
  FChildren.clear();
  FHost.NodeLeaving(*this);
}

TGCTreeView& TGCTreeNode::Tree() const { return FHost.HostView(); }

TText* TGCTreeNode::Text(int column) const {
  if (column < 0 || column >= TextCount()) return nullptr;
  return FHost.PlacedDrawables(*this).Texts[static_cast<size_t>(column)];
}

std::u16string TGCTreeNode::NodeText(int column) const {
  if (column < 0 || column >= TextCount()) return std::u16string();
  return FTexts[static_cast<size_t>(column)];
}

void TGCTreeNode::SetNodeText(int column, const std::u16string& text) {
  if (column < 0 || column >= FHost.HostColumnCount()) return;
  // A column past the last text grows the list, and any columns in between get empty texts: with
  // one text, setting column 2 makes three texts, column 1 empty, and the host is told that texts
  // were added.
  const bool added = column >= TextCount();
  if (added) {
    FTexts.resize(static_cast<size_t>(column) + 1);
  } else if (FTexts[static_cast<size_t>(column)] == text) {
    return;
  }
  FTexts[static_cast<size_t>(column)] = text;
  FHost.NodeTextChanged(*this, column, added);
}

TDrawableGroup& TGCTreeNode::ButtonGroup() const { return *FHost.PlacedDrawables(*this).ButtonGroup; }
TLine& TGCTreeNode::Button() const { return *FHost.PlacedDrawables(*this).Button; }
TGCCheckBox* TGCTreeNode::CheckBox() const { return FHost.CheckBoxOf(*this); }

// The flag changes even on a node without children, so its first child is shown when it is added;
// only the host's notifications wait for children.
void TGCTreeNode::SetExpanded(bool value) {
  if (value == FExpanded) return;
  FExpanded = value;
  if (FChildren.empty()) return;
  // The host is told before the children hide, so it can move a selection inside the subtree while
  // that selection is still shown.
  if (!value) FHost.NodeCollapsing(*this);
  // A hidden root keeps its children shown.
  SetChildrenVisible(value && (FShown || !FParent));
  FHost.NodeExpandedChanged(*this);
}

void TGCTreeNode::SetChildrenVisible(bool value) {
  for (auto& child : FChildren) child->SetNodeVisible(value);
}

void TGCTreeNode::SetNodeVisible(bool value) {
  const bool was = FShown;
  FShown = value;
  // A hidden node keeps no row; the host's row list drops it on the next layout.
  if (!value) FRow = -1;
  FHost.NodeShownChanged(*this, was);
  // Below a hidden node every node is hidden already.
  if (!value && !was) return;
  SetChildrenVisible(value && FExpanded);
}

void TGCTreeNode::SetChecked(bool value) {
  if (value == FChecked) return;
  FChecked = value;
  FHost.NodeCheckedChanged(*this);
}

TGCTreeNode* TGCTreeNode::LastDescendant() const {
  const TGCTreeNode* n = this;
  while (!n->FChildren.empty()) n = n->FChildren.back().get();
  return const_cast<TGCTreeNode*>(n);
}

int TGCTreeNode::Index() const {
  if (!FParent) return 0;
  const auto& list = FParent->FChildren;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  // -1 only when the parent's list no longer holds this node.
  return -1;
}

TGCTreeNode* TGCTreeNode::AfterSubtree() const {
  // Climbs until some ancestor (or this node) has a next sibling; from the last node of the tree,
  // or from the root, this gives nothing.
  for (const TGCTreeNode* n = this; n->FParent; n = n->FParent) {
    const auto& list = n->FParent->FChildren;
    const int i = n->Index();
    if (i >= 0 && static_cast<size_t>(i) + 1 < list.size()) return list[static_cast<size_t>(i) + 1].get();
  }
  return nullptr;
}

TGCTreeNode* TGCTreeNode::NextNode() const {
  if (!FChildren.empty()) return FChildren.front().get();
  return AfterSubtree();
}

TGCTreeNode* TGCTreeNode::PrevNode() const {
  if (!FParent) return nullptr;
  const int i = Index();
  if (i > 0) return FParent->FChildren[static_cast<size_t>(i) - 1]->LastDescendant();
  return FParent;
}

TGCTreeNode* TGCTreeNode::NextVisibleNode() const {
  const auto& rows = FHost.HostRows();
  // A stale row (the node was moved or hidden since the last layout) gives nothing rather than a
  // wrong neighbour.
  if (FRow < 0 || static_cast<size_t>(FRow) + 1 >= rows.size() || rows[static_cast<size_t>(FRow)] != this)
    return nullptr;
  return rows[static_cast<size_t>(FRow) + 1];
}

TGCTreeNode* TGCTreeNode::PrevVisibleNode() const {
  const auto& rows = FHost.HostRows();
  if (FRow <= 0 || static_cast<size_t>(FRow) >= rows.size() || rows[static_cast<size_t>(FRow)] != this)
    return nullptr;
  return rows[static_cast<size_t>(FRow) - 1];
}

int TGCTreeNode::Level() const {
  int level = 0;
  for (const TGCTreeNode* p = FParent; p; p = p->FParent) ++level;
  // Without a shown root the root's children sit at level 0 and the root itself at -1.
  if (!FHost.HostShowsRoot()) --level;
  return level;
}

// Level 2 gives 40 pixels before scaling.
double TGCTreeNode::Indent() const { return Level() * Scaled(20); }

void ForEachNode(TGCTreeNode* node, const std::function<void(TGCTreeNode&)>& visit) {
  if (!node) return;
  std::vector<TGCTreeNode*> stack{node};
  while (!stack.empty()) {
    TGCTreeNode* n = stack.back();
    stack.pop_back();
    visit(*n);
    // Children are pushed last-first, so the first child is popped next and the order is preorder,
    // without recursion however deep the tree is.
    for (int i = n->ChildCount() - 1; i >= 0; --i) stack.push_back(n->Child(i));
  }
}
