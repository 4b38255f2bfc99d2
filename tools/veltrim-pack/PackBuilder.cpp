/*
 * Builds a setup pack from a folder in two passes. First it lists every file, drops the pack's own
 * path, checks that each relative name survives code page 1250 and the installer's name rules, and
 * sorts the names. Only then does it open the ODB stream and write the count. After that it writes
 * each file's name, modification time and compressed content, reporting progress after each file.
 * A failure at any step throws Exception before Commit is reached.
 */
#include "PackBuilder.h"

#include <windows.h>

#include <algorithm>
#include <limits>

#include "common/Files.h"
#include "common/Paths.h"
#include "common/SystemErrors.h"
#include "common/Win32Text.h"
#include "core/Exception.h"
#include "core/TStringList.h"
#include "odb/PackEntryNames.h"
#include "odb/TGrowingMemoryStream.h"
#include "odb/TODB.h"

namespace {

// Resolves the path to its absolute, short form. If GetFullPathNameW fails or needs more than the
// buffer, the path is returned as given.
std::u16string FullPath(const std::u16string& path) {
  std::u16string buffer(32768, u'\0');
  const DWORD length = GetFullPathNameW(W(path), static_cast<DWORD>(buffer.size()), W(buffer.data()), nullptr);
  if (length == 0 || length >= buffer.size()) return path;
  buffer.resize(length);
  return ShortPath(buffer);
}

}  // namespace

int32_t CreatePack(const std::u16string& folder, const std::u16string& packFileName,
                   const TPackBuildProgress& progress) {
  std::u16string root = FullPath(folder);
  while (root.size() > 3 && (root.back() == u'\\' || root.back() == u'/')) root.pop_back();
  const DWORD attributes = GetFileAttributesW(W(LongPath(root)));
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    throw Exception("Folder not found: " + WideToAnsi(folder));

  TWideStringList files;
  ListFiles(root, u"*", false, false, true, files);
  const std::u16string pack = FullPath(packFileName);
  std::vector<std::string> names;
  for (const std::u16string& path : files) {
    // The comparison ignores case, so a pack written inside the folder is never packed into
    // itself.
    if (CompareTextIgnoringCase(path, pack) == 0) continue;
    // The pack stores names in code page 1250: a name it cannot hold would
    // come out under another name.
    const std::u16string relative = path.substr(root.size() + 1);
    const std::string name = WideToAnsi(relative);
    // A round trip through code page 1250 that changes the name means a character outside that
    // code page.
    if (AnsiToWide(name) != relative)
      throw Exception("A file name cannot be written in code page 1250: " + WideToAnsi(path));
    names.push_back(name);
  }
  // Ordinal order: the same folder always gives the same pack.
  std::sort(names.begin(), names.end());
  // The count is written as an int32, so more names than int32 can hold are refused before
  // anything is opened.
  if (names.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw Exception("Too many files in " + WideToAnsi(folder));
  // The installer refuses names that Windows' own tools cannot handle after
  // extraction: such a pack would never install.
  for (const std::string& name : names)
    if (const TPackEntryNameFault fault = CheckPackEntryName(name); fault != TPackEntryNameFault::None)
      throw Exception("A file name cannot go into a setup pack (" + std::string(PackEntryNameFaultText(fault)) +
                      "): " + WideToAnsi(root) + "\\" + name);

  const int32_t total = static_cast<int32_t>(names.size());
  TODB odb("1");
  odb.OpenFile(packFileName, true);
  // The entry count comes first, ahead of every entry.
  odb.WriteInteger(total);
  TGrowingMemoryStream content;
  for (int32_t i = 0; i < total; ++i) {
    const std::string& name = names[static_cast<size_t>(i)];
    const std::u16string path = root + u"\\" + AnsiToWide(name);
    if (!LoadFileToStream(path, content))
      throw Exception("Cannot read " + WideToAnsi(path) + ": " + LastErrorText());
    if (content.Size() > std::numeric_limits<int32_t>::max())
      throw Exception("File too large for a pack: " + WideToAnsi(path));
    odb.WriteString(name);
    odb.WriteDouble(FileModifiedTime(path));
    // The stream is rewound so that WriteCompressed reads the file from its first byte.
    content.SetPosition(0);
    odb.WriteCompressed(content);
    // Progress counts from 1: after the first file, done is 1.
    if (progress) progress(i + 1, total, name);
  }
  // Commit runs only after every file has been written without a throw.
  odb.Commit();
  return total;
}
