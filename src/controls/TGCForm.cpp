/*
 * Replaces the system frame of toolkit forms with a caption panel copied from a single hidden
 * template form, and hooks each such form's window procedure. ApplyGCChrome makes the template on
 * demand and installs the borderless caption panel, label and buttons through InstallChrome.
 * HookGCForm then creates a TGCFormWndProc, which subclasses the window, registers itself in the
 * template's Hooks list and creates the shadow. The template's event methods serve every chrome
 * form, finding the form from the sender's parents. The module-level Template pointer and its hook
 * list are shared state: the last hook to unhook deletes the template, and a window property maps
 * each window back to its hook.
 */
#include "TGCForm.h"

#include <algorithm>

#include "GCColors.h"
#include "GCMessages.h"
#include "TBF.h"
#include "TGCButton.h"
#include "TGCControl.h"
#include "TGCLabel.h"
#include "TGCPanel.h"
#include "classlib/ControlHelpers.h"
#include "common/CaughtErrors.h"
#include "common/Win32Text.h"

// Publishes the template's fields and handlers by name, so its layout resource can bind the
// caption panel, buttons, label and events to these members.
VELTRIM_CLASS_INFO_IMPL(TGCForm, TForm, [](TPublisher<TGCForm>& p) {
  p.Field("WindowCaptionPanel", &TGCForm::WindowCaptionPanel);
  p.Field("MinimizeButton", &TGCForm::MinimizeButton);
  p.Field("MaximizeButton", &TGCForm::MaximizeButton);
  p.Field("CloseButton", &TGCForm::CloseButton);
  p.Field("WindowCaptionLabel", &TGCForm::WindowCaptionLabel);
  p.Method("MinimizeButtonClick", &TGCForm::MinimizeButtonClick);
  p.Method("MaximizeButtonClick", &TGCForm::MaximizeButtonClick);
  p.Method("CloseButtonClick", &TGCForm::CloseButtonClick);
  p.Method("WindowCaptionPanelDblClick", &TGCForm::WindowCaptionPanelDblClick);
  p.Method("WindowCaptionPanelMouseDown", &TGCForm::WindowCaptionPanelMouseDown);
  p.Method("FormCreate", &TGCForm::FormCreate);
  p.Method("WindowCaptionPanelResize", &TGCForm::WindowCaptionPanelResize);
})

namespace {

// The one template shared by all chrome forms; it is null before first use and again once the last
// hook unhooks or the template is destroyed.
TGCForm* Template = nullptr;
// Window property under which each hooked window stores its TGCFormWndProc; Procedure reads it to
// find the hook, and Alive compares it to tell whether the hook was freed.
const char16_t HookProperty[] = u"VeltrimGCFormWndProc";

// A control named so: among the window's child controls, then among the
// components it owns.
TControl* FindNamed(TWinControl* parent, const std::string& name) {
  // A null parent yields null, so callers can pass the result of a failed cast straight in.
  if (!parent) return nullptr;
  for (int i = 0; i < parent->ControlCount(); ++i)
    if (parent->Controls(i)->Name() == name) return parent->Controls(i);
  // The ownership lookup also finds controls the window owns but that are not among its direct
  // children.
  return dynamic_cast<TControl*>(parent->FindComponent(name));
}

TWinControl* CaptionPanelOf(TForm* form) {
  // Found by ownership, not parenthood; the cast rejects a component of this name that is not a
  // windowed control.
  return form ? dynamic_cast<TWinControl*>(form->FindComponent("WindowCaptionPanel")) : nullptr;
}

// A control of the caption panel of the form: the panel's own, then the
// form's (a form whose layout has its own caption panel owns its buttons).
TControl* CaptionControl(TForm* form, const std::string& name) {
  TWinControl* panel = CaptionPanelOf(form);
  if (!panel) return nullptr;
  if (TControl* found = FindNamed(panel, name)) return found;
  return dynamic_cast<TControl*>(form->FindComponent(name));
}

// The sender is cast to a control before walking up to its form; each caller checks the resulting
// form for null.
TForm* FormOf(TObject* sender) { return ParentForm(dynamic_cast<TControl*>(sender)); }

// The height of one line of the font.
int LineHeight(TFont& font) {
  // A memory DC compatible with the screen is enough to measure the font; if it cannot be made the
  // height is 0, and the caption label is then centred as if the text had no height.
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return 0;
  HGDIOBJ old = SelectObject(dc, font.Handle());
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // The old object is selected back before the DC is deleted, so the font handle is left with the
  // font object.
  SelectObject(dc, old);
  DeleteDC(dc);
  return metrics.tmHeight;
}

RECT WorkAreaOf(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // The work area of the nearest monitor, so a window spanning or outside all monitors still gets
  // one; only if that query fails is the primary work area used.
  if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) return info.rcWork;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

RECT MonitorOf(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // The whole monitor rectangle on the same terms; the fallback is the primary screen size from
  // the origin.
  if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) return info.rcMonitor;
  return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// Puts a maximised window over its work area. The window is first made one
// pixel shorter: a window the system already believes to be there is not
// moved at all, while the X11 driver under Wine leaves the real (X) window
// of a maximised window to the window manager and, when there is none, later
// reports the old size back and shrinks the window to it. Two real moves
// make the driver place the X window itself, and the old reports are then
// older than its last request and ignored.
void PlaceOverWorkArea(HWND window) {
  const RECT work = WorkAreaOf(window);
  const int width = work.right - work.left, height = work.bottom - work.top;
  // Example: a work area of 0,0 to 1920,1040 gives a first move to 1920x1039 and then 1920x1040;
  // max keeps the first height at least 1 for a work area one pixel tall or less.
  SetWindowPos(window, nullptr, work.left, work.top, width, std::max(1, height - 1), SWP_NOZORDER | SWP_NOACTIVATE);
  // The first move may have destroyed or un-maximised the window; the second move is then skipped.
  if (!IsWindow(window) || !IsZoomed(window)) return;
  SetWindowPos(window, nullptr, work.left, work.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The hook still lives on its window (a message handled may have destroyed
// the window and the hook with it).
bool Alive(HWND window, const TGCFormWndProc* hook) {
  // Comparing the property with this hook, rather than only testing the window, also fails when
  // the hook was freed while the window still exists.
  return IsWindow(window) && GetPropW(window, W(HookProperty)) == hook;
}

// While the left button stays down: true as soon as the cursor left the
// press point, false when the button came up first.
bool WaitForDragStart(POINT pressed) {
  // Runs while the physical left button is held; the high bit of GetAsyncKeyState is set for a key
  // that is down now.
  while (GetAsyncKeyState(VK_LBUTTON) & 0x8000) {
    POINT now{};
    GetCursorPos(&now);
    if (now.x != pressed.x || now.y != pressed.y) return true;
    MSG msg;
    // Queued mouse messages are drained so that a release already waiting ends the wait; other
    // mouse messages in this range are discarded.
    while (PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
      if (msg.message == WM_LBUTTONUP) return false;
    }
    // Sleeps for up to 10 ms or until input arrives, so the loop does not spin.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return false;
}

}  // namespace

// ---- The template.

TGCForm::TGCForm(TComponent* owner) : TForm(owner) {}

TGCForm::~TGCForm() {
  // Clears the shared pointer so that GCFormTemplate and the hooks never reach a freed template.
  if (Template == this) Template = nullptr;
  // Hooks left behind (the template freed from outside) stay on their forms.
}

std::vector<TGCFormWndProc*>& TGCForm::Hooks() {
  // Made on first use as well as in FormCreate, so the list exists whichever is reached first.
  if (!FHooks) FHooks = std::make_unique<std::vector<TGCFormWndProc*>>();
  return *FHooks;
}

void TGCForm::FormCreate(TObject*) {
  if (!FHooks) FHooks = std::make_unique<std::vector<TGCFormWndProc*>>();
}

void TGCForm::MinimizeButtonClick(TObject* sender) {
  // Sent as WM_SYSCOMMAND so the hook's Handle sees SC_MINIMIZE and minimises the window itself.
  if (TForm* form = FormOf(sender); form && form->HandleAllocated())
    SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

void TGCForm::MaximizeButtonClick(TObject* sender) {
  TForm* form = FormOf(sender);
  if (!form || !form->HandleAllocated()) return;
  // A maximised form is restored and a normal one maximised; a minimised form is left as it is.
  if (IsZoomed(form->Handle()))
    SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
  else if (!IsIconic(form->Handle()))
    SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
}

void TGCForm::CloseButtonClick(TObject* sender) {
  // The hook does not handle SC_CLOSE, so the command reaches the form's previous window procedure
  // unchanged.
  if (TForm* form = FormOf(sender); form && form->HandleAllocated())
    SendMessageW(form->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
}

void TGCForm::WindowCaptionPanelDblClick(TObject* sender) {
  TForm* form = FormOf(sender);
  // Acts only when the form has a maximise button, so a form without biMaximize is not maximised
  // by a double-click; the button is passed as the sender to find the same form.
  if (TControl* button = CaptionControl(form, "MaximizeButton")) MaximizeButtonClick(button);
}

void TGCForm::WindowCaptionPanelMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
  // Only a single left press starts a move; the second press of a double-click is left to the
  // DblClick handler.
  if (button != TMouseButton::mbLeft || (shift & ssDouble)) return;
  auto* pressed = dynamic_cast<TWinControl*>(sender);
  TForm* form = FormOf(sender);
  if (!pressed || !form || !form->HandleAllocated()) return;
  // x and y are in the sender's client coordinates, as are its children's bounds; a press over any
  // visible child is left to that child.
  for (int i = 0; i < pressed->ControlCount(); ++i) {
    const TControl* child = pressed->Controls(i);
    if (child->Visible() && x >= child->Left() && x < child->Left() + child->Width() && y >= child->Top() &&
        y < child->Top() + child->Height())
      return;
  }
  const HWND window = form->Handle();
  if (!IsZoomed(window)) {
    // Releasing capture and sending SC_MOVE with HTCAPTION starts the system's move loop as if the
    // real title bar had been pressed.
    ReleaseCapture();
    SendMessageW(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
    return;
  }
  // A maximised form is restored under the cursor once the cursor moves.
  POINT at{};
  GetCursorPos(&at);
  // The grab point within the form, taken while it is still maximised, so the restored window
  // keeps that point under the cursor.
  const POINT inForm{at.x - form->Left(), at.y - form->Top()};
  // A press without movement does not restore; the window may also be gone once messages have been
  // pumped.
  if (!WaitForDragStart(at) || !IsWindow(window)) return;
  POINT now{};
  GetCursorPos(&now);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(window, &placement);
  RECT& normal = placement.rcNormalPosition;
  const int width = normal.right - normal.left, height = normal.bottom - normal.top;
  // Example: a press at x 1500 on a maximised form whose normal width is 800 gives an offset of
  // 799, so the restored window still lies under the cursor instead of to its left.
  const int offsetX = std::min<int>(inForm.x, std::max(0, width - 1));
  normal.left = now.x - offsetX;
  normal.top = now.y - inForm.y;
  normal.right = normal.left + width;
  normal.bottom = normal.top + height;
  // The placement stays maximised but with a normal rectangle under the cursor, so the following
  // SC_RESTORE puts the window there.
  placement.showCmd = SW_SHOWMAXIMIZED;
  SetWindowPlacement(window, &placement);
  SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
  ReleaseCapture();
  // The system move loop then carries on the drag with the restored window.
  SendMessageW(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
}

void TGCForm::WindowCaptionPanelResize(TObject* sender) {
  auto* panel = dynamic_cast<TWinControl*>(sender);
  auto* label = dynamic_cast<TGCLabel*>(FindNamed(panel, "WindowCaptionLabel"));
  // FindNamed returns null for a null panel, so this check covers a failed cast of either.
  if (!panel || !label) return;
  label->Margins().SetBottom(0);
  label->Margins().SetTop((panel->Height() - LineHeight(label->Font())) / 2);
  panel->Realign();
}

TGCForm* GCFormTemplate() { return Template; }

TGCForm& GCFormTemplateNeeded() {
  // Created without an owner; it is deleted by the last hook to unhook, by ApplyGCChrome when no
  // hook remains, or from outside.
  if (!Template) Template = TForm::Create<TGCForm>(nullptr);
  return *Template;
}

// ---- The hook.

TGCFormWndProc::TGCFormWndProc(TForm* form) : FForm(form) {
  // The handle must already exist; HookGCForm calls HandleNeeded before creating the hook.
  FWindow = form->Handle();
  // The property is set before the procedure is swapped, so the first message to reach Procedure
  // finds the hook.
  SetPropW(FWindow, W(HookProperty), this);
  FPrevious = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(FWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TGCFormWndProc::Procedure)));
  // Registering with the template keeps it alive while this hook exists and lets Of and the
  // owned-window shadow pass find the hook.
  GCFormTemplateNeeded().Hooks().push_back(this);
  // Creates the shadow at once if the window is already visible and in the normal placement;
  // otherwise later show and position messages create it.
  SetShadowEnabled(true);
}

TGCFormWndProc::~TGCFormWndProc() { Unhook(); }

void TGCFormWndProc::Unhook() {
  if (FWindow && IsWindow(FWindow)) {
    // The previous procedure is put back only while this one is still installed, so a procedure
    // subclassed on top later is not cut out of the chain.
    if (GetWindowLongPtrW(FWindow, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&TGCFormWndProc::Procedure))
      SetWindowLongPtrW(FWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FPrevious));
    RemovePropW(FWindow, W(HookProperty));
  }
  FWindow = nullptr;
  // The pointer is cleared and the shadow detached before it is deleted, so no shadow callback
  // during its destruction reaches this hook.
  if (TBF* shadow = FShadow) {
    FShadow = nullptr;
    shadow->SetHook(nullptr);
    delete shadow;
  }
  if (TGCForm* tpl = Template) {
    auto& hooks = tpl->Hooks();
    hooks.erase(std::remove(hooks.begin(), hooks.end(), this), hooks.end());
    // The last hook frees the template, whose destructor clears Template.
    if (hooks.empty()) delete tpl;
  }
}

TGCFormWndProc* TGCFormWndProc::Of(const TForm* form) {
  if (!Template || !form) return nullptr;
  // A linear search of the template's hooks; without a template no form counts as hooked.
  for (TGCFormWndProc* hook : Template->Hooks())
    if (hook->FForm == form) return hook;
  return nullptr;
}

void TGCFormWndProc::SetShadowEnabled(bool enabled) {
  FShadowEnabled = enabled;
  UpdateShadow();
}

bool TGCFormWndProc::ShadowShouldShow() const {
  if (!FShadowEnabled || !FForm || !FWindow || !IsWindow(FWindow) || FForm->HasState(csDestroying)) return false;
  // With redraw off, as during SC_RESTORE and SC_MAXIMIZE handling, the shadow is kept although
  // the window may report itself invisible.
  if (!IsWindowVisible(FWindow) && !FRedrawOff) return false;
  // No shadow lies around a maximised or minimised window.
  return !IsZoomed(FWindow) && !IsIconic(FWindow);
}

void TGCFormWndProc::UpdateShadow() {
  if (ShadowShouldShow()) {
    if (!FShadow) {
      TBF* shadow = nullptr;
      try {
        // The shadow has no owner component; this hook deletes it.
        shadow = TForm::Create<TBF>(nullptr);
      } catch (const std::exception&) {
        // No shadow layout in this program (or no shadow window): the form goes without one.
        LogCaughtError("Making a form's shadow");
        delete shadow;
        // Clearing the flag keeps later updates from retrying the failed creation on every
        // message.
        FShadowEnabled = false;
        return;
      }
      shadow->SetHook(this);
      FShadow = shadow;
      // Posted rather than done now, so the new shadow is placed again after the message being
      // handled.
      PostMessageW(FWindow, WM_GCPLACESHADOW, 0, 0);
    }
  } else if (TBF* shadow = FShadow) {
    FShadow = nullptr;
    shadow->SetHook(nullptr);
    delete shadow;
  }
  // Runs on every update, so each show or position change also moves an existing shadow.
  if (FShadow) FShadow->Reposition();
}

void TGCFormWndProc::ShadowGone(TBF* shadow) {
  // Only the current shadow is forgotten; a notice from any other is ignored.
  if (FShadow == shadow) FShadow = nullptr;
}

void TGCFormWndProc::RepaintForm() {
  if (!FForm) return;
  // Resetting the native title makes the hook's WM_SETTEXT handling copy it to the caption label.
  if (FForm->HandleAllocated()) SetWindowTextW(FForm->Handle(), W(FForm->WideCaption()));
  RepaintGCTree(*FForm);
}

LRESULT TGCFormWndProc::PassOn(UINT msg, WPARAM wParam, LPARAM lParam) {
  return FPrevious ? CallWindowProcW(FPrevious, FWindow, msg, wParam, lParam) : DefWindowProcW(FWindow, msg, wParam, lParam);
}

LRESULT CALLBACK TGCFormWndProc::Procedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A static window procedure has no object, so the hook is found through the window property.
  auto* hook = static_cast<TGCFormWndProc*>(GetPropW(window, W(HookProperty)));
  // Without the property there is no previous procedure to call, so the message gets default
  // handling.
  if (!hook) return DefWindowProcW(window, msg, wParam, lParam);
  LRESULT result = 0;
  try {
    result = hook->Handle(msg, wParam, lParam);
  } catch (...) {
    // Catches all (a window procedure): the error goes to the application's handler.
    ReportCaughtError("Form's window procedure");
  }
  // After the window's last message the hook frees itself; the property check skips this when
  // handling has already freed it.
  if (msg == WM_NCDESTROY && GetPropW(window, W(HookProperty)) == hook) {
    try {
      // The destructor's Unhook restores the previous procedure and drops the hook from the
      // template, possibly freeing the template.
      delete hook;
    } catch (...) {
      // Catches all (a window procedure): the hook is gone; the error is logged.
      LogCaughtError("Freeing a form's window hook");
    }
  }
  return result;
}

LRESULT TGCFormWndProc::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Kept in a local because handling a message may free the hook, and FWindow with it.
  const HWND window = FWindow;
  // While the form is being destroyed, messages pass straight on so no chrome work touches it.
  if (!FForm || FForm->HasState(csDestroying)) return PassOn(msg, wParam, lParam);
  switch (msg) {
    case WM_SHOWWINDOW:
    case WM_WINDOWPOSCHANGING: {
      auto* pos = msg == WM_WINDOWPOSCHANGING ? reinterpret_cast<WINDOWPOS*>(lParam) : nullptr;
      // Only the showing side is handled: WM_SHOWWINDOW with wParam TRUE, or a position change
      // carrying SWP_SHOWWINDOW; hiding goes on to the previous procedure.
      if (msg == WM_SHOWWINDOW ? wParam == FALSE : !(pos && (pos->flags & SWP_SHOWWINDOW))) break;
      FForm->SetColor(static_cast<TColor>(GCColors[crWindowFill]));
      if (IsZoomed(window)) {
        const RECT work = WorkAreaOf(window);
        if (pos) {
          // For a maximised window being shown, the pending position is rewritten to the work
          // area, and NOMOVE and NOSIZE are cleared so the system applies it.
          pos->x = work.left, pos->y = work.top, pos->cx = work.right - work.left, pos->cy = work.bottom - work.top;
          pos->flags &= ~static_cast<UINT>(SWP_NOMOVE | SWP_NOSIZE);
        } else {
          // WM_SHOWWINDOW carries no position to edit, so the window is moved directly.
          PlaceOverWorkArea(window);
          if (!Alive(window, this)) return 0;
        }
      }
      RepaintForm();
      if (!Alive(window, this)) return 0;
      UpdateShadow();
      // Returning here keeps the showing message from the previous procedure.
      return 0;
    }
    case WM_WINDOWPOSCHANGED: {
      // Passed on first so the form has its new position before the shadows follow it.
      const LRESULT result = PassOn(msg, wParam, lParam);
      if (!Alive(window, this)) return result;
      UpdateShadow();
      // The system moves the windows a form owns along with it, but not
      // their shadows: each goes back directly below its own form.
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (Template && pos && !(pos->flags & SWP_NOZORDER)) {
        // Iterates over a copy, so hooks added or removed while shadows move cannot invalidate the
        // loop.
        const std::vector<TGCFormWndProc*> hooks = Template->Hooks();
        for (TGCFormWndProc* hook : hooks)
          if (hook != this && hook->FShadow && hook->FWindow && GetWindow(hook->FWindow, GW_OWNER) == window)
            hook->FShadow->Reposition();
      }
      return result;
    }
    case WM_GCPLACESHADOW:
      // The delayed placement posted by UpdateShadow.
      if (FShadow) FShadow->Reposition();
      return 0;
    case WM_SYSCOMMAND:
      if (wParam == SC_RESTORE || wParam == SC_MAXIMIZE) {
        // Alignment is held while the state changes, and redraw is turned off before it resumes,
        // so the controls are realigned once for the final size and then painted by RepaintForm.
        FForm->DisableAlign();
        FForm->SetWindowState(wParam == SC_MAXIMIZE ? TWindowState::wsMaximized : TWindowState::wsNormal);
        if (!Alive(window, this)) return 0;
        // The command is handled here and not passed to the system; only the maximised result is
        // moved onto the work area.
        if (IsZoomed(window)) {
          // Over the work area, whatever the system made of the maximised size.
          PlaceOverWorkArea(window);
          if (!Alive(window, this)) return 0;
        }
        SendMessageW(window, WM_SETREDRAW, FALSE, 0);
        FForm->EnableAlign();
        RepaintForm();
        return 0;
      }
      if (wParam == SC_MINIMIZE) {
        // The minimise button minimises the window (the system's handling
        // is not asked: it would restore the shadow's owner first).
        ShowWindow(window, SW_MINIMIZE);
        return 0;
      }
      break;
    case WM_GETMINMAXINFO: {
      const LRESULT result = PassOn(msg, wParam, lParam);
      if (!Alive(window, this)) return result;
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      const RECT work = WorkAreaOf(window), monitor = MonitorOf(window);
      // ptMaxPosition is relative to the monitor: a monitor at 1920,0 with a work area from 1920,0
      // to 3840,1040 gives position 0,0 and size 1920x1040.
      info->ptMaxPosition = {work.left - monitor.left, work.top - monitor.top};
      info->ptMaxSize = {work.right - work.left, work.bottom - work.top};
      return result;
    }
    case WM_SETTEXT: {
      const LRESULT result = PassOn(msg, wParam, lParam);
      if (!Alive(window, this)) return result;
      // The text is copied from lParam after the previous procedure has handled it; null text
      // clears the label.
      if (auto* label = dynamic_cast<TGCLabel*>(CaptionControl(FForm, "WindowCaptionLabel"))) {
        const auto* text = reinterpret_cast<const char16_t*>(lParam);
        label->SetCaption(text ? std::u16string(text) : std::u16string());
      }
      return result;
    }
    case WM_SETREDRAW:
      // Tracked for ShadowShouldShow; the message still goes on to the previous procedure.
      FRedrawOff = wParam == FALSE;
      break;
  }
  return PassOn(msg, wParam, lParam);
}

// ---- Applying the chrome.

void HookGCForm(TForm* form) {
  // Already hooked forms are skipped, so applying the chrome again adds no second hook.
  if (!form || TGCFormWndProc::Of(form)) return;
  form->HandleNeeded();
  // The hook belongs to its window and deletes itself at WM_NCDESTROY.
  new TGCFormWndProc(form);
}

namespace {

void InstallChrome(TForm* form, TGCForm& tpl) {
  // Alignment is held during the border and panel changes; the catch below resumes it on error.
  form->DisableAlign();
  try {
    if (form->BorderStyle() != TFormBorderStyle::bsNone) {
      // The client size is kept across the border change, so the form loses its frame rather than
      // client area.
      const int width = form->ClientWidth(), height = form->ClientHeight();
      form->SetBorderStyle(TFormBorderStyle::bsNone);
      form->SetClientSize(width, height);
    }
    // Only a form without its own caption panel gets one, and only when the template has both
    // panel and label.
    if (!form->FindComponent("WindowCaptionPanel") && tpl.WindowCaptionPanel && tpl.WindowCaptionLabel) {
      const int height = tpl.WindowCaptionPanel->Height();
      auto* panel = new TGCPanel(form);
      panel->SetName("WindowCaptionPanel");
      panel->SetTabStop(false);
      panel->SetBorders(tpl.WindowCaptionPanel->Borders());
      panel->SetAlign(TAlign::alTop);
      panel->SetHeight(height);
      panel->Constraints().SetMinHeight(height);
      // Equal minimum and maximum heights keep alignment from stretching the panel.
      panel->Constraints().SetMaxHeight(height);
      std::vector<TControl*> others;
      // Children are recorded before the panel is parented, so only the existing ones are moved
      // down.
      for (int i = 0; i < form->ControlCount(); ++i) others.push_back(form->Controls(i));
      panel->SetParent(form);
      auto* label = new TGCLabel(panel);
      label->SetName("WindowCaptionLabel");
      label->Font().Assign(tpl.WindowCaptionLabel->Font());
      label->Margins().Assign(tpl.WindowCaptionLabel->Margins());
      label->SetAlignWithMargins(true);
      label->SetAlign(tpl.WindowCaptionLabel->Align());
      label->SetParent(panel);
      // Example: with a panel 30 high, the client grows by 30 and a control at top 10 moves to 40,
      // keeping its place below the caption.
      form->SetClientHeight(form->ClientHeight() + height);
      for (TControl* other : others) other->SetTop(other->Top() + height);
    }
  } catch (...) {
    // Catches all and rethrows: the state is restored for every error, which goes on to the caller.
    form->EnableAlign();
    throw;
  }
  form->EnableAlign();

  auto* panel = CaptionPanelOf(form);
  // A form whose caption already has a CloseButton is taken as complete, so buttons and handlers
  // are added once.
  if (!panel || CaptionControl(form, "CloseButton") || !tpl.WindowCaptionPanel) return;
  TControl* label = FindNamed(panel, "WindowCaptionLabel");
  // One handler of each kind is shared by the panel and the label, so presses on the title text
  // drag the window too.
  const TMouseEvent::THandler down = [&tpl](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    tpl.WindowCaptionPanelMouseDown(s, b, sh, x, y);
  };
  const TNotifyEvent::THandler dbl = [&tpl](TObject* s) { tpl.WindowCaptionPanelDblClick(s); };
  panel->OnMouseDown = down;
  panel->OnDblClick = dbl;
  panel->OnResize = [&tpl](TObject* s) { tpl.WindowCaptionPanelResize(s); };
  if (label) {
    label->OnMouseDown = down;
    label->OnDblClick = dbl;
  }
  const TBorderIcons icons = form->BorderIcons();
  static const char16_t* const Captions[] = {u"_", u"\u25A1", u"x"};
  TGCPanel& source = *tpl.WindowCaptionPanel;
  // The template panel's first three controls are taken by position: minimise, maximise, close;
  // the first two are skipped when the border icons lack them.
  for (int position = 0; position < 3 && position < source.ControlCount(); ++position) {
    if (position == 0 && !(icons & biMinimize)) continue;
    if (position == 1 && !(icons & biMaximize)) continue;
    auto* model = dynamic_cast<TGCButton*>(source.Controls(position));
    if (!model) continue;
    auto* button = new TGCButton(panel);
    button->SetSpeedButton(true);
    button->SetName(model->Name());
    button->SetAlign(model->Align());
    button->SetAlignWithMargins(model->AlignWithMargins());
    button->SetBorders(model->Borders());
    button->Font().Assign(model->Font());
    button->Margins().SetLeft(model->Margins().Left());
    button->SetWidth(model->Width());
    const std::string& name = model->Name();
    // The caption is chosen by the model's name, not its position.
    button->SetWideCaption(name == "MinimizeButton" ? Captions[0] : name == "MaximizeButton" ? Captions[1] : Captions[2]);
    // The template's handler is copied, so a click runs the template method with this button as
    // sender.
    button->OnClick = model->OnClick;
    button->SetParent(panel);
    // Starting at the panel's client width puts the new button past the controls already on the
    // panel.
    button->SetLeft(panel->ClientWidth());
    // With no border icons, the close button is still shown but disabled.
    if (name == "CloseButton" && icons == 0) button->SetEnabled(false);
  }
}

}  // namespace

void ApplyGCChrome(TForm* form) {
  if (!form) return;
  TGCForm& tpl = GCFormTemplateNeeded();
  // A bordered form, or one with its own caption panel, gets the chrome; a borderless form without
  // one only the hook.
  const bool chrome = form->BorderStyle() != TFormBorderStyle::bsNone || form->FindComponent("WindowCaptionPanel");
  if (chrome) InstallChrome(form, tpl);
  // A form without child controls is not hooked.
  if (form->ControlCount() > 0) HookGCForm(form);
  // A template without hooks (nothing to hook here) does not stay.
  if (Template && Template->Hooks().empty()) delete Template;
}
