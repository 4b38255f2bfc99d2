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

  void Clear() { SetSize(0); }
  // The stream's bytes: Size() of them are valid.
  char* Memory() { return FData.get(); }
  const char* Memory() const { return FData.get(); }

protected:
  // Makes room for at least capacity bytes; growth is geometric. The block
  // grows with realloc, which can extend it in place, and nothing is cleared
  // that is about to be written.
  virtual void Reserve(int64_t capacity);

private:
  struct TFree {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, TFree> FData;
  int64_t FCapacity = 0;
  int64_t FSize = 0;
  int64_t FPosition = 0;
};
