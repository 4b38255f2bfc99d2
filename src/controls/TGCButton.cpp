/*
 * Implements the toolkit's push button on top of the bordered frame. The constructor registers
 * ButtonRule once and adds the icon, caption group, split line and arrow after the frame. Setters
 * store a value and request a rebuild. BuildDrawables lays out icon and caption, resizes the
 * control under AutoSize, lets the base class place body and edges at that size, and then centres
 * the content beside the arrow. SetDown keeps grouped buttons exclusive and shows the
 * BringControlToFront target, while pointer and key handlers route clicks through DoClick.
 */
#include "TGCButton.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <memory>

#include "GCApplyColors.h"
#include "GCCaption.h"
#include "classlib/TForm.h"
#include "classlib/TPngImageList.h"
#include "classlib/TPopupMenu.h"
#include "core/TMemoryStream.h"
#include "graphics/drawables/TDBitmap.h"
#include "graphics/drawables/TDrawableGroup.h"
#include "graphics/drawables/TLine.h"
#include "graphics/drawables/TRectangle.h"
#include "graphics/drawables/TText.h"

namespace {

// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& AlignmentNames() {
  static const std::vector<std::string> names = {"taLeftJustify", "taRightJustify", "taCenter"};
  return names;
}

// Colours a button by state, in this order: separator (body fill cleared, nothing else), down,
// hovered while enabled, enabled, disabled. It returns false for anything but a TGCButton. Each
// store is written as store || changed, so it runs even when changed is already true.
bool ButtonRule(TControl& control, bool hover, bool& changed) {
  auto* button = dynamic_cast<TGCButton*>(&control);
  if (!button) return false;
  const bool autoStyle = button->AutoStyle();
  TDrawable* caption = &button->CaptionGroup();
  // The split line and the arrow share one role, and the arrow is filled as well as outlined with
  // it, so it shows as a solid triangle.
  auto parts = [&](TGCColorRole arrowRole) {
    changed = StoreGCPen(&button->SplitLine(), GCColors[arrowRole]) || changed;
    changed = StoreGCPen(&button->DropDownArrow(), GCColors[arrowRole]) || changed;
    changed = StoreGCFill(&button->DropDownArrow(), GCColors[arrowRole]) || changed;
  };
  // State colours reach the caption only with AutoStyle; otherwise the caption gets the font
  // colour after the branches.
  auto text = [&](TGCColorRole role) {
    if (autoStyle) changed = StoreGCCaptionColor(caption, GCColors[role]) || changed;
  };
  const bool enabled = button->EffectivelyEnabled();
  if (button->Separator()) {
    changed = StoreGCFill(&button->Body(), clNone) || changed;
  } else if (button->Down()) {
    changed = StoreGCFill(&button->Body(), GCColors[crButtonDownFill]) || changed;
    changed = StoreGCEdges(*button, GCColors[crButtonDownEdge]) || changed;
    text(crButtonDownText);
    parts(crArrowDownEdge);
  } else if (enabled && hover) {
    changed = StoreGCFill(&button->Body(), GCColors[button->HasFocus() ? crButtonFocusedFill : crHoverFill]) || changed;
    changed = StoreGCEdges(*button, GCColors[crHoverEdge]) || changed;
    text(crButtonHoverText);
    parts(crHoverEdge);
  } else if (enabled) {
    changed = StoreGCEdges(*button, GCColors[crButtonEdge]) || changed;
    changed = StoreGCFill(&button->Body(), button->Transparent() ? clNone : GCColors[crButtonFill]) || changed;
    text(crButtonText);
    parts(crArrowEdge);
  } else {
    changed = StoreGCFill(&button->Body(), GCColors[crButtonDisabledFill]) || changed;
    changed = StoreGCEdges(*button, GCColors[crButtonDisabledEdge]) || changed;
    text(crButtonDisabledText);
    parts(crArrowDisabledEdge);
  }
  if (!autoStyle) changed = StoreGCCaptionColor(caption, button->Font().Color()) || changed;
  return true;
}

// Measures with a throwaway text drawable: the font is assigned, the text is emptied, and the
// vertical distance between its first two points is returned. BuildDrawables uses half of it as
// the gap between icon and caption.
double LineHeight(const TFont& font) {
  std::unique_ptr<TText> probe = TText::CreateText(true, true);
  probe->AssignFromFont(font, false);
  probe->SetText(u"");
  return std::fabs(probe->GetPoint(0).Y - probe->GetPoint(1).Y);
}

// The bounds of the visible drawables among these.
bool VisibleBounds(std::initializer_list<TDrawable*> drawables, TDoubleRect& out) {
  bool any = false;
  for (TDrawable* d : drawables) {
    if (!d || !d->Visible()) continue;
    TDoubleRect r;
    d->GetBounds(false, r);
    // The first visible drawable sets the rectangle and later ones widen it. Y0 takes the minimum
    // and Y1 the maximum, so Y1 is the top in this upward y. With none visible, out is left
    // untouched and false is returned.
    if (!any) {
      out = r;
      any = true;
      continue;
    }
    out.X0 = std::min(out.X0, r.X0);
    out.Y0 = std::min(out.Y0, r.Y0);
    out.X1 = std::max(out.X1, r.X1);
    out.Y1 = std::max(out.Y1, r.Y1);
  }
  return any;
}

}  // namespace

VELTRIM_CLASS_INFO_IMPL(TGCButton, TGCBorderControl, [](TPublisher<TGCButton>& p) {
  p.Bool("AutoSize", [](TGCButton& b) { return b.AutoSize(); }, [](TGCButton& b, int64_t v) { b.SetAutoSize(v != 0); }, false);
  p.Set("Borders", std::vector<std::string>{"bkLeft", "bkTop", "bkRight", "bkBottom"},
        [](TGCButton& b) { return b.Borders(); },
        [](TGCButton& b, int64_t v) { b.SetBorders(static_cast<TGCBorders>(v) & GCAllBorders); }, GCAllBorders);
  p.template Component<TControl>("BringControlToFront", [](TGCButton& b) { return b.BringControlToFront(); },
                                 [](TGCButton& b, TControl* c) { b.SetBringControlToFront(c); });
  p.Bool("Cancel", [](TGCButton& b) { return b.Cancel(); }, [](TGCButton& b, int64_t v) { b.SetCancel(v != 0); }, false);
  p.WideString("CaptionExt", [](TGCButton& b) { return b.CaptionExt(); },
               [](TGCButton& b, const std::u16string& v) { b.SetCaptionExt(v); });
  p.Enum("CaptionAlignment", AlignmentNames(), [](TGCButton& b) { return static_cast<int>(b.CaptionAlignment()); },
         [](TGCButton& b, int64_t v) {
           if (v >= 0 && v <= 2) b.SetCaptionAlignment(static_cast<TAlignment>(v));
         },
         taCenter);
  p.Bool("Down", [](TGCButton& b) { return b.Down(); }, [](TGCButton& b, int64_t v) { b.SetDown(v != 0); }, false);
  p.template Component<TPopupMenu>("DropDownMenu", [](TGCButton& b) { return b.DropDownMenu(); },
                                   [](TGCButton& b, TPopupMenu* m) { b.SetDropDownMenu(m); });
  p.Int("GroupIndex", [](TGCButton& b) { return b.GroupIndex(); },
        [](TGCButton& b, int64_t v) { b.SetGroupIndex(static_cast<int>(v)); }, 0);
  p.template Component<TPngImageCollection>("ImagesPng", [](TGCButton& b) { return b.ImagesPng(); },
                                            [](TGCButton& b, TPngImageCollection* c) { b.SetImagesPng(c); });
  // Streamed values are clamped before narrowing to int: ImageIndex to -1..2^20, and the image
  // sizes to 0..4096.
  p.Int("ImageIndex", [](TGCButton& b) { return b.ImageIndex(); },
        [](TGCButton& b, int64_t v) { b.SetImageIndex(static_cast<int>(std::clamp<int64_t>(v, -1, 1 << 20))); }, -1);
  p.Int("ImageWidth", [](TGCButton& b) { return b.ImageWidth(); },
        [](TGCButton& b, int64_t v) { b.SetImageWidth(static_cast<int>(std::clamp<int64_t>(v, 0, 4096))); }, 0);
  p.Int("ImageHeight", [](TGCButton& b) { return b.ImageHeight(); },
        [](TGCButton& b, int64_t v) { b.SetImageHeight(static_cast<int>(std::clamp<int64_t>(v, 0, 4096))); }, 0);
  p.Int("ModalResult", [](TGCButton& b) { return b.ModalResult(); },
        [](TGCButton& b, int64_t v) { b.SetModalResult(static_cast<TModalResult>(v)); }, 0);
  p.Bool("Separator", [](TGCButton& b) { return b.Separator(); }, [](TGCButton& b, int64_t v) { b.SetSeparator(v != 0); }, false);
  p.Bool("ShowCaption", [](TGCButton& b) { return b.ShowCaption(); },
         [](TGCButton& b, int64_t v) { b.SetShowCaption(v != 0); }, true);
  p.Bool("SpeedButton", [](TGCButton& b) { return b.SpeedButton(); },
         [](TGCButton& b, int64_t v) { b.SetSpeedButton(v != 0); }, false);
  p.Bool("SplitButton", [](TGCButton& b) { return b.SplitButton(); },
         [](TGCButton& b, int64_t v) { b.SetSplitButton(v != 0); }, false);
  p.Bool("RotateCaption", [](TGCButton& b) { return b.RotateCaption(); },
         [](TGCButton& b, int64_t v) { b.SetRotateCaption(v != 0); }, false);
})

TGCButton::TGCButton(TComponent* owner) : TGCBorderControl(owner) {
  // A function-local static, so the rule is registered once, by the first button of any subclass
  // made.
  static const bool rule = (RegisterGCColorRule(gcoButtons, ButtonRule), true);
  (void)rule;
  SetWideTexts(true);
  FControlStyle |= csDesignInteractive;
  SetTabStop(true);
  SetBorders(GCAllBorders);
  // These follow the frame added by the base constructor, in the order icon, caption, split line,
  // arrow; the icon starts empty and hidden.
  auto icon = std::make_unique<TDBitmap>();
  icon->SetFrame(0, 0, 0, 0);
  icon->SetVisible(false);
  FIcon = icon.get();
  AddDrawable(icon.release());
  auto caption = std::make_unique<TDrawableGroup>();
  FCaptionGroup = caption.get();
  AddDrawable(caption.release());
  auto split = std::make_unique<TLine>();
  split->SetVisible(false);
  FSplitLine = split.get();
  AddDrawable(split.release());
  auto arrow = std::make_unique<TLine>();
  arrow->SetPointCount(4);
  arrow->SetPenWidth(0);
  arrow->SetVisible(false);
  FArrow = arrow.get();
  AddDrawable(arrow.release());
}

TGCButton::~TGCButton() {
  // csDestroying is set first, so a removal Notification that arrives during teardown does not
  // request a rebuild.
  SetState(csDestroying, true);
  if (auto* target = dynamic_cast<TGCControl*>(FBringControl); target && target->BringButton() == this)
    target->SetBringButton(nullptr);
}

// ---- Properties.

void TGCButton::SetCaptionAlignment(TAlignment alignment) {
  if (alignment == FCaptionAlignment) return;
  FCaptionAlignment = alignment;
  RequestRebuild();
}

void TGCButton::SetDown(bool value) {
  if (value == FDown) return;
  FDown = value;
  // Pressing a grouped button releases every other button of the same parent with the same
  // GroupIndex; their SetDown(false) skips this loop, so nothing recurses back.
  if (value && FGroupIndex != 0 && Parent())
    for (int i = 0; i < Parent()->ControlCount(); ++i)
      if (auto* other = dynamic_cast<TGCButton*>(Parent()->Controls(i));
          other && other != this && other->FGroupIndex == FGroupIndex)
        other->SetDown(false);
  // With a build pending, ColorsChanged leaves recolouring to the rebuild; otherwise colours are
  // applied now, with a repaint only if something changed.
  if (FNeedsBuild)
    ColorsChanged();
  else if (ApplyColors(false))
    RequestRepaint();
  // While down with a target, each child of the target's parent is hidden except the target, which
  // is then brought to front. Releasing leaves the siblings as they are.
  if (FDown && FBringControl && FBringControl->Parent()) {
    TWinControl* parent = FBringControl->Parent();
    for (int i = 0; i < parent->ControlCount(); ++i) {
      TControl* sibling = parent->Controls(i);
      sibling->SetVisible(sibling == FBringControl);
    }
    FBringControl->BringToFront();
  }
}

void TGCButton::SetDropDownMenu(TPopupMenu* menu) {
  if (menu == FDropDownMenu) return;
  // The free notification moves from the old menu to the new one, so Notification can clear the
  // pointer when the menu is freed.
  if (FDropDownMenu) FDropDownMenu->RemoveFreeNotification(this);
  FDropDownMenu = menu;
  if (menu) menu->FreeNotification(this);
  RequestRebuild();
}

void TGCButton::SetGroupIndex(int index) {
  // There is no early return, so setting the same index again on a down button still releases the
  // others. FDown is cleared first because SetDown returns at once on an unchanged value.
  FGroupIndex = index;
  if (FDown && index != 0) {
    // Exclusivity at once: the others of the new group are released.
    FDown = false;
    SetDown(true);
  }
}

void TGCButton::SetImagesPng(TPngImageCollection* images) {
  if (images == FImagesPng) return;
  if (FImagesPng) FImagesPng->RemoveFreeNotification(this);
  FImagesPng = images;
  if (images) images->FreeNotification(this);
  RequestRebuild();
}

void TGCButton::SetImageIndex(int index) {
  if (index == FImageIndex) return;
  FImageIndex = index;
  RequestRebuild();
}

void TGCButton::SetImageWidth(int width) {
  if (width == FImageWidth) return;
  FImageWidth = width;
  RequestRebuild();
}

void TGCButton::SetImageHeight(int height) {
  if (height == FImageHeight) return;
  FImageHeight = height;
  RequestRebuild();
}

void TGCButton::SetSeparator(bool value) {
  if (value == FSeparator) return;
  FSeparator = value;
  // Any change of Separator clears the borders and disables the button; colours are applied at
  // once only when no build is pending.
  SetBorders(0);
  SetEnabled(false);
  RequestRebuild();
  if (!FNeedsBuild && ApplyColors(false)) RequestRepaint();
}

// The caption group's visibility is the property itself, and BuildDrawables keeps it.
bool TGCButton::ShowCaption() const { return FCaptionGroup->Visible(); }

void TGCButton::SetShowCaption(bool value) {
  if (value == ShowCaption()) return;
  FCaptionGroup->SetVisible(value);
  RequestRebuild();
}

void TGCButton::SetSpeedButton(bool value) {
  if (value == FSpeedButton) return;
  FSpeedButton = value;
  SetTabStop(!value);
  RequestRebuild();
}

bool TGCButton::SplitButton() const { return FSplitLine->Visible(); }

void TGCButton::SetSplitButton(bool value) {
  if (value == SplitButton()) return;
  FSplitLine->SetVisible(value);
  RequestRebuild();
}

void TGCButton::SetRotateCaption(bool value) {
  if (value == FRotateCaption) return;
  FRotateCaption = value;
  RequestRebuild();
}

void TGCButton::SetBringControlToFront(TControl* control) {
  if (control == FBringControl) return;
  if (FBringControl) {
    FBringControl->RemoveFreeNotification(this);
    if (auto* old = dynamic_cast<TGCControl*>(FBringControl); old && old->BringButton() == this) old->SetBringButton(nullptr);
  }
  FBringControl = control;
  if (control) {
    control->FreeNotification(this);
    if (auto* gc = dynamic_cast<TGCControl*>(control)) gc->SetBringButton(this);
  }
  // The button is down exactly when a target is set and visible, so a null target releases it.
  SetDown(control && control->Visible());
}

void TGCButton::BringTargetDestroyed(TGCControl* target) {
  if (target == FBringControl) FBringControl = nullptr;
}

void TGCButton::Notification(TComponent* component, TOperation operation) {
  TGCBorderControl::Notification(component, operation);
  if (operation != TOperation::opRemove) return;
  if (component == FDropDownMenu) {
    FDropDownMenu = nullptr;
    // A lost menu changes the layout (no arrow), but no rebuild is asked while this button is
    // itself being destroyed.
    if (!HasState(csDestroying)) RequestRebuild();
  }
  if (component == FImagesPng) FImagesPng = nullptr;
  if (component == FBringControl) FBringControl = nullptr;
}

void TGCButton::ColorsChanged() {
  TGCBorderControl::ColorsChanged();
  // The icon is recoloured with the roles of the moment.
  RequestRebuild();
}

// ---- Building.

void TGCButton::LoadIcon() {
  if (!FImagesPng) return;
  const TPngImage* source = FImagesPng->Image(FImageIndex);
  if (!source || source->Empty()) return;
  try {
    TPngImage copy;
    // The PNG is decoded afresh from the item's raw data into a local copy, so RecolorIcon never
    // alters the collection's image.
    copy.LoadFromBytes(FImagesPng->Items().Items(FImageIndex)->Data());
    RecolorIcon(copy);
    const std::string bytes = copy.SaveToBytes();
    // The recoloured bytes go into a memory stream that is rewound to 0 before the icon loads from
    // it.
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    FIcon->LoadPictureStream(stream, 2);
  } catch (const std::exception&) {
    // A picture that cannot be read leaves the previous icon.
  }
}

void TGCButton::BuildDrawables() {
  // 1. The icon at its size, then its picture.
  LoadIcon();
  FIcon->SetFrame(0, 0, Scaled(FImageWidth), -Scaled(FImageHeight));
  // A zero ImageWidth or ImageHeight hides the icon even when a picture loaded.
  const bool iconShown = FImageWidth != 0 && FImageHeight != 0 && FIcon->Picture() != nullptr;
  FIcon->SetVisible(iconShown);
  // 2. The caption, one line per explicit break.
  const bool captionShown = ShowCaption();
  LayoutGCCaption(WideCaption(), GCUnlimitedWidth, Font(), *FCaptionGroup, 0, TGCAlignment::aLeft, 0);
  FCaptionGroup->SetVisible(captionShown);
  FColorsDirty = true;
  TDoubleRect cap;
  FCaptionGroup->GetBounds(false, cap);
  // 3. Turned a quarter clockwise about its centre.
  if (FRotateCaption) {
    FCaptionGroup->RotateAround({(cap.X0 + cap.X1) / 2, (cap.Y0 + cap.Y1) / 2}, -std::numbers::pi / 2);
    FCaptionGroup->InvalidateBounds();
    // Bounds are read again because a quarter turn swaps the caption's width and height.
    FCaptionGroup->GetBounds(false, cap);
  }
  // 4. Beside the icon, centred on it vertically; else at the origin.
  if (iconShown) {
    // The caption's left edge goes half a line height right of the icon, and its centre goes onto
    // the icon's middle. A 16 by 16 icon at scale 1 with line height 14 puts the caption's left at
    // 23 and its centre at y -8.
    const double iconRight = Scaled(FImageWidth), iconMiddle = -Scaled(FImageHeight) / 2.0;
    const double gap = LineHeight(Font()) / 2;
    FCaptionGroup->MoveBy(iconRight + gap - cap.X0, iconMiddle - (cap.Y0 + cap.Y1) / 2);
  } else {
    // Without an icon, the caption's top-left corner goes to (0, 0).
    FCaptionGroup->MoveBy(-cap.X0, -cap.Y1);
  }
  FCaptionGroup->InvalidateBounds();
  // 5. The content from (0, 0).
  const bool withCaption = captionShown && !WideCaption().empty();
  TDoubleRect content{0, 0, 0, 0};
  const bool any = VisibleBounds({iconShown ? FIcon : nullptr, withCaption ? FCaptionGroup : nullptr}, content);
  // Both drawables move together so the union's top-left sits at (0, 0); content then spans
  // 0..width across and -height..0 down.
  if (any && (content.X0 != 0 || content.Y1 != 0)) {
    FIcon->MoveBy(-content.X0, -content.Y1);
    FCaptionGroup->MoveBy(-content.X0, -content.Y1);
    content = {0, content.Y0 - content.Y1, content.X1 - content.X0, 0};
  }
  if (!any) content = {0, 0, 0, 0};
  double contentWidth = content.X1 - content.X0;
  const double contentHeight = content.Y1 - content.Y0;
  // 6. Automatic size.
  if (FAutoSize && Align() != TAlign::alClient) {
    // The arrow's 12 (and the split line's 3) count only while sizing and are taken off after
    // SetBounds, so the later centring uses the content alone.
    if (FDropDownMenu) contentWidth += Scaled(12) + (SplitButton() ? Scaled(3) : 0);
    int width = Width(), height = Height();
    // Left- or right-aligned buttons keep their height, and top- or bottom-aligned ones keep their
    // width. Subtracting 1e-9 before ceil keeps float noise from adding a pixel: 20.0000000001
    // gives 20, 20.3 gives 21.
    if (Align() != TAlign::alLeft && Align() != TAlign::alRight) height = static_cast<int>(std::ceil(contentHeight - 1e-9));
    if (Align() != TAlign::alTop && Align() != TAlign::alBottom) {
      const double iconWidth = iconShown ? Scaled(FImageWidth) : 0;
      width = static_cast<int>(std::ceil(iconWidth + contentWidth - 1e-9));
    }
    // This runs before the frame is built, so the base class sizes body and edges to the new
    // bounds.
    SetBounds(Left(), Top(), width, height);
    if (FDropDownMenu) contentWidth -= Scaled(12) + (SplitButton() ? Scaled(3) : 0);
  }
  // 7. The frame.
  TGCBorderControl::BuildDrawables();
  // 8. The drop-down arrow and the split line take the right of the body.
  const double w = Width(), h = Height();
  double right = w;
  FArrow->SetVisible(FDropDownMenu != nullptr);
  if (FDropDownMenu) {
    // A closed triangle of four points, the last equal to the first, 6 wide and 5 tall; its tip
    // lies below the two upper points, so it points down.
    FArrow->SetPoint(0, {w - Scaled(11), -h / 2 + Scaled(3)});
    FArrow->SetPoint(1, {w - Scaled(5), -h / 2 + Scaled(3)});
    FArrow->SetPoint(2, {w - Scaled(8), -h / 2 - Scaled(2)});
    FArrow->SetPoint(3, {w - Scaled(11), -h / 2 + Scaled(3)});
    FArrow->InvalidateBounds();
    // For w 80 at scale 1, the arrow spans x 69..75 and right becomes 68. A split line then stands
    // at x 66, inset 4 from top and bottom, and the content is centred in 0..65.
    right -= Scaled(12);
    if (SplitButton()) {
      FSplitLine->SetPoint(0, {right - Scaled(2), -Scaled(4)});
      FSplitLine->SetPoint(1, {right - Scaled(2), -h + Scaled(4)});
      FSplitLine->InvalidateBounds();
      right -= Scaled(3);
    }
  }
  // 9. The content centred in what is left (or at the left edge).
  const double x = FCaptionAlignment == taLeftJustify ? 0 : (right - contentWidth) / 2;
  // Content is centred in the space left: right 65 with content 40 wide gives x 12.5, and h 30
  // with content 16 high gives y -7. taRightJustify centres too.
  const double y = -(h - contentHeight) / 2;
  FIcon->MoveBy(x, y);
  FCaptionGroup->MoveBy(x, y);
  FIcon->InvalidateBounds();
  FCaptionGroup->InvalidateBounds();
}

// ---- Clicks and keys.

TPoint TGCButton::MenuPosition() const {
  if (Width() < Height()) return ClientToScreen({Width(), 0});
  return ClientToScreen({0, Height()});
}

void TGCButton::OpenMenu() {
  if (!FDropDownMenu) return;
  const TPoint at = MenuPosition();
  // The menu learns which component opened it before it pops up.
  FDropDownMenu->SetPopupComponent(this);
  FDropDownMenu->Popup(at.X, at.Y);
}

void TGCButton::DoClick() {
  if (FBringControl) SetDown(true);
  if (auto* form = dynamic_cast<TForm*>(ParentForm())) form->SetModalResult(FModalResult);
  OnClick(this);
}

void TGCButton::EditPointerDown(TMouseButton, TShiftState, double x, double y) {
  if (!Inside(x, y)) return;
  if (FBringControl) SetDown(true);
  if (!FDropDownMenu) return;
  // On a split button, a press left of or on the split line opens nothing; only presses to its
  // right open the menu.
  if (SplitButton() && x <= FSplitLine->GetPoint(0).X) return;
  OpenMenu();
}

void TGCButton::EditPointerUp(TMouseButton, TShiftState, double x, double y) {
  if (!Inside(x, y)) return;
  // At design time a release only puts a tab-like button down; no click is performed.
  if (HasState(csDesigning)) {
    if (FBringControl) SetDown(true);
    return;
  }
  // A grouped button goes down on release and stays down, so a second release does not lift it.
  if (FGroupIndex != 0) SetDown(true);
  if (FDropDownMenu) {
    // A menu button clicks only as a split button, left of the split line; otherwise its press has
    // already opened the menu.
    if (SplitButton() && x < FSplitLine->GetPoint(0).X) DoClick();
    return;
  }
  DoClick();
}

void TGCButton::KeyDown(uint16_t& key, TShiftState shift) {
  const bool plain = !(shift & (ssShift | ssCtrl | ssAlt));
  // Return clicks whenever no Shift, Ctrl or Alt is held; Escape clicks only on a Cancel button
  // that can take focus. key is zeroed so the base class does not handle it again.
  if (plain && (key == VK_RETURN || (key == VK_ESCAPE && FCancel && CanFocus()))) {
    key = 0;
    DoClick();
    return;
  }
  TGCBorderControl::KeyDown(key, shift);
}

void TGCButton::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_GCGETDROPDOWNMENU:
      message.Result = reinterpret_cast<LRESULT>(FDropDownMenu);
      return;
    case WM_GCGETCAPTIONEXT:
      // WParam, when not 0, is the buffer's size in characters: the text is
      // cut to fit with its terminating zero.
      if (message.LParam) {
        auto* buffer = reinterpret_cast<char16_t*>(message.LParam);
        size_t count = FCaptionExt.size();
        // WParam 5 with a 10-character text copies 4 characters and a zero; WParam 0 copies all
        // 10. A null LParam copies nothing.
        if (message.WParam != 0) count = std::min(count, static_cast<size_t>(message.WParam) - 1);
        std::copy(FCaptionExt.begin(), FCaptionExt.begin() + static_cast<std::ptrdiff_t>(count), buffer);
        buffer[count] = u'\0';
      }
      // Result is always the full length, even when the copy was cut.
      message.Result = static_cast<LRESULT>(FCaptionExt.size());
      return;
    case CM_VISIBLECHANGED:
      // Hiding the button hides the control it shows.
      if (!Visible() && FBringControl && FBringControl->Visible()) FBringControl->SetVisible(false);
      // break, not return: the base class still handles the visibility change.
      break;
    default:
      break;
  }
  TGCBorderControl::WndProc(message);
}
