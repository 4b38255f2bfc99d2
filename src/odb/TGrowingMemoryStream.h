// A memory stream that grows in steps with 1 MiB of headroom and never
// shrinks: a series of blocks of similar sizes reuses one buffer.
#pragma once

#include <cstdint>

#include "core/TMemoryStream.h"

class TGrowingMemoryStream : public TMemoryStream {
public:
  static constexpr int64_t Headroom = 1048576;

protected:
  // A request above the capacity allocates exactly the requested size plus
  // the headroom; anything else keeps the buffer as it is.
  int64_t GrownCapacity(int64_t requested) const override;
};
