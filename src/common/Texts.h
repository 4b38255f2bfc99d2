// Searching, splitting and narrowing texts.
#pragma once

#include <optional>
#include <string>

#include "core/TStringList.h"

// <commdlg.h> (through <windows.h>) maps FindText to FindTextW: include
// <windows.h> before this header.
#undef FindText

// 1-based position of the needle in the text from `start` (below 1 counts as
// 1); none when absent or when the needle is empty. Without case sensitivity
// characters are compared in lower case of the user's locale.
// Compares whole texts without case the way the user's default locale does
// (0 when equal). Lists and names compare with CompareTextIgnoringCase
// (core/TStringList.h), the same on every machine; this one is for the
// comparisons that are defined by the user's locale.
int CompareTextInLocale(const std::u16string& a, const std::u16string& b);

std::optional<int> FindText(const std::string& needle, const std::string& text, int start, bool caseSensitive);
// The fields between separators; empty fields only when keepEmpty.
TStringList SplitText(const std::string& text, char separator, bool keepEmpty);
TWideStringList SplitWideText(const std::u16string& text, char16_t separator, bool keepEmpty);
// The character in code page 1250 without best-fit mapping; none when it has none.
std::optional<char> NarrowChar(char16_t ch);
// Each character as NarrowChar; one without a code page character as "&#" and
// its decimal code.
std::string WideToAnsiText(const std::u16string& text);
