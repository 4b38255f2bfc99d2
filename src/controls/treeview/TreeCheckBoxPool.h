// The check boxes of a tree view's rows. Only the rows on the page have a
// box: the pool gives each of them one at its place and takes the others'
// back, and those boxes serve the next rows that come on the page (moved,
// not hidden and shown), so ten thousand nodes need a page's worth of boxes.
// The pool knows which node each box shows; a click on a box reports the
// node and the new state.
#pragma once

#include <functional>
#include <vector>

class TGCCheckBox;
class TGCControl;
class TGCTreeNode;

class TTreeCheckBoxPool {
public:
  // The boxes are children of `owner`; `clicked` hears a click on a box.
  TTreeCheckBoxPool(TGCControl& owner, std::function<void(TGCTreeNode&, bool)> clicked)
      : FOwner(owner), FClicked(std::move(clicked)) {}

  TGCCheckBox* BoxOf(const TGCTreeNode& node) const;

  // A row on the page: its node, where its box goes, the node's state.
  struct TPlace {
    TGCTreeNode* Node;
    int Left, Top;
    bool Checked;
  };
  // Gives each row of the page a box of `size` pixels at its place and
  // takes back the boxes of every other row.
  void Sync(const std::vector<TPlace>& page, int size);
  // Takes the node's box back (hidden, for the next row).
  void Release(const TGCTreeNode& node);
  void ReleaseAll();
  // Frees the boxes that serve no row.
  void FreeSpare();
  // Lets go of every box without touching them (the owner frees them).
  void Forget();
  // Shows the node's state on its box, if it has one, without a click.
  void ShowChecked(const TGCTreeNode& node, bool checked);

private:
  struct TPlaced {
    TGCTreeNode* Node;
    TGCCheckBox* Box;
  };
  TGCCheckBox* MakeBox(int size);
  void Bind(TGCCheckBox& box, bool checked);
  void BoxClicked(TGCCheckBox& box);

  TGCControl& FOwner;
  std::function<void(TGCTreeNode&, bool)> FClicked;
  std::vector<TPlaced> FPlaced;
  // Boxes of no row, hidden.
  std::vector<TGCCheckBox*> FSpare;
  // The pool itself is setting a box's state.
  bool FBinding = false;
};
