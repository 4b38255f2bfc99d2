/*
 * Base of the toolkit's controls, which draw their drawables into one bitmap held by their root
 * control, the topmost toolkit control up the parent and owner chain. Changes only set flags
 * (FNeedsBuild, FColorsDirty), and RequestRepaint marks the root and posts it a single
 * WM_GCIDLEPAINT. On that message the root validates its tree (build, then colours), renders
 * itself and every child into its bitmap through RenderInto, and copies the bitmap to the screen.
 * The other controls' WM_PAINT copy their part from the root's bitmap. Also here: the global
 * scale, saving and restoring focus, tab and arrow navigation, wheel routing, and whole-form
 * helpers.
 */
#include "TGCControl.h"

#include <algorithm>
#include <cmath>

#include <windowsx.h>

#include "GCApplyColors.h"
#include "GCColors.h"
#include "TMouseMoveHelper.h"
#include "classlib/TBitmap.h"
#include "classlib/TForm.h"
#include "common/CaughtErrors.h"
#include "common/Win32Text.h"
#include "graphics/TAgg2D.h"
#include "graphics/drawables/DrawFailures.h"
#include "graphics/drawables/TDrawable.h"

namespace {

// A message number of the toolkit's range that nothing posts.
constexpr UINT WM_GCNEVERPOSTED = WM_USER + 10031;

// One global ratio for every control; Scaled rounds through MulDiv, so with 3/2 Scaled(15) is 23.
int ScaleNumerator = 1;
int ScaleDenominator = 1;

bool Meets(const TRect& a, const TRect& b) {
  // Edges only touching do not meet: a right edge of 10 against a left edge of 10 gives false.
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// The child's bounds meet the parent's client rectangle.
bool ChildInClient(const TWinControl& parent, const TControl& child) {
  const TRect client{0, 0, parent.Width(), parent.Height()};
  return Meets(client, child.BoundsRect());
}

bool MeetsWorld(const TDoubleRect& a, const TDoubleRect& b) {
  // Unlike Meets, the edges count: world rectangles that only touch do meet.
  return a.X0 <= b.X1 && b.X0 <= a.X1 && a.Y0 <= b.Y1 && b.Y0 <= a.Y1;
}

TWinControl* TopForm(TControl& control) {
  TWinControl* form = control.ParentForm();
  return form;
}

}  // namespace

int GCScaleNumerator() { return ScaleNumerator; }
int GCScaleDenominator() { return ScaleDenominator; }

void SetGCScale(int numerator, int denominator) {
  // A zero or negative part leaves the scale as it was.
  if (numerator <= 0 || denominator <= 0) return;
  ScaleNumerator = numerator;
  ScaleDenominator = denominator;
}

int Scaled(int n) { return MulDiv(n, ScaleNumerator, ScaleDenominator); }

VELTRIM_CLASS_INFO_IMPL(TGCControl, TGraphControl, [](TPublisher<TGCControl>& p) {
  p.Bool("AutoStyle", [](TGCControl& c) { return c.AutoStyle(); },
         [](TGCControl& c, int64_t v) { c.SetAutoStyle(v != 0); }, true);
  p.Event("OnApplyColors", &TGCControl::OnApplyColors);
  p.Event("OnIdlePaint", &TGCControl::OnIdlePaint);
  p.Event("OnPaint", &TGCControl::OnPaint);
}, false)

TGCControl::TGCControl(TComponent* owner) : TGraphControl(owner) {
  FControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csDoubleClicks | csReplicatable;
  SetShowHint(true);
}

TGCControl::~TGCControl() {
  // Marked destroying first, so RequestRepaint and the window procedure do nothing during
  // teardown.
  SetState(csDestroying, true);
  // The shared mouse helper must not keep pointing at this control or keep its timer running for
  // it.
  if (MouseMoveHelper().Button == this) {
    MouseMoveHelper().Button = nullptr;
    MouseMoveHelper().Timer().SetEnabled(false);
  }
  if (FBringButton) {
    try {
      FBringButton->BringTargetDestroyed(this);
    } catch (...) {
      // Catches all (a destructor): the control goes whatever its button does; the error is logged.
      LogCaughtError("Telling a button of its destroyed target");
    }
  }
}

void TGCControl::EditPointerDown(TMouseButton, TShiftState, double, double) {}
void TGCControl::EditPointerMove(TShiftState, double, double) {}
void TGCControl::EditPointerUp(TMouseButton, TShiftState, double, double) {}

bool TGCControl::Loading() const {
  // Only this control's and its direct parent's loading state count.
  if (HasState(csLoading)) return true;
  return Parent() && Parent()->HasState(csLoading);
}

// ---- Colours.

bool TGCControl::ApplyColors(bool hover) {
  // Focus counts as hover. A handler may clear doDefault to skip the default colours, and whenever
  // a handler exists the colours count as changed.
  const bool effectiveHover = hover || HasFocus();
  bool doDefault = true;
  bool changed = false;
  if (OnApplyColors) {
    OnApplyColors(this, effectiveHover, doDefault);
    changed = true;
  }
  // ApplyGCColors comes first in the expression, so it runs even when changed is already true.
  if (doDefault) changed = ApplyGCColors(*this, effectiveHover) || changed;
  return changed;
}

void TGCControl::ColorsChanged() {
  FColorsDirty = true;
  RequestRepaint();
}

void TGCControl::ApplyColorsAndRepaint(bool hover) {
  // Not built yet: the colours are left to the first validation, which builds and then colours.
  if (FNeedsBuild) {
    // Not built yet: the first validation colours it.
    FColorsDirty = true;
    RequestRepaint();
    return;
  }
  if (ApplyColors(hover)) RequestRepaint();
}

void TGCControl::SetAutoStyle(bool value) {
  if (value == FAutoStyle) return;
  FAutoStyle = value;
  ColorsChanged();
  RequestRebuild();
}

void TGCControl::SetAutoSize(bool value) {
  if (value == FAutoSize) return;
  FAutoSize = value;
  // Turning AutoSize off keeps the current size and forces no rebuild.
  if (value) RequestRebuild();
}

void TGCControl::SetTransparent(bool value) {
  if (value == FTransparent) return;
  FTransparent = value;
  FColorsDirty = true;
  RequestRebuild();
}

// ---- The tree.

TGCControl* TGCControl::RootControl() {
  TGCControl* root = this;
  // Climbs through parents, or the owner where there is no parent, as long as the next one is a
  // toolkit control and not this one; the guard bounds the climb at 10000 steps should the chain
  // loop.
  for (int guard = 0; guard < 10000; ++guard) {
    TComponent* up = root->Parent();
    if (!up) up = root->Owner();
    auto* next = dynamic_cast<TGCControl*>(up);
    if (!next || next == this) break;
    root = next;
  }
  return root;
}

namespace {

// The next member up the chain: the parent, or a toolkit owner where there
// is no parent.
const TControl* Up(const TControl* c) {
  // A non-toolkit owner ends the chain here, as in RootControl.
  if (c->Parent()) return c->Parent();
  return dynamic_cast<const TGCControl*>(c->Owner());
}

}  // namespace

// Any disabled control on the chain up disables this one; EffectivelyVisible walks the same chain
// for visibility.
bool TGCControl::EffectivelyEnabled() const {
  int guard = 0;
  for (const TControl* c = this; c && guard < 10000; c = Up(c), ++guard)
    if (!c->Enabled()) return false;
  return true;
}

bool TGCControl::EffectivelyVisible() const {
  int guard = 0;
  for (const TControl* c = this; c && guard < 10000; c = Up(c), ++guard)
    if (!c->Visible()) return false;
  return true;
}

TPoint TGCControl::OffsetFromRoot() {
  TGCControl* root = RootControl();
  if (root == this) return {0, 0};
  // Through the parents when the root is one of them; else on the screen.
  int x = 0, y = 0;
  // A child at (5, 7) in a parent at (10, 20) that sits directly in the root gives (15, 27).
  for (TControl* c = this; c; c = c->Parent()) {
    if (c == root) return {x, y};
    x += c->Left();
    y += c->Top();
  }
  // The root is not up the parent chain (reached through an owner): the two client origins on the
  // screen give the offset.
  const TPoint mine = ClientOrigin(), its = root->ClientOrigin();
  return {mine.X - its.X, mine.Y - its.Y};
}

TColor TGCControl::RootBackground() {
  if (FTransparent && Parent() && Parent()->IsForm()) {
    // The form's own role (popup windows are menus), else the window fill.
    const LRESULT role = Parent()->Perform(WM_GCGETFILLROLE);
    const bool own = role > 0 && role <= static_cast<LRESULT>(GCColors.size());
    return GCColors[own ? static_cast<TGCColorRole>(role - 1) : crWindowFill];
  }
  return static_cast<TColor>(ColorToRGB(Color()));
}

// ---- Requests.

void TGCControl::RequestRebuild() {
  FNeedsBuild = true;
  RequestRepaint();
}

void TGCControl::RequestRepaint() {
  if (HasState(csDestroying)) return;
  TGCControl* root = RootControl();
  // The root is marked even when nothing is shown, so the next idle paint renders this change.
  root->FRepaintPending = true;
  if (!root->HandleAllocated() || root->HasState(csDestroying)) return;
  TWinControl* form = TopForm(*root);
  // At design time it always counts as shown; otherwise the top form's visibility decides, or the
  // root window's own when there is no form.
  const bool shows = HasState(csDesigning) || (form ? form->Visible() : IsWindowVisible(root->FHandle) != FALSE);
  if (!shows) return;
  MSG queued;
  // An idle-paint message already queued for the root covers this request, so at most one waits at
  // a time.
  if (PeekMessageW(&queued, root->FHandle, WM_GCIDLEPAINT, WM_GCIDLEPAINT, PM_NOREMOVE)) return;
  PostMessageW(root->FHandle, WM_GCIDLEPAINT, 0, 0);
}

bool TGCControl::IdlePaint() {
  if (!FRepaintPending) return false;
  // Validate runs before the flag is cleared, and the render follows it, so requests made while
  // building and colouring are drawn in this same pass.
  Validate();
  FRepaintPending = false;
  if (FRedrawSuspended) {
    FRedrawSuspended = false;
    // Drawing held off by SetBounds starts again here.
    if (HandleAllocated()) SendMessageW(FHandle, WM_SETREDRAW, TRUE, 0);
  }
  if (Width() <= 0 || Height() <= 0) return false;
  TLayout& view = View();
  view.SetPixelSize(Width(), Height());
  // The world's y runs from -Height at the bottom to 0 at the top, so the top-left pixel is world
  // (0, 0).
  view.SetWorld({0, -static_cast<double>(Height()), static_cast<double>(Width()), 0});
  // Only the colour's low 24 bits are used to clear the background.
  view.Clear(StoredColour(RootBackground() & 0xFFFFFF));
  RenderInto(*this);
  ++FRootRenders;
  return true;
}

void TGCControl::ShowRootBitmap(bool now) {
  if (!HandleAllocated()) return;
  // The children copy their parts when they paint; the root copies its own
  // at once.
  RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_ALLCHILDREN | (now ? RDW_UPDATENOW : 0));
  // Without an immediate update the root copies its pixels itself and validates its window, so no
  // second paint of its own follows.
  if (TBitmap* bitmap = View().Bitmap(); bitmap && !now) {
    HDC dc = GetDC(FHandle);
    if (dc) {
      GdiFlush();
      BitBlt(dc, 0, 0, Width(), Height(), bitmap->Canvas().Handle(), 0, 0, SRCCOPY);
      ReleaseDC(FHandle, dc);
      ValidateRect(FHandle, nullptr);
    }
  }
}

void TGCControl::HandleIdlePaintMessage() {
  if (!FRepaintPending) return;
  if (!IdlePaint()) return;
  ShowRootBitmap(false);
  // The parent's area under the control is invalidated and erased, so anything drawn there is
  // painted again.
  if (Parent() && Parent()->HandleAllocated()) {
    const RECT r{Left(), Top(), Left() + Width(), Top() + Height()};
    InvalidateRect(Parent()->Handle(), &r, TRUE);
  }
  OnIdlePaint(this);
}

void TGCControl::RepaintNow() {
  // Only when the control can be seen through every level up to the form.
  for (TControl* c = this; c && c->Parent(); c = c->Parent()) {
    TWinControl* parent = c->Parent();
    if (parent->IsForm()) break;
    const TRect mine = c->BoundsRect();
    if (!Meets(mine, {0, 0, parent->Width(), parent->Height()})) return;
  }
  TGCControl* root = RootControl();
  root->FRepaintPending = true;
  if (root->IdlePaint()) {
    root->ShowRootBitmap(true);
    // Under Wine a window's pixels reach the screen when the thread looks
    // at its queue (or, at the next paint, when it has not for a while); a
    // caller that never returns to the loop would show each state late. A
    // look for a message that is never posted hands the fresh pixels over
    // and takes nothing from the queue.
    MSG none;
    PeekMessageW(&none, root->FHandle, WM_GCNEVERPOSTED, WM_GCNEVERPOSTED, PM_NOREMOVE | PM_NOYIELD);
  }
}

// ---- Validate and render.

void TGCControl::Validate() {
  // A hidden control skips its whole subtree; while loading only its own build and colours are
  // skipped, and its children are still visited.
  if (!Visible()) return;
  if (!Loading()) {
    if (FNeedsBuild) {
      BuildDrawables();
      FNeedsBuild = false;
    }
    if (FColorsDirty) {
      ApplyColors(false);
      FColorsDirty = false;
    }
  }
  for (int i = 0; i < ControlCount(); ++i) {
    auto* child = dynamic_cast<TGCControl*>(Controls(i));
    // Children lying wholly outside the client area are not validated.
    if (child && ChildInClient(*this, *child)) child->Validate();
  }
}

void TGCControl::RenderInto(TGCControl& root) {
  if (!Visible() || Width() <= 0 || Height() <= 0) return;
  TLayout& view = root.View();
  TAgg2D* surface = view.Surface();
  if (!surface) return;
  const TPoint offset = OffsetFromRoot();
  const double rootW = root.Width(), rootH = root.Height();
  const TDoubleRect kept = view.World();
  const TDoubleRect keptClip = surface->GetClipBox();
  // This control's world lands on its place in the root's bitmap.
  view.SetWorld({-static_cast<double>(offset.X), offset.Y - rootH, rootW - offset.X, static_cast<double>(offset.Y)});
  // The clip is the overlap of the kept clip and this control's pixel rectangle, and it is put
  // back at the end.
  surface->ClipBox(std::max(keptClip.X0, static_cast<double>(offset.X)),
                   std::max(keptClip.Y0, static_cast<double>(offset.Y)),
                   std::min(keptClip.X1, static_cast<double>(offset.X + Width())),
                   std::min(keptClip.Y1, static_cast<double>(offset.Y + Height())));
  // The rectangle region of the client area clips what the system draws.
  const double w = Width(), h = Height();
  const TDoublePoint corners[5] = {{0, 0}, {w, 0}, {w, -h}, {0, -h}, {0, 0}};
  view.ClipToPolygon(corners, 5);
  view.PushClip();
  const TDoubleRect client{0, -h, w, 0};
  for (TDrawable* d : Drawables()) {
    if (!d || !d->Visible()) continue;
    TDoubleRect bounds;
    d->GetBounds(true, bounds);
    // Drawables whose bounds miss the client rectangle are not drawn.
    if (!MeetsWorld(bounds, client)) continue;
    try {
      d->Draw(view, true);
      ++FDrawnCount;
    } catch (const std::exception&) {
      // A drawable that cannot draw is left out, counted and logged.
      NoteDrawFailure(*d);
    }
  }
  // The world is restored before the children, since each child sets its own from the root's.
  view.SetWorld(kept);
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* child = Controls(i);
    if (!ChildInClient(*this, *child)) continue;
    // Toolkit children render recursively; native windows paint themselves into the bitmap's
    // canvas at their offset; other controls get WM_PAINT with the canvas origin moved. GdiFlush
    // on each side keeps batched GDI drawing in order with the surface's writes to the same
    // bitmap.
    if (auto* gc = dynamic_cast<TGCControl*>(child)) {
      gc->RenderInto(root);
    } else if (auto* win = dynamic_cast<TWinControl*>(child); win && win->Visible()) {
      GdiFlush();
      win->PaintTo(view.Canvas().Handle(), offset.X + child->Left(), offset.Y + child->Top());
      GdiFlush();
    } else if (child->Visible()) {
      HDC dc = view.Canvas().Handle();
      GdiFlush();
      const int saved = SaveDC(dc);
      // A negative window origin puts the child's (0, 0) at its place in the root's bitmap.
      SetWindowOrgEx(dc, -(offset.X + child->Left()), -(offset.Y + child->Top()), nullptr);
      child->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
      RestoreDC(dc, saved);
      GdiFlush();
    }
  }
  view.PopClip();
  surface->ClipBox(keptClip.X0, keptClip.Y0, keptClip.X1, keptClip.Y1);
}

// ---- Painting the window.

void TGCControl::PaintFromRoot() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(FHandle, &ps);
  TGCControl* root = RootControl();
  // A copy now would show stale pixels, so the paint is ended empty and a render is asked for.
  if (FNeedsBuild || root->FRepaintPending) {
    // The tree renders first; its idle paint shows this part then.
    EndPaint(FHandle, &ps);
    RequestRepaint();
    return;
  }
  if (TBitmap* bitmap = root->View().Bitmap(); bitmap && dc && root->View().Width() > 0) {
    const TPoint offset = OffsetFromRoot();
    GdiFlush();
    // The root's bitmap is read at this control's offset, so each window shows its own part.
    BitBlt(dc, 0, 0, Width(), Height(), bitmap->Canvas().Handle(), offset.X, offset.Y, SRCCOPY);
  }
  EndPaint(FHandle, &ps);
}

// ---- Sizes.

void TGCControl::SetBounds(int left, int top, int width, int height) {
  if (left == Left() && top == Top() && width == Width() && height == Height()) return;
  TGCControl* root = RootControl();
  const bool wasSuspended = root->FRedrawSuspended;
  // While the top form shows, the root stops redrawing until the next idle paint, so a string of
  // bound changes is not drawn half done.
  if (!wasSuspended && root->Parent() && root->HandleAllocated() && !root->HasState(csDestroying)) {
    TWinControl* form = TopForm(*root);
    if (form && form->Visible()) {
      SendMessageW(root->FHandle, WM_SETREDRAW, FALSE, 0);
      root->FRedrawSuspended = true;
    }
  }
  const int oldLeft = Left(), oldTop = Top(), oldWidth = Width(), oldHeight = Height();
  TCustomControl::SetBounds(left, top, width, height);
  const bool changed = Left() != oldLeft || Top() != oldTop || Width() != oldWidth || Height() != oldHeight;
  if (changed) {
    // Only a size change rebuilds; a move just repaints.
    if (Width() != oldWidth || Height() != oldHeight) FNeedsBuild = true;
    // Only the root keeps a bitmap of its size; every other control gets a pixel size of 0.
    if (root == this)
      View().SetPixelSize(Width(), Height());
    else
      View().SetPixelSize(0, 0);
    View().SetWorld({0, -static_cast<double>(Height()), static_cast<double>(Width()), 0});
    RequestRepaint();
  } else if (!wasSuspended && root->FRedrawSuspended) {
    root->FRedrawSuspended = false;
    SendMessageW(root->FHandle, WM_SETREDRAW, TRUE, 0);
  }
}

void TGCControl::SetZOrder(bool topMost) {
  TGraphControl::SetZOrder(topMost);
  if (auto* parent = dynamic_cast<TGCControl*>(Parent())) parent->ChildZOrderChanged(this, topMost);
  RequestRepaint();
}

// ---- Focus.

void TGCControl::RecordSavedFocus(HWND from) {
  // Focus arriving from a window this control owns keeps the window saved before.
  if (KeepsSavedFocusFrom(from)) return;
  FSavedFocus = {};
  FSavedFocus.Window = from;
  char16_t className[32] = {};
  if (from && GetClassNameW(from, W(className), 31) > 0) {
    const std::u16string name(className);
    const auto same = [&](const char16_t* what) {
      return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, W(name), -1, W(what), -1) == CSTR_EQUAL;
    };
    // Windows of the Edit and ComboBox classes, compared without case, have their selection saved
    // too.
    FSavedFocus.IsEdit = same(u"Edit") || same(u"ComboBox");
  }
  if (FSavedFocus.IsEdit) {
    DWORD start = 0, end = 0;
    SendMessageW(from, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    FSavedFocus.SelStart = static_cast<int32_t>(start);
    FSavedFocus.SelEnd = static_cast<int32_t>(end);
  }
}

void TGCControl::RestoreSavedFocus() {
  if (!FSavedFocus.Saved()) return;
  HWND window = FSavedFocus.Window;
  // A window that is gone, hidden, disabled or inside this control does not get the focus back.
  if (!window || !IsWindow(window) || !IsWindowVisible(window) || !IsWindowEnabled(window)) return;
  if (HandleAllocated() && (window == FHandle || IsChild(FHandle, window))) return;
  // Kept in a copy and put back after SetFocus, so whatever the focus change sets off cannot leave
  // a different saved window behind.
  const TGCSavedFocus saved = FSavedFocus;
  if (HWND top = GetAncestor(window, GA_ROOT)) SetActiveWindow(top);
  ::SetFocus(window);
  FSavedFocus = saved;
  if (saved.IsEdit) SendMessageW(window, EM_SETSEL, static_cast<WPARAM>(saved.SelStart), saved.SelEnd);
}

// ---- Popups.

HWND TGCControl::PopupFocusReturn(HWND focus) {
  const bool inside = HandleAllocated() && focus && (focus == FHandle || IsChild(FHandle, focus));
  // A control that is no tab stop hands the focus back to the window saved before it.
  if (!TabStop() && inside && FSavedFocus.Saved()) return FSavedFocus.Window;
  return focus;
}

// ---- Keys.

TWinControl* TGCControl::NavigationTarget(bool forward, bool siblingsOnly) {
  // The tab order comes from the parent form, or from the topmost parent when there is no form.
  TWinControl* form = ParentForm();
  if (!form) {
    form = this;
    while (form->Parent()) form = form->Parent();
  }
  std::vector<TWinControl*> list;
  form->GetTabOrderList(list);
  const int count = static_cast<int>(list.size());
  int start = -1;
  for (int i = 0; i < count; ++i)
    if (list[i] == this) start = i;
  if (start < 0) return nullptr;
  int i = start;
  for (int step = 1; step < count; ++step) {
    // The walk wraps: with 4 entries and this one at 0, going back reaches 3.
    i = forward ? (i + 1) % count : (i + count - 1) % count;
    TWinControl* c = list[static_cast<size_t>(i)];
    if (c == this) break;
    // Arrow keys stay among controls with the same parent; Tab crosses the whole form.
    if (siblingsOnly && c->Parent() != Parent()) continue;
    if (!c->TabStop()) continue;
    bool usable = true;
    int guard = 0;
    // A target on a chain with any hidden or disabled control is passed over.
    for (const TControl* p = c; p && guard < 10000; p = Up(p), ++guard)
      if (!p->Visible() || !p->Enabled()) usable = false;
    if (usable) return c;
  }
  return nullptr;
}

void TGCControl::KeyDown(uint16_t& key, TShiftState shift) {
  bool forward = true, arrows = false;
  switch (key) {
    case VK_TAB:
      // Ctrl+Tab and Alt+Tab are left to the base handler.
      if (shift & (ssCtrl | ssAlt)) {
        TGraphControl::KeyDown(key, shift);
        return;
      }
      forward = !(shift & ssShift);
      break;
    case VK_DOWN:
    case VK_RIGHT:
      arrows = true;
      break;
    case VK_UP:
    case VK_LEFT:
      forward = false;
      arrows = true;
      break;
    default:
      TGraphControl::KeyDown(key, shift);
      return;
  }
  // The key is taken even when no target is found.
  if (TWinControl* next = NavigationTarget(forward, arrows)) ::SetFocus(next->Handle());
  key = 0;
}

// ---- The window procedure.

void TGCControl::HandleMouseWheel(TMessage& message) {
  // The wheel is always reported as handled.
  message.Result = 1;
  const POINT at{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
  const bool down = GET_WHEEL_DELTA_WPARAM(message.WParam) < 0;
  TWinControl* under = FindControl(WindowFromPoint(at));
  bool first = true;
  // Walks from the window under the pointer up its parents: only the first control is told it is
  // under the pointer, and the walk stops at the first control that takes the step.
  for (TControl* c = under; c; c = c->Parent()) {
    if (auto* gc = dynamic_cast<TGCControl*>(c); gc && gc->MouseWheelStep(down, first)) return;
    first = false;
  }
}

void TGCControl::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_MOUSEWHEEL:
      HandleMouseWheel(message);
      return;
    case WM_PAINT:
      // WParam 0 is a real paint and is served from the root's bitmap; a paint with a device
      // context in WParam goes to the base procedure.
      if (message.WParam == 0 && HandleAllocated()) {
        PaintFromRoot();
        message.Result = 0;
        return;
      }
      break;
    case WM_GCIDLEPAINT:
      HandleIdlePaintMessage();
      message.Result = 0;
      return;
    case WM_GCSETDOWN:
      SetGCDown(message.WParam != 0);
      message.Result = 0;
      return;
    default:
      break;
  }
  TGraphControl::WndProc(message);
  // Past this point the base procedure may have begun destroying the control, which then handles
  // nothing more.
  if (HasState(csDestroying)) return;
  switch (message.Msg) {
    case WM_SETFOCUS:
      RecordSavedFocus(reinterpret_cast<HWND>(message.WParam));
      ApplyColorsAndRepaint(false);
      break;
    case WM_KILLFOCUS:
      ApplyColorsAndRepaint(false);
      break;
    case CM_MOUSELEAVE:
      if (message.LParam == 0) ApplyColorsAndRepaint(false);
      break;
    case CM_MOUSEENTER:
      if (message.LParam == 0) ApplyColorsAndRepaint(true);
      break;
    case WM_GETDLGCODE:
      // Asks for every key, so Tab and the arrows reach KeyDown for navigation.
      message.Result = DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS;
      break;
    case CM_ENABLEDCHANGED:
      ApplyColorsAndRepaint(false);
      break;
    case CM_FONTCHANGED:
      RequestRebuild();
      break;
    case CM_VISIBLECHANGED:
      // The button linked to this control shows it as down while the control is visible.
      if (FBringButton) FBringButton->SetGCDown(Visible());
      RequestRepaint();
      break;
    case WM_SHOWWINDOW:
      if (message.WParam) RequestRepaint();
      break;
    default:
      break;
  }
}

std::u16string TGCControl::GCCaptionText() const { return AnsiToWide(Caption()); }

// ---- Form-level helpers.

namespace {

template <class F>
void ForEachGCControl(TWinControl& under, F&& f, int depth = 0) {
  // The depth cap ends the walk at 1000 levels.
  if (depth > 1000) return;
  for (int i = 0; i < under.ControlCount(); ++i) {
    TControl* c = under.Controls(i);
    if (auto* gc = dynamic_cast<TGCControl*>(c)) f(*gc);
    if (auto* win = dynamic_cast<TWinControl*>(c)) ForEachGCControl(*win, f, depth + 1);
  }
}

}  // namespace

void InvalidateGCForm(TWinControl& form) {
  ForEachGCControl(form, [](TGCControl& c) { c.RequestRebuild(); });
}

void RepaintGCTree(TWinControl& control) {
  std::vector<TGCControl*> roots;
  // Each distinct root is rendered once, however many controls share it.
  if (auto* self = dynamic_cast<TGCControl*>(&control)) roots.push_back(self->RootControl());
  ForEachGCControl(control, [&](TGCControl& c) {
    TGCControl* root = c.RootControl();
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  });
  for (TGCControl* root : roots)
    if (root->RepaintPending()) root->IdlePaint();
  if (control.Visible() && control.HandleAllocated()) {
    SendMessageW(control.Handle(), WM_SETREDRAW, TRUE, 0);
    RedrawWindow(control.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
}

void SetWindowTextAndRepaint(TGCControl& control) {
  if (control.HandleAllocated()) SetWindowTextW(control.Handle(), W(control.GCCaptionText()));
  RepaintGCTree(control);
}

void ScaleGCForm(TWinControl& form, int oldNumerator, int oldDenominator, int newNumerator, int newDenominator) {
  if (oldNumerator <= 0 || oldDenominator <= 0 || newNumerator <= 0 || newDenominator <= 0) return;
  // An equal ratio, such as 96/96 against 1/1, changes nothing.
  if (static_cast<int64_t>(oldNumerator) * newDenominator == static_cast<int64_t>(newNumerator) * oldDenominator)
    return;
  const int64_t num = static_cast<int64_t>(newNumerator) * oldDenominator;
  const int64_t den = static_cast<int64_t>(oldNumerator) * newDenominator;
  // From 1/1 to 3/2, num is 3 and den is 2, so 15 becomes llround(22.5) = 23.
  const auto scale = [&](int v) { return static_cast<int>(std::llround(static_cast<double>(v) * num / den)); };
  std::vector<TControl*> all;
  std::function<void(TWinControl&, int)> collect = [&](TWinControl& w, int depth) {
    if (depth > 1000) return;
    for (int i = 0; i < w.ControlCount(); ++i) {
      all.push_back(w.Controls(i));
      if (auto* win = dynamic_cast<TWinControl*>(w.Controls(i))) collect(*win, depth + 1);
    }
  };
  // Every control under the form is listed first and then each is scaled once; a rebuild of every
  // toolkit control follows.
  collect(form, 0);
  for (TControl* c : all) c->SetBounds(scale(c->Left()), scale(c->Top()), scale(c->Width()), scale(c->Height()));
  InvalidateGCForm(form);
}
