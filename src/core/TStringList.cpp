#include "TStringList.h"

#include "Cp1250.h"

namespace {

// The small letter of a capital, for the scripts our texts use: Latin
// (with the letters of code page 1250), Greek and Cyrillic. Folding by table
// instead of by locale makes names, keys and paths compare the same on
// every machine.
char16_t FoldCase(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130) return u'i';  // capital I with dot
    if (c == 0x178) return 0xFF;  // capital Y with diaeresis
    const bool capitalIsOdd = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (c == 0x138 || c == 0x149 || c == 0x17F) return c;  // kra, 'n, long s: no pair
    return ((c & 1) != 0) == capitalIsOdd ? static_cast<char16_t>(c + 1) : c;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
  return c;
}

template <class Text, class ToChar16>
int CompareFolded(const Text& a, const Text& b, ToChar16 toChar16) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < common; ++i) {
    const char16_t x = FoldCase(toChar16(a[i]));
    const char16_t y = FoldCase(toChar16(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

int CompareTextIgnoringCase(const std::u16string& a, const std::u16string& b) {
  return CompareFolded(a, b, [](char16_t c) { return c; });
}

int CompareTextIgnoringCase(const std::string& a, const std::string& b) {
  return CompareFolded(a, b, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 ? static_cast<char16_t>(byte) : Cp1250ToChar16(byte);
  });
}
