/*
 * Reads, writes, seeks and resizes a stream through a Win32 file handle, and opens files by name
 * for TFileStream. Transfers are split into chunks whose count fits a DWORD. The handle's file
 * pointer is the stream's position, so Seek, SetSize, Read and Write all move the same pointer.
 */
#include "THandleStream.h"

#include <windows.h>

#include <algorithm>

#include "common/Paths.h"
#include "common/SystemErrors.h"
#include "common/Win32Text.h"
#include "core/Exception.h"

// Works in chunks of at most 1 GiB, so asking for 3 GiB takes three chunks. It stops at end of
// file or on an error and returns the bytes read so far, which can be fewer than count.
int64_t THandleStream::Read(void* buffer, int64_t count) {
  int64_t total = 0;
  char* out = static_cast<char*>(buffer);
  while (count > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count, 1 << 30));
    DWORD done = 0;
    if (!ReadFile(FHandle, out + total, chunk, &done, nullptr) || done == 0) break;
    total += done;
    count -= done;
  }
  return total;
}

// Uses the same chunked loop as Read. A failed or zero-byte write ends it, and it returns the
// count written up to that point.
int64_t THandleStream::Write(const void* buffer, int64_t count) {
  int64_t total = 0;
  const char* in = static_cast<const char*>(buffer);
  while (count > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count, 1 << 30));
    DWORD done = 0;
    if (!WriteFile(FHandle, in + total, chunk, &done, nullptr) || done == 0) break;
    total += done;
    count -= done;
  }
  return total;
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
  DWORD method = origin == TSeekOrigin::soBeginning ? FILE_BEGIN
                 : origin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                    : FILE_END;
  LARGE_INTEGER distance, result;
  distance.QuadPart = offset;
  // A failed move gives -1 instead of throwing.
  if (!SetFilePointerEx(FHandle, distance, &result, method)) return -1;
  return result.QuadPart;
}

// SetEndOfFile cuts or extends the file at the file pointer, so the seek to newSize must come
// first. The old position is restored only when it lies before the new end; otherwise the position
// stays at newSize.
void THandleStream::SetSize(int64_t newSize) {
  const int64_t position = Position();
  Seek(newSize, TSeekOrigin::soBeginning);
  if (!SetEndOfFile(FHandle)) throw EStreamError(LastErrorText());
  if (position < newSize) Seek(position, TSeekOrigin::soBeginning);
}

namespace {

// The file opened as the mode asks; raises EFOpenError with the system's text.
HANDLE OpenFileStream(const std::string& fileName, TFileStream::TMode mode) {
  const std::u16string path = LongPath(AnsiToWide(fileName));
  HANDLE handle = INVALID_HANDLE_VALUE;
  switch (mode) {
    case TFileStream::fmOpenRead:
      handle = CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      break;
    case TFileStream::fmOpenReadWrite:
      handle = CreateFileW(W(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      break;
    // CREATE_ALWAYS empties a file that already exists.
    case TFileStream::fmCreate:
      handle = CreateFileW(W(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      break;
  }
  if (handle == INVALID_HANDLE_VALUE) throw EFOpenError(LastErrorText());
  return handle;
}

}  // namespace

// The base is built first, so FHandle already holds the opened handle when FFile is initialised
// from it. If opening throws, no handle exists yet.
TFileStream::TFileStream(const std::string& fileName, TMode mode)
    : THandleStream(OpenFileStream(fileName, mode)), FFile(FHandle), FFileName(fileName) {}
