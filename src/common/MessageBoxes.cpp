/*
 * Sends every message box through one installed handler, or through MessageBoxW when none is set.
 * Handler and title hook live in function-local statics that the setters replace, and the title is
 * asked for anew at each box.
 */
#include "MessageBoxes.h"

#include "Win32Text.h"

namespace {

TMessageBoxHandler& Handler() {
  static TMessageBoxHandler handler;
  return handler;
}

TMessageBoxTitleHook& TitleHook() {
  static TMessageBoxTitleHook hook;
  return hook;
}

}  // namespace

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler) {
  TMessageBoxHandler previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}

void SetMessageBoxTitleHook(TMessageBoxTitleHook hook) { TitleHook() = std::move(hook); }

int ShowMessageBoxFor(HWND owner, const std::u16string& text, UINT flags) {
  // With no hook installed, the title passed on is empty.
  const std::string title = TitleHook() ? TitleHook()() : std::string();
  if (Handler()) return Handler()(owner, text, title, flags);
  return MessageBoxW(owner, W(text), W(AnsiToWide(title)), flags);
}

int ShowMessageBoxFor(HWND owner, const std::string& text, UINT flags) {
  // The 8-bit text is converted with AnsiToWide and then takes the UTF-16 path.
  return ShowMessageBoxFor(owner, AnsiToWide(text), flags);
}
