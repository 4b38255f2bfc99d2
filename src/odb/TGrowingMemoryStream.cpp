/*
 * Grows a buffer to the requested size plus the headroom, refusing any request whose sum would
 * overflow.
 */
#include "TGrowingMemoryStream.h"

#include <limits>

#include "core/Exception.h"

int64_t TGrowingMemoryStream::GrownCapacity(int64_t requested) const {
  if (requested > std::numeric_limits<int64_t>::max() - Headroom) throw EOutOfResources("Out of memory");
  return requested + Headroom;
}
