// The file part of an ODB stream opened by name: the handle a file is read
// through, the lock that keeps other programs from writing it, the hidden
// temporary file that values are written to, and the commit that makes the
// temporary file the file. Failures come back as faults for the stream
// object to raise; nothing here raises.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ODBErrors.h"
#include "classlib/THandleStream.h"
#include "common/TUniqueHandle.h"

// An owned file handle. A file opened for reading is never written by
// anybody while the lock is held, so its size is taken once and views of it
// can be mapped for large blocks.
class TODBFileStream : public THandleStream {
public:
  explicit TODBFileStream(TKernelHandle file);
  ~TODBFileStream() override = default;

  // A read-only view of count bytes from position, held by `view` (released
  // with it), or none; then the bytes are to be read.
  const char* MapView(int64_t position, int64_t count, TMappedView& view);

private:
  TKernelHandle FFile;
  TKernelHandle FMapping;  // made on the first view
  bool FMappingRefused = false;
};

class TODBFile {
public:
  TODBFile() = default;
  ~TODBFile() { Close(); }
  TODBFile(const TODBFile&) = delete;
  TODBFile& operator=(const TODBFile&) = delete;

  // Opens the named file: for reading, a handle that shares reading and
  // writing; in both modes the lock, unless a trial open for writing fails
  // (WriteDenied). A missing file opened for writing is created empty.
  std::optional<TODBFault> Open(const std::u16string& fileName, bool forWriting);
  // Makes sure a file opened for writing has its temporary file: the first
  // write after opening creates it, hidden, beside the file.
  std::optional<TODBFault> EnsureTemporary();
  // Releases the lock and moves the temporary file onto the file. The file
  // is closed afterwards whatever the outcome; the caller opens it again.
  std::optional<TODBFault> Commit();
  // Closes the file (deleting an uncommitted temporary file) and releases
  // the lock.
  void Close();
  // Lets the file go and releases the lock; an uncommitted temporary file
  // stays (the input moved elsewhere, see TODB::SwitchToInflated).
  void Release();

  // The stream that values are read from or written to: the file opened for
  // reading, the temporary file while writing, or none.
  TStream* Stream() const { return FStream.get(); }
  // The file opened for reading (none while writing), and whether the lock
  // guarantees that nobody writes it meanwhile.
  TODBFileStream* ReadStream() const { return FForWriting ? nullptr : FStream.get(); }
  bool Locked() const { return static_cast<bool>(FLock); }
  bool HasTemporary() const { return !FTemporary.empty(); }
  bool WriteDenied() const { return FWriteDenied; }
  uint32_t WriteDeniedError() const { return FWriteDeniedError; }

private:
  std::unique_ptr<TODBFileStream> FStream;
  TKernelHandle FLock;
  std::u16string FFileName;
  std::u16string FTemporary;  // the temporary file being written, LongPath form
  bool FForWriting = false;
  bool FWriteDenied = false;
  uint32_t FWriteDeniedError = 0;  // why the file could not be opened for writing
};
