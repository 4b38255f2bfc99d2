// A toolkit control with a body rectangle and up to four edge lines, chosen
// by Borders: the base of buttons, panels, scroll bars, tree views and
// progress bars.
#pragma once

#include "TGCControl.h"

class TDrawableGroup;
class TRectangle;
class TLine;

enum TGCBorderKind : unsigned { bkLeft = 1, bkTop = 2, bkRight = 4, bkBottom = 8 };
using TGCBorders = unsigned;
constexpr TGCBorders GCAllBorders = bkLeft | bkTop | bkRight | bkBottom;

class TGCBorderControl : public TGCControl {
public:
  explicit TGCBorderControl(TComponent* owner);
  VELTRIM_CLASS_INFO_DECL()

  TGCBorders Borders() const { return FBorders; }
  void SetBorders(TGCBorders borders);
  // The distance from the top at which the top edge is drawn and the side
  // edges start (a panel shown as a group box).
  double TopInset() const { return FTopInset; }
  void SetTopInset(double inset);

  // The first drawable: the body and the four edges in this order.
  TDrawableGroup& Frame() { return *FFrame; }
  TRectangle& Body() { return *FBody; }
  // Left, top, right, bottom.
  TLine& Edge(TGCBorderKind kind);

  void BuildDrawables() override;

private:
  TGCBorders FBorders = 0;
  double FTopInset = 0;
  TDrawableGroup* FFrame = nullptr;
  TRectangle* FBody = nullptr;
  TLine* FEdges[4] = {};
};

// The pen of the four edge lines of a bordered control (a piece of colour
// rules, as those of GCApplyColors.h); true when one changed.
bool StoreGCEdges(TGCBorderControl& control, TColor colour);
