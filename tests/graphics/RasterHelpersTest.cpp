// Pixel rows, the mask blur, glowing text, the DXF colour index and plane
// geometry.
#include <cmath>
#include <algorithm>
#include <memory>
#include <numbers>

#include "GraphicsTestSupport.h"
#include "TestSupport.h"
#include "common/Win32Text.h"
#include "classlib/TCanvas.h"
#include "graphics/DxfColors.h"
#include "graphics/PlaneGeometry.h"
#include "graphics/RasterHelpers.h"

namespace {

std::unique_ptr<TBitmap> NewMask(int width, int height) {
  auto mask = std::make_unique<TBitmap>(width, height, TPixelFormat::pf8bit);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) static_cast<uint8_t*>(mask->ScanLine(y))[x] = 255;
  return mask;
}
uint8_t& MaskAt(TBitmap& mask, int x, int y) { return static_cast<uint8_t*>(mask.ScanLine(y))[x]; }

}  // namespace

TEST(RasterHelpersTest, GetScanlinesGivesRowZeroAndASignedStride) {
  uint8_t* row0 = nullptr;
  int stride = 0;
  TBitmap empty;
  EXPECT_FALSE(GetScanlines(empty, row0, stride));
  for (bool topDown : {false, true}) {
    TBitmap bitmap(1, 1, TPixelFormat::pf32bit);
    bitmap.Recreate(3, 4, topDown);
    ASSERT_TRUE(GetScanlines(bitmap, row0, stride));
    EXPECT_EQ(bitmap.ScanLine(0), row0);
    EXPECT_EQ(topDown ? 12 : -12, stride);
    EXPECT_EQ(bitmap.ScanLine(3), row0 + 3 * stride);
  }
  TBitmap one(5, 1, TPixelFormat::pf24bit);
  ASSERT_TRUE(GetScanlines(one, row0, stride));
  EXPECT_EQ(0, stride);
}

TEST(RasterHelpersTest, ClampInt) {
  EXPECT_EQ(0, ClampInt(0, 10, -5));
  EXPECT_EQ(10, ClampInt(0, 10, 11));
  EXPECT_EQ(7, ClampInt(0, 10, 7));
}

// One ink pixel in a white row: every pixel within the box gets
// (taps - 1) * 255 / taps, truncated; the rest stays white.
TEST(RasterHelpersTest, BlurMaskTapCounts) {
  struct TCase {
    double Radius;
    int Taps;
  } cases[] = {{1, 3}, {3, 5}, {14, 31}, {40, 31}, {2, 3}, {0.5, 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Radius);
    EXPECT_EQ(c.Taps, BlurMaskTaps(c.Radius));
    auto maskOwner = NewMask(41, 3);
  TBitmap& mask = *maskOwner;
    for (int y = 0; y < 3; ++y) MaskAt(mask, 20, y) = 0;  // a vertical line: the column pass keeps the row result
    BlurMask(mask, c.Radius);
    const int half = c.Taps / 2;
    for (int x = 0; x < 41; ++x) {
      const int expected = std::abs(x - 20) > half ? 255 : c.Taps == 1 ? 0 : (c.Taps - 1) * 255 / c.Taps;
      for (int y = 0; y < 3; ++y) ASSERT_EQ(expected, MaskAt(mask, x, y)) << x << ", " << y;
    }
  }
}

TEST(RasterHelpersTest, BlurMaskRowsThenColumns) {
  auto maskOwner = NewMask(5, 5);
  TBitmap& mask = *maskOwner;
  MaskAt(mask, 2, 2) = 0;
  BlurMask(mask, 1);
  // Rows: 170 at and beside the ink; columns: (255 + 255 + 170) / 3 = 226,
  // both truncated; a true two-dimensional mean would give 226.67 too.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool close = std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1;
      EXPECT_EQ(close ? 226 : 255, MaskAt(mask, x, y)) << x << ", " << y;
    }
  // Two ink pixels in a row: the row pass gives 85 between them, the column
  // pass (255 + 255 + 85) / 3 = 198 on and above it.
  auto pairOwner = NewMask(5, 5);
  TBitmap& pair = *pairOwner;
  MaskAt(pair, 1, 2) = 0;
  MaskAt(pair, 3, 2) = 0;
  BlurMask(pair, 1);
  EXPECT_EQ(198, MaskAt(pair, 2, 2));
  EXPECT_EQ(198, MaskAt(pair, 2, 1));
  EXPECT_EQ(226, MaskAt(pair, 1, 2));
}

TEST(RasterHelpersTest, BlurMaskLeavesWhiteAndOtherFormatsAlone) {
  auto whiteOwner = NewMask(30, 20);
  TBitmap& white = *whiteOwner;
  BlurMask(white, 14);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(255, MaskAt(white, x, y));
  TBitmap colour(4, 1, TPixelFormat::pf32bit);
  FillBitmap(colour, {255, 255, 255, 255});
  SetPixel(colour, 1, 0, {0, 0, 0, 0});
  BlurMask(colour, 1);
  EXPECT_EQ((TBgra{0, 0, 0, 0}), PixelAt(colour, 1, 0));
  auto maskOwner = NewMask(4, 1);
  TBitmap& mask = *maskOwner;
  MaskAt(mask, 1, 0) = 0;
  BlurMask(mask, 0);
  BlurMask(mask, -3);
  EXPECT_EQ(0, MaskAt(mask, 1, 0));
}

TEST(RasterHelpersTest, GlowTextHaloesOnlyAroundTheText) {
  const TBgra background{10, 20, 30, 40};
  TBitmap target(80, 40, TPixelFormat::pf32bit);
  FillBitmap(target, background);
  // No text: the mask stays white and nothing changes.
  DrawGlowText(target, u"", {10, 10, 60, 30}, 0x0000FF, 3, 15, DT_LEFT | DT_TOP | DT_SINGLELINE);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 80; ++x) ASSERT_EQ(background, PixelAt(target, x, y));

  DrawGlowText(target, u"Hi", {10, 10, 60, 30}, 0x0000FF, 3, 15, DT_LEFT | DT_TOP | DT_SINGLELINE);
  int changed = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 80; ++x) {
      const TBgra p = PixelAt(target, x, y);
      if (p == background) continue;
      ++changed;
      EXPECT_TRUE(x >= 7 && x < 63 && y >= 7 && y < 33) << x << ", " << y;
      // Towards red, never away from it; alpha only grows.
      EXPECT_GE(p.R, background.R);
      EXPECT_LE(p.B, background.B);
      EXPECT_GE(p.A, background.A);
    }
  EXPECT_GT(changed, 20);
  // Far from the text the target keeps its pixels.
  EXPECT_EQ(background, PixelAt(target, 58, 28));
}

// The text is drawn in the target canvas's font: a larger font gives a
// taller halo.
TEST(RasterHelpersTest, GlowTextUsesTheTargetCanvasFont) {
  auto haloHeight = [](int size) {
    TBitmap target(120, 80, TPixelFormat::pf32bit);
    FillBitmap(target, {0, 0, 0, 0});
    target.Canvas().Font().SetSize(size);
    DrawGlowText(target, u"Hg", {5, 5, 115, 75}, 0xFFFFFF, 1, 0, DT_LEFT | DT_TOP | DT_SINGLELINE);
    int top = 80, bottom = -1;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 120; ++x)
        if (PixelAt(target, x, y).A != 0) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    return bottom - top;
  };
  const int small8 = haloHeight(8), large30 = haloHeight(30);
  EXPECT_GT(small8, 5);
  EXPECT_GT(large30, 2 * small8);
}

TEST(RasterHelpersTest, GlowTextCompositeShiftsByEightBits) {
  // A full-ink pixel with radius 0 (no blur): t = 255, m = 0.
  TBitmap target(30, 30, TPixelFormat::pf32bit);
  FillBitmap(target, {100, 100, 100, 0});
  DrawGlowText(target, u"HHH", {0, 0, 30, 30}, 0x00C8, 0, 0, DT_LEFT | DT_TOP | DT_SINGLELINE);
  bool found = false;
  for (int y = 0; y < 30 && !found; ++y)
    for (int x = 0; x < 30 && !found; ++x)
      if (PixelAt(target, x, y).A == 254) {
        // red (255 * 200 + 100 * 0) >> 8 = 199; alpha 0 + (255 * 255 >> 8) = 254
        EXPECT_EQ((TBgra{0, 0, 199, 254}), PixelAt(target, x, y));
        found = true;
      }
  EXPECT_TRUE(found);
}

TEST(RasterHelpersTest, DxfColorIndexRules) {
  TStringList& table = DxfColorTable();
  table.Clear();
  EXPECT_EQ(7, DxfColorIndex(0xFFFFFF));  // empty table
  for (const char* line : {"0,0,0", "255,0,0", "255,255,0", "255,0,0", "0,255,255", "0,0,255", "255,0,255",
                           "255,255,255", "0,128,255"})
    table.Add(line);
  EXPECT_EQ(255, DxfColorIndex(0xFFFFFF));   // line 7
  EXPECT_EQ(1, DxfColorIndex(0x0000FF));     // red: the first of two lines
  EXPECT_EQ(8, DxfColorIndex(0xFF8000));     // red 0, green 128, blue 255
  EXPECT_EQ(0, DxfColorIndex(0x000000));
  EXPECT_EQ(7, DxfColorIndex(0x123456));     // not in the table
  EXPECT_EQ(5, DxfColorIndex(0x7FFF0000));   // the high byte is not part of the key
  table.Clear();
}

TEST(RasterHelpersTest, DxfColorsFromFile) {
  TTestFolder folder;
  WriteTestFile(folder / "DXFColors", "0,0,0\r\n255,0,0\r\n1,2,3\r\n4,5,6\r\n7,8,9\r\n10,11,12\r\n13,14,15\r\n255,255,255\r\n");
  LoadDxfColorsFromFile(folder / "DXFColors");
  EXPECT_EQ(8, DxfColorTable().Count());
  EXPECT_EQ(255, DxfColorIndex(0xFFFFFF));
  EXPECT_EQ(2, DxfColorIndex(0x030201));
  LoadDxfColorsFromFile(folder / "missing");
  EXPECT_EQ(0, DxfColorTable().Count());
  EXPECT_EQ(7, DxfColorIndex(0x0000FF));
}

TEST(RasterHelpersTest, PlaneGeometry) {
  const double pi = std::numbers::pi;
  EXPECT_DOUBLE_EQ(1, SegmentDistance(0, 1, 0, 0, 2, 0));
  EXPECT_DOUBLE_EQ(1, SegmentDistance(3, 0, 0, 0, 2, 0));   // to the end point
  EXPECT_DOUBLE_EQ(5, SegmentDistance(-3, -4, 0, 0, 2, 0));  // to the start point
  EXPECT_DOUBLE_EQ(5, SegmentDistance(3, 4, 0, 0, 0, 0));    // a segment of zero length
  EXPECT_DOUBLE_EQ(3 * pi / 2, DirectionAngle(0, 0, 1, 0));
  EXPECT_DOUBLE_EQ(2 * pi, DirectionAngle(0, 0, 0, 1));
  EXPECT_DOUBLE_EQ(2 * pi, DirectionAngle(0, 0, 0, 0));
  EXPECT_DOUBLE_EQ(pi, DirectionAngle(0, 0, 0, -1));
  EXPECT_DOUBLE_EQ(pi / 2, DirectionAngle(0, 0, -1, 0));
  EXPECT_DOUBLE_EQ(3 * pi / 2 + pi / 4, DirectionAngle(1, 1, 2, 2));
  EXPECT_DOUBLE_EQ(5, PointDistance(1, 1, 4, 5));
  EXPECT_DOUBLE_EQ(5, PointDistance(TDoublePoint{1, 1}, TDoublePoint{4, 5}));
  EXPECT_EQ((TDoublePoint{2, 3}), MidPoint(1, 1, 3, 5));
  const TDoublePoint p = PointTowards(1, 1, 4, 5, 10);
  EXPECT_NEAR(7, p.X, 1e-12);
  EXPECT_NEAR(9, p.Y, 1e-12);
}
