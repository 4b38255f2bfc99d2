/*
 * Checks a relative pack entry name in two passes. The first pass looks at every byte for control
 * characters, colons and forbidden characters. The second splits the name at separators and checks
 * each part for emptiness, dot parts, trailing dots or blanks, and device names. The first fault
 * found is returned. PackEntryNameFaultText turns a fault into a short English phrase.
 */
#include "PackEntryNames.h"

#include <cstring>

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// ASCII-only upper-casing: bytes above 0x7F (code page 1250 letters) stay as they are, and no
// locale is consulted.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The device names that Windows resolves in every folder. What counts is the
// part before its first "." with trailing blanks removed ("nul .txt" is NUL).
bool IsReservedDevice(const std::string& part) {
  // With no "." find gives npos and the whole part is kept. For example "com1 .log" becomes
  // "COM1", which is reserved; "COM0" and "COM10" are not.
  std::string base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = Upper(c);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (base == device) return true;
  return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
         base[3] >= '1' && base[3] <= '9';
}

TPackEntryNameFault CheckPart(const std::string& part) {
  if (part.empty()) return TPackEntryNameFault::EmptyPart;
  if (part == "." || part == "..") return TPackEntryNameFault::DotPart;
  if (part.back() == '.' || part.back() == ' ') return TPackEntryNameFault::TrailingDotOrBlank;
  if (IsReservedDevice(part)) return TPackEntryNameFault::ReservedDevice;
  return TPackEntryNameFault::None;
}

}  // namespace

TPackEntryNameFault CheckPackEntryName(const std::string& name) {
  if (name.empty()) return TPackEntryNameFault::Empty;
  // The drive test runs before the character scan, so "C:x" is Absolute while "dir\C:x" is only
  // found later as Colon.
  if (IsSeparator(name[0]) || (name.size() >= 2 && name[1] == ':')) return TPackEntryNameFault::Absolute;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) return TPackEntryNameFault::ControlCharacter;
    if (c == ':') return TPackEntryNameFault::Colon;
    if (std::strchr("<>\"|?*", c)) return TPackEntryNameFault::ForbiddenCharacter;
  }
  size_t start = 0;
  for (;;) {
    // Each part runs up to the next separator. For "a\b\" the parts are "a", "b" and "", and the
    // last one yields EmptyPart.
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const TPackEntryNameFault fault = CheckPart(name.substr(start, end - start));
    if (fault != TPackEntryNameFault::None) return fault;
    // Reached only after the last part has passed its checks.
    if (end == name.size()) return TPackEntryNameFault::None;
    start = end + 1;
  }
}

const char* PackEntryNameFaultText(TPackEntryNameFault fault) {
  switch (fault) {
    case TPackEntryNameFault::None: return "a usable name";
    case TPackEntryNameFault::Empty: return "an empty name";
    case TPackEntryNameFault::Absolute: return "an absolute path";
    case TPackEntryNameFault::EmptyPart: return "an empty folder or file name";
    case TPackEntryNameFault::DotPart: return "a \".\" or \"..\" part";
    case TPackEntryNameFault::TrailingDotOrBlank: return "a part ending in \".\" or a blank";
    case TPackEntryNameFault::ReservedDevice: return "a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9)";
    case TPackEntryNameFault::Colon: return "a \":\" (a stream or drive name)";
    case TPackEntryNameFault::ControlCharacter: return "a control character";
    case TPackEntryNameFault::ForbiddenCharacter: return "one of the characters < > \" | ? *";
  }
  // Reached only for a value outside the enumerators.
  return "an unusable name";
}
