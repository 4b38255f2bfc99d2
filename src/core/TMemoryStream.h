// A stream over one block of memory that it owns and grows on writes.
#pragma once

#include <cstdlib>
#include <memory>

#include "TStream.h"

class TMemoryStream : public TStream {
public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // Keeps the content up to the new size; the position stays unless it lies
  // beyond the new end.
  void SetSize(int64_t newSize) override;
  int64_t Size() override { return FSize; }

  // Like SetSize, but bytes beyond the old end are left unset: for a caller
  // that fills them at once (reading or inflating into them), so that no page
  // is touched before the data proves it is needed.
  void SetSizeForOverwrite(int64_t newSize);
  void Clear() { SetSize(0); }
  // The bytes allocated for the stream's buffer.
  int64_t Capacity() const { return FCapacity; }
  // The stream's bytes: Size() of them are valid.
  char* Memory() { return FData.get(); }
  const char* Memory() const { return FData.get(); }

protected:
  // Makes room for at least capacity bytes, allocating GrownCapacity of it.
  // The block grows with realloc, which can extend it in place (an empty
  // stream's block is replaced instead, with nothing to copy), and nothing is
  // cleared that is about to be written.
  void Reserve(int64_t capacity);
  // The allocation for a request above the capacity: geometric growth.
  virtual int64_t GrownCapacity(int64_t requested) const;

private:
  struct TFree {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, TFree> FData;
  int64_t FCapacity = 0;
  int64_t FSize = 0;
  int64_t FPosition = 0;
};
