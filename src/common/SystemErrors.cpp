/*
 * Turns a system error code into one line of 8-bit text that ends with a full stop. The system
 * allocates the message; the text is converted from UTF-16 and trimmed.
 */
#include "SystemErrors.h"

#include <windows.h>

#include "TUniqueHandle.h"
#include "Translation.h"
#include "Win32Text.h"

std::string SystemErrorText(uint32_t code) {
  // Code 0 gives UnknownErrorText instead of the system's text for success.
  if (code == 0) return UnknownErrorText();
  // The system allocates the message; the owner gives it back with LocalFree.
  TLocalMemory<WCHAR*> buffer;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(buffer.Receive()), 0,
                     nullptr);
  std::string text;
  if (length > 0 && buffer) text = WideToAnsi(FromW(buffer.Get(), length));
  // Bytes up to the space, such as the line break the system appends, are trimmed at both ends:
  // "Access is denied.\r\n" becomes "Access is denied.".
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  text = text.substr(first, last - first);
  // When no message is found, the text stays empty and gets no full stop.
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

std::string LastErrorText() { return SystemErrorText(GetLastError()); }
