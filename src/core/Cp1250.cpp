/*
 * Converts between code page 1250 and UTF-16 or UTF-8 through one table of the upper 128 bytes,
 * while bytes below 0x80 map to themselves. Encoding searches the table in order, and a zero entry
 * marks a byte with no character.
 */
#include "Cp1250.h"

const char16_t Cp1250HighHalf[128] = {
    0x20AC, 0x0000, 0x201A, 0x0000, 0x201E, 0x2026, 0x2020, 0x2021,
    0x0000, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

char16_t Cp1250ToChar16(unsigned char byte) { return byte < 0x80 ? byte : Cp1250HighHalf[byte - 0x80]; }

char Char16ToCp1250(char16_t ch, bool* ok) {
  if (ok) *ok = true;
  if (ch < 0x80) return static_cast<char>(ch);
  // A zero entry never matches, because ch is at least 0x80 here.
  for (int i = 0; i < 128; ++i)
    if (Cp1250HighHalf[i] == ch) return static_cast<char>(0x80 + i);
  if (ok) *ok = false;
  return '\0';
}

std::string Utf8ToCp1250(std::string_view utf8) {
  std::string result;
  result.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    char32_t code = lead;
    size_t length = 1;
    // The lead byte sets the sequence length and keeps its payload bits. A continuation byte (0x80
    // to 0xBF) found in a lead position becomes one '?'.
    if (lead >= 0xF0) { code = lead & 0x07; length = 4; }
    else if (lead >= 0xE0) { code = lead & 0x0F; length = 3; }
    else if (lead >= 0xC0) { code = lead & 0x1F; length = 2; }
    else if (lead >= 0x80) { result.push_back('?'); ++i; continue; }
    // A sequence cut off by the end of the input gives one '?' and ends the conversion.
    if (i + length > utf8.size()) { result.push_back('?'); break; }
    // Only the low six bits of each following byte are used. For example, C4 85 gives (0x04 << 6)
    // | 0x05 = 0x105, which the table holds at 0xB9.
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    bool ok = false;
    // Code points above 0xFFFF have no byte, so ok stays false and they become '?'.
    const char byte = code <= 0xFFFF ? Char16ToCp1250(static_cast<char16_t>(code), &ok) : '\0';
    result.push_back(ok ? byte : '?');
  }
  return result;
}

std::string Cp1250ToUtf8(std::string_view text) {
  std::string result;
  result.reserve(text.size() * 2);
  for (unsigned char byte : text) {
    const char16_t ch = Cp1250ToChar16(byte);
    // A zero entry reached from a nonzero byte marks an undefined byte, which is written as '?'.
    if (ch == 0 && byte != 0) { result.push_back('?'); continue; }
    if (ch < 0x80) {
      result.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
      // Two bytes cover values below 0x800; for example, 0x0105 becomes C4 85.
      result.push_back(static_cast<char>(0xC0 | (ch >> 6)));
      result.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else {
      // The table holds nothing above 0xFFFF, so three bytes is the most; for example, 0x20AC
      // becomes E2 82 AC.
      result.push_back(static_cast<char>(0xE0 | (ch >> 12)));
      result.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
      result.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
  }
  return result;
}
