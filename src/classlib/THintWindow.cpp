/*
 * Shows a control's short hint in a topmost popup and times it with two timers. Controls report
 * the pointer entering and leaving to the single manager. The manager finds the control whose hint
 * applies and arms the show timer for HintPause. When that timer fires, it checks that the pointer
 * is still inside, sizes the window and places it below the cursor, then arms the hide timer for
 * HintHidePause. The window procedure finds its THintWindow through the window's user data to
 * paint the text. Free notification stops the manager from keeping a destroyed control.
 */
#include "THintWindow.h"

#include <windows.h>

#include <algorithm>

#include "TApplication.h"
#include "TControl.h"
#include "TTimer.h"
#include "TWinControl.h"
#include "common/CaughtErrors.h"
#include "common/Win32Text.h"

namespace {

// Gap in pixels between the frame and the text, on every side.
constexpr int HintMargin = 3;

// The font of hints: the system's status font.
HFONT HintFont() {
  // The font is built once and kept for the rest of the process; every later call returns the same
  // font.
  static HFONT font = [] {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
      return CreateFontIndirectW(&metrics.lfStatusFont);
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  }();
  return font;
}

void PaintHint(HWND window, const std::u16string& text) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT r;
  GetClientRect(window, &r);
  // This brush is deleted right after filling; the stock black brush used for the frame is not
  // deleted.
  HBRUSH fill = CreateSolidBrush(GetSysColor(COLOR_INFOBK));
  FillRect(dc, &r, fill);
  DeleteObject(fill);
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HGDIOBJ old = SelectObject(dc, HintFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  // The text is laid out in the same shrunken rectangle that ActivateHint measured with
  // DT_CALCRECT.
  InflateRect(&r, -HintMargin, -HintMargin);
  DrawTextW(dc, W(text), static_cast<int>(text.size()), &r, DT_LEFT | DT_NOPREFIX | DT_WORDBREAK);
  SelectObject(dc, old);
  EndPaint(window, &ps);
}

}  // namespace

struct THintWindowAccess {
  static LRESULT CALLBACK WndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<THintWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (msg) {
      // HTTRANSPARENT passes mouse messages to the window beneath, so the hint never takes hover
      // or clicks.
      case WM_NCHITTEST: return HTTRANSPARENT;
      case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
      // Returning 1 skips erasing, because WM_PAINT fills the whole client area itself.
      case WM_ERASEBKGND: return 1;
      case WM_PAINT:
        // self is null for messages that arrive before ActivateHint stores the pointer; those
        // messages go to DefWindowProcW.
        if (self) {
          try {
            PaintHint(window, self->FText);
          } catch (...) {
            // Catches all (a window procedure): a hint that cannot be painted stays blank; the error is logged.
            LogCaughtError("Painting a hint");
          }
          return 0;
        }
        break;
    }
    return DefWindowProcW(window, msg, wParam, lParam);
  }
};

// When there is no bar, find gives npos and substr keeps the whole text. For example, "Save|Saves
// the file" gives "Save".
std::u16string ShortHint(const std::u16string& hint) { return hint.substr(0, hint.find(u'|')); }

// Walks up the parents starting from the control itself. The first one with ShowHint and a
// non-empty short hint is returned.
TControl* HintControlFor(TControl* control) {
  for (TControl* c = control; c; c = c->Parent())
    if (c->ShowHint() && !ShortHint(c->WideHint()).empty()) return c;
  return nullptr;
}

THintWindow::~THintWindow() { ReleaseHandle(); }

void THintWindow::ReleaseHandle() {
  if (FHandle) DestroyWindow(FHandle);
  FHandle = nullptr;
}

bool THintWindow::Showing() const { return FHandle && IsWindowVisible(FHandle); }

void THintWindow::ActivateHint(int x, int y, const std::u16string& text) {
  // The class is registered once per process, on the first call. If registration fails,
  // CreateWindowExW below fails too, and the method returns without showing anything.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_SAVEBITS | CS_DROPSHADOW;
    wc.lpfnWndProc = &THintWindowAccess::WndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = L"VeltrimHintWindow";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  // FText is stored before the window exists, so the window's first WM_PAINT already has the text.
  FText = text;
  if (!FHandle) {
    FHandle = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"VeltrimHintWindow", L"",
                              WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!FHandle) return;
    // This user data is how WndProc finds the object.
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  SetWindowTextW(FHandle, W(text));
  // The size of the text, at most a third of the screen wide.
  const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  // The width is at least 100 pixels. DT_CALCRECT keeps that width for wrapping and sets only the
  // bottom.
  RECT r{0, 0, std::max(100, screenW / 3), 0};
  HDC dc = GetDC(FHandle);
  HGDIOBJ old = SelectObject(dc, HintFont());
  DrawTextW(dc, W(text), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_LEFT | DT_NOPREFIX | DT_WORDBREAK);
  SelectObject(dc, old);
  ReleaseDC(FHandle, dc);
  // Adds two margins plus 2 for the frame across, and two margins down. For example, text
  // measuring 120 by 15 gives a window of 128 by 21.
  const int width = r.right - r.left + 2 * HintMargin + 2, height = r.bottom - r.top + 2 * HintMargin;
  // x is pulled back so the window ends on the screen; y moves up only when the bottom would run
  // past the screen.
  x = std::max(0, std::min(x, screenW - width));
  if (y + height > screenH) y = std::max(0, screenH - height);
  SetWindowPos(FHandle, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(FHandle, nullptr, TRUE);
}

THintManager::THintManager() : TComponent(nullptr) {
  // Both timers are owned by the manager and start disabled. The show timer calls ShowPending; the
  // hide timer disables itself and destroys the hint window.
  FShowTimer = new TTimer(this);
  FShowTimer->SetEnabled(false);
  FShowTimer->OnTimer = [this](TObject*) { ShowPending(); };
  FHideTimer = new TTimer(this);
  FHideTimer->SetEnabled(false);
  FHideTimer->OnTimer = [this](TObject*) {
    FHideTimer->SetEnabled(false);
    FWindow.ReleaseHandle();
  };
}

THintManager::~THintManager() { DestroyComponents(); }

THintManager& HintManager() {
  static THintManager* manager = new THintManager();  // lives as long as the process
  return *manager;
}

// Moves the free notification from the old control to the new one, so only the current control can
// clear FControl when it is destroyed.
void THintManager::SetControl(TControl* control) {
  if (control == FControl) return;
  if (FControl) RemoveFreeNotification(FControl);
  FControl = control;
  if (FControl) FreeNotification(FControl);
}

void THintManager::MouseEntered(TControl* control) {
  // With the application's ShowHint off, target is null and the call only hides any hint.
  TControl* target = Application().ShowHint ? HintControlFor(control) : nullptr;
  // Moving between children that share the same hint control keeps a hint that is already showing.
  if (target == FControl && FWindow.Showing()) return;
  FWindow.ReleaseHandle();
  FHideTimer->SetEnabled(false);
  SetControl(target);
  FShowTimer->SetEnabled(false);
  if (!target) return;
  // At least 1, so a HintPause of zero still gives the timer a positive interval.
  FShowTimer->SetInterval(std::max(1u, Application().HintPause));
  FShowTimer->SetEnabled(true);
}

void THintManager::MouseLeft(TControl* control) {
  // Leaving any other control is ignored, including a child whose hint is shown for FControl.
  if (!FControl || control != FControl) return;
  CancelHint();
}

void THintManager::CancelHint() {
  FShowTimer->SetEnabled(false);
  FHideTimer->SetEnabled(false);
  FWindow.ReleaseHandle();
  SetControl(nullptr);
}

void THintManager::ShowPending() {
  FShowTimer->SetEnabled(false);
  // A control that is not showing gets no hint, but FControl is kept.
  if (!FControl || !FControl->Showing()) return;
  POINT cursor{0, 0};
  GetCursorPos(&cursor);
  // The pointer must still be over the control.
  const TPoint local = FControl->ScreenToClient({cursor.x, cursor.y});
  // If the pointer moved off while waiting, the pending hint is dropped.
  if (!FControl->ClientRect().Contains(local)) {
    SetControl(nullptr);
    return;
  }
  const int cursorHeight = GetSystemMetrics(SM_CYCURSOR);
  // Places the window below the pointer by three quarters of the cursor height. That is 24 pixels
  // for a 32-pixel cursor, or 15 when the metric gives nothing.
  FWindow.ActivateHint(cursor.x, cursor.y + (cursorHeight > 0 ? cursorHeight : 20) * 3 / 4,
                       ShortHint(FControl->WideHint()));
  // A HintHidePause of zero leaves the hint up until the pointer leaves or a button goes down.
  if (Application().HintHidePause > 0) {
    FHideTimer->SetInterval(Application().HintHidePause);
    FHideTimer->SetEnabled(true);
  }
}

void THintManager::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // The control is being destroyed, so FControl is cleared directly, without
  // RemoveFreeNotification.
  if (operation == TOperation::opRemove && component == FControl) {
    FControl = nullptr;
    FShowTimer->SetEnabled(false);
    FWindow.ReleaseHandle();
  }
}
