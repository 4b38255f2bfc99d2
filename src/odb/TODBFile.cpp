/*
 * Handles the file side of the ODB stream on the system's file API: opening for reading, taking
 * the write lock, creating the hidden temporary file that writes go to, and moving it over the
 * target on commit. Open comes first; EnsureTemporary runs on the first write; and Commit or Close
 * ends the session, both leaving the object closed. Failures are not raised here but returned as
 * faults built from the system error. The read stream can also hand out read-only mapped views of
 * its file.
 */
#include "TODBFile.h"

#include <windows.h>

#include "common/Paths.h"
#include "common/SystemErrors.h"
#include "common/Win32Text.h"

namespace {

constexpr DWORD HiddenTemporary = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY;  // 0x102
// Replace an existing target, allow a copy when the temporary file sits on another volume, and
// return only after the data is written.
constexpr DWORD MoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;  // 0xB
// Views start at multiples of the system's allocation granularity.
constexpr int64_t MapGranularity = 65536;

// The part after the last "\" or "/".
std::u16string NamePart(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The part before the last "\" or "/"; "." for a bare name.
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  if (slash == std::u16string::npos) return u".";
  // A name right under the root keeps the separator: "\data.odb" gives "\".
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

// The fault of the calling thread's last system error.
TODBFault LastSystemFault() {
  const DWORD error = GetLastError();
  return {FileErrorKind(error), SystemErrorText(error), error};
}

// Best effort: a missing file is left alone and a failed attribute change is not reported.
void ChangeAttributes(const std::u16string& path, DWORD add, DWORD remove) {
  const DWORD attributes = GetFileAttributesW(W(path));
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(W(path), (attributes | add) & ~remove);
}

}  // namespace

// Any system error not listed here counts as a plain open failure.
TODBErrorKind FileErrorKind(uint32_t systemError) {
  switch (systemError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return TODBErrorKind::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return TODBErrorKind::AccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return TODBErrorKind::Locked;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return TODBErrorKind::NoSpace;
    default:
      return TODBErrorKind::CannotOpen;
  }
}

TODBFileStream::TODBFileStream(TKernelHandle file) : THandleStream(file.Get()), FFile(std::move(file)) {}

const char* TODBFileStream::MapView(int64_t position, int64_t count, TMappedView& view) {
  view.Reset();
  // Once the mapping is refused it is never tried again for this stream; callers must handle a
  // null result.
  if (count <= 0 || position < 0 || FMappingRefused) return nullptr;
  if (!FMapping) {
    FMapping.Reset(CreateFileMappingW(FHandle, nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!FMapping) {
      FMappingRefused = true;  // not again
      return nullptr;
    }
  }
  // Position 70000 gives start 65536, so the view covers 4464 + count bytes and the pointer
  // returned is 4464 bytes into it.
  const int64_t start = position & ~(MapGranularity - 1);
  view.Reset(MapViewOfFile(FMapping.Get(), FILE_MAP_READ, static_cast<DWORD>(start >> 32), static_cast<DWORD>(start),
                           static_cast<SIZE_T>(position - start + count)));
  return view ? static_cast<const char*>(view.Get()) + (position - start) : nullptr;
}

std::optional<TODBFault> TODBFile::Open(const std::u16string& fileName, bool forWriting) {
  Close();
  const std::u16string path = LongPath(fileName);
  if (!forWriting) {
    // Reading shares both reading and writing, so this handle does not stop other writers; the
    // lock below does.
    TKernelHandle file(CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return LastSystemFault();
    FStream = std::make_unique<TODBFileStream>(std::move(file));
  }
  // The lock: a handle for reading that shares reading only, taken after a
  // trial open for writing has shown that nobody else writes the file.
  TKernelHandle trial(CreateFileW(W(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!trial) {
    // A file that cannot be written still opens; the error is kept for Commit to report.
    FWriteDeniedError = GetLastError();
    FWriteDenied = true;
  } else {
    // The trial handle has write access, which the lock's read-only sharing would refuse, so it is
    // closed before the lock is taken.
    trial.Reset();
    FLock.Reset(
        CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  FFileName = fileName;
  FForWriting = forWriting;
  return std::nullopt;
}

std::optional<TODBFault> TODBFile::EnsureTemporary() {
  // Reading needs no temporary file, and an existing stream means it was already created.
  if (FStream || !FForWriting) return std::nullopt;
  // Nothing was opened: there is nowhere to write.
  if (FFileName.empty()) return TODBFault{TODBErrorKind::NoSpace, {}};
  // For "C:\x\data.odb" the temporary file gets the prefix "data." in "C:\x".
  std::u16string base = NamePart(FFileName);
  const size_t dot = base.find_last_of(u'.');
  if (dot != std::u16string::npos) base.resize(dot);
  const std::u16string temp = TempFileName(FolderOf(FFileName), base + u".");
  if (temp.empty()) return LastSystemFault();
  // OPEN_EXISTING requires that the temporary name already exists as a file; share mode 0 keeps it
  // to this process while open.
  TKernelHandle file(
      CreateFileW(W(temp), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const TODBFault fault = LastSystemFault();
    DeleteFileW(W(temp));
    return fault;
  }
  FStream = std::make_unique<TODBFileStream>(std::move(file));
  FTemporary = temp;
  ChangeAttributes(temp, HiddenTemporary, 0);
  return std::nullopt;
}

std::optional<TODBFault> TODBFile::Commit() {
  // Every handle on the temporary file and the target is closed first, because an open handle
  // would block the replacing move.
  FLock.Reset();
  const std::u16string temp = FTemporary;
  FStream.reset();
  FTemporary.clear();
  // The moved file takes normal attributes instead of hidden and temporary.
  ChangeAttributes(temp, 0, HiddenTemporary);

  std::optional<TODBFault> failure;
  if (MoveFileExW(W(temp), W(LongPath(FFileName)), MoveFlags)) {
    const std::u16string full = FullPath(FFileName);
    // A copy in the virtual store after a successful move means the write was redirected away from
    // the named file.
    const std::u16string redirected = VirtualStorePath(FolderOf(full)) + u"\\" + NamePart(full);
    if (GetFileAttributesW(W(redirected)) != INVALID_FILE_ATTRIBUTES)
      failure = TODBFault{TODBErrorKind::VirtualStore, "The file has been moved to the VirtualStore directory."};
  } else {
    failure = LastSystemFault();
    failure->Kind = TODBErrorKind::MoveFailed;
    // A failed move leaves no stray copy of the data behind.
    DeleteFileW(W(temp));
  }
  // FTemporary is already empty, so Close deletes nothing.
  Close();
  return failure;
}

void TODBFile::Close() {
  // Decided before the stream is closed; a temporary file exists only for a file opened for
  // writing.
  const bool deleteTemporary = FForWriting && !FTemporary.empty();
  FStream.reset();
  if (deleteTemporary) DeleteFileW(W(FTemporary));
  FTemporary.clear();
  FLock.Reset();
  FFileName.clear();
  FForWriting = false;
  FWriteDenied = false;
  FWriteDeniedError = 0;
}

// Unlike Close, the file name and mode stay, and the temporary name is dropped without deleting
// the file.
void TODBFile::Release() {
  FStream.reset();
  FTemporary.clear();
  FLock.Reset();
}
