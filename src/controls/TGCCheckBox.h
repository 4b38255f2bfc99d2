// A check box: a label with a square box left of the caption and a tick in
// it while checked. Space and a mouse release inside toggle it.
#pragma once

#include "TGCLabel.h"

class TLine;
class TRectangle;

class TGCCheckBox : public TGCLabel {
public:
  explicit TGCCheckBox(TComponent* owner);
  VELTRIM_CLASS_INFO_DECL()

  // Kept as the visibility of the tick. Changing it (by code too) repaints
  // and fires OnClick unless loading.
  bool Checked() const;
  virtual void SetChecked(bool value);

  TRectangle& Box() { return *FBox; }
  TLine& Tick() { return *FTick; }

  void EditPointerUp(TMouseButton button, TShiftState shift, double x, double y) override;
  // The class library's click fires nothing: OnClick comes from SetChecked.
  void Click() override {}

protected:
  void BuildBox() override;
  bool ToggleBySpace() override;

private:
  TRectangle* FBox = nullptr;
  TLine* FTick = nullptr;
};
