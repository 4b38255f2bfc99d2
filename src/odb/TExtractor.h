// The setup pack extractor: recreates the files of a setup pack
// (odb/SetupPack.h) under a destination folder with their stored times.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/DateTime.h"

class TStream;

// How an extraction ended; the error text tells the user the same.
enum class TExtractError {
  None,
  CannotOpenPack,   // the pack file cannot be opened (missing, locked, no access)
  DamagedPack,      // truncated, damaged, does not inflate, or names a file outside the destination
  CannotWriteFile,  // a file of the pack cannot be written; extraction stopped there
  OutOfMemory,      // an entry too large for memory (reported as a damaged pack)
};

class TExtractor {
public:
  // The extractor, the entries handled so far and the entries in the pack.
  using TProgressEvent = std::function<void(TExtractor* sender, int32_t handled, int32_t total)>;

  // Extracts the whole pack into the destination folder. errorText is empty
  // on success and holds the message otherwise; never raises. With testOnly
  // the pack is read and checked completely and the folders are created, but
  // no file is written.
  // The error text is UTF-16: a message about a file names it whole.
  TExtractError Extract(const std::u16string& packFileName, const std::u16string& destinationFolder,
                        std::u16string& errorText, bool testOnly);
  // The same for a pack held in a stream, read from its current position (the
  // stream is borrowed, not closed): what was checked in memory is what gets
  // extracted, whatever happens meanwhile to a copy on disk.
  TExtractError ExtractStream(TStream& pack, const std::u16string& destinationFolder, std::u16string& errorText,
                              bool testOnly);

  // The relative names of the pack's entries as stored (code page 1250), in
  // pack order, read without inflating anything: every name that Extract
  // could write. A damaged pack gives the names read before the damage, which
  // are the only ones its extraction reaches. From a stream: read from its
  // position, which is put back afterwards.
  static std::vector<std::string> EntryNames(const std::u16string& packFileName);
  static std::vector<std::string> EntryNames(TStream& pack);

  TProgressEvent OnProgress;

private:
  // The pack of ExtractStream while it runs; none for a pack file.
  TStream* FPackStream = nullptr;
};

// Whether a date-time read from a pack is a file time at all: from 1601 to
// 9999, not a NaN. Anything else is left alone rather than decoded.
bool IsFileDateTime(TDateTime value);

// Sets the creation, last-access and last-write times of an existing file to
// the local date-time; does nothing when the file cannot be opened or the
// value is no file time.
void SetFileTimes(const std::u16string& path, TDateTime localTime);

// Whether a relative name from a pack stays inside the destination folder:
// no drive, no leading "\" or "/", no ".." part (with either separator).
// The extractor also refuses names that the system's tools cannot handle
// afterwards (odb/PackEntryNames.h).
bool IsSafeRelativeName(const std::string& name);
