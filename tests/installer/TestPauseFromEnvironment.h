// The test build's pause points, named by the environment:
//   VELTRIM_TEST_PAUSE_AT=<point>[:<n>]   e.g. "extract:1", "extracted"
//   VELTRIM_TEST_PAUSE_EVENT=<name>       a named event the test created
// At the point the event is set and the process waits (up to ten minutes)
// to be ended from outside.
#pragma once

void PauseAtEnvironmentPoints(const char* point, int n);
