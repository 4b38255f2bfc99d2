// Window utilities that need no toolkit.
#pragma once

#include <windows.h>

#include <string>

#include "core/Geometry.h"

// The system's real class name of the window.
std::string WindowClassName(HWND window);
// The outermost ancestor below the desktop; the window itself without one.
HWND TopLevelWindow(HWND window);
// Whether `other` is the window or one of its ancestors.
bool IsWindowOrAncestor(HWND window, HWND other);
// Whether the key is down now; with swapped mouse buttons, the left and
// right button keys are exchanged first.
bool IsKeyDown(int virtualKey);
// The screen position of a popup window opened for a control window.
TPoint PopupPosition(HWND popup, HWND control);
