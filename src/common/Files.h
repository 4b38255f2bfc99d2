// Files, folders and whole-file streams. Paths are 8-bit texts (code page
// 1250); every call goes through the LongPath form.
#pragma once

#include <cstdint>
#include <string>

#include "DateTime.h"
#include "classlib/TStringList.h"

class TMemoryStream;

// The whole file into the stream (position 0); false when it cannot be
// opened (the stream is then empty) or not all of it was read.
bool LoadFileToStream(const std::string& path, TMemoryStream& stream);
// The stream's whole memory into a new or truncated file.
bool SaveStreamToFile(TMemoryStream& stream, const std::string& path);
// Last-write time as a local date-time; 0 when the file cannot be opened.
TDateTime FileModifiedTime(const std::string& path);
// The size of the first file that the path (wildcards allowed) finds; -1 for none.
int64_t FileSizeOf(const std::string& path);
// Appends to `list` the files of the folder matching the mask, then (with
// recurse) each subfolder (its own entry first when addFolders) and its files.
void ListFiles(const std::string& folder, const std::string& mask, bool skipHidden, bool addFolders, bool recurse,
               TStringList& list);
// Oldest first; items of equal time keep their order.
void SortFilesByDate(TStringList& list);
// Empties the folder (with recurse, its subfolders too); the folder stays.
void DeleteFolderContents(const std::string& folder, bool recurse);

// Conversions between file times and local date-times.
TDateTime FileTimeToLocalDateTime(uint64_t fileTime);
// 0 when the date-time is not valid.
uint64_t LocalDateTimeToFileTime(TDateTime value);
