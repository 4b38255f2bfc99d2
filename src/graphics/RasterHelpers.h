// Raster helpers beside the rendering surface: pixel-row access, the blur of
// 8-bit masks and the glowing text built on it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "PlaneGeometry.h"
#include "classlib/TBitmap.h"
#include "core/Geometry.h"

// The address of row 0 (the top row) and the bytes from one row to the next,
// negative for bottom-up memory, 0 for a bitmap of one row. False when the
// bitmap has no image or no rows.
bool GetScanlines(const TBitmap& bitmap, uint8_t*& row0, int& stride);

// Blurs an 8-bit bitmap in place with a box kernel derived from the radius:
// all taps i of |i| < 1.17741 * radius (at most 16) count, the outermost one
// dropped, at least three taps. Grey levels: 255 background, 0 full ink.
// Other pixel formats, and radii that are not positive, leave the bitmap as it is.
void BlurMask(TBitmap& mask, double radius);
// The number of taps BlurMask uses for the radius: 0 when it does nothing,
// 1 when only the centre counts (radii up to about 0.85: no change).
int BlurMaskTaps(double radius);

// DrawGlowText flags: the extra copies of the text shifted by one pixel.
enum TGlowShift : unsigned { GlowLeft = 1, GlowUp = 2, GlowRight = 4, GlowDown = 8 };

// Draws a soft halo of the text in the colour (0x00BBGGRR) into a 32-bit
// target: the text is drawn with DrawTextW and the format into an 8-bit mask
// of the rectangle grown by the radius (again shifted by one pixel for each
// flag), blurred with BlurMask and laid over the target. The font is the
// target canvas's font unless another one is given.
void DrawGlowText(TBitmap& target, const std::u16string& text, const TRect& rect, uint32_t colour, int radius,
                  unsigned flags, UINT format, HFONT font = nullptr);
