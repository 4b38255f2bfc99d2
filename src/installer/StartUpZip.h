// Reading one entry of the ZIP archive appended to the end of a file (the
// installer's executable carries its translation files that way).
#pragma once

#include <cstdint>
#include <string>

#include "odb/TZipReader.h"

class TMemoryStream;

// The largest entry that is read into memory.
constexpr uint64_t MaxAppendedEntrySize = MaxZipEntrySize;

// Puts the content of the entry whose name equals `entryName` (without case)
// into `content` (replacing what it held, position 0). An archive without
// that entry leaves the content empty and returns false. Raises EZipError
// (its kind tells why) when the file cannot be read, carries no archive, or
// the archive or the entry is damaged or larger than MaxAppendedEntrySize.
bool ReadAppendedZipEntry(const std::u16string& path, const std::string& entryName, TMemoryStream& content);
