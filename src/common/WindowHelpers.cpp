/*
 * Small Win32 queries about windows: class names, ancestor walks through GetParent, key state and
 * the sizes a popup's placement needs.
 */
#include "WindowHelpers.h"

#include "Win32Text.h"

std::string WindowClassName(HWND window) {
  char16_t buffer[256];
  const int n = GetClassNameW(window, W(buffer), 256);
  // GetClassNameW returns the count copied without the terminator, or 0 on failure, which gives an
  // empty name.
  return n > 0 ? WideToAnsi(std::u16string(buffer, static_cast<size_t>(n))) : std::string();
}

HWND TopLevelWindow(HWND window) {
  HWND desktop = GetDesktopWindow();
  HWND result = window;
  for (HWND parent = GetParent(window); parent && parent != desktop; parent = GetParent(parent)) result = parent;
  return result;
}

bool IsWindowOrAncestor(HWND window, HWND other) {
  for (HWND w = window; w; w = GetParent(w))
    if (w == other) return true;
  return false;
}

bool IsKeyDown(int virtualKey) {
  // GetAsyncKeyState reads the physical buttons, so with swapped buttons a request for the logical
  // left button must ask for the physical right one.
  if (GetSystemMetrics(SM_SWAPBUTTON)) {
    if (virtualKey == VK_LBUTTON)
      virtualKey = VK_RBUTTON;
    else if (virtualKey == VK_RBUTTON)
      virtualKey = VK_LBUTTON;
  }
  return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

TPoint PopupPosition(HWND popup, HWND control) {
  POINT origin{0, 0};
  ClientToScreen(control, &origin);
  RECT controlRect{}, popupRect{};
  GetWindowRect(control, &controlRect);
  GetWindowRect(popup, &popupRect);
  // The control's client origin in screen coordinates, its outer size, the popup's outer size and
  // the screen size go to the geometric overload.
  return PopupPosition(TSize{popupRect.right - popupRect.left, popupRect.bottom - popupRect.top},
                       TPoint{origin.x, origin.y},
                       TSize{controlRect.right - controlRect.left, controlRect.bottom - controlRect.top},
                       TSize{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
}
