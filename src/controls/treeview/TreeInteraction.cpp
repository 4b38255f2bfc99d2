/*
 * Runs the state machine from a press to its release. Hover records the divider while idle, and
 * Press picks Resizing, Pressed or PendingRename. Move reports what a pointer move means in the
 * present state, and Release returns the state it ends and resets to idle. A rename waits in
 * FRenameWaiting until RenameDue takes it or DoubleClick cancels it.
 */
#include "TreeInteraction.h"

#include <cmath>

void TTreeInteraction::Hover(int divider) {
  if (FState == TState::Idle) FDivider = divider;
}

void TTreeInteraction::Press(uint32_t now, uint32_t doubleClickTime, bool onText, bool selected, bool renamable,
                             double x, double y) {
  FPressX = x;
  FPressY = y;
  // The divider is tested before onText, so a press on a divider resizes even over text. A press
  // that hits neither leaves the state as it was.
  if (FDivider >= 0) {
    FState = TState::Resizing;
  } else if (onText) {
    // The unsigned subtraction still works when the tick count wraps. With a double-click time of
    // 500, presses 400 ms apart are not slow, and presses 600 ms apart are.
    const bool slow = now - FLastPress > doubleClickTime;
    FState = renamable && selected && slow ? TState::PendingRename : TState::Pressed;
  }
  FLastPress = now;
}

TTreeInteraction::TMove TTreeInteraction::Move(double x, double y) {
  switch (FState) {
    case TState::Idle:
      return TMove::Hover;
    case TState::Resizing:
      return TMove::Resize;
    case TState::Dragging:
      return TMove::Drag;
    case TState::Pressed:
    case TState::PendingRename:
      // A move counts once the pointer left the pixel of the press.
      if (std::fabs(x - FPressX) < 1 && std::fabs(y - FPressY) < 1) return TMove::Nothing;
      return TMove::StartDrag;
  }
  return TMove::Nothing;
}

void TTreeInteraction::BeginDrag() {
  if (FState == TState::Pressed || FState == TState::PendingRename) FState = TState::Dragging;
}

void TTreeInteraction::CancelDrag() {
  if (FState == TState::Dragging) FState = TState::Idle;
}

TTreeInteraction::TState TTreeInteraction::Release() {
  const TState ended = FState;
  if (ended == TState::PendingRename) FRenameWaiting = true;
  FState = TState::Idle;
  FDivider = -1;
  return ended;
}

void TTreeInteraction::DoubleClick(uint32_t now) {
  FRenameWaiting = false;
  FLastPress = now;
}

bool TTreeInteraction::RenameDue() {
  const bool due = FRenameWaiting;
  FRenameWaiting = false;
  return due;
}

void TTreeInteraction::NodeGone() {
  if (HoldsNode()) FState = TState::Idle;
}
