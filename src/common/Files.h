// Files, folders and whole-file streams. Paths are UTF-16; every call goes
// through the LongPath form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "DateTime.h"
#include "core/TStringList.h"

class TMemoryStream;

// The whole file into the stream (position 0); false when it cannot be
// opened (the stream is then empty) or not all of it was read.
bool LoadFileToStream(const std::u16string& path, TMemoryStream& stream);
// The stream's whole memory into a new or truncated file.
bool SaveStreamToFile(TMemoryStream& stream, const std::u16string& path);
// Whether anything (a file, a folder, a link) is at the path.
bool PathExists(const std::u16string& path);
// Whether a folder (or a link the system shows as one) is at the path.
bool FolderExists(const std::u16string& path);
// Last-write time as a local date-time; 0 when the file cannot be opened.
TDateTime FileModifiedTime(const std::u16string& path);
// The size of the first file that the path (wildcards allowed) finds; none
// when it finds nothing.
std::optional<int64_t> FileSizeOf(const std::u16string& path);
// Appends to `list` the files of the folder matching the mask, then (with
// recurse) each subfolder (its own entry first when addFolders) and its files.
// Links (symbolic links, junctions, mount points) are neither listed nor
// descended into: what they point to does not belong to the folder.
void ListFiles(const std::u16string& folder, const std::u16string& mask, bool skipHidden, bool addFolders,
               bool recurse, TWideStringList& list);
// Oldest first; items of equal time keep their order.
void SortFilesByDate(TWideStringList& list);
// Empties the folder (with recurse, its subfolders too); the folder stays.
// A link inside is removed itself; what it points to is never touched.
void DeleteFolderContents(const std::u16string& folder, bool recurse);

// Whether the entry at the path is a link to somewhere else: it carries the
// reparse-point attribute, or the system resolves it to a path other than
// its folder's resolved path followed by its name.
bool IsLink(const std::u16string& path);
// Under Wine, the host's name of a Windows path ("/home/..."); empty on
// Windows or for a path the host cannot name.
std::string HostPathUnderWine(const std::u16string& path);
// Removes a link itself, never what it points to; false when it is no link
// or cannot be removed.
bool RemoveLink(const std::u16string& path);

// Conversions between file times and local date-times.
TDateTime FileTimeToLocalDateTime(uint64_t fileTime);
// 0 when the date-time is not valid.
uint64_t LocalDateTimeToFileTime(TDateTime value);
