// Reading one entry of the ZIP archive appended to the end of a file (the
// installer's executable carries its translation files that way).
#pragma once

#include <cstdint>
#include <string>

class TMemoryStream;

// The largest entry that is read into memory.
constexpr uint64_t MaxAppendedEntrySize = 64ull * 1024 * 1024;

// Puts the content of the entry whose name equals `entryName` (without case)
// into `content` (replacing what it held, position 0). An archive without
// that entry leaves the content empty and returns false. Raises Exception
// when the file cannot be opened, carries no archive, or the archive or the
// entry is damaged or larger than MaxAppendedEntrySize.
bool ReadAppendedZipEntry(const std::u16string& path, const std::string& entryName, TMemoryStream& content);
