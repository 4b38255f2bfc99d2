// Text conversions at the Win32 boundary. The system's 8-bit texts are code
// page 1250 whatever the machine's code page is; UTF-16 texts are
// std::u16string, handed to the system's W functions through W() (wchar_t
// is 16 bits on Windows, but not in the programs built for the build
// machine, so no wchar_t library function is ever used).
#pragma once

#include <string>

// The system's 8-bit code page.
constexpr unsigned SystemCodePage = 1250;

// Code page 1250 to UTF-16 and back. Characters that code page 1250 cannot
// hold become "?".
std::u16string AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::u16string& text);
// UTF-8 (host texts: terminals, source files) to and from code page 1250.
std::string Utf8ToAnsi(const std::string& text);
std::string AnsiToUtf8(const std::string& text);
std::u16string Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::u16string& text);

// Hands a UTF-16 text to a W function of the system.
#ifdef _WIN32
inline const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
inline const wchar_t* W(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
inline wchar_t* W(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }
inline std::u16string FromW(const wchar_t* text) {
  return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}
inline std::u16string FromW(const wchar_t* text, size_t length) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows programs have a 16-bit wchar_t");
#endif
