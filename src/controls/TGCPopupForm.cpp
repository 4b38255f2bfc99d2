#include "TGCPopupForm.h"

#include <algorithm>

#include "GCColors.h"
#include "GCFormResources.h"
#include "TGCControl.h"
#include "classlib/FilerErrors.h"
#include "common/CaughtErrors.h"
#include "common/Win32Text.h"

namespace {

// The open popups (oldest first) and the mouse hook that exists while there
// are any; only the user-interface thread touches them.
std::vector<TGCPopupForm*> OpenPopups;
HHOOK MouseHook = nullptr;

void RemoveHookIfUnused() {
  if (!OpenPopups.empty() || !MouseHook) return;
  UnhookWindowsHookEx(MouseHook);
  MouseHook = nullptr;
}

TRect ScreenRect(TControl& control) {
  const TPoint origin = control.ClientToScreen({0, 0});
  return {origin.X, origin.Y, origin.X + control.Width(), origin.Y + control.Height()};
}

bool Contains(const TRect& r, POINT p) { return p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom; }

// A left press anywhere: the open popups from the newest to the oldest
// close until one holds the point (in itself or in its control).
void PressAt(POINT at) {
  const std::vector<TGCPopupForm*> open = OpenPopups;
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    TGCPopupForm* popup = *it;
    if (std::find(OpenPopups.begin(), OpenPopups.end(), popup) == OpenPopups.end()) continue;
    RECT window{};
    if (popup->HandleAllocated()) GetWindowRect(popup->Handle(), &window);
    if (Contains({window.left, window.top, window.right, window.bottom}, at)) break;
    if (TGCControl* control = popup->PopupControl(); control && Contains(ScreenRect(*control), at)) break;
    popup->Close();
  }
}

LRESULT CALLBACK PopupMouseHook(int code, WPARAM wParam, LPARAM lParam) {
  // A second press soon after the first arrives as a double click.
  const bool press = wParam == WM_LBUTTONDOWN || wParam == WM_NCLBUTTONDOWN || wParam == WM_LBUTTONDBLCLK ||
                     wParam == WM_NCLBUTTONDBLCLK;
  if (code == HC_ACTION && press && lParam) {
    try {
      PressAt(reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam)->pt);
    } catch (...) {
      // Catches all (a hook): the error goes to the application's handler.
      ReportCaughtError("Mouse hook of a pop-up");
    }
  }
  return CallNextHookEx(MouseHook, code, wParam, lParam);
}

}  // namespace

const std::vector<TGCPopupForm*>& GCOpenPopups() { return OpenPopups; }

bool GCPopupMouseHookInstalled() { return MouseHook != nullptr; }

VELTRIM_CLASS_INFO_IMPL(TGCPopupForm, TForm, [](TPublisher<TGCPopupForm>& p) {
  p.Method("FormKeyDown", &TGCPopupForm::FormKeyDown);
})

TGCPopupForm::TGCPopupForm(TComponent* owner) : TForm(owner) {}

TGCPopupForm::~TGCPopupForm() {
  LeaveOpenList();
  if (FControl) FControl->RemoveFreeNotification(this);
}

TGCPopupForm* TGCPopupForm::CreatePopup(TComponent* owner) {
  auto* popup = new TGCPopupForm(owner);
  try {
    if (!GCInitInheritedComponent(popup, TForm::StaticClass()))
      throw EResNotFound("Resource TGCPopupForm not found");
    popup->InitializeForm(false);
  } catch (...) {
    // Catches all and rethrows: the state is restored for every error, which goes on to the caller.
    delete popup;
    throw;
  }
  return popup;
}

void TGCPopupForm::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  // A class of its own: the drop shadow is a class style.
  params.WinClassName = u"VeltrimGCPopup";
  params.ClassStyle |= CS_DROPSHADOW;
  params.ExStyle |= WS_EX_TOOLWINDOW;
}

void TGCPopupForm::FormKeyDown(TObject*, uint16_t& key, TShiftState) {
  if (key != VK_ESCAPE) return;
  key = 0;
  Close();
}

void TGCPopupForm::Notification(TComponent* component, TOperation operation) {
  TForm::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FControl) FControl = nullptr;
}

// ---- Placing and showing.

void TGCPopupForm::PlacePopup(TControl* control, int x, int y, int height, int width) {
  SetColor(GCColors[crMenuFill]);
  SetPosition(TPosition::poDesigned);
  if (!control) {
    SetBounds(x, y, width > 0 ? width : Width(), height > 0 ? height : Height());
    return;
  }
  const TRect c = ScreenRect(*control);
  const int cw = c.Width(), ch = c.Height();
  const bool narrow = cw < ch;
  const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  // The position for the present size: beside or below the control, kept
  // on the screen.
  int px = c.Left, py = c.Top;
  if (narrow)
    px += cw;
  else
    py += ch;
  bool movedUp = false;
  if (py + Height() > screenH) {
    py = screenH - Height();
    px += cw;
    movedUp = true;
  }
  if (px + Width() > screenW) px = movedUp ? px - Width() : screenW - Width();
  // The size, and the corner used where the position would be off the
  // screen.
  int w = width, h = height;
  TPoint corner{c.Left, c.Bottom};
  if (width <= 0 || height <= 0) {
    w = narrow ? ch : cw;
    h = narrow ? cw : ch;
    corner = narrow ? TPoint{c.Right, c.Top} : TPoint{c.Left, c.Bottom};
  }
  SetBounds(px < 0 ? corner.X : px, py < 0 ? corner.Y : py, w, h);
}

void TGCPopupForm::ShowPopupFor(TGCControl* control, int x, int y, int height, int width) {
  // The window to give the focus back to.
  const HWND focus = GetFocus();
  FFocusReturn = control ? control->PopupFocusReturn(focus) : focus;
  if (FControl != control) {
    if (FControl) FControl->RemoveFreeNotification(this);
    FControl = control;
    if (FControl) FControl->FreeNotification(this);
  }
  PlacePopup(control, x, y, height, width);
  // Above the control's window, without a button on the task bar.
  HWND owner = nullptr;
  if (control && control->HandleAllocated()) owner = GetAncestor(control->Handle(), GA_ROOT);
  SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  SetWindowTextW(Handle(), W(WideCaption()));
  // Shown as a menu is shown: the focus stays where it is.
  if (!Visible()) {
    StoreVisible(true);
    DoShow();
  }
  SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  Perform(CM_SHOWINGCHANGED);
  RepaintGCTree(*this);
  if (std::find(OpenPopups.begin(), OpenPopups.end(), this) == OpenPopups.end()) OpenPopups.push_back(this);
  if (!MouseHook) MouseHook = SetWindowsHookExW(WH_MOUSE, PopupMouseHook, nullptr, GetCurrentThreadId());
}

// ---- Closing.

void TGCPopupForm::LeaveOpenList() {
  OpenPopups.erase(std::remove(OpenPopups.begin(), OpenPopups.end(), this), OpenPopups.end());
  RemoveHookIfUnused();
}

void TGCPopupForm::DoClose(TCloseAction& action) {
  if (FClosing) return;
  FClosing = true;
  try {
    TForm::DoClose(action);
  } catch (...) {
    // Catches all and rethrows: the state is restored for every error, which goes on to the caller.
    FClosing = false;
    throw;
  }
  FClosing = false;
  if (action == TCloseAction::caNone) return;
  LeaveOpenList();
  const bool wasVisible = Visible();
  Hide();
  if (!wasVisible) return;
  HWND back = FFocusReturn;
  if (back && IsWindow(back) && IsWindowVisible(back) && IsWindowEnabled(back)) {
    if (HWND top = GetAncestor(back, GA_ROOT)) SetActiveWindow(top);
    ::SetFocus(back);
  }
}

// ---- Messages.

void TGCPopupForm::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_GCGETFILLROLE:
      // Toolkit controls on a popup stand on the menu fill.
      message.Result = 1 + crMenuFill;
      return;
    case WM_GCGETOWNERWINDOW:
      message.Result = FControl && FControl->HandleAllocated() ? reinterpret_cast<LRESULT>(FControl->Handle()) : 0;
      return;
    case WM_LBUTTONDOWN:
      // The background drags the popup.
      ReleaseCapture();
      SendMessageW(Handle(), WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
      message.Result = 0;
      return;
    default:
      break;
  }
  TForm::WndProc(message);
}
