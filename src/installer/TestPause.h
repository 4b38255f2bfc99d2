// Points in the procedures where the test build of the installer can stop
// it, so that tests end it there as a power loss would. The product itself
// sets no hook: a point then costs one test of a pointer.
#pragma once

// Points: "aside" (n files moved aside), "extract" (n entries extracted),
// "extracted" (the pack is out, the backups still there), "kept" (the
// backups of replaced files deleted, dropped files not yet back), "done"
// (backups handled, before the settings), "rollback" (n files put back by the
// recovery of an interrupted run).
void TestPausePoint(const char* point, int n = 0);

// What happens at a point; set once at start by the test build.
using TTestPauseHook = void (*)(const char* point, int n);
void SetTestPauseHook(TTestPauseHook hook);
