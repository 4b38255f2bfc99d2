/*
 * Compares text ignoring case under the user's default locale, returning negative, zero or
 * positive; narrow text is first widened with AnsiToWide.
 */
#include "TStringList.h"

#include <windows.h>

#include "common/Win32Text.h"

int CompareTextIgnoringCase(const std::u16string& a, const std::u16string& b) {
  const int result = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, W(a), static_cast<int>(a.size()), W(b),
                                    static_cast<int>(b.size()));
  // CompareStringW returns 1, 2 or 3 for less, equal, greater, so subtracting CSTR_EQUAL gives -1,
  // 0 or 1; a failed call returning 0 counts as equal.
  return result == 0 ? 0 : result - CSTR_EQUAL;
}

int CompareTextIgnoringCase(const std::string& a, const std::string& b) {
  return CompareTextIgnoringCase(AnsiToWide(a), AnsiToWide(b));
}
