// Message boxes titled with the application title, through one seam that
// tests (and the unattended mode) can answer without a window.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

// Answers a message box: owner, text (UTF-16, so that paths and file names
// in it arrive whole), title, flags (MB_*); returns the button (IDOK, IDYES, ...).
using TMessageBoxHandler =
    std::function<int(HWND owner, const std::u16string& text, const std::string& title, UINT flags)>;

// Installs a handler in place of the system's message box and returns the one
// it replaces (empty: the system's own).
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler);

// Where the title comes from: the application installs its title here when it
// is created (without it, the system's default title).
using TMessageBoxTitleHook = std::function<std::string()>;
void SetMessageBoxTitleHook(TMessageBoxTitleHook hook);

// The system's message box with the owner window (may be null), the text and
// the flags; the title is the application title.
// The 8-bit text is code page 1250; a text that embeds a path is built in
// UTF-16 and shown through the second form.
int ShowMessageBoxFor(HWND owner, const std::string& text, UINT flags);
int ShowMessageBoxFor(HWND owner, const std::u16string& text, UINT flags);

// The same for any control with a window handle (Handle()), or none.
template <class Control, class Text>
int ShowMessageBox(const Control* owner, const Text& text, UINT flags) {
  return ShowMessageBoxFor(owner ? owner->Handle() : nullptr, text, flags);
}
template <class Text>
int ShowMessageBox(std::nullptr_t, const Text& text, UINT flags) {
  return ShowMessageBoxFor(nullptr, text, flags);
}

// ShowMessageBox with the warning icon added.
template <class Control, class Text>
int ShowWarning(const Text& text, UINT flags, const Control* owner) {
  return ShowMessageBox(owner, text, flags | MB_ICONWARNING);
}
inline int ShowWarning(const std::string& text, UINT flags = MB_OK, std::nullptr_t = nullptr) {
  return ShowMessageBoxFor(nullptr, text, flags | MB_ICONWARNING);
}
inline int ShowWarning(const std::u16string& text, UINT flags = MB_OK, std::nullptr_t = nullptr) {
  return ShowMessageBoxFor(nullptr, text, flags | MB_ICONWARNING);
}
