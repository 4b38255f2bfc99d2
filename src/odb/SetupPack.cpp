/*
 * Reads and writes setup packs through an ODB stream, and builds one from a folder. The reader
 * reads the announced count once and then counts entries in FHandled, so Next stops after the last
 * entry and never reads what follows it. The writer writes the count first, so the entries added
 * afterwards must match it for a reader to end in the right place. CreatePack lists and checks
 * every name before it opens the output, then adds the files in sorted order and commits.
 */
#include "SetupPack.h"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "PackEntryNames.h"
#include "TGrowingMemoryStream.h"
#include "TODB.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/SystemErrors.h"
#include "common/Win32Text.h"
#include "core/Exception.h"
#include "core/TMemoryStream.h"
#include "core/TStringList.h"

TSetupPackReader::TSetupPackReader(TODB& odb) : FODB(odb), FCount(odb.ReadInteger()) {}

bool TSetupPackReader::Next(TPackEntry& entry, TMemoryStream* content) {
  // A negative count from a damaged pack fails this test at once (0 >= -1), so no entry is read.
  if (FHandled >= FCount) return false;
  entry.Name = FODB.ReadString();
  entry.Time = FODB.ReadDouble();
  if (content) {
    content->Clear();
    FODB.ReadCompressed(*content);
    content->SetPosition(0);
    entry.Size = static_cast<int32_t>(content->Size());
  } else {
    // Without a content stream the block is passed, and its size comes from the skip itself.
    entry.Size = FODB.SkipCompressed();
  }
  ++FHandled;
  return true;
}

TSetupPackWriter::TSetupPackWriter(TODB& odb, int32_t count) : FODB(odb) { odb.WriteInteger(count); }

void TSetupPackWriter::Add(const std::string& name, TDateTime time, TStream& content) {
  FODB.WriteString(name);
  FODB.WriteDouble(time);
  FODB.WriteCompressed(content);
}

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
    // The pack being written may lie inside the folder; it must not pack itself.
    if (CompareTextIgnoringCase(path, pack) == 0) continue;
    // The pack stores names in code page 1250: a name it cannot hold would
    // come out under another name.
    const std::u16string relative = path.substr(root.size() + 1);
    const std::string name = WideToAnsi(relative);
    // A name survives only if converting back gives the same text; a character outside code page
    // 1250 changes on the way and stops the build.
    if (AnsiToWide(name) != relative)
      throw Exception("A file name cannot be written in code page 1250: " + WideToAnsi(path));
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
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
  TSetupPackWriter writer(odb, total);
  TGrowingMemoryStream content;
  for (int32_t i = 0; i < total; ++i) {
    const std::string& name = names[static_cast<size_t>(i)];
    const std::u16string path = root + u"\\" + AnsiToWide(name);
    if (!LoadFileToStream(path, content))
      throw Exception("Cannot read " + WideToAnsi(path) + ": " + LastErrorText());
    if (content.Size() > std::numeric_limits<int32_t>::max())
      throw Exception("File too large for a pack: " + WideToAnsi(path));
    // Add writes from the current position, so the stream just filled is rewound first.
    content.SetPosition(0);
    writer.Add(name, FileModifiedTime(path), content);
    if (progress) progress(i + 1, total, name);
  }
  // Only the commit replaces the output, so an exception thrown earlier leaves any existing pack
  // file as it was.
  odb.Commit();
  return total;
}
