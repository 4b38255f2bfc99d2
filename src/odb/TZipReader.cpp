/*
 * Reads a ZIP archive from any byte source that may have other bytes in front of it. The
 * constructor finds the end record near the tail, then reads the whole central directory and
 * checks it. Every entry's sizes, name and position are validated before anything is kept. Read
 * relies on that list and on FDirectoryStart. For one entry it re-checks the local header, reads
 * the data, inflates it when needed, and checks the CRC. Every failure throws EZipError with a
 * kind, and no partial result is returned.
 */
#include "TZipReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "TODBValues.h"
#include "core/Cp1250.h"
#include "core/TByteReader.h"

namespace {

constexpr uint32_t EndSignature = 0x06054b50;
constexpr uint32_t DirectorySignature = 0x02014b50;
constexpr uint32_t LocalSignature = 0x04034b50;
// Fixed sizes of the three record headers, and the largest comment that a 16-bit length can state.
constexpr size_t EndRecordSize = 22;
constexpr size_t MaxCommentSize = 0xFFFF;
constexpr size_t DirectoryRecordSize = 46;
constexpr size_t LocalRecordSize = 30;
constexpr uint16_t Stored = 0, Deflated = 8;
constexpr uint16_t EncryptedFlag = 1;

[[noreturn]] void Fail(TZipErrorKind kind) { throw EZipError(kind); }

std::string ReadBytes(TZipSource& source, uint64_t offset, size_t count) {
  std::string bytes(count, '\0');
  // A zero count skips the read, so an empty entry or name never touches the source.
  if (count > 0 && !source.ReadAt(offset, bytes.data(), count)) Fail(TZipErrorKind::CannotRead);
  return bytes;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A relative path that stays in its folder: no root, no drive, no "..",
// no empty or control characters.
bool IsSafeName(const std::string& name) {
  // The checks on the whole name come first. The loop then tests each segment separated by "/" or
  // "\".
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.find(':') != std::string::npos) return false;  // drives and streams
  for (unsigned char c : name)
    if (c < 0x20) return false;
  size_t start = 0;
  // The condition uses <= so the segment after a trailing separator is still visited. "a/../b" is
  // refused at its second segment, while "a..b" passes because it is not exactly "..".
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// Inflates raw deflate data into exactly `size` bytes.
bool InflateExactly(const std::string& input, std::string& output) {
  z_stream z{};
  // Negative window bits select raw deflate with no zlib header.
  if (inflateInit2(&z, -15) != Z_OK) return false;
  unsigned char none = 0;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  // Empty output still needs a valid next_out. The one-byte placeholder gets none of the output,
  // because avail_out is 0.
  z.next_out = output.empty() ? &none : reinterpret_cast<Bytef*>(output.data());
  z.avail_out = static_cast<uInt>(output.size());
  // The stream must end exactly as the buffer fills: output too short leaves avail_out above 0,
  // and output too long never reaches Z_STREAM_END.
  const bool ok = inflate(&z, Z_FINISH) == Z_STREAM_END && z.avail_out == 0;
  inflateEnd(&z);
  return ok;
}

}  // namespace

EZipError::EZipError(TZipErrorKind kind)
    : Exception("Dane w nieznanym formacie lub uszkodzone."_cp), FKind(kind) {}

bool TZipMemorySource::ReadAt(uint64_t offset, void* buffer, size_t count) {
  // The check subtracts instead of adding offset + count, so a huge offset cannot overflow into a
  // range that looks valid.
  if (offset > FSize || count > FSize - offset) return false;
  if (count > 0) std::memcpy(buffer, FData + offset, count);
  return true;
}

TZipReader::TZipReader(TZipSource& source) : FSource(source) {
  // The end record: the last signature in the last bytes whose comment
  // fits in what follows it.
  const uint64_t size = FSource.Size();
  if (size < EndRecordSize) Fail(TZipErrorKind::NoArchive);
  // The tail covers at most 22 + 65535 bytes, which is the farthest the end record can lie from
  // the end of the source.
  const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(size, EndRecordSize + MaxCommentSize));
  const uint64_t tailStart = size - tailSize;
  const std::string tail = ReadBytes(FSource, tailStart, tailSize);
  std::optional<size_t> found;
  // The scan runs backward from the last place a whole record fits. For a 100-byte source it
  // starts at 78, so the signature nearest the end wins. The comment length must fit in the bytes
  // after the record.
  for (size_t at = tailSize - EndRecordSize + 1; at-- > 0 && !found;) {
    TByteReader in(tail.data() + at, tailSize - at);
    uint32_t signature = 0;
    uint16_t commentSize = 0;
    if (in.ReadUInt32(signature) && signature == EndSignature && in.Skip(16) && in.ReadUInt16(commentSize) &&
        commentSize <= in.Remaining())
      found = at;
  }
  if (!found) Fail(TZipErrorKind::NoArchive);

  TByteReader end(tail.data() + *found, tailSize - *found);
  uint32_t signature = 0, directorySize = 0, directoryOffset = 0;
  uint16_t disk = 0, directoryDisk = 0, diskEntries = 0, entries = 0;
  if (!end.ReadUInt32(signature) || !end.ReadUInt16(disk) || !end.ReadUInt16(directoryDisk) ||
      !end.ReadUInt16(diskEntries) || !end.ReadUInt16(entries) || !end.ReadUInt32(directorySize) ||
      !end.ReadUInt32(directoryOffset))
    Fail(TZipErrorKind::Damaged);
  // All-ones values mark ZIP64 fields, which are not read.
  if (entries == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
    Fail(TZipErrorKind::Unsupported);  // ZIP64
  if (disk != 0 || directoryDisk != 0 || diskEntries != entries) Fail(TZipErrorKind::Unsupported);
  if (directorySize > MaxZipDirectorySize) Fail(TZipErrorKind::TooLarge);

  // The directory ends where the end record starts; the archive starts
  // where the directory's stated offset counts from.
  const uint64_t endRecord = tailStart + *found;
  if (directorySize > endRecord) Fail(TZipErrorKind::Damaged);
  // The directory is taken to end exactly where the end record starts.
  FDirectoryStart = endRecord - directorySize;
  if (directoryOffset > FDirectoryStart) Fail(TZipErrorKind::Damaged);
  // For example, with a 1000-byte stub and a directory at source offset 1500, a stated offset of
  // 500 gives archiveStart 1000. A stated offset of 1500 gives archiveStart 0. Both land on the
  // same bytes.
  const uint64_t archiveStart = FDirectoryStart - directoryOffset;

  const std::string directory = ReadBytes(FSource, FDirectoryStart, directorySize);
  TByteReader in(directory.data(), directory.size());
  // This rejects an entry count that the directory bytes cannot hold before reserving room for it.
  if (!in.FitsCount(entries, DirectoryRecordSize)) Fail(TZipErrorKind::Damaged);
  FEntries.reserve(entries);
  for (uint16_t i = 0; i < entries; ++i) {
    uint16_t madeBy = 0, needed = 0, flags = 0, method = 0, time = 0, date = 0, nameSize = 0, extraSize = 0,
             commentSize = 0, startDisk = 0, internal = 0;
    uint32_t crc = 0, compressed = 0, raw = 0, external = 0, local = 0;
    TZipEntryInfo entry;
    if (!in.ReadUInt32(signature) || signature != DirectorySignature || !in.ReadUInt16(madeBy) ||
        !in.ReadUInt16(needed) || !in.ReadUInt16(flags) || !in.ReadUInt16(method) || !in.ReadUInt16(time) ||
        !in.ReadUInt16(date) || !in.ReadUInt32(crc) || !in.ReadUInt32(compressed) || !in.ReadUInt32(raw) ||
        !in.ReadUInt16(nameSize) || !in.ReadUInt16(extraSize) || !in.ReadUInt16(commentSize) ||
        !in.ReadUInt16(startDisk) || !in.ReadUInt16(internal) || !in.ReadUInt32(external) ||
        !in.ReadUInt32(local) || !in.ReadString(entry.Name, nameSize) || !in.Skip(extraSize) ||
        !in.Skip(commentSize))
      Fail(TZipErrorKind::Damaged);
    if (compressed == 0xFFFFFFFF || raw == 0xFFFFFFFF || local == 0xFFFFFFFF) Fail(TZipErrorKind::Unsupported);
    if ((flags & EncryptedFlag) != 0 || (method != Stored && method != Deflated) || startDisk != 0)
      Fail(TZipErrorKind::Unsupported);
    if (!IsSafeName(entry.Name)) Fail(TZipErrorKind::BadName);
    if (raw > MaxZipEntrySize) Fail(TZipErrorKind::TooLarge);
    // Stored data is its own size; deflate neither passes its ratio nor
    // grows data by more than a few bytes per stored block.
    if (method == Stored ? compressed != raw
                         : raw > static_cast<uint64_t>(compressed) * MaxInflateRatio ||
                               compressed > static_cast<uint64_t>(raw) + raw / 16 + 64)
      Fail(TZipErrorKind::Damaged);
    // The local header and the data lie before the directory.
    if (local > FDirectoryStart - archiveStart ||
        FDirectoryStart - archiveStart - local < LocalRecordSize + static_cast<uint64_t>(nameSize) + compressed)
      Fail(TZipErrorKind::Damaged);
    entry.Method = method;
    entry.Crc = crc;
    entry.CompressedSize = compressed;
    entry.Size = raw;
    // The stored position is absolute in the source, which is what ReadBytes needs.
    entry.LocalHeader = archiveStart + local;
    FEntries.push_back(std::move(entry));
  }
}

std::optional<size_t> TZipReader::Find(const std::string& name) const {
  for (size_t i = 0; i < FEntries.size(); ++i) {
    const std::string& entryName = FEntries[i].Name;
    // The lengths are compared first, so std::equal never reads past the end of name.
    if (entryName.size() == name.size() &&
        std::equal(entryName.begin(), entryName.end(), name.begin(),
                   [](char a, char b) { return LowerAscii(a) == LowerAscii(b); }))
      return i;
  }
  return std::nullopt;
}

std::string TZipReader::Read(size_t index) {
  // The index check stops a caller's stray index before it reaches FEntries.
  if (index >= FEntries.size()) Fail(TZipErrorKind::Damaged);
  const TZipEntryInfo& entry = FEntries[index];
  // The local header repeats the name and method; its extra field may
  // differ from the directory's, and its sizes may be left to a data
  // descriptor after the data.
  const std::string header = ReadBytes(FSource, entry.LocalHeader, LocalRecordSize);
  TByteReader in(header.data(), header.size());
  uint32_t signature = 0;
  uint16_t needed = 0, flags = 0, method = 0, nameSize = 0, extraSize = 0;
  if (!in.ReadUInt32(signature) || signature != LocalSignature || !in.ReadUInt16(needed) || !in.ReadUInt16(flags) ||
      !in.ReadUInt16(method) || !in.Skip(16) || !in.ReadUInt16(nameSize) || !in.ReadUInt16(extraSize))
    Fail(TZipErrorKind::Damaged);
  // A method or name length differing from the directory's means the header does not belong to
  // this entry.
  if (method != entry.Method || nameSize != entry.Name.size()) Fail(TZipErrorKind::Damaged);
  // The data follows this header's own extra field, which may differ in length from the
  // directory's.
  const uint64_t dataStart = entry.LocalHeader + LocalRecordSize + nameSize + extraSize;
  if (dataStart > FDirectoryStart || FDirectoryStart - dataStart < entry.CompressedSize) Fail(TZipErrorKind::Damaged);
  if (ReadBytes(FSource, entry.LocalHeader + LocalRecordSize, nameSize) != entry.Name) Fail(TZipErrorKind::Damaged);

  std::string data = ReadBytes(FSource, dataStart, static_cast<size_t>(entry.CompressedSize));
  std::string content;
  if (entry.Method == Stored) {
    content = std::move(data);
  } else {
    // The buffer is sized to exactly the recorded size, so InflateExactly refuses a stream that
    // yields more or fewer bytes.
    content.resize(static_cast<size_t>(entry.Size));
    if (!InflateExactly(data, content)) Fail(TZipErrorKind::Damaged);
  }
  // The cast to uInt cannot truncate, since every entry is capped at MaxZipEntrySize.
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
  if (crc != entry.Crc) Fail(TZipErrorKind::Damaged);
  return content;
}
