// What the real-input tests share to drive a program on the session's
// display: its log read back, xdotool for the pointer and the keys,
// the screen's pixels through ImageMagick, and its windows closed as a
// person closes them.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "classlib/TBitmap.h"

// The lines of a log file (none when it cannot be read).
std::vector<std::string> ReadLogLines(const std::u16string& path);

// Runs xdotool with the commands on the session's display; a failing run
// fails the test.
void RunXdotool(const THostFolder& folder, const std::string& commands);

// The screen's pixels of a rectangle (opaque), or null when the screen
// cannot be taken or the rectangle does not lie on it.
std::unique_ptr<TBitmap> ScreenShot(const THostFolder& folder, int x, int y, int w, int h);

// Whether two bitmaps have the same size and the same colours (alpha aside).
bool SamePixels(const TBitmap& a, const TBitmap& b);

// Asks every visible window of the process to close (WM_CLOSE).
void CloseWindowsOf(DWORD processId);

// Compares a shot with the reference picture at the path: a pixel differs
// when one of its channels differs by more than channelTolerance, and at most
// maxDiffering pixels may differ. The message names the rectangle that holds
// the differences.
::testing::AssertionResult LooksLikeReference(const TBitmap& shot, const std::string& path, int channelTolerance,
                                              int maxDiffering);
