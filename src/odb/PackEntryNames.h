// Which relative names a setup pack may carry. Packs are extracted through the
// extended-length path form, which hands a name to the file system as it is:
// a name with ":" becomes an alternate data stream, a device name ("CON",
// "NUL.txt") a file that most programs cannot open, and a part ending in "."
// or " " a name that Explorer can neither open nor delete. Such names are
// refused by the extractor (a damaged pack) and by the pack builder alike.
#pragma once

#include <string>

enum class TPackEntryNameFault {
  None,
  Empty,              // no name at all
  Absolute,           // a leading "\" or "/", or a drive ("C:")
  EmptyPart,          // two separators in a row, or a trailing separator
  DotPart,            // a part "." or ".."
  TrailingDotOrBlank, // a part ending in "." or " "
  ReservedDevice,     // CON, PRN, AUX, NUL, COM1-9, LPT1-9 (any case, any extension)
  Colon,              // ":" (a stream name, or a drive later in the name)
  ControlCharacter,   // a byte below 0x20
  ForbiddenCharacter, // one of < > " | ? *
};

// The first fault of a relative entry name (8-bit, code page 1250; parts
// separated by "\" or "/"), or None when the name is usable as it is.
TPackEntryNameFault CheckPackEntryName(const std::string& name);
inline bool IsValidPackEntryName(const std::string& name) {
  return CheckPackEntryName(name) == TPackEntryNameFault::None;
}
// The fault in a few English words, for the vendor's tools.
const char* PackEntryNameFaultText(TPackEntryNameFault fault);
