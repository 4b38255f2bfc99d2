#include "RasterHelpers.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "classlib/TCanvas.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "core/ImageSize.h"

bool GetScanlines(const TBitmap& bitmap, uint8_t*& row0, int& stride) {
  row0 = nullptr;
  stride = 0;
  if (bitmap.Empty() || bitmap.Height() <= 0) return false;
  row0 = static_cast<uint8_t*>(bitmap.ScanLine(0));
  if (bitmap.Height() > 1) stride = static_cast<int>(static_cast<uint8_t*>(bitmap.ScanLine(1)) - row0);
  return true;
}

int BlurMaskTaps(double radius) {
  if (!(radius > 0)) return 0;
  // Weights exp(-(i/r)^2/2) rounded to whole numbers (ties to even) are 1 or
  // 0; the largest i with weight 1 bounds the box, whose outermost tap is
  // then dropped, but one tap on each side stays.
  int largest = 0;
  for (int i = 1; i <= 16; ++i)
    if (std::nearbyint(std::exp(-(i / radius) * (i / radius) / 2)) != 0) largest = i;
  if (largest == 0) return 1;  // only the centre: the blur changes nothing
  const int size = largest - 1 < 1 ? 1 : largest - 1;
  return 2 * size + 1;
}

void BlurMask(TBitmap& mask, double radius) {
  if (mask.Empty() || mask.BitsPerPixel() != 8) return;
  const int taps = BlurMaskTaps(radius);
  if (taps <= 1) return;
  const int size = taps / 2;
  // A box of equal weights: the sum of the values over the box divided by
  // the number of taps, truncated, is exactly the weighted sum of the
  // normalised weights (kept in integers so that no rounding creeps in).
  const int width = mask.Width(), height = mask.Height();
  std::vector<uint8_t> line(static_cast<size_t>(width > height ? width : height));
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(mask.ScanLine(y));
    std::memcpy(line.data(), row, width);
    for (int x = 0; x < width; ++x) {
      int sum = 0;
      for (int j = -size; j <= size; ++j) sum += line[ClampInt(0, width - 1, x + j)];
      row[x] = static_cast<uint8_t>(sum / taps);
    }
  }
  uint8_t* row0 = nullptr;
  int stride = 0;
  GetScanlines(mask, row0, stride);
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < height; ++y) line[y] = row0[static_cast<ptrdiff_t>(stride) * y + x];
    for (int y = 0; y < height; ++y) {
      int sum = 0;
      for (int j = -size; j <= size; ++j) sum += line[ClampInt(0, height - 1, y + j)];
      row0[static_cast<ptrdiff_t>(stride) * y + x] = static_cast<uint8_t>(sum / taps);
    }
  }
}

void DrawGlowText(TBitmap& target, const std::u16string& text, const TRect& rect, uint32_t colour, int radius,
                  unsigned flags, UINT format, HFONT font) {
  if (target.Empty() || target.BitsPerPixel() != 32) return;
  if (radius < 0) radius = 0;
  const int width = (rect.Width() > 0 ? rect.Width() : 0) + 2 * radius;
  const int height = (rect.Height() > 0 ? rect.Height() : 0) + 2 * radius;
  // A mask beyond any screen is a caller's mistake: nothing is drawn.
  if (!ImageSizeAllowed(width, height)) return;

  TBitmap mask(width, height, TPixelFormat::pf8bit);
  uint8_t* maskRow0 = nullptr;
  int maskStride = 0;
  GetScanlines(mask, maskRow0, maskStride);
  for (int y = 0; y < height; ++y) std::memset(mask.ScanLine(y), 255, width);

  if (!font) font = target.Canvas().Font().Handle();
  const TMemoryDc maskDc(CreateCompatibleDC(nullptr));
  if (!maskDc) return;
  HDC dc = maskDc.Get();
  HGDIOBJ oldBitmap = SelectObject(dc, mask.Handle());
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  const RECT box{radius, radius, radius + rect.Width(), radius + rect.Height()};
  const struct {
    unsigned Flag;
    int Dx, Dy;
  } shifts[] = {{GlowLeft, -1, 0}, {GlowUp, 0, -1}, {GlowRight, 1, 0}, {GlowDown, 0, 1}};
  std::u16string buffer = text;  // DrawTextW may write into the text with some formats
  for (const auto& shift : shifts) {
    if (!(flags & shift.Flag)) continue;
    RECT r = box;
    OffsetRect(&r, shift.Dx, shift.Dy);
    buffer = text;
    DrawTextW(dc, W(buffer.data()), static_cast<int>(buffer.size()), &r, format);
  }
  RECT r = box;
  buffer = text;
  DrawTextW(dc, W(buffer.data()), static_cast<int>(buffer.size()), &r, format);
  GdiFlush();
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);

  BlurMask(mask, radius);

  const unsigned red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
  for (int y = 0; y < height; ++y) {
    const int ty = rect.Top + y - radius;
    if (ty < 0 || ty >= target.Height()) continue;
    const auto* maskRow = static_cast<const uint8_t*>(mask.ScanLine(y));
    auto* targetRow = static_cast<uint8_t*>(target.ScanLine(ty));
    for (int x = 0; x < width; ++x) {
      const unsigned m = maskRow[x];
      if (m == 255) continue;
      const int tx = rect.Left + x - radius;
      if (tx < 0 || tx >= target.Width()) continue;
      uint8_t* p = targetRow + tx * 4;
      const unsigned t = 255 - m;
      p[0] = static_cast<uint8_t>((t * blue + p[0] * m) >> 8);
      p[1] = static_cast<uint8_t>((t * green + p[1] * m) >> 8);
      p[2] = static_cast<uint8_t>((t * red + p[2] * m) >> 8);
      p[3] = static_cast<uint8_t>(p[3] + (((255 - p[3]) * t) >> 8));
    }
  }
}
