// Shared helpers of the graphics tests: pixels of 32-bit bitmaps, reference
// images in tests/graphics/data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "VeltrimTest.h"
#include "classlib/TBitmap.h"
#include "graphics/TAgg2D.h"
#include "graphics/TPngObject.h"

struct TBgra {
  uint8_t B = 0, G = 0, R = 0, A = 0;
  friend bool operator==(const TBgra&, const TBgra&) = default;
};
std::ostream& operator<<(std::ostream& out, const TBgra& p);

// A new device-independent bitmap of the size and pixel format.
std::unique_ptr<TBitmap> NewSurfaceBitmap(int width, int height, bool topDown,
                                          TPixelFormat format = TPixelFormat::pf32bit);
// Makes the surface's path the closed rectangle (x1, y1)-(x2, y2).
void RectanglePath(TAgg2D& agg, double x1, double y1, double x2, double y2);

TBgra PixelAt(const TBitmap& bitmap, int x, int y);
void SetPixel(TBitmap& bitmap, int x, int y, TBgra p);
void FillBitmap(TBitmap& bitmap, TBgra p);

// The reference image's path (a Windows path into the source tree).
std::string ReferencePath(const std::string& name);
// Compares a 32-bit bitmap with a reference PNG (colour and alpha), allowing
// each channel to differ by at most `tolerance`. With VELTRIM_UPDATE_REFERENCES
// set in the environment, writes the reference instead.
::testing::AssertionResult MatchesReference(const TBitmap& bitmap, const std::string& name, int tolerance);
