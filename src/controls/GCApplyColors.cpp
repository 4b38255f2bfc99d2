#include "GCApplyColors.h"

#include <algorithm>
#include <vector>

#include "TGCBorderControl.h"
#include "TGCCheckBox.h"
#include "TGCLabel.h"
#include "TGCRadioButton.h"
#include "TGCControl.h"
#include "classlib/TControl.h"
#include "graphics/drawables/TDrawable.h"
#include "graphics/drawables/TDrawableGroup.h"
#include "graphics/drawables/TLine.h"
#include "graphics/drawables/TRectangle.h"

namespace {

struct TRegisteredRule {
  int Order;
  TGCColorRule Rule;
  bool AlsoChildren;
};

std::vector<TRegisteredRule>& Rules() {
  static std::vector<TRegisteredRule> rules;
  return rules;
}

void RegisterBuiltInRules();

std::vector<TRegisteredRule>& ReadyRules() {
  static const bool ready = (RegisterBuiltInRules(), true);
  (void)ready;
  return Rules();
}

}  // namespace

void RegisterGCColorRule(int order, TGCColorRule rule, bool alsoChildren) {
  if (!rule) return;
  std::vector<TRegisteredRule>& rules = Rules();
  // After the rules of the same order registered before it.
  auto at = std::upper_bound(rules.begin(), rules.end(), order,
                             [](int o, const TRegisteredRule& r) { return o < r.Order; });
  rules.insert(at, {order, std::move(rule), alsoChildren});
}

bool ApplyGCColors(TControl& control, bool hover) {
  bool changed = false;
  for (const TRegisteredRule& r : ReadyRules()) {
    bool ruleChanged = false;
    if (!r.Rule(control, hover, ruleChanged)) continue;
    changed = ruleChanged;
    if (r.AlsoChildren)
      if (auto* win = dynamic_cast<TWinControl*>(&control))
        for (int i = 0; i < win->ControlCount(); ++i)
          if (auto* child = dynamic_cast<TGCControl*>(win->Controls(i))) changed = ApplyGCColors(*child, hover) || changed;
    break;
  }
  return changed;
}

// ---- Pieces.

TGCColor ResolveGCColor(TColor colour) {
  if (colour == clNone) return GCColorNone;
  return static_cast<TGCColor>(ColorToRGB(colour)) & 0xFFFFFF;
}

bool StoreGCPen(TDrawable* drawable, TColor colour) {
  if (!drawable) return false;
  const uint32_t stored = StoredColour(ResolveGCColor(colour));
  if (drawable->PenColor() == stored) return false;
  drawable->SetPenColor(stored);
  return true;
}

bool StoreGCFill(TDrawable* drawable, TColor colour) {
  if (!drawable) return false;
  const uint32_t stored = StoredColour(ResolveGCColor(colour));
  if (drawable->FillColor() == stored) return false;
  drawable->SetFillColor(stored);
  return true;
}

namespace {

template <class F>
bool ForEachWord(TDrawable* caption, F&& f) {
  bool changed = false;
  auto* group = dynamic_cast<TDrawableGroup*>(caption);
  if (!group) return caption ? f(*caption) : false;
  for (TDrawable* word : group->MemberList())
    if (word) changed = f(*word) || changed;
  return changed;
}

}  // namespace

bool StoreGCCaptionColor(TDrawable* caption, TColor colour) {
  return ForEachWord(caption, [&](TDrawable& word) { return StoreGCPen(&word, colour); });
}

bool ApplyGCTextEffect(TDrawable* caption, bool wanted, int radius, TColor colour) {
  const uint32_t rgb = ResolveGCColor(colour) & 0xFFFFFF;
  if (radius <= 0) wanted = false;
  return ForEachWord(caption, [&](TDrawable& word) {
    TDrawableShadow* shadow = word.ShadowLink();
    const bool has = shadow != nullptr;
    bool changed = has != wanted;
    if (has && wanted &&
        (static_cast<uint32_t>(shadow->Colour(1)) != rgb || static_cast<uint32_t>(shadow->Colour(2)) != rgb ||
         shadow->Radius() != radius))
      changed = true;
    if (!changed) return false;
    word.SetShadow(0, wanted ? radius : 0);
    if (wanted) {
      word.SetShadow(1, rgb);
      word.SetShadow(2, rgb);
    }
    return true;
  });
}

bool StoreGCEdges(TGCBorderControl& control, TColor colour) {
  bool changed = false;
  for (TGCBorderKind kind : {bkLeft, bkTop, bkRight, bkBottom}) changed = StoreGCPen(&control.Edge(kind), colour) || changed;
  return changed;
}

namespace {

// The colour of the soft shadow of labels with ShadowRadius.
constexpr TColor LabelShadowColour = 0x333333;
constexpr int HoverGlowRadius = 5;

bool Enabled(TControl& control) {
  if (auto* gc = dynamic_cast<TGCControl*>(&control)) return gc->EffectivelyEnabled();
  return control.Enabled();
}

// Check boxes and radio buttons: box, mark and caption; AutoStyle plays no
// part.
bool CheckRule(TControl& control, bool hover, bool& changed) {
  TDrawable* box = nullptr;
  TDrawable* mark = nullptr;
  bool markIsPen = true;
  TGCLabel* label = nullptr;
  if (auto* check = dynamic_cast<TGCCheckBox*>(&control)) {
    box = &check->Box();
    mark = &check->Tick();
    label = check;
  } else if (auto* radio = dynamic_cast<TGCRadioButton*>(&control)) {
    box = &radio->Box();
    mark = &radio->Dot();
    markIsPen = false;
    label = radio;
  } else {
    return false;
  }
  TDrawable* caption = &label->CaptionGroup();
  const auto setMark = [&](TColor colour) { return markIsPen ? StoreGCPen(mark, colour) : StoreGCFill(mark, colour); };
  if (Enabled(control)) {
    changed = StoreGCPen(box, GCColors[crCheckEdge]) || changed;
    changed = StoreGCFill(box, hover ? GCColors[crHoverFill] : GCColorNone) || changed;
    changed = StoreGCCaptionColor(caption, GCColors[hover ? crCheckHoverText : crLabelText]) || changed;
    changed = setMark(GCColors[crCheckEdge]) || changed;
  } else {
    changed = StoreGCPen(box, GCColors[crCheckDisabledEdge]) || changed;
    changed = StoreGCFill(box, GCColorNone) || changed;
    changed = setMark(GCColors[crCheckDisabledEdge]) || changed;
    changed = StoreGCCaptionColor(caption, GCColors[crLabelDisabledText]) || changed;
  }
  changed = ApplyGCTextEffect(caption, hover, HoverGlowRadius, GCColors[crCheckHoverGlow]) || changed;
  return true;
}

bool LabelRule(TControl& control, bool hover, bool& changed) {
  auto* label = dynamic_cast<TGCLabel*>(&control);
  if (!label) return false;
  changed = StoreGCFill(&label->Background(), label->Transparent() ? clNone : label->Color()) || changed;
  TDrawable* caption = &label->CaptionGroup();
  TColor text;
  if (!Enabled(control))
    text = GCColors[crLabelDisabledText];
  else if (label->AutoStyle())
    text = GCColors[label->IsLink() ? crLinkText : crLabelText];
  else
    text = label->Font().Color();
  changed = StoreGCCaptionColor(caption, text) || changed;
  if (label->ShadowRadius() > 0)
    changed = ApplyGCTextEffect(caption, true, label->ShadowRadius(), LabelShadowColour) || changed;
  else
    changed = ApplyGCTextEffect(caption, hover && label->IsLink() && label->AutoStyle(), HoverGlowRadius,
                                GCColors[crCheckHoverGlow]) ||
              changed;
  return true;
}

void RegisterBuiltInRules() {
  RegisterGCColorRule(gcoCheckBoxes, CheckRule);
  RegisterGCColorRule(gcoLabels, LabelRule);
}

}  // namespace
