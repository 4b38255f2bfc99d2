// Pixel operations on 32-bit bitmaps (blue, green, red, alpha) and PNG images:
// filtered resampling, PNG resizing that keeps alpha, rotation, conversions,
// rectangle copies, alpha compositing and colour removal.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "ResampleFilters.h"
#include "TPngObject.h"
#include "TTiffImage.h"
#include "classlib/TBitmap.h"
#include "core/Geometry.h"

// Resamples the source into the destination's size with the filter and its
// support; both 32-bit (other formats, and empty bitmaps, change nothing).
void StretchBitmap(TFilterFunction filter, double support, const TBitmap& source, TBitmap& destination);
// The destination becomes a 32-bit bitmap of the new size (empty when a size
// is below 1) holding the source resampled with filter 0..6; support 0 means
// the filter's own. A source of another pixel format is read as 32 bits.
void ResizeBitmap(int width, int height, int filterIndex, TBitmap& destination, const TBitmap& source,
                  double support = 0);
// The source resized into the destination, alpha kept; false (and a blank
// 1 x 1 image) when it could not be done.
bool ResizePng(const TPngObject& source, TPngObject& destination, int width, int height);
// The size of the bounds of a width x height rectangle turned by the angle.
TSize RotatedSize(int width, int height, double degrees);
// Replaces a colour image (colour type 2 or 6) by its rotation with bilinear
// interpolation, enlarged to the rotated bounds; EPngError for other types.
void RotatePng(TPngObject& image, double degrees);

// A new 32-bit bitmap; Exception for sizes below 1 or out of range.
std::unique_ptr<TBitmap> NewBitmap32(int width, int height);
// The bitmap takes the PNG's size and pixels (32-bit with the PNG's alpha when
// it has an alpha channel; otherwise its own format, alpha 255 when 32-bit).
void PngToBitmap(const TPngObject& png, TBitmap& bitmap);
// The PNG takes the bitmap's pixels; a 32-bit bitmap's alpha becomes the
// PNG's alpha channel.
void BitmapToPng(const TBitmap& bitmap, TPngObject& png);
// Gives the PNG an alpha channel (255) if it has none; grey and palette
// images become colour images with alpha.
void EnsurePngAlpha(TPngObject& png);
// A new PNG holding the bitmap.
std::unique_ptr<TPngObject> GraphicToPng(const TBitmap& bitmap);
// A new PNG of the TIFF picture's size, 1-bit grey for black and white, 4- or
// 8-bit grey for grey pictures, 8-bit colour for the rest, with the picture
// drawn onto it (its alpha does not come along).
std::unique_ptr<TPngObject> GraphicToPng(const TTiffImage& tiff);

// Copies colour and alpha from the bitmap, starting at bitmapPosition, into
// the PNG's rectangle (right and bottom edges included); pixels outside
// either image are skipped.
void CopyBitmapToPng(TPngObject& png, const TRect& pngRect, const TBitmap& bitmap, TPoint bitmapPosition);
// The same between PNG images; a source without alpha gives alpha 255, a
// destination without alpha gets none.
void CopyPngToPng(TPngObject& destination, const TRect& destinationRect, const TPngObject& source,
                  TPoint sourcePosition);
// Stamps the PNG's colours into a 32-bit bitmap at (x, y) where the bitmap is
// not transparent, scaling its alpha by the PNG's.
void MaskBitmapWithPng(TBitmap& bitmap, int x, int y, TPngObject& png);
// Draws the 32-bit source over the 32-bit destination with alpha in the
// rectangle (right and bottom edges included), limited to the region when
// one is given; the source pixel of (x, y) is (column + x - R.left,
// row + y - R.top).
void AlphaBlendBitmap(TBitmap& destination, const TBitmap& source, const TRect& rect, HRGN region, int sourceRow,
                      int sourceColumn);
// True when the PNG has an alpha channel and all of it is 0.
bool IsPngTransparent(const TPngObject& png);
void SetBitmapAlpha(TBitmap& bitmap, uint8_t value);
void SetPngAlpha(TPngObject& png, uint8_t value);
// Turns the colour (0x00BBGGRR) into transparency in a 32-bit bitmap.
void ColorToAlpha(TBitmap& bitmap, uint32_t colour);
