/*
 * Checks TBitmap's device-independent storage: RecreateDib clamps sizes and gives each pixel
 * format its bit depth and bottom-up row layout, and a bitmap just painted through its own canvas
 * can still be drawn onto another.
 */
#include <windows.h>

#include "VeltrimTest.h"
#include "classlib/TBitmap.h"
#include "classlib/TCanvas.h"
#include "core/Exception.h"

TEST(Bitmaps, RecreateDibKeepsFormatAndClampsSize) {
  TBitmap bitmap;
  // A width of 0 and a height of -5 both come out as 1.
  RecreateDib(bitmap, 0, -5);
  EXPECT_EQ(bitmap.Width(), 1);
  EXPECT_EQ(bitmap.Height(), 1);
  struct Case {
    TPixelFormat format;
    int bits;
  } cases[] = {{TPixelFormat::pfDevice, 24}, {TPixelFormat::pf1bit, 1},   {TPixelFormat::pf4bit, 4},
               {TPixelFormat::pf8bit, 8},    {TPixelFormat::pf16bit, 16}, {TPixelFormat::pf24bit, 24},
               {TPixelFormat::pf32bit, 32}};
  for (const Case& c : cases) {
    bitmap.SetPixelFormat(c.format);
    RecreateDib(bitmap, 33, 7);
    BITMAP info{};
    ASSERT_TRUE(GetObjectW(bitmap.Handle(), sizeof(info), &info));
    EXPECT_EQ(info.bmBitsPixel, c.bits);
    EXPECT_EQ(info.bmWidth, 33);
    EXPECT_EQ(info.bmHeight, 7);
  }
  // Bottom-up: the first scan line is the last row in memory.
  bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  RecreateDib(bitmap, 4, 3);
  EXPECT_EQ(static_cast<char*>(bitmap.ScanLine(0)), static_cast<char*>(bitmap.Bits()) + 2 * bitmap.BytesPerLine());
  EXPECT_THROW(bitmap.SetPixelFormat(TPixelFormat::pf15bit), EOutOfResources);
  // Once pf15bit is refused, recreating the image also throws, and the bitmap is left empty.
  EXPECT_THROW(RecreateDib(bitmap, 4, 4), EOutOfResources);
  EXPECT_TRUE(bitmap.Empty());
}

TEST(Bitmaps, ABitmapHeldByItsOwnCanvasStillDraws) {
  // A bitmap sits in one device context at a time; drawing it elsewhere
  // after painting on its own canvas must not come out empty.
  TBitmap source(8, 8);
  source.Canvas().Brush().SetColor(0x00FF00);
  source.Canvas().FillRect({0, 0, 8, 8});
  TBitmap target(16, 16);
  target.Canvas().Brush().SetColor(0xFFFFFF);
  target.Canvas().FillRect({0, 0, 16, 16});
  source.Draw(target.Canvas(), 4, 4);
  // Flushed before the bits are read directly, so drawing still pending on the target's canvas has
  // reached them.
  target.Flush();
  // The top byte of each 32-bit pixel is masked off. Green is 0x00FF00 both as a colour value and
  // as a pixel, so no byte swap is needed.
  const auto pixel = [&](int x, int y) { return static_cast<const uint32_t*>(target.ScanLine(y))[x] & 0xFFFFFF; };
  // The source is drawn at (4,4) and covers pixels 4 to 11, so (6,6) is green and (1,1) stays
  // white.
  EXPECT_EQ(pixel(6, 6), 0x00FF00u);
  EXPECT_EQ(pixel(1, 1), 0xFFFFFFu);
}
