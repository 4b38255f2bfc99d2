/*
 * Builds the radio button on the label. The constructor adds the box through AddBox and then a
 * hidden, penless dot, whose visibility is the checked state. SetChecked clears the dots of
 * siblings that share the parent and GroupIndex through ShowDot, so no events fire for them.
 * BuildBox makes the box round and sets the dot inside it. A pointer release and Space both go
 * through SetChecked.
 */
#include "TGCRadioButton.h"

#include <memory>

#include "GCApplyColors.h"
#include "graphics/drawables/TRectangle.h"

namespace {

// The colours of radio buttons: box, mark and caption; AutoStyle plays no part.
bool RadioButtonRule(TControl& control, bool hover, bool& changed) {
  auto* self = dynamic_cast<TGCRadioButton*>(&control);
  if (!self) return false;
  // false: the dot's mark is its fill, not its pen.
  changed = StoreGCBoxColors(*self, self->Box(), self->Dot(), false, hover) || changed;
  return true;
}

}  // namespace

VELTRIM_CLASS_INFO_IMPL(TGCRadioButton, TGCLabel, [](TPublisher<TGCRadioButton>& p) {
  p.Bool("Checked", [](TGCRadioButton& c) { return c.Checked(); },
         [](TGCRadioButton& c, int64_t v) { c.SetChecked(v != 0); }, false);
  p.Int("GroupIndex", [](TGCRadioButton& c) { return c.GroupIndex(); },
        [](TGCRadioButton& c, int64_t v) { c.SetGroupIndex(static_cast<int>(v)); }, 0);
  p.Bool("TabStop", [](TGCRadioButton& c) { return c.TabStop(); },
         [](TGCRadioButton& c, int64_t v) { c.SetTabStop(v != 0); }, true);
})

TGCRadioButton::TGCRadioButton(TComponent* owner) : TGCLabel(owner) {
  static const bool rule = (RegisterGCColorRule(gcoCheckBoxes, RadioButtonRule), true);
  (void)rule;
  // The box is added first and the dot after it, so the dot follows the box among the drawables.
  FBox = AddBox();
  auto dot = std::make_unique<TRectangle>();
  dot->SetPenWidth(0);
  dot->SetVisible(false);
  FDot = dot.get();
  AddDrawable(dot.release());
}

bool TGCRadioButton::Checked() const { return FDot->Visible(); }

void TGCRadioButton::ShowDot(bool shown) {
  if (shown == Checked()) return;
  FDot->SetVisible(shown);
  RequestRepaint();
}

void TGCRadioButton::SetChecked(bool value) {
  if (value == Checked()) return;
  ShowDot(value);
  // Unchecking leaves the rest of the group alone, so a group can end up with none checked.
  if (!value) return;
  if (TWinControl* parent = Parent())
    for (int i = 0; i < parent->ControlCount(); ++i) {
      auto* other = dynamic_cast<TGCRadioButton*>(parent->Controls(i));
      // ShowDot, not SetChecked, so the others fire no OnClick and do not walk the group in turn.
      if (other && other != this && other->FGroupIndex == FGroupIndex) other->ShowDot(false);
    }
  if (!Loading()) OnClick(this);
}

void TGCRadioButton::BuildBox() {
  PlaceBox(*FBox);
  const TDoublePoint p0 = FBox->GetPoint(0), p2 = FBox->GetPoint(2);
  // A corner radius of half the width makes the box a circle.
  FBox->SetCornerRadius((p2.X - p0.X) / 2);
  const double inset = Scaled(3);
  // Example: a box from x 3 to 15 with an inset of 3 gives a dot from 6 to 12 and a radius of 3.
  // The y values move inward because the box's top is p0 and its bottom, lower, is p2.
  FDot->SetCorners(p0.X + inset, p0.Y - inset, p2.X - inset, p2.Y + inset);
  FDot->SetCornerRadius((p2.X - p0.X - 2 * inset) / 2);
  FDot->SetShadow(0, 1);
  FDot->Changed();
}

void TGCRadioButton::EditPointerUp(TMouseButton, TShiftState, double x, double y) {
  if (!InsideClient(x, y)) return;
  if (Checked()) {
    // A release on a checked button fires OnClick again without changing the state.
    if (!Loading()) OnClick(this);
  } else {
    SetChecked(true);
  }
}

bool TGCRadioButton::ToggleBySpace() {
  // Unlike a click, Space can uncheck the button.
  SetChecked(!Checked());
  return true;
}
