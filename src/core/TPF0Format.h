// The bytes of the class library's component stream ("TPF0"): value types
// and the encoding of each value, little-endian, without the system. The
// form compiler and TWriter both encode through these functions, so a form
// compiled from text and the same form written back give the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class TValueType : uint8_t {
  vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5, vaString = 6, vaIdent = 7,
  vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11, vaLString = 12, vaNil = 13, vaCollection = 14,
  vaSingle = 15, vaCurrency = 16, vaDate = 17, vaWString = 18, vaInt64 = 19, vaUTF8String = 20, vaDouble = 21
};

// The signature at the start of a component stream.
constexpr char FilerSignature[4] = {'T', 'P', 'F', '0'};
// Flags of a component record, in a prefix byte 0xF0 | flags.
enum TFilerFlag : uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

namespace TPF0 {

// A short string: a length byte and at most 255 bytes.
void PutShortString(std::string& out, const std::string& text);
// An integer in the smallest of vaInt8, vaInt16, vaInt32 and vaInt64.
void PutInteger(std::string& out, int64_t value);
void PutDouble(std::string& out, double value);
void PutIdent(std::string& out, const std::string& ident);
void PutBoolean(std::string& out, bool value);
// 8-bit text (code page 1250): vaString up to 255 bytes, vaLString above.
void PutAnsiString(std::string& out, const std::string& text);
// UTF-16 text: as 8-bit text when every character has a code page 1250
// byte, otherwise vaWString.
void PutWideString(std::string& out, const std::u16string& text);
void PutBinary(std::string& out, const std::string& bytes);
// A set: its element names, then an empty name.
void PutSet(std::string& out, const std::vector<std::string>& names);
void PutValueType(std::string& out, TValueType type);
void PutInt32(std::string& out, int32_t value);

}  // namespace TPF0
