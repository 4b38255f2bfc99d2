// veltrim-appendzip ARCHIVE-HOLDER ENTRY-NAME ENTRY-FILE (host paths): appends
// a ZIP archive holding ENTRY-FILE, deflated, under ENTRY-NAME to the end of
// ARCHIVE-HOLDER. The build uses it to put the translation files into the
// installer's executable.
#include <minizip/zip.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: veltrim-appendzip ARCHIVE-HOLDER ENTRY-NAME ENTRY-FILE\n", stderr);
    return 2;
  }
  std::vector<char> content;
  if (FILE* in = std::fopen(argv[3], "rb")) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), in)) > 0;) content.insert(content.end(), buffer, buffer + n);
    std::fclose(in);
  } else {
    std::fprintf(stderr, "veltrim-appendzip: cannot read %s\n", argv[3]);
    return 2;
  }
  zipFile zip = zipOpen64(argv[1], APPEND_STATUS_CREATEAFTER);
  if (!zip) {
    std::fprintf(stderr, "veltrim-appendzip: cannot open %s\n", argv[1]);
    return 2;
  }
  // A fixed date keeps builds reproducible: 1 January 1980, the first date
  // a ZIP entry can carry.
  zip_fileinfo info{};
  info.tmz_date.tm_mday = 1;
  info.tmz_date.tm_year = 1980;
  bool ok = zipOpenNewFileInZip64(zip, argv[2], &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_COMPRESSION,
                                  0) == ZIP_OK &&
            zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())) == ZIP_OK &&
            zipCloseFileInZip(zip) == ZIP_OK;
  ok = zipClose(zip, nullptr) == ZIP_OK && ok;
  if (!ok) {
    std::fprintf(stderr, "veltrim-appendzip: cannot write the archive to %s\n", argv[1]);
    return 2;
  }
  return 0;
}
