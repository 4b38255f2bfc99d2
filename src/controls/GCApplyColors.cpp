/*
 * Holds the colouring rules in a list sorted by order and applies the first rule that takes a
 * control, optionally passing on to its children. The helpers below write pen, fill, caption and
 * shadow colours into drawables and return true only when a stored value changed.
 */
#include "GCApplyColors.h"

#include <algorithm>
#include <vector>

#include "classlib/TWinControl.h"
#include "graphics/drawables/TDrawable.h"
#include "graphics/drawables/TDrawableGroup.h"

namespace {

struct TRegisteredRule {
  int Order;
  TGCColorRule Rule;
  bool AlsoChildren;
};

// The vector is built on first use, so rules registered during other files' static initialisation
// find it constructed.
std::vector<TRegisteredRule>& Rules() {
  static std::vector<TRegisteredRule> rules;
  return rules;
}

}  // namespace

void RegisterGCColorRule(int order, TGCColorRule rule, bool alsoChildren) {
  if (!rule) return;
  std::vector<TRegisteredRule>& rules = Rules();
  // After the rules of the same order registered before it.
  auto at = std::upper_bound(rules.begin(), rules.end(), order,
                             [](int o, const TRegisteredRule& r) { return o < r.Order; });
  // With orders 100, 300, 300, a new 300 lands after both 300s and a 290 lands before them,
  // keeping the list sorted and ties in registration order.
  rules.insert(at, {order, std::move(rule), alsoChildren});
}

bool ApplyGCColors(TControl& control, bool hover) {
  bool changed = false;
  for (const TRegisteredRule& r : Rules()) {
    bool ruleChanged = false;
    // A rule that declines is skipped; the first that takes the control ends the loop once its
    // optional children pass is done.
    if (!r.Rule(control, hover, ruleChanged)) continue;
    changed = ruleChanged;
    if (r.AlsoChildren)
      if (auto* win = dynamic_cast<TWinControl*>(&control))
        for (int i = 0; i < win->ControlCount(); ++i)
          if (TControl* child = win->Controls(i)) changed = ApplyGCColors(*child, hover) || changed;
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
  // Nothing is written when the stored value already matches.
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
  // A caption that is not a group is treated as a single word; null changes nothing.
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
  // A radius of zero or less removes the shadow whatever was asked.
  if (radius <= 0) wanted = false;
  return ForEachWord(caption, [&](TDrawable& word) {
    TDrawableShadow* shadow = word.ShadowLink();
    const bool has = shadow != nullptr;
    bool changed = has != wanted;
    // A word changes when the presence of its shadow differs, or when it has one whose colours or
    // radius differ.
    if (has && wanted &&
        (static_cast<uint32_t>(shadow->Colour(1)) != rgb || static_cast<uint32_t>(shadow->Colour(2)) != rgb ||
         shadow->Radius() != radius))
      changed = true;
    if (!changed) return false;
    // Index 0 takes the radius, or 0 when no shadow is wanted; indices 1 and 2 take the colour
    // only when it is wanted.
    word.SetShadow(0, wanted ? radius : 0);
    if (wanted) {
      word.SetShadow(1, rgb);
      word.SetShadow(2, rgb);
    }
    return true;
  });
}
