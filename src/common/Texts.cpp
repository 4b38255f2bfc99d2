/*
 * Searches, splits and narrows texts in code page 1250 and UTF-16, using Win32Text's conversions
 * and the system's lowering and comparing functions. FindText's case-blind search lowers both
 * texts in UTF-16. SplitText and SplitWideText share one template, and WideToAnsiText narrows each
 * character through NarrowChar.
 */
#include <windows.h>

#include "Texts.h"

#include "Win32Text.h"

std::optional<int> FindText(const std::string& needle, const std::string& text, int start, bool caseSensitive) {
  if (needle.empty()) return std::nullopt;
  if (start < 1) start = 1;
  // A start just past the end is allowed and simply finds nothing; a start further out, as with
  // text "abc" and start 5, gives none at once.
  if (static_cast<size_t>(start - 1) > text.size()) return std::nullopt;
  if (caseSensitive) {
    const size_t at = text.find(needle, static_cast<size_t>(start - 1));
    if (at == std::string::npos) return std::nullopt;
    return static_cast<int>(at) + 1;
  }
  // Code page 1250 is one byte a character, so positions carry over.
  std::u16string lowerNeedle = AnsiToWide(needle), lowerText = AnsiToWide(text);
  CharLowerBuffW(W(lowerNeedle.data()), static_cast<DWORD>(lowerNeedle.size()));
  CharLowerBuffW(W(lowerText.data()), static_cast<DWORD>(lowerText.size()));
  const size_t at = lowerText.find(lowerNeedle, static_cast<size_t>(start - 1));
  if (at == std::u16string::npos) return std::nullopt;
  return static_cast<int>(at) + 1;
}

namespace {

// Splits on every separator, so "a,,b" gives "a", "", "b" with keepEmpty and "a", "b" without;
// "a," ends with an empty field.
template <class List, class Text, class Char>
List Split(const Text& text, Char separator, bool keepEmpty) {
  List list;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    const Text field = text.substr(start, at == Text::npos ? Text::npos : at - start);
    if (keepEmpty || !field.empty()) list.Add(field);
    if (at == Text::npos) break;
    start = at + 1;
  }
  return list;
}

}  // namespace

TStringList SplitText(const std::string& text, char separator, bool keepEmpty) {
  return Split<TStringList>(text, separator, keepEmpty);
}

TWideStringList SplitWideText(const std::u16string& text, char16_t separator, bool keepEmpty) {
  return Split<TWideStringList>(text, separator, keepEmpty);
}

std::optional<char> NarrowChar(char16_t ch) {
  char buffer[4];
  BOOL usedDefault = FALSE;
  // The no-best-fit flag together with usedDefault makes a character without an exact code page
  // byte give none rather than a look-alike.
  const int n = WideCharToMultiByte(SystemCodePage, WC_NO_BEST_FIT_CHARS, W(&ch), 1, buffer, sizeof(buffer), nullptr,
                                    &usedDefault);
  // Code page 1250 holds one byte a character.
  if (n != 1 || usedDefault) return std::nullopt;
  return buffer[0];
}

std::string WideToAnsiText(const std::u16string& text) {
  std::string result;
  for (char16_t ch : text) {
    if (const std::optional<char> narrow = NarrowChar(ch))
      result += *narrow;
    else
      result += "&#" + std::to_string(static_cast<unsigned>(ch));
  }
  return result;
}

int CompareTextInLocale(const std::u16string& a, const std::u16string& b) {
  const int result = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, W(a), static_cast<int>(a.size()),
                                    W(b), static_cast<int>(b.size()));
  // CompareStringW answers 1, 2 or 3 for less, equal and greater, and 0 on failure; subtracting
  // CSTR_EQUAL gives -1, 0 or 1.
  return result == 0 ? 0 : result - CSTR_EQUAL;
}
