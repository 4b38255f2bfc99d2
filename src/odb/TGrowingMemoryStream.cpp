#include "TGrowingMemoryStream.h"

#include <limits>

#include "classlib/Exception.h"

void TGrowingMemoryStream::Reserve(int64_t capacity) {
  if (capacity <= FCapacity) return;
  if (capacity > std::numeric_limits<int64_t>::max() - Headroom) throw EOutOfResources("Out of memory");
  TMemoryStream::Reserve(capacity + Headroom);
  FCapacity = capacity + Headroom;
}
