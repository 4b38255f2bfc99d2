/*
 * Keeps a stream's bytes in one malloc'd block that grows geometrically. Write and SetSize go
 * through Reserve, which reallocates to GrownCapacity and keeps FCapacity, FSize and FPosition
 * consistent. Seek may move the position past the end: a later Write fills the gap with zeros,
 * while Read there returns 0. Allocation failures raise EOutOfResources.
 */
#include "TMemoryStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Exception.h"

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // A non-positive count, or a position at or past the end, moves nothing and leaves the position
  // as it is.
  if (count <= 0 || FPosition >= FSize) return 0;
  const int64_t n = std::min(count, FSize - FPosition);
  std::memcpy(buffer, FData.get() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Rejects a position and count whose sum would pass the largest int64_t, before end is formed.
  if (FPosition > std::numeric_limits<int64_t>::max() - count) throw EWriteError("Stream write error");
  const int64_t end = FPosition + count;
  if (end > FSize) {
    Reserve(end);
    // A position beyond the end leaves a gap of zeros.
    if (FPosition > FSize) std::memset(FData.get() + FSize, 0, static_cast<size_t>(FPosition - FSize));
    FSize = end;
  }
  std::memcpy(FData.get() + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case TSeekOrigin::soBeginning: base = 0; break;
    case TSeekOrigin::soCurrent: base = FPosition; break;
    case TSeekOrigin::soEnd: base = FSize; break;
  }
  int64_t target = base + offset;
  if (target < 0) target = 0;
  FPosition = target;
  return FPosition;
}

void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0) throw EStreamError("Invalid stream size");
  Reserve(newSize);
  // Only SetSize zeroes the new bytes; SetSizeForOverwrite leaves them as the allocator gave them.
  if (newSize > FSize) std::memset(FData.get() + FSize, 0, static_cast<size_t>(newSize - FSize));
  FSize = newSize;
  if (FPosition > FSize) FPosition = FSize;
}

void TMemoryStream::SetSizeForOverwrite(int64_t newSize) {
  if (newSize < 0) throw EStreamError("Invalid stream size");
  Reserve(newSize);
  FSize = newSize;
  if (FPosition > FSize) FPosition = FSize;
}

int64_t TMemoryStream::GrownCapacity(int64_t requested) const {
  // With capacity 1000, a request for 1200 allocates 1500, and a request for 4000 allocates 4000.
  return std::max(requested, FCapacity + FCapacity / 2);
}

void TMemoryStream::Reserve(int64_t capacity) {
  if (capacity <= FCapacity) return;
  // Requests above half the size_t range fail before anything is allocated or freed.
  if (static_cast<uint64_t>(capacity) > std::numeric_limits<size_t>::max() / 2) throw EOutOfResources("Out of memory");
  const int64_t grown = GrownCapacity(capacity);
  // GrownCapacity is virtual, so its answer is checked again: below the request, or over the same
  // bound, the call fails.
  if (grown < capacity || static_cast<uint64_t>(grown) > std::numeric_limits<size_t>::max() / 2)
    throw EOutOfResources("Out of memory");
  char* block;
  if (FSize == 0) {
    // Nothing to keep: the old block goes first, so the two never coexist.
    FData.reset();
    FCapacity = 0;
    block = static_cast<char*>(std::malloc(static_cast<size_t>(grown)));
  } else {
    block = static_cast<char*>(std::realloc(FData.get(), static_cast<size_t>(grown)));
  }
  if (!block) throw EOutOfResources("Out of memory");
  // realloc has already kept or moved the old block, so the pointer is released without freeing
  // before the new block is taken.
  FData.release();
  FData.reset(block);
  FCapacity = grown;
}
