/*
 * Builds the check box on the label: the constructor adds a box rectangle and a three-point tick
 * line, and the checked state is nothing more than the tick's visibility. BuildBox places the box
 * first and then hangs the tick off the box's first corner in scaled offsets. A mouse release
 * inside the client and the space key both go through SetChecked, which repaints and fires OnClick
 * except while loading. A colour rule, registered on the first construction, colours the box and
 * tick under the check-box colour option.
 */
#include "TGCCheckBox.h"

#include <memory>

#include "GCApplyColors.h"
#include "graphics/drawables/TLine.h"
#include "graphics/drawables/TRectangle.h"

namespace {

// The colours of check boxes: box, mark and caption; AutoStyle plays no part.
bool CheckBoxRule(TControl& control, bool hover, bool& changed) {
  // Any other control gets false: this rule does not colour it.
  auto* self = dynamic_cast<TGCCheckBox*>(&control);
  if (!self) return false;
  // The call comes first so it always runs, and a true already in changed is kept.
  changed = StoreGCBoxColors(*self, self->Box(), self->Tick(), true, hover) || changed;
  return true;
}

}  // namespace

VELTRIM_CLASS_INFO_IMPL(TGCCheckBox, TGCLabel, [](TPublisher<TGCCheckBox>& p) {
  p.Bool("Checked", [](TGCCheckBox& c) { return c.Checked(); },
         [](TGCCheckBox& c, int64_t v) { c.SetChecked(v != 0); }, false);
  p.Bool("TabStop", [](TGCCheckBox& c) { return c.TabStop(); },
         [](TGCCheckBox& c, int64_t v) { c.SetTabStop(v != 0); }, true);
})

TGCCheckBox::TGCCheckBox(TComponent* owner) : TGCLabel(owner) {
  // A function-local static: the rule is registered on the first construction only, and the comma
  // expression gives the static something to hold.
  static const bool rule = (RegisterGCColorRule(gcoCheckBoxes, CheckBoxRule), true);
  (void)rule;
  FBox = AddBox();
  auto tick = std::make_unique<TLine>();
  tick->SetPenWidth(2);
  tick->SetFillColor(GCColorNone);
  tick->SetPointCount(3);
  tick->SetVisible(false);
  FTick = tick.get();
  AddDrawable(tick.release());
}

bool TGCCheckBox::Checked() const { return FTick->Visible(); }

void TGCCheckBox::SetChecked(bool value) {
  // Setting the value it already has repaints nothing and fires no OnClick.
  if (value == Checked()) return;
  FTick->SetVisible(value);
  RequestRepaint();
  if (!Loading()) OnClick(this);
}

void TGCCheckBox::BuildBox() {
  PlaceBox(*FBox);
  const TDoublePoint corner = FBox->GetPoint(0);
  const double bx = corner.X, by = corner.Y;
  // The tick hangs below the box's first corner; with a scale of 1 and the corner at (10, -20) its
  // points are (14, -25), (15, -28) and (18, -22).
  FTick->SetPointRaw(0, bx + Scaled(4), by - Scaled(5));
  FTick->SetPointRaw(1, bx + Scaled(5), by - Scaled(8));
  FTick->SetPointRaw(2, bx + Scaled(8), by - Scaled(2));
  FTick->SetShadow(0, 1);
  FTick->Changed();
}

void TGCCheckBox::EditPointerUp(TMouseButton, TShiftState, double x, double y) {
  if (InsideClient(x, y)) SetChecked(!Checked());
}

bool TGCCheckBox::ToggleBySpace() {
  SetChecked(!Checked());
  return true;
}
