// What a press on a tree view means, from the press to the release: a press
// near a column divider resizes that column; a press on a node's text
// selects the node on release, or, once the pointer left the pixel of the
// press, drags it; a second press on the selected node, slower than a
// double-click, asks for a rename in place one double-click time after its
// release (unless a double-click comes first).
//
// The machine knows no nodes, windows or timers: the tree keeps the pressed
// node, runs the rename timer while RenameWaiting() and acts on what each
// step returns.
#pragma once

#include <cstdint>

class TTreeInteraction {
public:
  enum class TState { Idle, Resizing, Pressed, PendingRename, Dragging };

  TState State() const { return FState; }
  // A node is held by the pointer (pressed or dragged).
  bool HoldsNode() const {
    return FState == TState::Pressed || FState == TState::PendingRename || FState == TState::Dragging;
  }
  // The divider under the pointer while idle, the one resized while
  // resizing; -1 for none.
  int Divider() const { return FDivider; }
  // The rename timer should run.
  bool RenameWaiting() const { return FRenameWaiting; }

  // The pointer is over this divider (or -1) while no button is held.
  void Hover(int divider);
  // A press: on the hovered divider it resizes; else `onText` says that it
  // hit a node's text, and `selected` that the node is the selected one.
  // Every press counts for the next press's speed.
  void Press(uint32_t now, uint32_t doubleClickTime, bool onText, bool selected, bool renamable, double x,
             double y);
  // What a pointer move does: StartDrag once a held node's pointer left
  // the pixel of the press (the tree selects the node, then calls
  // BeginDrag), Drag after that.
  enum class TMove { Hover, Resize, StartDrag, Drag, Nothing };
  TMove Move(double x, double y);
  void BeginDrag();
  // The drag ended early (its node is gone).
  void CancelDrag();
  // The release: returns the state it ends (Pressed, PendingRename,
  // Dragging, Resizing or Idle) and goes idle. A release that ends
  // PendingRename starts the wait for the rename.
  TState Release();
  // A double-click: a waiting rename is off.
  void DoubleClick(uint32_t now);
  // The rename timer fired: true when the rename should begin now.
  bool RenameDue();
  // The held node left the tree.
  void NodeGone();

private:
  TState FState = TState::Idle;
  int FDivider = -1;
  uint32_t FLastPress = 0;
  bool FRenameWaiting = false;
  double FPressX = 0, FPressY = 0;
};
