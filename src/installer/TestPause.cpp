/*
 * Holds the single test hook and calls it at every reached point.
 */
#include "TestPause.h"

namespace {
TTestPauseHook Hook = nullptr;
}  // namespace

void SetTestPauseHook(TTestPauseHook hook) { Hook = hook; }

void TestPausePoint(const char* point, int n) {
  if (Hook) Hook(point, n);
}
