#include "StartUpZip.h"

#include <windows.h>

#include <minizip/unzip.h>

#include <vector>

#include "common/Paths.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/Exception.h"
#include "core/TMemoryStream.h"
#include "core/TStringList.h"

namespace {

// minizip's file access through the system's file functions: the archive is
// named by a Windows path, which the host C library would not understand.
voidpf ZCALLBACK OpenFile(voidpf, const void* filename, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  HANDLE file = CreateFileW(static_cast<const wchar_t*>(filename), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

uLong ZCALLBACK ReadFileData(voidpf, voidpf stream, void* buffer, uLong size) {
  DWORD done = 0;
  if (!ReadFile(static_cast<HANDLE>(stream), buffer, static_cast<DWORD>(size), &done, nullptr)) return 0;
  return done;
}

uLong ZCALLBACK WriteFileData(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellFile(voidpf, voidpf stream) {
  LARGE_INTEGER zero{}, position{};
  if (!SetFilePointerEx(static_cast<HANDLE>(stream), zero, &position, FILE_CURRENT)) return static_cast<ZPOS64_T>(-1);
  return static_cast<ZPOS64_T>(position.QuadPart);
}

long ZCALLBACK SeekFile(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  DWORD method;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: method = FILE_BEGIN; break;
    case ZLIB_FILEFUNC_SEEK_CUR: method = FILE_CURRENT; break;
    case ZLIB_FILEFUNC_SEEK_END: method = FILE_END; break;
    default: return -1;
  }
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(static_cast<HANDLE>(stream), distance, nullptr, method) ? 0 : -1;
}

int ZCALLBACK CloseFile(voidpf, voidpf stream) { return CloseHandle(static_cast<HANDLE>(stream)) ? 0 : -1; }

int ZCALLBACK FileError(voidpf, voidpf) { return 0; }

[[noreturn]] void RaiseDamaged() { throw Exception("Dane w nieznanym formacie lub uszkodzone."_cp); }

class TZipReader {
public:
  explicit TZipReader(const std::u16string& path) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenFile;
    functions.zread_file = ReadFileData;
    functions.zwrite_file = WriteFileData;
    functions.ztell64_file = TellFile;
    functions.zseek64_file = SeekFile;
    functions.zclose_file = CloseFile;
    functions.zerror_file = FileError;
    const std::u16string widePath = LongPath(path);
    FZip = unzOpen2_64(widePath.c_str(), &functions);
    if (!FZip) RaiseDamaged();
  }
  ~TZipReader() {
    if (FOpenEntry) unzCloseCurrentFile(FZip);
    unzClose(FZip);
  }
  TZipReader(const TZipReader&) = delete;
  TZipReader& operator=(const TZipReader&) = delete;

  // Makes the entry with this name (without case) the current one.
  bool Locate(const std::string& name) {
    for (int status = unzGoToFirstFile(FZip); status != UNZ_END_OF_LIST_OF_FILE; status = unzGoToNextFile(FZip)) {
      if (status != UNZ_OK) RaiseDamaged();
      unz_file_info64 info{};
      if (unzGetCurrentFileInfo64(FZip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) RaiseDamaged();
      // size_filename is a 16-bit field of the archive: at most 65535.
      std::string entryName(info.size_filename, '\0');
      if (unzGetCurrentFileInfo64(FZip, &info, entryName.data(), static_cast<uLong>(entryName.size()), nullptr, 0,
                                  nullptr, 0) != UNZ_OK)
        RaiseDamaged();
      if (entryName.size() == name.size() && CompareTextIgnoringCase(entryName, name) == 0) return true;
    }
    return false;
  }

  void ReadCurrent(TMemoryStream& content) {
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(FZip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) RaiseDamaged();
    if (info.uncompressed_size > MaxAppendedEntrySize) RaiseDamaged();
    if (unzOpenCurrentFile(FZip) != UNZ_OK) RaiseDamaged();
    FOpenEntry = true;
    std::vector<char> buffer(65536);
    uint64_t total = 0;
    for (;;) {
      const int n = unzReadCurrentFile(FZip, buffer.data(), static_cast<unsigned>(buffer.size()));
      if (n < 0) RaiseDamaged();
      if (n == 0) break;
      total += static_cast<uint64_t>(n);
      if (total > info.uncompressed_size) RaiseDamaged();
      content.WriteBuffer(buffer.data(), n);
    }
    FOpenEntry = false;
    // Checks the CRC once the whole entry was read.
    if (unzCloseCurrentFile(FZip) != UNZ_OK || total != info.uncompressed_size) RaiseDamaged();
  }

private:
  unzFile FZip = nullptr;
  bool FOpenEntry = false;
};

}  // namespace

bool ReadAppendedZipEntry(const std::u16string& path, const std::string& entryName, TMemoryStream& content) {
  content.Clear();
  content.SetPosition(0);
  TZipReader zip(path);
  if (!zip.Locate(entryName)) return false;
  zip.ReadCurrent(content);
  content.SetPosition(0);
  return true;
}
