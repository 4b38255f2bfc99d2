#include <windows.h>

#include "VeltrimTest.h"
#include "classlib/TBitmap.h"
#include "core/Exception.h"

TEST(Bitmaps, RecreateDibKeepsFormatAndClampsSize) {
  TBitmap bitmap;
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
  EXPECT_THROW(RecreateDib(bitmap, 4, 4), EOutOfResources);
  EXPECT_TRUE(bitmap.Empty());
}
