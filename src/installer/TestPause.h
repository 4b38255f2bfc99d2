// A pause point for the tests that end the installer at a chosen moment.
// Only when the environment names the point does anything happen:
//   VELTRIM_TEST_PAUSE_AT=<point>[:<n>]   e.g. "extract:1", "extracted"
//   VELTRIM_TEST_PAUSE_EVENT=<name>       a named event the test created
// At the point the event is set and the process waits (up to ten minutes)
// to be ended from outside. Without the variables a point costs one look-up.
#pragma once

// Points: "aside" (n files moved aside), "extract" (n entries extracted),
// "extracted" (the pack is out, the backups still there), "kept" (the
// backups of replaced files deleted, dropped files not yet back), "done"
// (backups handled, before the settings), "rollback" (n files put back by the
// recovery of an interrupted run).
void TestPausePoint(const char* point, int n = 0);
