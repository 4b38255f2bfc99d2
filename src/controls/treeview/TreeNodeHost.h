// What a tree node asks of the tree that holds it. The node keeps its own
// state (texts, shown, expanded, checked) and tells the tree of each change;
// the tree lays out, paints and fires its events.
#pragma once

#include <vector>

class TGCCheckBox;
class TGCTreeNode;
class TGCTreeView;
struct TTreeNodeDrawables;

class TTreeNodeHost {
public:
  virtual ~TTreeNodeHost() = default;

  virtual TGCTreeView& HostView() = 0;
  virtual bool HostShowsRoot() const = 0;
  virtual int HostColumnCount() const = 0;
  // The shown nodes in display order.
  virtual const std::vector<TGCTreeNode*>& HostRows() const = 0;
  // The node's drawables, brought up to its state and its row's place.
  virtual TTreeNodeDrawables& PlacedDrawables(const TGCTreeNode& node) = 0;
  // The check box showing the node's state while its row is on the page.
  virtual TGCCheckBox* CheckBoxOf(const TGCTreeNode& node) const = 0;

  // A text changed (`added`: the column's text is new).
  virtual void NodeTextChanged(TGCTreeNode& node, int column, bool added) = 0;
  // The node was shown or hidden (`was`: shown before).
  virtual void NodeShownChanged(TGCTreeNode& node, bool was) = 0;
  // The node is about to collapse (its children are still shown).
  virtual void NodeCollapsing(TGCTreeNode& node) = 0;
  // The node was expanded or collapsed (its children are shown or hidden).
  virtual void NodeExpandedChanged(TGCTreeNode& node) = 0;
  virtual void NodeCheckedChanged(TGCTreeNode& node) = 0;
  // The node is being freed.
  virtual void NodeLeaving(TGCTreeNode& node) = 0;
};
