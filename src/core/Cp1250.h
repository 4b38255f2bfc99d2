// Code page 1250, the system's 8-bit code page, without the system: the
// source code is UTF-8 and its texts become code page 1250 through _cp:
//   ShowWarning("Błąd nieznany."_cp, ...)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The UTF-16 character of each byte from 0x80 to 0xFF (0 where undefined).
extern const char16_t Cp1250HighHalf[128];

// UTF-8 to code page 1250; a character outside the code page becomes "?".
std::string Utf8ToCp1250(std::string_view utf8);
// Code page 1250 to UTF-8.
std::string Cp1250ToUtf8(std::string_view text);
// One code page 1250 byte to UTF-16 and back ('\0' when it has none).
char16_t Cp1250ToChar16(unsigned char byte);
char Char16ToCp1250(char16_t ch, bool* ok = nullptr);

inline std::string operator""_cp(const char* utf8, std::size_t length) {
  return Utf8ToCp1250(std::string_view(utf8, length));
}
