#include "MessageBoxes.h"

#include "Win32Text.h"
#include "classlib/TApplication.h"

namespace {

TMessageBoxHandler& Handler() {
  static TMessageBoxHandler handler;
  return handler;
}

}  // namespace

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler) {
  TMessageBoxHandler previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}

int ShowMessageBoxFor(HWND owner, const std::u16string& text, UINT flags) {
  const std::string& title = Application().Title();
  if (Handler()) return Handler()(owner, text, title, flags);
  return MessageBoxW(owner, W(text), W(AnsiToWide(title)), flags);
}

int ShowMessageBoxFor(HWND owner, const std::string& text, UINT flags) {
  return ShowMessageBoxFor(owner, AnsiToWide(text), flags);
}
