// A stream over one block of memory that it owns and grows on writes.
#pragma once

#include <vector>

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
  char* Memory() { return FData.data(); }
  const char* Memory() const { return FData.data(); }

protected:
  // Makes room for at least capacity bytes; growth is geometric.
  virtual void Reserve(int64_t capacity);

private:
  std::vector<char> FData;
  int64_t FSize = 0;
  int64_t FPosition = 0;
};
