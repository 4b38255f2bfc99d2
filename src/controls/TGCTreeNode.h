// A node of a tree view: its texts (one per column), whether it is shown,
// expanded and checked, and its children. The node holds this state; the
// tree shows it (TGCTreeView lays the shown nodes out in rows and draws
// them from the node's drawables, a cache it keeps up to date).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classlib/TObject.h"
#include "treeview/TreeNodeDrawables.h"

class TDrawableGroup;
class TGCCheckBox;
class TGCTreeView;
class TLine;
class TText;
class TTreeNodeHost;

class TGCTreeNode : public TObject {
public:
  ~TGCTreeNode() override;

  TGCTreeView& Tree() const;
  TGCTreeNode* Parent() const { return FParent; }
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool value);
  // Shown in the tree (every ancestor expanded, the root shown or not).
  bool NodeVisible() const { return FShown; }
  void SetNodeVisible(bool value);

  // The texts, one per column (the first made with the node).
  int TextCount() const { return static_cast<int>(FTexts.size()); }
  // The text's drawable at its place for the tree's scroll position.
  TText* Text(int column) const;
  std::u16string NodeText(int column = 0) const;
  void SetNodeText(int column, const std::u16string& text);

  // The group of the triangle (a line of three points).
  TDrawableGroup& ButtonGroup() const;
  TLine& Button() const;
  // The check box that shows the node's check state while its row is on
  // the page (the tree keeps one box per row of the page), or none.
  TGCCheckBox* CheckBox() const;
  // The check state (kept with the node; the box shows it). Setting it fires
  // OnCheckBoxClick as a click on the box does.
  bool Checked() const { return FChecked; }
  void SetChecked(bool value);

  int ChildCount() const { return static_cast<int>(FChildren.size()); }
  TGCTreeNode* Child(int index) const { return FChildren.at(static_cast<size_t>(index)).get(); }
  bool HasChildren() const { return !FChildren.empty(); }

  // Display order: the first child, else the next sibling, else the next
  // sibling of the nearest ancestor that has one.
  TGCTreeNode* NextNode() const;
  // The previous sibling's last descendant, else the parent.
  TGCTreeNode* PrevNode() const;
  // The same among the visible nodes.
  TGCTreeNode* NextVisibleNode() const;
  TGCTreeNode* PrevVisibleNode() const;
  TGCTreeNode* LastDescendant() const;
  // The node after this one's subtree in display order, or none.
  TGCTreeNode* AfterSubtree() const;
  int Index() const;
  // Ancestors (one less without ShowRoot).
  int Level() const;
  double Indent() const;

  // The position of the node among the rows (valid while it is shown).
  int Row() const { return FRow; }

private:
  friend class TGCTreeView;
  TGCTreeNode(TTreeNodeHost& host, TGCTreeNode* parent) : FHost(host), FParent(parent) {}
  void SetChildrenVisible(bool value);

  TTreeNodeHost& FHost;
  TGCTreeNode* FParent;
  std::vector<std::unique_ptr<TGCTreeNode>> FChildren;
  std::vector<std::u16string> FTexts;
  bool FShown = true;
  bool FExpanded = false;
  bool FChecked = false;
  int FRow = -1;
  // What shows the node: a cache the tree fills and places.
  mutable TTreeNodeDrawables FDrawables;
};

// Calls `visit` for the node and every node below it in display order,
// those under collapsed or hidden nodes included.
void ForEachNode(TGCTreeNode* node, const std::function<void(TGCTreeNode&)>& visit);
