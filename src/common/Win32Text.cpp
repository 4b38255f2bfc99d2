/*
 * Converts texts between code page 1250, UTF-8 and UTF-16 with the system's conversion functions.
 * One helper works each way and the public pairs wrap it; the UTF-8 to code page 1250 pair goes
 * through UTF-16.
 */
#include "Win32Text.h"

#include <windows.h>

namespace {

std::u16string ToWide(unsigned codePage, const std::string& text) {
  if (text.empty()) return {};
  // The first call measures the UTF-16 length and the second fills a string of exactly that size;
  // an empty input returns before either, since a zero length is rejected by these calls.
  const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string result(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), W(result.data()), n);
  return result;
}

std::string FromWide(unsigned codePage, const std::u16string& text) {
  if (text.empty()) return {};
  // Best-fit mapping would silently turn characters into look-alikes.
  const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  // This is the same measure-then-fill pattern; the UTF-8 code page accepts no best-fit flag,
  // hence 0 there.
  const int n = WideCharToMultiByte(codePage, flags, W(text), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                    nullptr);
  std::string result(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, flags, W(text), static_cast<int>(text.size()), result.data(), n, nullptr, nullptr);
  return result;
}

}  // namespace

std::u16string AnsiToWide(const std::string& text) { return ToWide(SystemCodePage, text); }
std::string WideToAnsi(const std::u16string& text) { return FromWide(SystemCodePage, text); }
std::u16string Utf8ToWide(const std::string& text) { return ToWide(CP_UTF8, text); }
std::string WideToUtf8(const std::u16string& text) { return FromWide(CP_UTF8, text); }
std::string Utf8ToAnsi(const std::string& text) { return WideToAnsi(Utf8ToWide(text)); }
std::string AnsiToUtf8(const std::string& text) { return WideToUtf8(AnsiToWide(text)); }
