// The private window messages of the toolkit, in one range, so that the
// parts that only send or answer one need not know the classes that do the
// other side.
#pragma once

#include <windows.h>

constexpr UINT WM_GCIDLEPAINT = WM_USER + 10000;
constexpr UINT WM_GCDROPDOWNHOVER = WM_USER + 10001;
constexpr UINT WM_GCCLOSEDROPDOWN = WM_USER + 10002;
constexpr UINT WM_GCISDROPPEDDOWN = WM_USER + 10003;
constexpr UINT WM_GCGETDROPDOWNMENU = WM_USER + 10004;
constexpr UINT WM_GCGETCAPTIONEXT = WM_USER + 10005;
constexpr UINT WM_GCGETOWNERWINDOW = WM_USER + 10010;
// Sets a button's down state (WParam: down); controls that are no buttons
// ignore it.
constexpr UINT WM_GCSETDOWN = WM_USER + 10011;
// Asked of the form under a transparent root control: a form that fills
// its background with a colour role of its own answers 1 + that role; 0
// stands for the window fill.
constexpr UINT WM_GCGETFILLROLE = WM_USER + 10012;
// Posted to a chrome form when its shadow appears: the shadow is placed
// again once the system has finished showing, raising and activating the
// form (under Wine the raise of a window shown over its owner reaches no
// WM_WINDOWPOSCHANGED of the form).
constexpr UINT WM_GCPLACESHADOW = WM_USER + 10013;
