/*
 * Builds a ZIP archive in memory in one pass. Each entry's local header and data go straight into
 * the archive string, while its central directory record is built in a second string. That second
 * string is appended after the last entry and followed by the end record. Deflate compresses each
 * entry as a raw stream, and MakeZipArchive keeps whichever of the stored or deflated bytes is
 * smaller. All offsets count from offsetBase, and any size, count or offset that would need ZIP64
 * makes the whole call return nothing rather than a partial archive.
 */
#include "ZipWriter.h"

#include <zlib.h>

#include "core/TByteReader.h"

namespace {

constexpr uint32_t EndSignature = 0x06054b50;
constexpr uint32_t DirectorySignature = 0x02014b50;
constexpr uint32_t LocalSignature = 0x04034b50;
constexpr uint16_t Stored = 0, Deflated = 8;
constexpr uint16_t VersionNeeded = 20;  // 2.0: deflate
// 1 January 1980, the first date a ZIP entry can carry, at midnight.
constexpr uint16_t FixedDate = (0 << 9) | (1 << 5) | 1, FixedTime = 0;
constexpr uint64_t Max32 = 0xFFFFFFFEu;  // 0xFFFFFFFF marks ZIP64

// Compresses the whole input in one Z_FINISH call. The output buffer is sized by deflateBound, the
// worst case for these settings, so one call is expected to reach Z_STREAM_END. Window bits of -15
// give a raw stream with no zlib header or checksum. Returns nothing when initialisation or
// finishing fails.
std::optional<std::string> Deflate(const std::string& data) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  unsigned char none = 0;
  // An empty string's data pointer is replaced by a local byte, so zlib is never handed a null
  // input pointer; with avail_in at 0 that byte is never read.
  z.next_in = data.empty() ? &none : reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const bool ok = deflate(&z, Z_FINISH) == Z_STREAM_END;
  // Trims the buffer to the bytes actually produced, read from the stream before deflateEnd
  // releases it.
  out.resize(z.total_out);
  deflateEnd(&z);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> MakeZipArchive(const std::vector<TZipWriterEntry>& entries, uint64_t offsetBase,
                                          const std::string& comment) {
  if (comment.size() > 0xFFFF) return std::nullopt;
  // The end record holds the entry count in 16-bit fields, so at most 65534 entries are accepted.
  if (entries.size() >= 0xFFFF) return std::nullopt;
  std::string archive, directory;
  TByteWriter out(archive), dir(directory);
  for (const TZipWriterEntry& entry : entries) {
    if (entry.Name.size() > 0xFFFF || entry.Content.size() > Max32) return std::nullopt;
    std::optional<std::string> deflated = Deflate(entry.Content);
    if (!deflated) return std::nullopt;
    // Deflated bytes that are not shorter are dropped. An empty entry, for one, is always stored,
    // since no output is shorter than zero bytes.
    const bool store = deflated->size() >= entry.Content.size();
    const std::string& data = store ? entry.Content : *deflated;
    const uint16_t method = store ? Stored : Deflated;
    // The CRC is always taken over the uncompressed content, whichever form is written.
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(entry.Content.data()), static_cast<uInt>(entry.Content.size())));
    // Taken before this entry's header is written, so it is the offset of its own local header,
    // which the directory record repeats.
    const uint64_t local = offsetBase + archive.size();
    if (local > Max32) return std::nullopt;

    out.WriteUInt32(LocalSignature);
    out.WriteUInt16(VersionNeeded);
    out.WriteUInt16(0);  // flags
    out.WriteUInt16(method);
    out.WriteUInt16(FixedTime);
    out.WriteUInt16(FixedDate);
    out.WriteUInt32(crc);
    out.WriteUInt32(static_cast<uint32_t>(data.size()));
    out.WriteUInt32(static_cast<uint32_t>(entry.Content.size()));
    out.WriteUInt16(static_cast<uint16_t>(entry.Name.size()));
    out.WriteUInt16(0);  // extra field
    out.WriteBytes(entry.Name.data(), entry.Name.size());
    out.WriteBytes(data.data(), data.size());

    dir.WriteUInt32(DirectorySignature);
    dir.WriteUInt16(VersionNeeded);  // made by: MS-DOS, 2.0
    dir.WriteUInt16(VersionNeeded);
    dir.WriteUInt16(0);
    dir.WriteUInt16(method);
    dir.WriteUInt16(FixedTime);
    dir.WriteUInt16(FixedDate);
    dir.WriteUInt32(crc);
    dir.WriteUInt32(static_cast<uint32_t>(data.size()));
    dir.WriteUInt32(static_cast<uint32_t>(entry.Content.size()));
    dir.WriteUInt16(static_cast<uint16_t>(entry.Name.size()));
    dir.WriteUInt16(0);  // extra field
    dir.WriteUInt16(0);  // comment
    dir.WriteUInt16(0);  // disk
    dir.WriteUInt16(0);  // internal attributes
    dir.WriteUInt32(0);  // external attributes
    dir.WriteUInt32(static_cast<uint32_t>(local));
    dir.WriteBytes(entry.Name.data(), entry.Name.size());
  }
  // Example: an offsetBase of 1000 and one empty entry named "a" give a 30-byte header plus the
  // 1-byte name, so the directory starts at 1031. Its 46-byte record plus the name is 47 bytes,
  // and the 22-byte end record brings the archive to 100 bytes.
  const uint64_t directoryOffset = offsetBase + archive.size();
  if (directoryOffset > Max32 || directory.size() > Max32) return std::nullopt;
  out.WriteBytes(directory.data(), directory.size());
  out.WriteUInt32(EndSignature);
  // Disk numbers are 0 and both entry counts are equal, describing an archive held on a single
  // disk.
  out.WriteUInt16(0);
  out.WriteUInt16(0);
  out.WriteUInt16(static_cast<uint16_t>(entries.size()));
  out.WriteUInt16(static_cast<uint16_t>(entries.size()));
  out.WriteUInt32(static_cast<uint32_t>(directory.size()));
  out.WriteUInt32(static_cast<uint32_t>(directoryOffset));
  out.WriteUInt16(static_cast<uint16_t>(comment.size()));
  out.WriteBytes(comment.data(), comment.size());
  return archive;
}
