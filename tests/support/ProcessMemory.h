// The working set of the test's own process, for suites that run alone in
// their process and show that hostile input leaves memory small (link psapi).
#pragma once

#include <windows.h>
#include <psapi.h>

#include <cstdint>

#include "VeltrimTest.h"

constexpr uint64_t MiB = 1 << 20;

struct TMemory {
  uint64_t Peak = 0, Current = 0;
};

inline TMemory Memory() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  EXPECT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)));
  return {counters.PeakWorkingSetSize, counters.WorkingSetSize};
}
