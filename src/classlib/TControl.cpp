/*
 * Implements the base visual control: it registers the streamed properties of the control, its
 * size constraints and its margins, keeps the bounds, alignment, anchors and the parent-inherited
 * colour, font and show-hint state, and routes messages. Setters change a field, then either
 * Perform a CM_ notification through WindowProc or ask the parent to Realign. Setting an
 * inheritable value directly clears its Parent flag. Mouse input flows from WndProc to
 * HandleMouse, then to the virtual MouseDown, MouseUp and Click, and on to the events; enter and
 * leave are tracked in FMouseInClient and forwarded up the parent chain. AnchorTo replays the
 * rules that UpdateAnchorRules recorded through PlaceAligned, whose FAnchoring flag stops
 * SetBounds from re-recording them or requesting another alignment.
 */
#include "TControl.h"

#include <windowsx.h>

#include <algorithm>

#include "core/Exception.h"
#include "THintWindow.h"
#include "TPopupMenu.h"
#include "TWinControl.h"
#include "common/Win32Text.h"

namespace {

// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& AlignNames() {
  // The order must follow TAlign's enumerators, because the Align property stores static_cast<int>
  // of the value as its position in this list.
  static const std::vector<std::string> names = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"};
  return names;
}
// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& AnchorNames() {
  // Listed in the order of their bits: akLeft 1, akTop 2, akRight 4, akBottom 8.
  static const std::vector<std::string> names = {"akLeft", "akTop", "akRight", "akBottom"};
  return names;
}

}  // namespace

// Cursor names for streams.
const std::vector<std::pair<std::string, int64_t>>& CursorIdents() {
  // Built on the first call. crDefault is 0 and every other constant here is negative.
  static const std::vector<std::pair<std::string, int64_t>> idents = {
      {"crDefault", crDefault}, {"crNone", crNone},           {"crArrow", crArrow},       {"crCross", crCross},
      {"crIBeam", crIBeam},     {"crSizeNESW", crSizeNESW},   {"crSizeNS", crSizeNS},     {"crSizeNWSE", crSizeNWSE},
      {"crSizeWE", crSizeWE},   {"crUpArrow", crUpArrow},     {"crHourGlass", crHourGlass}, {"crNo", crNo},
      {"crAppStart", crAppStart}, {"crHelp", crHelp},         {"crHandPoint", crHandPoint}, {"crSizeAll", crSizeAll}};
  return idents;
}

VELTRIM_CLASS_INFO_IMPL(TSizeConstraints, TPersistent, [](TPublisher<TSizeConstraints>& p) {
  // Each limit defaults to 0. The setters narrow the streamed int64 to int with static_cast.
  p.Int("MaxHeight", [](TSizeConstraints& c) { return c.MaxHeight(); }, [](TSizeConstraints& c, int64_t v) { c.SetMaxHeight(static_cast<int>(v)); }, 0);
  p.Int("MaxWidth", [](TSizeConstraints& c) { return c.MaxWidth(); }, [](TSizeConstraints& c, int64_t v) { c.SetMaxWidth(static_cast<int>(v)); }, 0);
  p.Int("MinHeight", [](TSizeConstraints& c) { return c.MinHeight(); }, [](TSizeConstraints& c, int64_t v) { c.SetMinHeight(static_cast<int>(v)); }, 0);
  p.Int("MinWidth", [](TSizeConstraints& c) { return c.MinWidth(); }, [](TSizeConstraints& c, int64_t v) { c.SetMinWidth(static_cast<int>(v)); }, 0);
}, false)

namespace {
// Shared by TMargins and TPadding, so both publish the same four names and differ only in their
// default.
template <class M>
void PublishMargins(TPublisher<M>& p, int def) {
  p.Int("Left", [](M& m) { return m.Left(); }, [](M& m, int64_t v) { m.SetLeft(static_cast<int>(v)); }, def);
  p.Int("Top", [](M& m) { return m.Top(); }, [](M& m, int64_t v) { m.SetTop(static_cast<int>(v)); }, def);
  p.Int("Right", [](M& m) { return m.Right(); }, [](M& m, int64_t v) { m.SetRight(static_cast<int>(v)); }, def);
  p.Int("Bottom", [](M& m) { return m.Bottom(); }, [](M& m, int64_t v) { m.SetBottom(static_cast<int>(v)); }, def);
}
}  // namespace

// Margins default to 3 on each side. TPadding derives from TMargins but re-publishes the names
// with a default of 0.
VELTRIM_CLASS_INFO_IMPL(TMargins, TPersistent, [](TPublisher<TMargins>& p) { PublishMargins(p, 3); }, false)
VELTRIM_CLASS_INFO_IMPL(TPadding, TMargins, [](TPublisher<TPadding>& p) { PublishMargins(p, 0); }, false)

VELTRIM_CLASS_INFO_IMPL(TControl, TComponent, [](TPublisher<TControl>& p) {
  // No default is given for the bounds. Each setter goes through SetBounds, so constraints apply
  // while a stream is read.
  p.Int("Left", [](TControl& c) { return c.Left(); }, [](TControl& c, int64_t v) { c.SetLeft(static_cast<int>(v)); });
  p.Int("Top", [](TControl& c) { return c.Top(); }, [](TControl& c, int64_t v) { c.SetTop(static_cast<int>(v)); });
  p.Int("Width", [](TControl& c) { return c.Width(); }, [](TControl& c, int64_t v) { c.SetWidth(static_cast<int>(v)); });
  p.Int("Height", [](TControl& c) { return c.Height(); }, [](TControl& c, int64_t v) { c.SetHeight(static_cast<int>(v)); });
  // The default 0 is alNone.
  p.Enum("Align", AlignNames(), [](TControl& c) { return static_cast<int>(c.Align()); },
         [](TControl& c, int64_t v) { c.SetAlign(static_cast<TAlign>(v)); }, 0);
  p.Bool("AlignWithMargins", [](TControl& c) { return c.AlignWithMargins(); }, [](TControl& c, int64_t v) { c.SetAlignWithMargins(v != 0); }, false);
  // The default akLeft | akTop matches FAnchors' initial value.
  p.Set("Anchors", AnchorNames(), [](TControl& c) { return c.Anchors(); },
        [](TControl& c, int64_t v) { c.SetAnchors(static_cast<TAnchors>(v)); }, akLeft | akTop);
  // Caption and Hint go through the UTF-16 accessors, so that a control with
  // UTF-16 texts reads them from a stream without a detour through the code
  // page.
  TPropInfo& caption = p.WideString("Caption", [](TControl& c) { return c.WideCaption(); },
                                     [](TControl& c, const std::u16string& v) { c.SetWideCaption(v); });
  // An empty caption is not written.
  caption.Stored = [](TObject* o) { return !static_cast<TControl*>(o)->WideCaption().empty(); };
  caption.NarrowWhenLossless = true;
  // There is no default colour. It is written only when it is not inherited, since an inherited
  // colour comes from the parent.
  p.Color("Color", [](TControl& c) { return c.Color(); }, [](TControl& c, int64_t v) { c.SetColor(static_cast<TColor>(v)); }, std::nullopt)
      .Stored = [](TObject* o) { return !static_cast<TControl*>(o)->ParentColor(); };
  // A nested object reached by pointer, with no setter: reading fills the existing constraints.
  p.Object("Constraints", [](TControl& c) { return &c.Constraints(); });
  // Written as an integer, with the names from CursorIdents attached as identifiers.
  p.Ord("Cursor", TPropKind::Integer, [](TControl& c) { return c.Cursor(); }, [](TControl& c, int64_t v) { c.SetCursor(static_cast<TCursor>(v)); }, crDefault)
      .Idents = CursorIdents();
  p.Bool("Enabled", [](TControl& c) { return c.Enabled(); }, [](TControl& c, int64_t v) { c.SetEnabled(v != 0); }, true);
  // The font is written only when it is the control's own, not the parent's.
  p.Object("Font", [](TControl& c) { return &c.Font(); }).Stored = [](TObject* o) { return !static_cast<TControl*>(o)->ParentFont(); };
  p.Object("Margins", [](TControl& c) { return &c.Margins(); });
  p.Bool("ParentColor", [](TControl& c) { return c.ParentColor(); }, [](TControl& c, int64_t v) { c.SetParentColor(v != 0); }, true);
  p.Bool("ParentFont", [](TControl& c) { return c.ParentFont(); }, [](TControl& c, int64_t v) { c.SetParentFont(v != 0); }, true);
  p.Bool("ParentShowHint", [](TControl& c) { return c.ParentShowHint(); }, [](TControl& c, int64_t v) { c.SetParentShowHint(v != 0); }, true);
  // A reference to another component. SetPopupMenu registers a free notification so the link is
  // dropped when the menu is freed.
  p.template Component<TPopupMenu>("PopupMenu", [](TControl& c) { return c.PopupMenu(); }, [](TControl& c, TPopupMenu* m) { c.SetPopupMenu(m); });
  // Like Color, ShowHint is written only when it is not inherited.
  p.Bool("ShowHint", [](TControl& c) { return c.ShowHint(); }, [](TControl& c, int64_t v) { c.SetShowHint(v != 0); }, false)
      .Stored = [](TObject* o) { return !static_cast<TControl*>(o)->ParentShowHint(); };
  TPropInfo& hint = p.WideString("Hint", [](TControl& c) { return c.WideHint(); },
                                  [](TControl& c, const std::u16string& v) { c.SetWideHint(v); });
  // An empty hint is not written.
  hint.Stored = [](TObject* o) { return !static_cast<TControl*>(o)->WideHint().empty(); };
  hint.NarrowWhenLossless = true;
  p.Bool("Visible", [](TControl& c) { return c.Visible(); }, [](TControl& c, int64_t v) { c.SetVisible(v != 0); }, true);
  // Events are bound to the member event fields directly, with no getter or setter.
  p.Event("OnClick", &TControl::OnClick);
  p.Event("OnDblClick", &TControl::OnDblClick);
  p.Event("OnMouseDown", &TControl::OnMouseDown);
  p.Event("OnMouseEnter", &TControl::OnMouseEnter);
  p.Event("OnMouseLeave", &TControl::OnMouseLeave);
  p.Event("OnMouseMove", &TControl::OnMouseMove);
  p.Event("OnMouseUp", &TControl::OnMouseUp);
  p.Event("OnResize", &TControl::OnResize);
}, false)

TShiftState KeyboardShiftState() {
  // GetKeyState returns a negative value when the key's high bit is set, meaning it is down now.
  TShiftState s = 0;
  if (GetKeyState(VK_SHIFT) < 0) s |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) s |= ssCtrl;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

// The mouse message's flags have no Alt bit, so Alt is read from the keyboard state instead.
TShiftState MouseShiftState(WPARAM flags) {
  TShiftState s = 0;
  if (flags & MK_SHIFT) s |= ssShift;
  if (flags & MK_CONTROL) s |= ssCtrl;
  if (flags & MK_LBUTTON) s |= ssLeft;
  if (flags & MK_RBUTTON) s |= ssRight;
  if (flags & MK_MBUTTON) s |= ssMiddle;
  if (GetKeyState(VK_MENU) < 0) s |= ssAlt;
  return s;
}

// Wiring: WindowProc starts as WndProc. A font change runs FontChanged. A constraint change
// re-applies the current bounds so that SetBounds clamps them. A margin change realigns only when
// AlignWithMargins is set.
TControl::TControl(TComponent* owner) : TComponent(owner), FFont(std::make_unique<TFont>()) {
  WindowProc = [this](TMessage& m) { WndProc(m); };
  FFont->OnChange = [this](TObject*) { FontChanged(); };
  FConstraints.OnChange = [this](TObject*) { SetBounds(FLeft, FTop, FWidth, FHeight); };
  FMargins.OnChange = [this](TObject*) {
    if (FAlignWithMargins) RequestAlign();
  };
}

TControl::~TControl() {
  // csDestroying is set before the control is taken out of its parent's list.
  SetState(csDestroying, true);
  if (FParent) FParent->RemoveControl(this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == FParent) return;
  // Only the direct self-link is refused; deeper cycles are not checked here.
  if (parent == this) throw Exception("A control cannot have itself as its parent");
  // The control leaves the old parent before joining the new one, so it is never in two child
  // lists.
  if (FParent) FParent->RemoveControl(this);
  if (parent) {
    parent->InsertControl(this);
    if (FParentFont) {
      // Guards FontChanged, so that copying the parent's font (if Assign triggers OnChange) does
      // not clear FParentFont.
      FAssigningParentFont = true;
      FFont->Assign(parent->Font());
      FAssigningParentFont = false;
    }
    // Colour and show-hint are copied directly here, with no CM_ notification.
    if (FParentColor) FColor = parent->Color();
    if (FParentShowHint) FShowHint = parent->ShowHint();
    // While loading, the rules are recorded later in Loaded, once the final bounds are known.
    if (!HasState(csLoading)) UpdateAnchorRules();
    RequestAlign();
  }
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // The constraints adjust width and height first. Negative results are then clamped, for example
  // -5 becomes 0.
  FConstraints.Apply(width, height);
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  // Unchanged bounds return early, with no realign and no Resize.
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  const bool resized = width != FWidth || height != FHeight;
  StoreBounds(left, top, width, height);
  // With FAnchoring set, the bounds come from anchors or alignment. Re-recording rules from them
  // would lose the reference bounds, and requesting alignment would re-enter the parent's Realign.
  if (!FAnchoring && !HasState(csLoading)) UpdateAnchorRules();
  if (!FAnchoring) RequestAlign();
  // Resize runs only on a size change, not on a pure move.
  if (resized) Resize();
}

void TControl::SetClientSize(int width, int height) {
  const TRect client = ClientRect();
  // Adds the difference between the outer and client size. Example: width 100 with client width 96
  // and a requested client width of 200 gives width 204.
  SetBounds(FLeft, FTop, FWidth + width - client.Width(), FHeight + height - client.Height());
}

TPoint TControl::ClientOrigin() const {
  // A control without a parent reports its own position; the header describes this as the screen
  // position for forms.
  if (!FParent) return {FLeft, FTop};
  // Sums offsets up the parent chain. Example: parent client origin (100,50) and control at
  // (10,20) give (110,70).
  TPoint p = FParent->ClientOrigin();
  return {p.X + FLeft, p.Y + FTop};
}

TPoint TControl::ClientToScreen(TPoint p) const {
  TPoint o = ClientOrigin();
  return {p.X + o.X, p.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint p) const {
  TPoint o = ClientOrigin();
  return {p.X - o.X, p.Y - o.Y};
}

void TControl::SetAlign(TAlign align) {
  if (align == FAlign) return;
  FAlign = align;
  // Any real alignment resets anchors to left and top; alNone and alCustom keep the current
  // anchors. No anchor rules are recorded here.
  if (align != TAlign::alNone && align != TAlign::alCustom) FAnchors = akLeft | akTop;
  RequestAlign();
}

void TControl::SetAnchors(TAnchors anchors) {
  if (anchors == FAnchors) return;
  FAnchors = anchors;
  // New anchors take the current bounds as their reference at once, unless a stream is still
  // loading.
  if (!HasState(csLoading)) UpdateAnchorRules();
}

void TControl::SetAlignWithMargins(bool value) {
  if (value == FAlignWithMargins) return;
  FAlignWithMargins = value;
  RequestAlign();
}

void TControl::SetVisible(bool visible) {
  if (visible == FVisible) return;
  FVisible = visible;
  // The notification goes out first. RequestAlign then lets the parent lay out its children again
  // with this one shown or hidden.
  Perform(CM_VISIBLECHANGED, visible ? 1 : 0);
  RequestAlign();
}

// A control with no parent is never Showing in this base version.
bool TControl::Showing() const { return FVisible && FParent && FParent->Showing(); }

void TControl::SetEnabled(bool enabled) {
  if (enabled == FEnabled) return;
  FEnabled = enabled;
  Perform(CM_ENABLEDCHANGED);
}

void TControl::SetColor(TColor color) {
  if (color != FColor) {
    FColor = color;
    // Even an unchanged colour clears ParentColor, so it counts as the control's own and is
    // streamed.
    FParentColor = false;
    Perform(CM_COLORCHANGED);
  } else {
    FParentColor = false;
  }
}

void TControl::SetParentColor(bool value) {
  if (value == FParentColor) return;
  FParentColor = value;
  // Turning inheritance off keeps the current colour. Turning it on copies the parent's colour and
  // notifies only if it differs.
  if (value && FParent && FParent->Color() != FColor) {
    FColor = FParent->Color();
    Perform(CM_COLORCHANGED);
  }
}

void TControl::SetParentFont(bool value) {
  if (value == FParentFont) return;
  FParentFont = value;
  // Turning inheritance off leaves the current font as it is.
  if (value && FParent) {
    FAssigningParentFont = true;
    FFont->Assign(FParent->Font());
    FAssigningParentFont = false;
  }
}

void TControl::FontChanged() {
  // Any font change not caused by copying the parent's font makes the font the control's own.
  if (!FAssigningParentFont) FParentFont = false;
  Perform(CM_FONTCHANGED);
}

void TControl::SetShowHint(bool value) {
  // Cleared before the equality check, so setting the same value still stops inheritance.
  FParentShowHint = false;
  if (value == FShowHint) return;
  FShowHint = value;
  Perform(CM_SHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool value) {
  if (value == FParentShowHint) return;
  FParentShowHint = value;
  if (value && FParent && FParent->ShowHint() != FShowHint) {
    FShowHint = FParent->ShowHint();
    Perform(CM_SHOWHINTCHANGED);
  }
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
  if (menu == FPopupMenu) return;
  // Free notification moves from the old menu to the new one, so Notification clears FPopupMenu if
  // the menu is destroyed.
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = menu;
  if (menu) menu->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // The base class is handled first. Only the popup menu link is cleared here.
  if (operation == TOperation::opRemove && component == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::SetCursor(TCursor cursor) {
  if (cursor == FCursor) return;
  FCursor = cursor;
  Perform(CM_CURSORCHANGED);
}

void TControl::SetCaption(const std::string& caption) {
  // Controls with UTF-16 texts go through SetWideCaption, so the narrow and wide copies stay in
  // step.
  if (FWideTexts) {
    SetWideCaption(AnsiToWide(caption));
    return;
  }
  if (caption == FCaption) return;
  FCaption = caption;
  // TextChanged runs before CM_TEXTCHANGED goes out, and neither runs for an unchanged caption.
  TextChanged();
  Perform(CM_TEXTCHANGED);
}

// For controls without UTF-16 texts, the caption is converted on every call.
std::u16string TControl::WideCaption() const { return FWideTexts ? FWideCaption : AnsiToWide(FCaption); }

void TControl::SetWideCaption(const std::u16string& caption) {
  // Controls without UTF-16 texts convert and go through SetCaption, which compares the narrow
  // result.
  if (!FWideTexts) {
    SetCaption(WideToAnsi(caption));
    return;
  }
  if (caption == FWideCaption) return;
  FWideCaption = caption;
  FCaption = WideToAnsi(caption);
  TextChanged();
  Perform(CM_TEXTCHANGED);
}

void TControl::SetHint(const std::string& hint) {
  // Unlike the caption, the hint setters neither compare values nor send a notification.
  FHint = hint;
  if (FWideTexts) FWideHint = AnsiToWide(hint);
}

std::u16string TControl::WideHint() const { return FWideTexts ? FWideHint : AnsiToWide(FHint); }

void TControl::SetWideHint(const std::u16string& hint) {
  if (!FWideTexts) {
    // Controls without UTF-16 texts keep only the narrow copy.
    FHint = WideToAnsi(hint);
    return;
  }
  FWideHint = hint;
  FHint = WideToAnsi(hint);
}

void TControl::SetZOrder(bool topMost) {
  if (!FParent) return;
  // The order of the parent's FControls list is the paint order: the end is topmost.
  auto& list = FParent->FControls;
  auto it = std::find(list.begin(), list.end(), this);
  // A control not found in its parent's list is left alone.
  if (it == list.end()) return;
  list.erase(it);
  if (topMost)
    list.push_back(this);
  else
    list.insert(list.begin(), this);
  Invalidate();
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Result starts at 0, so a handler that sets nothing returns 0. Going through WindowProc lets
  // installed hooks see the message.
  TMessage message{msg, wParam, lParam, 0};
  WindowProc(message);
  return message.Result;
}

void TControl::Invalidate() {
  if (FParent && FParent->HandleAllocated()) {
    // The rectangle is in the parent's client coordinates. Nothing is invalidated while the parent
    // has no window handle; TRUE also erases the background.
    RECT r{FLeft, FTop, FLeft + FWidth, FTop + FHeight};
    InvalidateRect(FParent->Handle(), &r, TRUE);
  }
}

void TControl::RequestAlign() {
  // Without a parent, no alignment is requested.
  if (FParent) FParent->Realign();
}

void TControl::UpdateAnchorRules() {
  // Without a parent, the rules are cleared, so AnchorTo does nothing.
  if (!FParent) {
    FHasAnchorRules = false;
    return;
  }
  const TRect client = FParent->ClientRect();
  FAnchorBounds = BoundsRect();
  FAnchorParentSize = {client.Width(), client.Height()};
  FHasAnchorRules = true;
}

void TControl::AnchorTo(TSize parentClient) {
  // Exactly left plus top keeps the position and needs no work. Any other set, including left
  // alone, is computed.
  if (!FHasAnchorRules || FAnchors == (akLeft | akTop)) return;
  const TRect& o = FAnchorBounds;
  const int dx = parentClient.Width - FAnchorParentSize.Width;
  const int dy = parentClient.Height - FAnchorParentSize.Height;
  int left = o.Left, top = o.Top, width = o.Width(), height = o.Height();
  // Both sides anchored: the width grows by the parent's growth. Right only: the control moves
  // with the right edge. Neither side: the centre is scaled. Example: recorded parent width 200,
  // left 50, width 40, centre 70; at width 300, MulDiv(70,300,200) is 105, so left becomes 85.
  if ((FAnchors & akLeft) && (FAnchors & akRight))
    width = o.Width() + dx;
  else if (FAnchors & akRight)
    left = o.Left + dx;
  else if (!(FAnchors & akLeft) && FAnchorParentSize.Width > 0)
    left = MulDiv(o.Left + o.Width() / 2, parentClient.Width, FAnchorParentSize.Width) - width / 2;
  // The same three cases apply vertically. A recorded parent size of 0 skips scaling to avoid
  // dividing by zero.
  if ((FAnchors & akTop) && (FAnchors & akBottom))
    height = o.Height() + dy;
  else if (FAnchors & akBottom)
    top = o.Top + dy;
  else if (!(FAnchors & akTop) && FAnchorParentSize.Height > 0)
    top = MulDiv(o.Top + o.Height() / 2, parentClient.Height, FAnchorParentSize.Height) - height / 2;
  // Goes through PlaceAligned so the recorded reference bounds are kept and later resizes stay
  // relative to them.
  PlaceAligned(*this, left, top, width, height);
}

void TControl::PlaceAligned(TControl& control, int left, int top, int width, int height) {
  // The flag is set on the target control, which may be a child rather than this control.
  control.FAnchoring = true;
  try {
    control.SetBounds(left, top, width, height);
  } catch (...) {
    // Catches all and rethrows: the state is restored for every error, which goes on to the caller.
    control.FAnchoring = false;
    throw;
  }
  control.FAnchoring = false;
}

TWinControl* TControl::ParentForm() const {
  // Walks the parents upward and returns the first that is a form.
  for (TWinControl* c = FParent; c; c = c->Parent())
    if (c->IsForm()) return c;
  return nullptr;
}

TComponent* TControl::GetParentComponent() const { return FParent; }

void TControl::SetParentComponent(TComponent* parent) {
  // A parent component that is not a TWinControl is ignored.
  if (auto* win = dynamic_cast<TWinControl*>(parent)) SetParent(win);
}

void TControl::Loaded() {
  TComponent::Loaded();
  // Records anchor rules once a stream has set the final bounds, because the setters skip this
  // while loading.
  UpdateAnchorRules();
}

void TControl::DefaultHandler(TMessage& message) { message.Result = 0; }

void TControl::HandleMouse(TMessage& m) {
  // GET_X_LPARAM keeps the coordinates signed, so points left of or above the control under
  // capture come out negative.
  const int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
  const TShiftState shift = MouseShiftState(m.WParam);
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Capture on press makes the release arrive even outside the control.
      if (FControlStyle & csCaptureMouse) SetMouseCapture(true);
      if (FControlStyle & csClickEvents) FClicked = true;
      // DblClick fires before MouseDown. Only the left double-click adds ssDouble; right and
      // middle double-clicks arrive as plain presses.
      if (m.Msg == WM_LBUTTONDBLCLK && (FControlStyle & csDoubleClicks)) DblClick();
      MouseDown(TMouseButton::mbLeft, shift | (m.Msg == WM_LBUTTONDBLCLK ? static_cast<TShiftState>(ssDouble) : 0u), x, y);
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      MouseDown(TMouseButton::mbRight, shift, x, y);
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      MouseDown(TMouseButton::mbMiddle, shift, x, y);
      break;
    case WM_LBUTTONUP: {
      // The flag is cleared and capture released before Click runs. Example: a press at (5,5)
      // released at (-3,5) lies outside ClientRect, so only MouseUp fires.
      const bool clicked = FClicked;
      FClicked = false;
      if (FControlStyle & csCaptureMouse) SetMouseCapture(false);
      if (clicked && ClientRect().Contains({x, y})) Click();
      MouseUp(TMouseButton::mbLeft, shift, x, y);
      break;
    }
    case WM_RBUTTONUP: MouseUp(TMouseButton::mbRight, shift, x, y); break;
    case WM_MBUTTONUP: MouseUp(TMouseButton::mbMiddle, shift, x, y); break;
    case WM_MOUSEMOVE: MouseMove(shift, x, y); break;
  }
}

void TControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      // Presses cancel a pending hint; releases do not.
      if (m.Msg != WM_LBUTTONUP && m.Msg != WM_RBUTTONUP && m.Msg != WM_MBUTTONUP) HintManager().CancelHint();
      HandleMouse(m);
      DefaultHandler(m);
      return;
    case WM_MOUSEMOVE:
      // The first move after a leave counts as entering. Only windowed controls with a handle ask
      // the system to send WM_MOUSELEAVE here.
      if (!FMouseInClient) {
        FMouseInClient = true;
        if (auto* self = dynamic_cast<TWinControl*>(this); self && self->HandleAllocated()) {
          TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, self->Handle(), 0};
          TrackMouseEvent(&track);
        }
        Perform(CM_MOUSEENTER);
      }
      HandleMouse(m);
      DefaultHandler(m);
      return;
    case WM_MOUSELEAVE:
      if (FMouseInClient) {
        FMouseInClient = false;
        Perform(CM_MOUSELEAVE);
      }
      DefaultHandler(m);
      return;
    case CM_MOUSEENTER:
      // Forwarded to each parent with LParam naming the child. A parent receiving nonzero LParam
      // only forwards further, so the hint manager and OnMouseEnter run only for the control
      // actually entered.
      if (FParent) FParent->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(this));
      if (m.LParam == 0) {
        HintManager().MouseEntered(this);
        OnMouseEnter(this);
      }
      return;
    case CM_MOUSELEAVE:
      // The leave path mirrors the enter path, forwarding up the parents with the child in LParam.
      if (FParent) FParent->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(this));
      if (m.LParam == 0) {
        HintManager().MouseLeft(this);
        OnMouseLeave(this);
      }
      return;
    case WM_CONTEXTMENU:
      if (FPopupMenu && FPopupMenu->AutoPopup()) {
        int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
        // An lParam of -1 marks a keyboard-invoked context menu, which then opens at the control's
        // centre in screen coordinates.
        if (m.LParam == -1) {
          TPoint centre = ClientToScreen({FWidth / 2, FHeight / 2});
          x = centre.X;
          y = centre.Y;
        }
        FPopupMenu->SetPopupComponent(this);
        FPopupMenu->Popup(x, y);
        // Result 1 marks the message handled. Without an auto-popup menu, the default handler
        // runs.
        m.Result = 1;
        return;
      }
      DefaultHandler(m);
      return;
    case WM_SETCURSOR:
      // Only the client-area hit test applies, and crDefault falls through. An id missing from the
      // table, such as crNone, leaves the cursor null, and SetCursor(nullptr) hides it.
      if (FCursor != crDefault && LOWORD(m.LParam) == HTCLIENT) {
        static const std::pair<TCursor, LPCWSTR> cursors[] = {
            {crArrow, IDC_ARROW},   {crCross, IDC_CROSS},   {crIBeam, IDC_IBEAM},         {crSizeNESW, IDC_SIZENESW},
            {crSizeNS, IDC_SIZENS}, {crSizeNWSE, IDC_SIZENWSE}, {crSizeWE, IDC_SIZEWE},   {crUpArrow, IDC_UPARROW},
            {crHourGlass, IDC_WAIT}, {crNo, IDC_NO},         {crAppStart, IDC_APPSTARTING}, {crHelp, IDC_HELP},
            {crHandPoint, IDC_HAND}, {crSizeAll, IDC_SIZEALL}};
        HCURSOR cursor = nullptr;
        for (auto& [id, name] : cursors)
          if (id == FCursor) cursor = LoadCursorW(nullptr, name);
        ::SetCursor(cursor);
        m.Result = 1;
        return;
      }
      DefaultHandler(m);
      return;
    case CM_PARENTCOLORCHANGED:
      // Notifications from the parent update inherited values only when they differ. They
      // re-Perform the control's own change message so a repaint follows, and they never reach
      // DefaultHandler.
      if (FParentColor && FParent) {
        if (FColor != FParent->Color()) {
          FColor = FParent->Color();
          Perform(CM_COLORCHANGED);
        }
      }
      return;
    case CM_PARENTFONTCHANGED:
      if (FParentFont && FParent) {
        FAssigningParentFont = true;
        FFont->Assign(FParent->Font());
        FAssigningParentFont = false;
      }
      return;
    case CM_PARENTSHOWHINTCHANGED:
      if (FParentShowHint && FParent && FShowHint != FParent->ShowHint()) {
        FShowHint = FParent->ShowHint();
        Perform(CM_SHOWHINTCHANGED);
      }
      return;
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
      // A colour or font change only repaints the control's rectangle.
      Invalidate();
      return;
    case CM_VISIBLECHANGED:
    case CM_ENABLEDCHANGED:
    case CM_SHOWINGCHANGED:
    case CM_TEXTCHANGED:
    case CM_SHOWHINTCHANGED:
    case CM_CURSORCHANGED:
      // These notifications have no base behaviour; Result stays at the 0 that Perform set.
      return;
  }
  // Messages not handled above fall through to DefaultHandler.
  DefaultHandler(m);
}
