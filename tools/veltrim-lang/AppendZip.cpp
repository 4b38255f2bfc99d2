// veltrim-appendzip ARCHIVE-HOLDER ENTRY-NAME ENTRY-FILE [ENTRY-NAME ENTRY-FILE ...]
// appends a ZIP archive holding each ENTRY-FILE under its ENTRY-NAME
// (deflated, or stored where deflating does not help) to the end of
// ARCHIVE-HOLDER. Offsets in the archive count from the start of the file,
// as `zip -A` leaves them, so that unzip reads the file without complaint.
// The archive ends with a comment: an end record in the file's last 22
// bytes has `file` (libmagic) call a program a ZIP archive.
// The build uses it to put the translation files into the installer's
// executable.
#include <cstdio>
#include <string>
#include <vector>

#include "odb/ZipWriter.h"

namespace {

bool ReadWhole(const char* path, std::string& content) {
  FILE* in = std::fopen(path, "rb");
  if (!in) return false;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) content.append(buffer, n);
  const bool ok = !std::ferror(in);
  std::fclose(in);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    std::fputs("usage: veltrim-appendzip ARCHIVE-HOLDER ENTRY-NAME ENTRY-FILE [ENTRY-NAME ENTRY-FILE ...]\n", stderr);
    return 2;
  }
  std::vector<TZipWriterEntry> entries;
  for (int i = 2; i < argc; i += 2) {
    TZipWriterEntry entry{argv[i], {}};
    if (!ReadWhole(argv[i + 1], entry.Content)) {
      std::fprintf(stderr, "veltrim-appendzip: cannot read %s\n", argv[i + 1]);
      return 2;
    }
    entries.push_back(std::move(entry));
  }
  FILE* holder = std::fopen(argv[1], "ab");
  if (!holder || std::fseek(holder, 0, SEEK_END) != 0) {
    if (holder) std::fclose(holder);
    std::fprintf(stderr, "veltrim-appendzip: cannot open %s\n", argv[1]);
    return 2;
  }
  const long long holderSize = _ftelli64(holder);
  const std::optional<std::string> archive =
      holderSize < 0 ? std::nullopt : MakeZipArchive(entries, static_cast<uint64_t>(holderSize), "Veltrim translations");
  bool ok = archive && std::fwrite(archive->data(), 1, archive->size(), holder) == archive->size();
  ok = std::fclose(holder) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "veltrim-appendzip: cannot write the archive to %s\n", argv[1]);
    return 2;
  }
  return 0;
}
