/*
 * Pixel helpers and a reference-image check for the graphics tests. PixelAt and SetPixel locate a
 * pixel through ScanLine and the bits per pixel, and handle bytes in blue, green, red order; alpha
 * is used only in 32-bit bitmaps. MatchesReference turns the bitmap into a PNG, then either writes
 * it to ReferencePath or compares it with the saved file.
 */
#include "GraphicsTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <ostream>

#include "common/Win32Text.h"
#include "graphics/ImageOperations.h"

std::ostream& operator<<(std::ostream& out, const TBgra& p) {
  return out << "(b " << int(p.B) << ", g " << int(p.G) << ", r " << int(p.R) << ", a " << int(p.A) << ")";
}

std::unique_ptr<TBitmap> NewSurfaceBitmap(int width, int height, bool topDown, TPixelFormat format) {
  // The bitmap is built at 1 x 1, then Recreate sets the real width, height and row order.
  auto bitmap = std::make_unique<TBitmap>(1, 1, format);
  bitmap->Recreate(width, height, topDown);
  return bitmap;
}

void RectanglePath(TAgg2D& agg, double x1, double y1, double x2, double y2) {
  agg.ResetPath();
  agg.MoveTo(x1, y1);
  agg.LineTo(x2, y1);
  agg.LineTo(x2, y2);
  agg.LineTo(x1, y2);
  agg.ClosePolygon();
}

TBgra PixelAt(const TBitmap& bitmap, int x, int y) {
  // Each pixel takes BitsPerPixel / 8 bytes, so x = 2 starts at byte 6 in a 24-bit row and byte 8
  // in a 32-bit row.
  const auto* p = static_cast<const uint8_t*>(bitmap.ScanLine(y)) + x * (bitmap.BitsPerPixel() / 8);
  return {p[0], p[1], p[2], bitmap.BitsPerPixel() == 32 ? p[3] : uint8_t(255)};
}

void SetPixel(TBitmap& bitmap, int x, int y, TBgra p) {
  auto* q = static_cast<uint8_t*>(bitmap.ScanLine(y)) + x * (bitmap.BitsPerPixel() / 8);
  q[0] = p.B;
  q[1] = p.G;
  q[2] = p.R;
  if (bitmap.BitsPerPixel() == 32) q[3] = p.A;
}

void FillBitmap(TBitmap& bitmap, TBgra p) {
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) SetPixel(bitmap, x, y, p);
}

std::string ReferencePath(const std::string& name) {
  // Every '/' becomes '\\', including any inside GRAPHICS_TEST_DATA.
  std::string path = std::string("Z:") + GRAPHICS_TEST_DATA + "/" + name;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

::testing::AssertionResult MatchesReference(const TBitmap& bitmap, const std::string& name, int tolerance) {
  TPngObject actual;
  BitmapToPng(bitmap, actual);
  // With the variable set, nothing is compared and the test passes.
  if (std::getenv("VELTRIM_UPDATE_REFERENCES")) {
    actual.SaveToFile(AnsiToWide(ReferencePath(name)));
    return ::testing::AssertionSuccess() << "reference written";
  }
  TPngObject expected;
  try {
    expected.LoadFromFile(AnsiToWide(ReferencePath(name)));
  } catch (const Exception& e) {
    return ::testing::AssertionFailure() << e.Message();
  }
  // A reference without alpha is rejected, because the loop reads both alpha scanlines.
  if (expected.Width() != actual.Width() || expected.Height() != actual.Height() || !expected.HasAlpha())
    return ::testing::AssertionFailure() << "reference " << name << " differs in size or kind";
  int worst = 0, worstX = 0, worstY = 0;
  for (int y = 0; y < actual.Height(); ++y)
    for (int x = 0; x < actual.Width(); ++x) {
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(actual.Scanline(y)[x * 3 + c] - expected.Scanline(y)[x * 3 + c]);
        // Only a strictly larger difference replaces the current worst, so the first worst pixel
        // is the one reported.
        if (d > worst) worst = d, worstX = x, worstY = y;
      }
      const int d = std::abs(actual.AlphaScanline(y)[x] - expected.AlphaScanline(y)[x]);
      if (d > worst) worst = d, worstX = x, worstY = y;
    }
  if (worst > tolerance)
    return ::testing::AssertionFailure() << name << ": a channel differs by " << worst << " at (" << worstX << ", "
                                         << worstY << ")";
  return ::testing::AssertionSuccess();
}
