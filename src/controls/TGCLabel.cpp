/*
 * Implements the toolkit label, which draws its caption as a group of drawables over a background
 * rectangle and sizes itself to that drawing. Setters record a value and request a rebuild;
 * BuildDrawables lays the caption out, marks colours dirty and resizes the control. LabelRule,
 * registered once with the colour rules, then stores fill, text colour and glow into those
 * drawables. A plain label with an OnClick handler acts as a link: it takes tab stops, shows a
 * hand cursor and, when auto-styled, is underlined. AddBox, PlaceBox and StoreGCBoxColors add a
 * box drawn after the caption, coloured with the check colours.
 */
#include "TGCLabel.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "GCApplyColors.h"
#include "classlib/TFont.h"
#include "graphics/drawables/TDrawableGroup.h"
#include "graphics/drawables/TRectangle.h"
#include "graphics/drawables/TText.h"

namespace {
// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& AlignmentNames() {
  static const std::vector<std::string> names = {"aLeft", "aRight", "aCenter", "aJustify"};
  return names;
}

// The colour of the soft shadow of labels with ShadowRadius.
constexpr TColor LabelShadowColour = 0x333333;

// Returns false for controls that are not labels; changed is only ever set, never cleared, so one
// flag can collect several results.
bool LabelRule(TControl& control, bool hover, bool& changed) {
  auto* label = dynamic_cast<TGCLabel*>(&control);
  if (!label) return false;
  // A transparent label stores clNone as its fill.
  changed = StoreGCFill(&label->Background(), label->Transparent() ? clNone : label->Color()) || changed;
  TDrawable* caption = &label->CaptionGroup();
  TColor text;
  // Precedence: the disabled colour, then the auto-style link or label colour, then the font's own
  // colour.
  if (!label->EffectivelyEnabled())
    text = GCColors[crLabelDisabledText];
  else if (label->AutoStyle())
    text = GCColors[label->IsLink() ? crLinkText : crLabelText];
  else
    text = label->Font().Color();
  changed = StoreGCCaptionColor(caption, text) || changed;
  // A shadow radius takes the place of the hover glow, which needs hover, a link and auto-style.
  if (label->ShadowRadius() > 0)
    changed = ApplyGCTextEffect(caption, true, label->ShadowRadius(), LabelShadowColour) || changed;
  else
    changed = ApplyGCTextEffect(caption, hover && label->IsLink() && label->AutoStyle(), GCHoverGlowRadius,
                                GCColors[crCheckHoverGlow]) ||
              changed;
  return true;
}

}  // namespace

bool StoreGCBoxColors(TGCLabel& label, TDrawable& box, TDrawable& mark, bool markIsPen, bool hover) {
  bool changed = false;
  TDrawable* caption = &label.CaptionGroup();
  // The caller decides whether the mark is drawn as an outline or a fill.
  const auto setMark = [&](TColor colour) { return markIsPen ? StoreGCPen(&mark, colour) : StoreGCFill(&mark, colour); };
  if (label.EffectivelyEnabled()) {
    changed = StoreGCPen(&box, GCColors[crCheckEdge]) || changed;
    changed = StoreGCFill(&box, hover ? GCColors[crHoverFill] : GCColorNone) || changed;
    changed = StoreGCCaptionColor(caption, GCColors[hover ? crCheckHoverText : crLabelText]) || changed;
    changed = setMark(GCColors[crCheckEdge]) || changed;
  } else {
    changed = StoreGCPen(&box, GCColors[crCheckDisabledEdge]) || changed;
    changed = StoreGCFill(&box, GCColorNone) || changed;
    changed = setMark(GCColors[crCheckDisabledEdge]) || changed;
    changed = StoreGCCaptionColor(caption, GCColors[crLabelDisabledText]) || changed;
  }
  // The glow follows hover whether or not the label is enabled.
  changed = ApplyGCTextEffect(caption, hover, GCHoverGlowRadius, GCColors[crCheckHoverGlow]) || changed;
  return changed;
}

VELTRIM_CLASS_INFO_IMPL(TGCLabel, TGCControl, [](TPublisher<TGCLabel>& p) {
  p.Bool("AutoSize", [](TGCLabel& c) { return c.AutoSize(); }, [](TGCLabel& c, int64_t v) { c.SetAutoSize(v != 0); },
         true);
  p.WideString("Caption", [](TGCLabel& c) { return c.Caption(); },
               [](TGCLabel& c, const std::u16string& v) { c.SetCaption(v); });
  p.Enum("CaptionAlignment", AlignmentNames(), [](TGCLabel& c) { return static_cast<int>(c.CaptionAlignment()); },
         [](TGCLabel& c, int64_t v) {
           // Values outside the four alignments are ignored.
           if (v >= 0 && v <= 3) c.SetCaptionAlignment(static_cast<TGCAlignment>(v));
         },
         0);
  p.Int("ShadowRadius", [](TGCLabel& c) { return c.ShadowRadius(); },
        [](TGCLabel& c, int64_t v) { c.SetShadowRadius(static_cast<int>(std::clamp<int64_t>(v, 0, 300))); }, 0);
  p.Bool("Transparent", [](TGCLabel& c) { return c.Transparent(); },
         [](TGCLabel& c, int64_t v) { c.SetTransparent(v != 0); }, true);
})

TGCLabel::TGCLabel(TComponent* owner) : TGCControl(owner) {
  // Registered once, when the first label is made.
  static const bool rule = (RegisterGCColorRule(gcoLabels, LabelRule), true);
  (void)rule;
  SetWideTexts(true);
  FAutoSize = true;
  FTransparent = true;
  auto background = std::make_unique<TRectangle>();
  background->SetPenWidth(0);
  background->SetFillColor(GCColorNone);
  // Raw pointers are kept after AddDrawable takes ownership; drawables added after the caption
  // group, such as a box, count in the extent of BuildDrawables.
  FBackground = background.get();
  AddDrawable(background.release());
  auto caption = std::make_unique<TDrawableGroup>();
  FCaptionGroup = caption.get();
  AddDrawable(caption.release());
}

void TGCLabel::SetCaptionAlignment(TGCAlignment alignment) {
  if (alignment == FCaptionAlignment) return;
  FCaptionAlignment = alignment;
  RequestRebuild();
}

void TGCLabel::SetShadowRadius(int radius) {
  if (radius == FShadowRadius) return;
  FShadowRadius = radius;
  RequestRebuild();
}

void TGCLabel::SetOnClick(TNotifyEvent::THandler handler) {
  // Clearing an absent handler does nothing; otherwise the handler decides whether the label takes
  // tab stops.
  if (!handler && !OnClick) return;
  OnClick = std::move(handler);
  SetTabStop(static_cast<bool>(OnClick));
  // With a build pending, colours are left to it; otherwise they are applied now and a repaint is
  // requested only if something changed.
  if (FNeedsBuild)
    ColorsChanged();
  else if (ApplyColors(false))
    RequestRepaint();
}

void TGCLabel::Loaded() {
  TGCControl::Loaded();
  // A handler bound by a form resource makes a link as SetOnClick does.
  if (ClassInfo().Name() == "TGCLabel" && OnClick) SetTabStop(true);
}

double TGCLabel::BoxSide() {
  std::unique_ptr<TText> probe = TText::CreateText(true, true);
  probe->AssignFromFont(Font(), false);
  probe->SetText(u"");
  const double h = std::fabs(probe->GetPoint(0).Y - probe->GetPoint(1).Y);
  return h - 1;
}

TRectangle* TGCLabel::AddBox() {
  // Indents the caption by 20 scaled pixels to make room for the box.
  FIndent = Scaled(20);
  SetTabStop(true);
  auto box = std::make_unique<TRectangle>();
  box->SetPenWidth(2);
  box->SetFillColor(GCColorNone);
  TRectangle* result = box.get();
  AddDrawable(box.release());
  return result;
}

void TGCLabel::PlaceBox(TRectangle& box) {
  const double s = BoxSide();
  // y grows negative downwards here, as with the background; the box runs from 2,-2 to s,-s and
  // then shifts one pixel right and down.
  box.SetCorners(2, -2, s, -s);
  box.MoveBy(1, -1);
  box.SetShadow(0, 3);
}

void TGCLabel::KeyDown(uint16_t& key, TShiftState shift) {
  // The key is cleared when a space toggles, so it goes no further.
  if (IsPlainSpace(key, shift) && ToggleBySpace()) {
    key = 0;
    return;
  }
  TGCControl::KeyDown(key, shift);
}

void TGCLabel::BuildDrawables() {
  BuildBox();
  TFont font;
  font.Assign(Font());
  const bool link = ClassInfo().Name() == "TGCLabel" && IsLink();
  if (link) {
    if (FAutoStyle) font.SetStyle(font.Style() | fsUnderline);
    SetCursor(crHandPoint);
  } else {
    SetCursor(crDefault);
  }
  // Free labels aligned left or right grow with their text.
  double limit = Width();
  const TAlign align = Align();
  const bool freeAlign =
      align == TAlign::alNone || align == TAlign::alLeft || align == TAlign::alRight || align == TAlign::alCustom;
  // Free labels with left or right caption alignment lay out without a width limit.
  if (freeAlign && FAutoSize &&
      (FCaptionAlignment == TGCAlignment::aLeft || FCaptionAlignment == TGCAlignment::aRight))
    limit = GCUnlimitedWidth;
  else
    limit = std::floor(limit - FIndent);
  LayoutGCCaption(WideCaption(), limit, font, *FCaptionGroup, FShadowRadius, FCaptionAlignment, 0);
  FColorsDirty = true;
  if (FIndent != 0) FCaptionGroup->MoveBy(FIndent, 0);
  // The extent: the caption (as wide as the label when centred or
  // justified) and what follows it (a box and its mark), from the origin.
  TDoubleRect extent{0, 0, 0, 0};
  TDoubleRect caption;
  FCaptionGroup->GetBounds(false, caption);
  if (FCaptionAlignment == TGCAlignment::aCenter || FCaptionAlignment == TGCAlignment::aJustify)
    caption.X1 = Width();
  const auto unite = [&](const TDoubleRect& r) {
    extent.X0 = std::min(extent.X0, r.X0);
    extent.Y0 = std::min(extent.Y0, r.Y0);
    extent.X1 = std::max(extent.X1, r.X1);
    extent.Y1 = std::max(extent.Y1, r.Y1);
  };
  unite(caption);
  const std::vector<TDrawable*>& all = Drawables();
  const auto at = std::find(all.begin(), all.end(), FCaptionGroup);
  if (at != all.end())
    for (auto it = at + 1; it != all.end(); ++it)
      if (*it) {
        TDoubleRect r;
        (*it)->GetBounds(false, r);
        unite(r);
      }
  int width = Width(), height = Height();
  // Example: extent.Y0 of -17 with rounding noise gives 17, not 18, because the epsilon absorbs it
  // before ceil.
  if (align != TAlign::alLeft && align != TAlign::alRight) height = static_cast<int>(std::ceil(-extent.Y0 - 1e-9));
  if (align != TAlign::alTop && align != TAlign::alBottom && align != TAlign::alClient)
    width = std::max(5, static_cast<int>(std::ceil(extent.X1 - 1e-9)));
  SetBounds(Left(), Top(), width, height);
  // The background is set to the final bounds after SetBounds.
  FBackground->SetCorners(0, 0, Width(), -Height());
  FBackground->InvalidateBounds();
}
