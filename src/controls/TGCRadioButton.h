// A radio button: a label with a round box left of the caption and a dot in
// it while checked; radio buttons of one parent with the same GroupIndex
// exclude one another.
#pragma once

#include "TGCLabel.h"

class TRectangle;

class TGCRadioButton : public TGCLabel {
public:
  explicit TGCRadioButton(TComponent* owner);
  VELTRIM_CLASS_INFO_DECL()

  // Kept as the visibility of the dot. Checking unchecks the others of the
  // group (without events) and fires OnClick unless loading; unchecking
  // fires nothing.
  bool Checked() const;
  virtual void SetChecked(bool value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int index) { FGroupIndex = index; }

  TRectangle& Box() { return *FBox; }
  TRectangle& Dot() { return *FDot; }

  void EditPointerUp(TMouseButton button, TShiftState shift, double x, double y) override;
  void Click() override {}

protected:
  void BuildBox() override;
  bool ToggleBySpace() override;

private:
  void ShowDot(bool shown);
  TRectangle* FBox = nullptr;
  TRectangle* FDot = nullptr;
  int FGroupIndex = 0;
};
