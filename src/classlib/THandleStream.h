// Streams over Win32 file handles.
#pragma once

#include <string>

#include "common/TUniqueHandle.h"
#include "core/TStream.h"

// Borrows a handle: the stream never closes it.
class THandleStream : public TStream {
public:
  explicit THandleStream(HANDLE handle) : FHandle(handle) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t newSize) override;
  HANDLE Handle() const { return FHandle; }

protected:
  HANDLE FHandle;
};

// Opens a file by name (8-bit text, code page 1250) and owns its handle.
class TFileStream : public THandleStream {
public:
  enum TMode { fmOpenRead, fmOpenReadWrite, fmCreate };
  // Raises EFOpenError with the system's text when the file cannot be opened.
  // Reading shares read and write with other handles; writing shares read.
  TFileStream(const std::string& fileName, TMode mode);

  const std::string& FileName() const { return FFileName; }

private:
  // The handle the stream reads and writes through, owned; first, so that
  // it is held before anything else can fail.
  TKernelHandle FFile;
  std::string FFileName;
};
