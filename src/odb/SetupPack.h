// Setup packs: ODB stream files that carry the product's files. The layout,
// in ODB values: Integer n, then n entries of String relative name (sub-
// folders separated by "\"), Double modification time (local date-time) and
// Compressed block content. Packs hold no class-version header and are read
// in the current format; nothing after the last entry is read.
//
// The reader is the one loop over a pack's entries, for the extractor, the
// pack tool and the signature code; the writer is the one that makes them,
// for the pack builder and the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/DateTime.h"

class TODB;
class TStream;
class TMemoryStream;

struct TPackEntry {
  std::string Name;  // relative name, code page 1250
  TDateTime Time = 0;
  int32_t Size = 0;  // the content's length
};

class TSetupPackReader {
public:
  // Reads the number of entries from a stream opened or attached for
  // reading. The stream's errors (EODBError) pass through.
  explicit TSetupPackReader(TODB& odb);

  // The number of entries the pack announces (negative in a damaged pack,
  // which then yields no entry).
  int32_t Count() const { return FCount; }
  // The entries read so far.
  int32_t Handled() const { return FHandled; }

  // Reads the next entry: its content inflated into `content` (emptied
  // first, position 0 afterwards), or, without a content stream, the
  // block's sizes checked and its bytes passed uninflated. False after the
  // last entry.
  bool Next(TPackEntry& entry, TMemoryStream* content);

private:
  TODB& FODB;
  int32_t FCount = 0;
  int32_t FHandled = 0;
};

class TSetupPackWriter {
public:
  // Writes the number of entries to a stream opened or attached for writing.
  TSetupPackWriter(TODB& odb, int32_t count);
  // Writes one entry: the content from its position to its end, deflated.
  void Add(const std::string& name, TDateTime time, TStream& content);

private:
  TODB& FODB;
};

// Called after each file: files done, files in all, the file's relative name.
using TPackBuildProgress = std::function<void(int32_t done, int32_t total, const std::string& name)>;

// Builds a setup pack from every file under the folder (relative names with
// "\", each file's modification time as a local date-time, raw deflate
// content), in ordinal order of the names, so that a folder always gives the
// same pack. The pack is written through the ODB stream's temporary file and
// replaces the output only when complete. Returns the number of entries;
// raises EODBError when the pack cannot be written and Exception with a
// message for anything else. A file at the pack's own path inside the folder
// is left out. A file whose relative name the installer would refuse
// (odb/PackEntryNames.h) stops the build before anything is written.
int32_t CreatePack(const std::u16string& folder, const std::u16string& packFileName,
                   const TPackBuildProgress& progress);
