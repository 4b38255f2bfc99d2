// A memory stream that grows in steps with 1 MiB of headroom and never
// shrinks: a series of blocks of similar sizes reuses one buffer.
#pragma once

#include <cstdint>

#include "classlib/TMemoryStream.h"

class TGrowingMemoryStream : public TMemoryStream {
public:
  static constexpr int64_t Headroom = 1048576;

  // The size the buffer has been asked to hold so far.
  int64_t Capacity() const { return FCapacity; }

protected:
  // A request above the capacity makes it the requested size plus the
  // headroom; anything else keeps the buffer as it is.
  void Reserve(int64_t capacity) override;

private:
  int64_t FCapacity = 0;
};
