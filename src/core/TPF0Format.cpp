/*
 * Encodes each kind of component-stream value into a byte string as a one-byte TValueType tag
 * followed by its payload, with lengths and numbers little-endian. The functions only append to
 * out. Text takes the narrowest form that holds it: a short or a long 8-bit string, or UTF-16 only
 * when some character has no code page 1250 byte.
 */
#include "TPF0Format.h"

#include <cstring>
#include <stdexcept>

#include "Cp1250.h"

namespace TPF0 {

void PutValueType(std::string& out, TValueType type) { out.push_back(static_cast<char>(type)); }

void PutInt32(std::string& out, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  // Lowest byte first: 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void PutShortString(std::string& out, const std::string& text) {
  if (text.size() > 255) throw std::length_error("Name longer than 255 characters: " + text.substr(0, 40));
  // A single length byte with no tag; PutIdent and PutSet add their tags around it.
  out.push_back(static_cast<char>(text.size()));
  out += text;
}

void PutInteger(std::string& out, int64_t value) {
  // The smallest tag that holds the value: 127 gives vaInt8 7F, 128 gives vaInt16 80 00, and -129
  // gives vaInt16 7F FF.
  if (value >= -128 && value <= 127) {
    PutValueType(out, TValueType::vaInt8);
    out.push_back(static_cast<char>(static_cast<int8_t>(value)));
  } else if (value >= -32768 && value <= 32767) {
    PutValueType(out, TValueType::vaInt16);
    const uint16_t v = static_cast<uint16_t>(static_cast<int16_t>(value));
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
  } else if (value >= INT32_MIN && value <= INT32_MAX) {
    PutValueType(out, TValueType::vaInt32);
    PutInt32(out, static_cast<int32_t>(value));
  } else {
    PutValueType(out, TValueType::vaInt64);
    const uint64_t v = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
}

void PutDouble(std::string& out, double value) {
  PutValueType(out, TValueType::vaDouble);
  uint64_t bits;
  // The IEEE bits are copied whole and written low byte first, like the integers.
  std::memcpy(&bits, &value, 8);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

void PutIdent(std::string& out, const std::string& ident) {
  PutValueType(out, TValueType::vaIdent);
  PutShortString(out, ident);
}

void PutBoolean(std::string& out, bool value) { PutValueType(out, value ? TValueType::vaTrue : TValueType::vaFalse); }

void PutAnsiString(std::string& out, const std::string& text) {
  // 255 bytes still fit vaString with its one-byte length; 256 bytes take vaLString with a
  // four-byte length.
  if (text.size() <= 255) {
    PutValueType(out, TValueType::vaString);
    out.push_back(static_cast<char>(text.size()));
  } else {
    PutValueType(out, TValueType::vaLString);
    PutInt32(out, static_cast<int32_t>(text.size()));
  }
  out += text;
}

void PutWideString(std::string& out, const std::u16string& text) {
  std::string narrow;
  narrow.reserve(text.size());
  bool ok = true;
  for (char16_t ch : text) {
    bool fits = false;
    const char byte = Char16ToCp1250(ch, &fits);
    // A NUL character is accepted whatever the conversion reports. Any other character without a
    // code page 1250 byte stops the scan and sends the whole text to vaWString.
    if (!fits && ch != 0) {
      ok = false;
      break;
    }
    narrow.push_back(byte);
  }
  if (ok) return PutAnsiString(out, narrow);
  PutValueType(out, TValueType::vaWString);
  // The count is in UTF-16 units, not bytes, and each unit is written low byte first.
  PutInt32(out, static_cast<int32_t>(text.size()));
  for (char16_t ch : text) {
    out.push_back(static_cast<char>(ch & 0xFF));
    out.push_back(static_cast<char>(ch >> 8));
  }
}

void PutBinary(std::string& out, const std::string& bytes) {
  PutValueType(out, TValueType::vaBinary);
  // The length comes first, as a four-byte integer, then the bytes unchanged.
  PutInt32(out, static_cast<int32_t>(bytes.size()));
  out += bytes;
}

void PutSet(std::string& out, const std::vector<std::string>& names) {
  PutValueType(out, TValueType::vaSet);
  for (const std::string& name : names) PutShortString(out, name);
  // The zero byte is the empty name that ends the set.
  out.push_back(0);
}

}  // namespace TPF0
