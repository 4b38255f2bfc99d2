// The toolkit's progress bar: a bar proportional to Position / Max, or a
// band of a third of the width that moves each time Marquee is set (the
// caller drives it). Every change of the position shows at once
// (RepaintNow), so that work that does not return to the message loop can
// show its progress.
#pragma once

#include "TGCBorderControl.h"

class TRectangle;

class TGCProgressBar : public TGCBorderControl {
public:
  explicit TGCProgressBar(TComponent* owner);
  VELTRIM_CLASS_INFO_DECL()

  bool Marquee() const { return FMarquee; }
  // Turning it on starts the band at -5; every call with true then moves it
  // by 5, back to 0 once it reaches the width, and shows it at once.
  void SetMarquee(bool value);
  int Max() const { return FMax; }
  void SetMax(int value);
  int Position() const { return FPosition; }
  // Not limited to Max; shown at once.
  void SetPosition(int value);

  // The drawables: the border group, then the bar.
  TRectangle& Bar() { return *FBar; }

  void BuildDrawables() override;

private:
  bool FMarquee = false;
  int FMax = 0;
  int FPosition = 0;
  TRectangle* FBar = nullptr;
};
