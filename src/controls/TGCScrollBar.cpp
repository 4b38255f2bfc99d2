/*
 * Builds a scroll bar as a border control with two arrow buttons, each Scaled(15) square, one at
 * each end, and a thumb rectangle on the track between them. Max, PageSize and Position clamp
 * their input, recompute the thumb and repaint. A change of Position fires OnChange with the
 * difference. WndProc turns left-button presses and drags along the track into positions. A bar
 * with no parent belongs to a panel: its window is placed in the owner's window and it passes the
 * mouse wheel on to its owner.
 */
#include "TGCScrollBar.h"

#include <cmath>
#include <memory>

#include <windowsx.h>

#include "GCApplyColors.h"
#include "TGCArrowButton.h"
#include "graphics/drawables/TLine.h"
#include "graphics/drawables/TRectangle.h"

namespace {

// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& BorderNames() {
  static const std::vector<std::string> names = {"bkLeft", "bkTop", "bkRight", "bkBottom"};
  return names;
}
// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& KindNames() {
  static const std::vector<std::string> names = {"sbHorizontal", "sbVertical"};
  return names;
}

bool ScrollBarRule(TControl& control, bool, bool& changed) {
  auto* bar = dynamic_cast<TGCScrollBar*>(&control);
  if (!bar) return false;
  changed = StoreGCEdges(*bar, GCColors[crScrollBarEdge]) || changed;
  // The thumb is filled with the same edge colour as the edges.
  changed = StoreGCFill(&bar->Thumb(), GCColors[crScrollBarEdge]) || changed;
  return true;
}


}  // namespace

VELTRIM_CLASS_INFO_IMPL(TGCScrollBar, TGCBorderControl, [](TPublisher<TGCScrollBar>& p) {
  p.Set("Borders", BorderNames(), [](TGCScrollBar& b) { return b.Borders(); },
        [](TGCScrollBar& b, int64_t v) { b.SetBorders(static_cast<TGCBorders>(v) & GCAllBorders); }, bkLeft);
  p.Enum("Kind", KindNames(), [](TGCScrollBar& b) { return static_cast<int>(b.Kind()); },
         [](TGCScrollBar& b, int64_t v) {
           if (v == 0 || v == 1) b.SetKind(static_cast<TScrollBarKind>(v));
         },
         static_cast<int>(TScrollBarKind::sbVertical));
  p.Float("Max", [](TGCScrollBar& b) { return b.Max(); }, [](TGCScrollBar& b, double v) { b.SetMax(v); });
  p.Float("PageSize", [](TGCScrollBar& b) { return b.PageSize(); },
          [](TGCScrollBar& b, double v) { b.SetPageSize(v); });
  p.Float("Position", [](TGCScrollBar& b) { return b.Position(); },
          [](TGCScrollBar& b, double v) { b.SetPosition(v); });
  p.Event("OnChange", &TGCScrollBar::OnChange);
})

TGCScrollBar::TGCScrollBar(TComponent* owner) : TGCBorderControl(owner) {
  static const bool rule = (RegisterGCColorRule(gcoScrollBars, ScrollBarRule), true);
  (void)rule;
  auto thumb = std::make_unique<TRectangle>();
  thumb->SetPenWidth(0);
  thumb->SetVisible(false);
  FThumb = thumb.get();
  AddDrawable(thumb.release());
  FBack = new TGCArrowButton(this);
  FBack->SetParent(this);
  // The arrows step by 1; SetPosition clamps the result, so stepping past either end does nothing.
  FBack->OnClick = [this](TObject*) { SetPosition(FPosition - 1); };
  FForward = new TGCArrowButton(this);
  FForward->SetParent(this);
  FForward->OnClick = [this](TObject*) { SetPosition(FPosition + 1); };
  SetKind(TScrollBarKind::sbVertical);
}

// Setting csDestroying makes WndProc stop handling mouse input while the bar and its arrow buttons
// are torn down.
TGCScrollBar::~TGCScrollBar() { SetState(csDestroying, true); }

void TGCScrollBar::CreateParams(TCreateParams& params) {
  TGCBorderControl::CreateParams(params);
  if (!Parent()) {
    // A panel's bar: a window inside the panel's window, no child control.
    HWND window = FParentWindow;
    // FParentWindow comes first, then the owner's window if it has a handle; otherwise the parent
    // stays null.
    if (!window)
      if (auto* owner = dynamic_cast<TWinControl*>(Owner()); owner && owner->HandleAllocated()) window = owner->Handle();
    params.WndParent = window;
  }
}

void TGCScrollBar::SetKind(TScrollBarKind kind) {
  FKind = kind;
  if (kind == TScrollBarKind::sbVertical) {
    // Only the thickness is set; the length along the track is left to the caller.
    SetWidth(Scaled(15));
    SetBorders(bkLeft);
    FBack->SetKind(TGCArrowKind::akUp);
    FForward->SetKind(TGCArrowKind::akDown);
  } else {
    SetHeight(Scaled(15));
    SetBorders(bkTop);
    FBack->SetKind(TGCArrowKind::akLeft);
    FForward->SetKind(TGCArrowKind::akRight);
  }
  RequestRebuild();
}

void TGCScrollBar::SetMax(double value) {
  // A negative or NaN Max becomes 0, which hides the thumb.
  if (value < 0 || std::isnan(value)) value = 0;
  if (value == FMax) return;
  FMax = value;
  UpdateThumb();
  RequestRepaint();
}

void TGCScrollBar::SetPageSize(double value) {
  // Written as !(value >= 1) so that NaN also becomes 1.
  if (!(value >= 1)) value = 1;
  if (value == FPageSize) return;
  FPageSize = value;
  UpdateThumb();
  RequestRepaint();
}

void TGCScrollBar::SetPosition(double value) {
  if (std::isnan(value)) value = 0;
  // The value is rounded first and then clamped to [0, Max], e.g. 7.6 with Max 5 becomes 8 and
  // then 5.
  value = std::round(value);
  if (value > FMax) value = FMax;
  if (value < 0) value = 0;
  if (value == FPosition) return;
  const double old = FPosition;
  FPosition = value;
  UpdateThumb();
  RequestRepaint();
  // The argument is the signed difference, e.g. 2 for a move from 3 to 5.
  if (OnChange && !Loading()) OnChange(this, FPosition - old);
}

int TGCScrollBar::TrackLength() const { return FKind == TScrollBarKind::sbVertical ? Height() : Width(); }

double TGCScrollBar::ThumbLength() const {
  const double l = TrackLength();
  if (FMax == 0 || l == 0) return 0;
  // The track length less both arrow buttons, over the track length, times PageSize² / (Max +
  // PageSize). Example: Height 200, Scaled(15) 15, PageSize 50, Max 50 gives 170/200 × 2500/100 =
  // 21.25.
  return (l - 2.0 * Scaled(15)) / l * FPageSize * FPageSize / (FMax + FPageSize);
}

double TGCScrollBar::ThumbOffset() const {
  if (FMax == 0) return 0;
  // The offset is Position/Max of the room left for the thumb to move in; with the numbers above,
  // Position 25 gives 25/50 × (200 − 30 − 21.25) = 74.375.
  return FPosition / FMax * (TrackLength() - 2.0 * Scaled(15) - ThumbLength());
}

void TGCScrollBar::UpdateThumb() {
  const double length = ThumbLength(), d = ThumbOffset(), s = Scaled(15);
  // A length of 0 (Max 0 or an empty track) hides the thumb.
  FThumb->SetVisible(length > 0);
  if (FKind == TScrollBarKind::sbVertical)
    FThumb->SetCorners(1, -s - d, Width() - 1, -s - d - length);
  else
    FThumb->SetCorners(s + d, -1, s + d + length, 1 - Height());
  FThumb->InvalidateBounds();
}

void TGCScrollBar::BuildDrawables() {
  TGCBorderControl::BuildDrawables();
  const int s = Scaled(15);
  FBack->SetBounds(0, 0, s, s);
  if (FKind == TScrollBarKind::sbVertical)
    FForward->SetBounds(0, Height() - s, s, s);
  else
    FForward->SetBounds(Width() - s, 0, s, s);
  // The thumb is placed again here because its length and offset depend on the size just laid out.
  UpdateThumb();
}

bool TGCScrollBar::HasFocus() const { return Focused() || FBack->Focused() || FForward->Focused(); }

void TGCScrollBar::DragTo(int alongTrack) {
  // p is where the thumb's start should go so that the grabbed point stays under the pointer.
  // Example: free room 148.75, Max 50, pointer at 100 with no grab offset gives p 85 and a
  // position of about 28.57, which rounds to 29.
  const double p = alongTrack - Scaled(15) - FGrabOffset;
  const double free = TrackLength() - 2.0 * Scaled(15) - ThumbLength();
  // With no free room the division is skipped.
  if (free != 0) SetPosition(p / free * FMax);
}

void TGCScrollBar::WndProc(TMessage& message) {
  TGCBorderControl::WndProc(message);
  // The base handles the message first; while destroying or designing, nothing more is done.
  if (HasState(csDestroying) || HasState(csDesigning)) return;
  const bool vertical = FKind == TScrollBarKind::sbVertical;
  // The coordinate is read for every message but used only by the two mouse cases below.
  const int along = vertical ? GET_Y_LPARAM(message.LParam) : GET_X_LPARAM(message.LParam);
  switch (message.Msg) {
    case WM_LBUTTONDOWN: {
      // Where the thumb lies along the track, in client pixels.
      const double start = Scaled(15) + ThumbOffset(), length = ThumbLength();
      // A press on the thumb keeps the point where it was grabbed; a press elsewhere uses offset
      // 0, so the thumb's start jumps to the pointer.
      FGrabOffset = (length > 0 && along >= start && along <= start + length) ? static_cast<int>(along - start) : 0;
      DragTo(along);
      break;
    }
    case WM_MOUSEMOVE:
      // A move drags only while the left button is held.
      if (message.WParam & MK_LBUTTON) DragTo(along);
      break;
    default:
      break;
  }
}

bool TGCScrollBar::MouseWheelStep(bool down, bool underPointer) {
  (void)underPointer;
  // A bar of a panel's own (owned, no parent) scrolls its panel.
  if (auto* owner = dynamic_cast<TGCControl*>(Owner()); owner && !Parent()) return owner->MouseWheelStep(down, false);
  return false;
}
