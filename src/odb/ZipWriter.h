// Writing a small ZIP archive in memory, for appending to a file (the
// installer's executable carries its translation files that way). Entries
// are deflated, or stored where deflating does not make them smaller; every
// entry carries the same fixed date so that builds are reproducible.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TZipWriterEntry {
  std::string Name;
  std::string Content;
};

// The archive's bytes. Offsets in it count from `offsetBase`: the size of
// the bytes it is to follow in a file (as `zip -A` writes them), 0 for an
// archive on its own. `comment` ends the archive (at most 65535 bytes). None
// when the archive would need ZIP64 (4 GiB, 65535 entries, long names), the
// comment is too long or deflation fails.
std::optional<std::string> MakeZipArchive(const std::vector<TZipWriterEntry>& entries, uint64_t offsetBase = 0,
                                          const std::string& comment = {});
