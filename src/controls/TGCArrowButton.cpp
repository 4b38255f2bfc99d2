#include "TGCArrowButton.h"

#include <memory>

#include "GCApplyColors.h"
#include "classlib/TFont.h"
#include "graphics/drawables/TDrawableGroup.h"
#include "graphics/drawables/TLine.h"
#include "graphics/drawables/TRectangle.h"

namespace {
// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& KindNames() {
  static const std::vector<std::string> names = {"akLeft", "akUp", "akRight", "akDown"};
  return names;
}

// Enabled arrow buttons colour their chevron and body themselves; pressed,
// disabled and separator ones take the button's look (the button's rule,
// after this one) and keep the chevron's colour.
bool ArrowButtonRule(TControl& control, bool hover, bool& changed) {
  auto* arrow = dynamic_cast<TGCArrowButton*>(&control);
  if (!arrow || arrow->Separator() || arrow->Down() || !arrow->EffectivelyEnabled()) return false;
  if (hover) {
    changed = StoreGCFill(&arrow->Body(), GCColors[arrow->HasFocus() ? crButtonFocusedFill : crHoverFill]) || changed;
    changed = StoreGCEdges(*arrow, GCColors[crHoverEdge]) || changed;
    changed = StoreGCPen(&arrow->Chevron(), GCColors[crHoverEdge]) || changed;
  } else {
    changed = StoreGCEdges(*arrow, GCColors[crButtonEdge]) || changed;
    changed = StoreGCFill(&arrow->Body(), clNone) || changed;
    changed = StoreGCPen(&arrow->Chevron(), GCColors[crArrowEdge]) || changed;
  }
  if (!arrow->AutoStyle()) changed = StoreGCCaptionColor(&arrow->CaptionGroup(), arrow->Font().Color()) || changed;
  return true;
}

}  // namespace

VELTRIM_CLASS_INFO_IMPL(TGCArrowButton, TGCButton, [](TPublisher<TGCArrowButton>& p) {
  p.Set("Borders", std::vector<std::string>{"bkLeft", "bkTop", "bkRight", "bkBottom"},
        [](TGCArrowButton& b) { return b.Borders(); },
        [](TGCArrowButton& b, int64_t v) { b.SetBorders(static_cast<TGCBorders>(v) & GCAllBorders); }, 0);
  p.Bool("TabStop", [](TGCArrowButton& b) { return b.TabStop(); },
         [](TGCArrowButton& b, int64_t v) { b.SetTabStop(v != 0); }, false);
  // Stored always: no default.
  p.Enum("Kind", KindNames(), [](TGCArrowButton& b) { return static_cast<int>(b.Kind()); },
         [](TGCArrowButton& b, int64_t v) {
           if (v >= 0 && v <= 3) b.SetKind(static_cast<TGCArrowKind>(v));
         },
         0)
      .Default = std::nullopt;
})

TGCArrowButton::TGCArrowButton(TComponent* owner) : TGCButton(owner) {
  static const bool rule = (RegisterGCColorRule(gcoArrowButtons, ArrowButtonRule), true);
  (void)rule;
  SetBorders(0);
  SetTabStop(false);
  auto chevron = std::make_unique<TLine>();
  chevron->SetPointCount(3);
  FChevron = chevron.get();
  AddDrawable(chevron.release());
}

void TGCArrowButton::SetKind(TGCArrowKind kind) {
  if (kind == FKind) return;
  FKind = kind;
  RequestRebuild();
}

void TGCArrowButton::BuildDrawables() {
  TGCButton::BuildDrawables();
  const double cx = Width() / 2.0, cy = -Height() / 2.0;
  static const double offsets[4][3][2] = {
      {{3, 3}, {-3, 0}, {3, -3}},    // left
      {{-3, -3}, {0, 3}, {3, -3}},   // up
      {{-3, 3}, {3, 0}, {-3, -3}},   // right
      {{-3, 3}, {0, -3}, {3, 3}},    // down
  };
  const auto& points = offsets[static_cast<int>(FKind)];
  for (int i = 0; i < 3; ++i) FChevron->SetPoint(i, {cx + points[i][0], cy + points[i][1]});
  FChevron->InvalidateBounds();
}
