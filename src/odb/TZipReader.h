// Reading a ZIP archive that may sit after other bytes (the installer's
// executable carries its translation files that way): the end-of-central-
// directory record is looked for in the last bytes, the central directory
// read and checked whole, then single entries are read on request. Entries
// are stored or deflated; every offset and size is checked against the bytes
// before it is used, sizes are capped and each entry's CRC is checked.
// Offsets are taken relative to where the archive starts, which the central
// directory's own position tells: an archive appended to a file reads the
// same whether its offsets count from the file's start (as `zip -A` makes
// them) or from the archive's (a plain archive concatenated to the file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Exception.h"

enum class TZipErrorKind {
  NoArchive,    // no end-of-central-directory record in the last bytes
  Damaged,      // an offset or size out of place, a bad signature, a failed inflation or CRC
  TooLarge,     // an entry or the directory above the caps below
  Unsupported,  // encryption, a method other than store and deflate, ZIP64, several disks
  BadName,      // an entry name that leaves its folder (.., a root, a drive)
  CannotRead,   // the bytes could not be read
};

// The user reads one message for every kind (code page 1250).
class EZipError : public Exception {
public:
  explicit EZipError(TZipErrorKind kind);
  TZipErrorKind Kind() const { return FKind; }

private:
  TZipErrorKind FKind;
};

// The largest entry that is read into memory, and the largest central
// directory.
constexpr uint64_t MaxZipEntrySize = 64ull * 1024 * 1024;
constexpr uint32_t MaxZipDirectorySize = 4u * 1024 * 1024;

// Random access to the bytes the archive lies in.
class TZipSource {
public:
  virtual ~TZipSource() = default;
  virtual uint64_t Size() = 0;
  // Exactly count bytes from offset; false when they cannot be read.
  virtual bool ReadAt(uint64_t offset, void* buffer, size_t count) = 0;
};

// Bytes in memory as a source (not owned).
class TZipMemorySource : public TZipSource {
public:
  TZipMemorySource(const void* data, size_t size) : FData(static_cast<const char*>(data)), FSize(size) {}
  uint64_t Size() override { return FSize; }
  bool ReadAt(uint64_t offset, void* buffer, size_t count) override;

private:
  const char* FData;
  size_t FSize;
};

struct TZipEntryInfo {
  std::string Name;
  uint16_t Method = 0;  // 0 stored, 8 deflated
  uint32_t Crc = 0;
  uint64_t CompressedSize = 0;
  uint64_t Size = 0;
  uint64_t LocalHeader = 0;  // in the source
};

class TZipReader {
public:
  // Finds and checks the archive's directory; raises EZipError.
  explicit TZipReader(TZipSource& source);

  const std::vector<TZipEntryInfo>& Entries() const { return FEntries; }
  // The first entry whose name equals `name` without regard to ASCII case.
  std::optional<size_t> Find(const std::string& name) const;
  // The content of an entry, inflated and checked; raises EZipError.
  std::string Read(size_t index);

private:
  TZipSource& FSource;
  uint64_t FDirectoryStart = 0;  // in the source; every entry lies before it
  std::vector<TZipEntryInfo> FEntries;
};
