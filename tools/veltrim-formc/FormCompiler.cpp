// veltrim-formc: compiles a form's text source ("object Name: TClass ...
// end") into the class library's binary component stream ("TPF0").
//
//   veltrim-formc SOURCE.txt OUTPUT.tpf0 [CLASS]
//
// With CLASS, the root object must be of that class. The text form:
//   object Name: TClass           (or "inherited", "inline"; "[n]" after the
//     Property = value             class gives the child position)
//     Sub.Property = value
//     object Child: TChildClass
//     end
//   end
// Values: integers (decimal or $hex), floats, 'strings' with '' for a quote
// and #n for the character of code n, joined by +; identifiers; True, False,
// nil; sets [a, b]; lists ( v v ); binary data { hex }; collections
// < item ... end >. The source is UTF-8.
//
// This tool runs on the build machine; it encodes every value through the
// same functions as the class library's writer.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/TPF0Format.h"

namespace {

// Carries a source error whose text Fail has already prefixed with the line number; main catches
// it as a std::exception and prints it after the source path.
class TCompileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A single-pass recursive-descent compiler: every parsing method reads FText at FPos and appends
// its encoding to FOut at once, so the stream follows source order and no tree is built in
// between.
class TCompiler {
public:
  explicit TCompiler(std::string text) : FText(std::move(text)) {}

  // FOut is reset here but FPos is not, so an instance compiles its text once. The stream is the
  // signature and then one root object record. Anything other than blanks or // comments after the
  // root's end is an error.
  std::string Compile(const std::string& expectedClass) {
    FOut.assign(FilerSignature, 4);
    SkipBlanks();
    // Object returns the root's class name, which is compared without regard to case.
    const std::string rootClass = Object();
    if (!expectedClass.empty() && !SameText(rootClass, expectedClass))
      Fail("the root object is of class " + rootClass + ", expected " + expectedClass);
    SkipBlanks();
    if (FPos < FText.size()) Fail("text after the end of the root object");
    return FOut;
  }

private:
  // Compares byte by byte after tolower on unsigned char, so "END" matches "end"; strings of
  // different lengths never match.
  static bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
  }

  [[noreturn]] void Fail(const std::string& message) const {
    int line = 1;
    for (size_t i = 0; i < FPos && i < FText.size(); ++i)
      if (FText[i] == '\n') ++line;
    throw TCompileError("line " + std::to_string(line) + ": " + message);
  }

  // Skips spaces, tabs, CR, LF and // comments. A comment stops at its newline, which the next
  // pass then skips as a blank. The methods that index FText[FPos] directly call this first.
  void SkipBlanks() {
    while (FPos < FText.size()) {
      const char c = FText[FPos];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        ++FPos;
      } else if (c == '/' && FPos + 1 < FText.size() && FText[FPos + 1] == '/') {
        while (FPos < FText.size() && FText[FPos] != '\n') ++FPos;
      } else {
        break;
      }
    }
  }

  // Returns '\0' at the end of the text; callers use it as their end-of-input test.
  char Peek() {
    SkipBlanks();
    return FPos < FText.size() ? FText[FPos] : '\0';
  }

  void Expect(char c) {
    if (Peek() != c) Fail(std::string("'") + c + "' expected");
    ++FPos;
  }

  static bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
  static bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

  // An identifier, with dots when dotted is set.
  std::string Ident(bool dotted = false) {
    SkipBlanks();
    if (FPos >= FText.size() || !IdentStart(FText[FPos])) Fail("identifier expected");
    const size_t start = FPos;
    // A dot is taken only when an identifier start follows it, so "Font.Size" is one name, while
    // "A." stops before the dot.
    while (FPos < FText.size() && (IdentChar(FText[FPos]) || (dotted && FText[FPos] == '.' && FPos + 1 < FText.size() &&
                                                               IdentStart(FText[FPos + 1]))))
      ++FPos;
    return FText.substr(start, FPos - start);
  }

  // Reads an optional sign, then either $ with 1 to 16 hex digits or 1 to 18 decimal digits. With
  // at most 18 decimal digits the value always fits int64, so stoll cannot overflow. Hex values
  // above the int64 range wrap when cast, so $FFFFFFFFFFFFFFFF gives -1.
  int64_t Integer() {
    SkipBlanks();
    bool negative = false;
    // Only '-' sets negative; a '+' is consumed and has no effect.
    if (FText[FPos] == '-' || FText[FPos] == '+') negative = FText[FPos++] == '-';
    int64_t value = 0;
    if (FText[FPos] == '$') {
      ++FPos;
      const size_t start = FPos;
      while (FPos < FText.size() && std::isxdigit(static_cast<unsigned char>(FText[FPos]))) ++FPos;
      if (FPos == start || FPos - start > 16) Fail("hexadecimal number expected");
      value = static_cast<int64_t>(std::stoull(FText.substr(start, FPos - start), nullptr, 16));
    } else {
      const size_t start = FPos;
      while (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos]))) ++FPos;
      if (FPos == start || FPos - start > 18) Fail("number expected");
      value = std::stoll(FText.substr(start, FPos - start));
    }
    return negative ? -value : value;
  }

  // A UTF-8 sequence at FPos as one code point.
  char32_t Utf8Char() {
    const unsigned char c = static_cast<unsigned char>(FText[FPos]);
    // The lead byte gives the length: 0xxxxxxx is 1 byte, 110xxxxx is 2, 1110xxxx is 3 and
    // 11110xxx is 4. A stray continuation byte or F8 and above gives 0 and fails.
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || FPos + length > FText.size()) Fail("text is not UTF-8");
    // Keeps the payload bits of the lead byte. Each continuation byte then shifts in 6 more bits:
    // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    char32_t code = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (int i = 1; i < length; ++i) {
      const unsigned char d = static_cast<unsigned char>(FText[FPos + i]);
      if ((d & 0xC0) != 0x80) Fail("text is not UTF-8");
      code = (code << 6) | (d & 0x3F);
    }
    FPos += length;
    return code;
  }

  // Code points above 0xFFFF become a surrogate pair. For U+1F600, subtracting 0x10000 leaves
  // 0xF600, so the pair is 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
  static void AppendUtf16(std::u16string& out, char32_t code) {
    if (code > 0xFFFF) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }

  // Joins quoted parts and #n codes into one UTF-16 string. The any flag records that a part has
  // been read, so a '+' met before any part ends the loop instead of joining.
  std::u16string String() {
    std::u16string text;
    bool any = false;
    while (true) {
      const char c = Peek();
      if (c == '\'' || c == '#') any = true;
      if (c == '\'') {
        ++FPos;
        while (true) {
          // A quoted part cannot span lines: a newline or the end of the text before the closing
          // quote fails.
          if (FPos >= FText.size() || FText[FPos] == '\n') Fail("unterminated string");
          if (FText[FPos] == '\'') {
            // Two quotes inside a part stand for one, so 'it''s' gives it's.
            if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
              text.push_back(u'\'');
              FPos += 2;
              continue;
            }
            ++FPos;
            break;
          }
          AppendUtf16(text, Utf8Char());
        }
      } else if (c == '#') {
        ++FPos;
        const int64_t code = Integer();
        // Integer reads the code, so both #13 and #$0D work; any value from 0 to 0x10FFFF is
        // accepted.
        if (code < 0 || code > 0x10FFFF) Fail("character code out of range");
        AppendUtf16(text, static_cast<char32_t>(code));
      } else if (c == '+' && any) {
        ++FPos;
        const char next = Peek();
        if (next != '\'' && next != '#') Fail("string expected after +");
        continue;
      } else {
        break;
      }
      // Parts follow each other directly ('a'#13'b') or are joined by +.
      if (FPos < FText.size() && (FText[FPos] == '\'' || FText[FPos] == '#')) continue;
      // A '+' after blanks loops back to the branch above, which consumes it; anything else ends
      // the string.
      if (Peek() != '+') break;
    }
    return text;
  }

  // Dispatches on the first non-blank character and writes one tagged value. Lists and collections
  // recurse through Value and Properties, and each is closed with vaNull.
  void Value() {
    const char c = Peek();
    if (c == '\'' || c == '#') {
      TPF0::PutWideString(FOut, String());
    } else if (c == '[') {
      ++FPos;
      std::vector<std::string> names;
      // A set may be empty ([]) and holds plain identifiers only, separated by commas.
      if (Peek() != ']') {
        names.push_back(Ident());
        while (Peek() == ',') {
          ++FPos;
          names.push_back(Ident());
        }
      }
      Expect(']');
      TPF0::PutSet(FOut, names);
    } else if (c == '(') {
      ++FPos;
      TPF0::PutValueType(FOut, TValueType::vaList);
      while (Peek() != ')') {
        // At the end of the text Peek returns '\0', which is never ')', so this test is what stops
        // the loop.
        if (FPos >= FText.size()) Fail("')' expected");
        Value();
      }
      ++FPos;
      TPF0::PutValueType(FOut, TValueType::vaNull);
    } else if (c == '{') {
      ++FPos;
      std::string bytes, digits;
      while (Peek() != '}') {
        if (FPos >= FText.size() || !std::isxdigit(static_cast<unsigned char>(FText[FPos]))) Fail("hexadecimal data expected");
        digits.push_back(FText[FPos++]);
        if (digits.size() == 2) {
          bytes.push_back(static_cast<char>(std::stoi(digits, nullptr, 16)));
          digits.clear();
        }
      }
      if (!digits.empty()) Fail("odd number of hexadecimal digits");
      ++FPos;
      TPF0::PutBinary(FOut, bytes);
    } else if (c == '<') {
      ++FPos;
      TPF0::PutValueType(FOut, TValueType::vaCollection);
      while (Peek() != '>') {
        if (!SameText(Ident(), "item")) Fail("'item' expected");
        if (Peek() == '[') {
          ++FPos;
          TPF0::PutInteger(FOut, Integer());
          Expect(']');
        }
        TPF0::PutValueType(FOut, TValueType::vaList);
        Properties();
        TPF0::PutValueType(FOut, TValueType::vaNull);
      }
      ++FPos;
      TPF0::PutValueType(FOut, TValueType::vaNull);
    } else if (c == '-' || c == '+' || c == '$' || std::isdigit(static_cast<unsigned char>(c))) {
      const size_t start = FPos;
      size_t end = FPos + 1;
      while (end < FText.size() && (std::isalnum(static_cast<unsigned char>(FText[end])) || FText[end] == '.' ||
                                    ((FText[end] == '-' || FText[end] == '+') && (FText[end - 1] == 'e' || FText[end - 1] == 'E'))))
        ++end;
      const std::string token = FText.substr(start, end - start);
      if (token[0] != '$' && token.find_first_of(".eE") != std::string::npos) {
        size_t used = 0;
        double value = 0;
        try {
          value = std::stod(token, &used);
        } catch (...) {
          Fail("number expected");
        }
        // stod must consume the whole token, so 1.2.3 fails instead of writing 1.2.
        if (used != token.size()) Fail("number expected");
        // FPos passes the token only here; the integer branch leaves FPos in place for Integer to
        // read the token again.
        FPos = end;
        TPF0::PutDouble(FOut, value);
      } else {
        TPF0::PutInteger(FOut, Integer());
      }
    } else if (IdentStart(c)) {
      // Dotted names are allowed. True, False and nil, in any case, get their own value types;
      // every other name is written as an identifier.
      const std::string ident = Ident(true);
      if (SameText(ident, "True"))
        TPF0::PutBoolean(FOut, true);
      else if (SameText(ident, "False"))
        TPF0::PutBoolean(FOut, false);
      else if (SameText(ident, "nil"))
        TPF0::PutValueType(FOut, TValueType::vaNil);
      else
        TPF0::PutIdent(FOut, ident);
    } else {
      Fail("value expected");
    }
  }

  // Tests without consuming whether word stands at FPos as a whole word, ignoring case: "endpoint"
  // is not "end". Callers advance FPos by the word's length themselves.
  bool AtKeyword(const char* word) {
    SkipBlanks();
    const size_t length = std::char_traits<char>::length(word);
    if (FText.size() - FPos < length || !SameText(FText.substr(FPos, length), word)) return false;
    return FPos + length == FText.size() || !IdentChar(FText[FPos + length]);
  }

  // Properties up to "end" (or an object), ended by vaNull.
  void Properties() {
    // Writes name = value pairs, each as a short-string name and then the value, and consumes the
    // closing "end". The caller writes the vaNull that follows.
    while (true) {
      if (Peek() == '\0') Fail("'end' expected");
      if (AtKeyword("end")) {
        FPos += 3;
        return;
      }
      const std::string name = Ident(true);
      Expect('=');
      TPF0::PutShortString(FOut, name);
      Value();
    }
  }

  // One object record; returns its class name.
  std::string Object() {
    // The record is an optional flag prefix, then the class and name as short strings, the
    // properties, vaNull, the child records and a final vaNull.
    uint8_t flags = 0;
    if (AtKeyword("object")) {
      FPos += 6;
    } else if (AtKeyword("inherited")) {
      FPos += 9;
      flags |= ffInherited;
    } else if (AtKeyword("inline")) {
      FPos += 6;
      flags |= ffInline;
    } else {
      Fail("'object' expected");
    }
    std::string name = Ident();
    std::string className;
    if (Peek() == ':') {
      ++FPos;
      className = Ident();
    } else {
      // Without a colon the single identifier is the class and the name is empty, so "object TFoo"
      // gives class TFoo with name "".
      className = name;
      name.clear();
    }
    bool hasPosition = false;
    int64_t position = 0;
    if (Peek() == '[') {
      ++FPos;
      position = Integer();
      Expect(']');
      hasPosition = true;
      flags |= ffChildPos;
    }
    // The flag byte is written only when a flag is set: 0xF0 with the flags in the low bits,
    // followed by the child position when one was given.
    if (flags) {
      FOut.push_back(static_cast<char>(0xF0 | flags));
      if (hasPosition) TPF0::PutInteger(FOut, position);
    }
    TPF0::PutShortString(FOut, className);
    TPF0::PutShortString(FOut, name);
    // Properties until the first child object or "end".
    while (true) {
      if (Peek() == '\0') Fail("'end' expected");
      // A child keyword or "end" closes the property list, so all properties must come before the
      // first child.
      if (AtKeyword("object") || AtKeyword("inherited") || AtKeyword("inline") || AtKeyword("end")) break;
      const std::string property = Ident(true);
      Expect('=');
      TPF0::PutShortString(FOut, property);
      Value();
    }
    TPF0::PutValueType(FOut, TValueType::vaNull);
    while (!AtKeyword("end")) {
      if (Peek() == '\0') Fail("'end' expected");
      // FDepth counts object nesting below the root, so a child 65 levels deep fails; collections
      // do not count.
      if (++FDepth > 64) Fail("objects nested too deeply");
      Object();
      --FDepth;
    }
    // Consumes the "end" that AtKeyword found.
    FPos += 3;
    TPF0::PutValueType(FOut, TValueType::vaNull);
    return className;
  }

  // The whole UTF-8 source, with any byte order mark already removed by main.
  std::string FText;
  // The read cursor that every parsing method shares and advances.
  size_t FPos = 0;
  // The stream as it is written.
  std::string FOut;
  // The current object depth below the root, checked against 64.
  int FDepth = 0;
};

}  // namespace

// The stream in the compressed form that form resources use: Integer C,
// Integer R (both 32-bit little-endian), then C bytes of raw deflate whose
// inflation is the R-byte stream.
std::string Compressed(const std::string& stream) {
  z_stream z{};
  // Window bits of -15 ask zlib for raw deflate with a 32K window and no header or checksum;
  // memLevel is 9.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("cannot start deflate");
  // deflateBound sizes the buffer so that one deflate call with Z_FINISH can complete; any result
  // other than Z_STREAM_END throws.
  std::string out(deflateBound(&z, static_cast<uLong>(stream.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  const size_t written = out.size() - z.avail_out;
  deflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("cannot deflate the stream");
  out.resize(written);
  std::string block;
  // Both counts are little-endian, the compressed size first; 300 is written as 2C 01 00 00.
  for (const uint32_t value : {static_cast<uint32_t>(written), static_cast<uint32_t>(stream.size())})
    for (int shift = 0; shift < 32; shift += 8) block += static_cast<char>((value >> shift) & 0xFF);
  return block + out;
}

int main(int argc, char** argv) {
  bool compressed = false;
  // --compressed is accepted only as the first argument and is then dropped, so the other
  // arguments keep their places.
  if (argc > 1 && std::string(argv[1]) == "--compressed") {
    compressed = true;
    --argc;
    ++argv;
  }
  // Exit code 2 means a usage error; 1 means a read, compile or write failure.
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: veltrim-formc [--compressed] SOURCE.txt OUTPUT.tpf0 [CLASS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "veltrim-formc: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  // Drops a UTF-8 byte order mark, which would otherwise stand before "object" and fail.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  try {
    // An empty class name turns the root class check off.
    std::string stream = TCompiler(text).Compile(argc == 4 ? argv[3] : "");
    if (compressed) stream = Compressed(stream);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(stream.data(), static_cast<std::streamsize>(stream.size()));
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
    // On any failure the output file is removed, so no partial stream and no output of an earlier
    // run is left behind.
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
