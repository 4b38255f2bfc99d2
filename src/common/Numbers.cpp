/*
 * Turns integers, floating-point values and colours into text, and parses decimal text back.
 * Output is built with std::to_chars, so the user's locale never changes the separator. Parsing
 * rebuilds a plain "."-separated form, which std::from_chars then reads.
 */
#include "Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/Exception.h"

std::string IntToText(int64_t value) { return std::to_string(value); }

namespace {

// Removes trailing zeros of a fraction, and the separator when nothing is left.
void TrimFraction(std::string& digits) {
  // A text without "." is left alone, so "100" keeps its zeros.
  if (digits.find('.') == std::string::npos) return;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (!digits.empty() && digits.back() == '.') digits.pop_back();
}

}  // namespace

std::string FloatText(int decimals, double value) {
  char buffer[400];
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // Negative decimals take the general form, like 0. FloatText(2, 3.0) gives "3.00", and more than
  // 18 decimals are cut to 18.
  if (decimals > 0) {
    if (decimals > 18) decimals = 18;
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
  }
  // Covers -0.0 as well, which compares equal to 0.
  if (value == 0) return "0";
  // Fifteen significant digits; fixed notation from 1E-5 up to 15 integer
  // digits, scientific ("1.5E20", "1E-6") beyond.
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific, 14);
  std::string scientific(buffer, result.ptr);
  const size_t e = scientific.find('e');
  const int exponent = std::stoi(scientific.substr(e + 1));
  if (exponent >= -5 && exponent < 15) {
    // Keeps fifteen significant digits: 1234.5 has exponent 3, so 11 decimals give
    // "1234.50000000000", trimmed to "1234.5".
    const int fraction = std::max(0, 14 - exponent);
    result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, fraction);
    std::string fixed(buffer, result.ptr);
    TrimFraction(fixed);
    return fixed == "-0" ? "0" : fixed;
  }
  // For 1.5e20 the mantissa "1.50000000000000" trims to "1.5", and std::stoi reads "+20", giving
  // "1.5E20".
  std::string mantissa = scientific.substr(0, e);
  TrimFraction(mantissa);
  return mantissa + "E" + std::to_string(exponent);
}

namespace {

// A decimal number with the given separator: optional blanks, sign, digits
// with at most one separator, optional exponent, optional blanks.
bool ParseWith(const std::string& text, char separator, double& value) {
  // Only spaces count as blanks here; tabs make the text invalid.
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  while (n > i && text[n - 1] == ' ') --n;
  std::string plain;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') plain.push_back('-');
    ++i;
  }
  // A separator may stand first or last, so ".5" and "5." are accepted, but a sign or separator
  // alone is rejected below.
  bool digits = false, separatorSeen = false;
  for (; i < n; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      plain.push_back(c);
      digits = true;
    } else if (c == separator && !separatorSeen) {
      plain.push_back('.');
      separatorSeen = true;
    } else {
      break;
    }
  }
  if (!digits) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    plain.push_back('e');
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) plain.push_back(text[i++]);
    bool exponentDigits = false;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
      plain.push_back(text[i]);
      exponentDigits = true;
    }
    // An "e" with no digits after it, as in "1e", is rejected.
    if (!exponentDigits) return false;
  }
  // Any other character ends the number and rejects the text: "1,5.2" fails with either separator.
  if (i != n) return false;
  double parsed = 0;
  auto result = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
  // Out-of-range values also fail here, and value is left untouched on any failure.
  if (result.ec != std::errc() || result.ptr != plain.data() + plain.size()) return false;
  value = parsed;
  return true;
}

}  // namespace

bool TryTextToFloat(const std::string& text, double& value) {
  // "1.5" parses on the first try; "1,5" fails with "." and then parses as 1.5 with ",".
  return ParseWith(text, '.', value) || ParseWith(text, ',', value);
}

double TextToFloat(const std::string& text) {
  double value = 0;
  if (!TryTextToFloat(text, value)) throw EConvertError("'" + text + "' is not a valid floating point value");
  return value;
}

// std::round halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int64_t RoundHalfAway(double value) { return static_cast<int64_t>(std::round(value)); }

std::string RgbaText(uint32_t colour) {
  const unsigned red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF,
                 alpha = (colour >> 24) & 0xFF;
  return "rgba(" + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue) + "," +
         FloatText(0, alpha / 255.0) + ")";
}

std::string HexColourText(uint32_t colour) {
  char buffer[8];
  // Eight bytes hold "#RRGGBB" and its terminator; the top byte is ignored.
  std::snprintf(buffer, sizeof(buffer), "#%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  return buffer;
}
