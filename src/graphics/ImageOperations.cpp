/*
 * Does pixel work between system bitmaps (TBitmap) and PNG objects: filtered and nearest-neighbour
 * resizing, rotation, conversion among bitmaps, PNG and TIFF images, copying rectangles, and alpha
 * operations. Bitmaps are read and written through TPixels32, which shows any bitmap as rows of
 * blue, green, red and alpha bytes. Filtered resizing precomputes fixed-point weights for each
 * destination index (Contributors) and applies them in two passes, rows then columns
 * (StretchRows), through per-thread channel buffers. New sizes go through CheckBitmapSize, and so
 * through the limits of ImageSize.h, before pixel memory is allocated.
 */
#include "ImageOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "RasterHelpers.h"
#include "common/TUniqueHandle.h"
#include "core/Exception.h"
#include "core/ImageSize.h"

namespace {

// A bitmap's pixels as blue, green, red, alpha: the bitmap's own memory when
// it is 32-bit, otherwise a converted copy (alpha 255) whose changes go nowhere.
class TPixels32 {
public:
  // An empty bitmap gives a 0 x 0 view with no rows. A 32-bit bitmap is used in place; 24-bit
  // pixels are copied here; any other depth goes through GetDIBits.
  explicit TPixels32(const TBitmap& bitmap) : FWidth(bitmap.Width()), FHeight(bitmap.Height()) {
    if (bitmap.Empty()) {
      FWidth = FHeight = 0;
      return;
    }
    GdiFlush();  // pending GDI drawing first
    if (bitmap.BitsPerPixel() == 32) {
      GetScanlines(bitmap, FRow0, FStride);
      return;
    }
    // The copy has no row padding, so its stride is exactly 4 bytes per pixel: 40 bytes for a
    // width of 10.
    FCopy.resize(static_cast<size_t>(FWidth) * FHeight * 4);
    FRow0 = FCopy.data();
    FStride = FWidth * 4;
    if (bitmap.BitsPerPixel() == 24) {
      for (int y = 0; y < FHeight; ++y) {
        const auto* in = static_cast<const uint8_t*>(bitmap.ScanLine(y));
        uint8_t* out = Row(y);
        for (int x = 0; x < FWidth; ++x) {
          std::memcpy(out + x * 4, in + x * 3, 3);
          out[x * 4 + 3] = 255;
        }
      }
      return;
    }
    // Palette and 16-bit formats through the system's conversion.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = FWidth;
    // A negative height asks for top-down rows, so row 0 of the copy is the top row, as Row(0)
    // expects.
    info.bmiHeader.biHeight = -FHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int lines =
        GetDIBits(TWindowDc(nullptr).Get(), bitmap.Handle(), 0, FHeight, FCopy.data(), &info, DIB_RGB_COLORS);
    // Fewer lines than the height means the conversion failed, and it is reported as
    // EOutOfResources.
    if (lines != FHeight) throw EOutOfResources("Cannot read the bitmap's pixels");
    // After the conversion every fourth byte is set to 255, so converted pixels are opaque.
    for (size_t i = 3; i < FCopy.size(); i += 4) FCopy[i] = 255;
  }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // The product is formed in ptrdiff_t, so a late row of a large image does not overflow int.
  uint8_t* Row(int y) const { return FRow0 + static_cast<ptrdiff_t>(FStride) * y; }
  uint8_t* Pixel(int x, int y) const { return Row(y) + x * 4; }
  // Pixel does not check its arguments, so callers that may step outside test with Contains first.
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < FWidth && y < FHeight; }

private:
  int FWidth, FHeight;
  uint8_t* FRow0 = nullptr;
  int FStride = 0;
  std::vector<uint8_t> FCopy;
};

bool Is32Bit(const TBitmap& bitmap) { return !bitmap.Empty() && bitmap.BitsPerPixel() == 32; }

// Examples: 40000 x 10 fails on the side limit, and 10000 x 10000 fails on the pixel count
// (100,000,000 > 67,108,864). Sides below 1 fail as well.
void CheckBitmapSize(int width, int height) {
  if (!ImageSizeAllowed(width, height))
    throw Exception("Invalid bitmap size " + std::to_string(width) + " x " + std::to_string(height));
}

// ---- resampling

struct TContributor {
  // The weight is in 1/256 steps, so 256 is a weight of one.
  int Index;
  int Weight;
};

// For each destination index, its contributors: List[Start[i] .. Start[i + 1]).
struct TContributorLists {
  // Start has one entry more than there are destinations, so Start[i + 1] exists for the last
  // index too.
  std::vector<int> Start;
  std::vector<TContributor> List;
};

// Folds an index into [0, size) by mirroring at the edges (-j below 0,
// 2 * size - 1 - j at or above size), again as long as it is still outside:
// a strong reduction reaches several source widths beyond the edges.
int FoldIndex(int j, int size) {
  while (j < 0 || j >= size) j = j < 0 ? -j : 2 * size - 1 - j;
  // With size 4: j = -2 gives 2, j = 5 gives 2, and j = 9 gives -2 and then 2.
  return j;
}

// Destination index i samples the source at i / scale. When enlarging (scale >= 1), the filter is
// sampled up to support source pixels on either side. When reducing, the window widens to support
// / scale, and both the filter argument and the weight are scaled by scale, so the weights still
// sum to about 256. Example: scale 0.5, support 3, i = 2 gives centre 4, half width 6 and taps j =
// -2 to 10, folded into the source.
TContributorLists Contributors(int destinationSize, int sourceSize, double scale, TFilterFunction filter,
                               double support) {
  TContributorLists lists;
  lists.Start.reserve(destinationSize + 1);
  for (int i = 0; i < destinationSize; ++i) {
    lists.Start.push_back(static_cast<int>(lists.List.size()));
    const double centre = i / scale;
    const double halfWidth = scale >= 1 ? support : support / scale;
    const int first = static_cast<int>(std::floor(centre - halfWidth));
    const int last = static_cast<int>(std::ceil(centre + halfWidth));
    for (int j = first; j <= last; ++j) {
      const double weight = scale >= 1 ? filter(static_cast<float>(centre - j)) * 256.0
                                       : filter(static_cast<float>((centre - j) * scale)) * scale * 256.0;
      // Weights are rounded to whole 1/256 steps, and taps that round to zero are left out, so
      // WeightedSum never visits them.
      const int rounded = static_cast<int>(std::nearbyint(weight));
      if (rounded != 0) lists.List.push_back({FoldIndex(j, sourceSize), rounded});
    }
  }
  lists.Start.push_back(static_cast<int>(lists.List.size()));
  return lists;
}

// Maps end to end: with (d - 1) / (s - 1), the last destination index lands on the last source
// pixel. 5 source pixels to 9 gives a scale of 2, and destination 8 maps to source 4. A side of 1
// uses the plain ratio, so the denominator is never zero.
double Scale(int source, int destination) {
  return source == 1 || destination == 1 ? static_cast<double>(destination) / source
                                         : static_cast<double>(destination - 1) / (source - 1);
}

// One unpacked source row or column; per thread, so that resampling may run
// in several threads at once.
struct TChannels {
  std::vector<int> R, G, B, A;
  void Resize(int n) {
    R.resize(n);
    G.resize(n);
    B.resize(n);
    A.resize(n);
  }
  // Blue is taken from the low byte and alpha from the high byte, the layout Load32 reads from
  // blue, green, red, alpha bytes on a little-endian machine.
  void Unpack(int i, uint32_t pixel) {
    B[i] = pixel & 0xFF;
    G[i] = (pixel >> 8) & 0xFF;
    R[i] = (pixel >> 16) & 0xFF;
    A[i] = pixel >> 24;
  }
};
thread_local TChannels Channels;

// Dividing by the actual sum of the weights keeps their rounding from darkening or brightening the
// result; weights that cancel to zero divide by 256 instead. Negative lobes can overshoot, so the
// result is clamped: weights -20 and 276 on values 0 and 255 give 70380 / 256 = 274, which is
// stored as 255.
int Channel(int64_t sum, int64_t weights) {
  const int64_t value = weights != 0 ? sum / weights : sum / 256;
  return static_cast<int>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Reads this thread's Channels, which the caller must already have unpacked for this row or
// column. It repacks the result with blue lowest, the layout Unpack reads.
uint32_t WeightedSum(const TContributorLists& lists, int index) {
  int64_t r = 0, g = 0, b = 0, a = 0, w = 0;
  const TChannels& c = Channels;
  for (int k = lists.Start[index], end = lists.Start[index + 1]; k < end; ++k) {
    const TContributor& t = lists.List[k];
    r += int64_t(t.Weight) * c.R[t.Index];
    g += int64_t(t.Weight) * c.G[t.Index];
    b += int64_t(t.Weight) * c.B[t.Index];
    a += int64_t(t.Weight) * c.A[t.Index];
    w += t.Weight;
  }
  return uint32_t(Channel(b, w)) | uint32_t(Channel(g, w)) << 8 | uint32_t(Channel(r, w)) << 16 |
         uint32_t(Channel(a, w)) << 24;
}

// memcpy moves the four bytes with no alignment requirement on p.
uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Nearest-neighbour stretch of a colour image (how a picture is stretched
// onto a canvas when no filter is asked for); keeps alpha.
TPngObject StretchPngNearest(const TPngObject& source, int width, int height) {
  // Source coordinates come from 64-bit products: stretching a source height of 3 to 7 maps y = 6
  // to 18 / 7 = 2. The result has an alpha row only when the source has alpha, so the source's
  // alpha row is read only then.
  TPngObject result(source.HasAlpha() ? COLOR_RGBALPHA : COLOR_RGB, 8, width, height);
  for (int y = 0; y < height; ++y) {
    const int sy = static_cast<int>(static_cast<int64_t>(y) * source.Height() / height);
    uint8_t* out = result.Scanline(y);
    uint8_t* outAlpha = result.AlphaScanline(y);
    const uint8_t* alpha = source.AlphaScanline(sy);
    for (int x = 0; x < width; ++x) {
      const int sx = static_cast<int>(static_cast<int64_t>(x) * source.Width() / width);
      const uint32_t rgb = source.PixelRgb(sx, sy);
      out[x * 3] = rgb & 0xFF;
      out[x * 3 + 1] = (rgb >> 8) & 0xFF;
      out[x * 3 + 2] = (rgb >> 16) & 0xFF;
      if (outAlpha) outAlpha[x] = alpha[sx];
    }
  }
  return result;
}

// Nearest-neighbour stretch between bitmaps of 24 or 32 bits.
void StretchBitmapNearest(const TBitmap& source, TBitmap& destination) {
  const TPixels32 from(source);
  // Bytes per destination pixel. Only 3 and 4 are handled; other depths, or an empty source, leave
  // the destination unchanged.
  const int bytes = destination.BitsPerPixel() / 8;
  if (from.Width() == 0 || (bytes != 3 && bytes != 4)) return;
  for (int y = 0; y < destination.Height(); ++y) {
    const int sy = static_cast<int>(static_cast<int64_t>(y) * from.Height() / destination.Height());
    auto* out = static_cast<uint8_t*>(destination.ScanLine(y));
    for (int x = 0; x < destination.Width(); ++x) {
      const int sx = static_cast<int>(static_cast<int64_t>(x) * from.Width() / destination.Width());
      // Copies only the first bytes of each blue, green, red, alpha pixel, so a 24-bit destination
      // drops the alpha.
      std::memcpy(out + x * bytes, from.Pixel(sx, sy), bytes);
    }
  }
}

// A colour image without alpha holding any PNG's colours.
TPngObject ColourCopy(const TPngObject& png) {
  // PixelRgb yields the colour of any kind of PNG, so grey and palette images become three bytes
  // per pixel.
  TPngObject result(COLOR_RGB, 8, png.Width(), png.Height());
  for (int y = 0; y < png.Height(); ++y) {
    uint8_t* out = result.Scanline(y);
    for (int x = 0; x < png.Width(); ++x) {
      const uint32_t rgb = png.PixelRgb(x, y);
      out[x * 3] = rgb & 0xFF;
      out[x * 3 + 1] = (rgb >> 8) & 0xFF;
      out[x * 3 + 2] = (rgb >> 16) & 0xFF;
    }
  }
  return result;
}

// Grey and palette images become colour images (without alpha) so that they
// have colour rows to copy into.
void RequireColourRows(TPngObject& png) {
  // Empty images, and images that already have colour rows, are left as they are.
  if (!png.Empty() && !png.HasColorRows()) png = ColourCopy(png);
}

}  // namespace

namespace {

// The resampling of 32-bit pixel rows: the source's rows from src (stride
// bytes apart) into the destination's rows from dst.
void StretchRows(TFilterFunction filter, double support, const uint8_t* src, ptrdiff_t srcStride, int sw, int sh,
                 uint8_t* dst, ptrdiff_t dstStride, int dw, int dh) {
  // The horizontal pass comes first: each of the sh source rows becomes dw values in work (dw x sh
  // pixels, 4 bytes each). Then each of the dw columns of work is resampled to dh rows in the
  // destination. Channels is sized for the longer source side because pass one unpacks sw values
  // and pass two unpacks sh values.
  const TContributorLists columns = Contributors(dw, sw, Scale(sw, dw), filter, support);
  std::vector<uint32_t> work(static_cast<size_t>(dw) * sh);
  Channels.Resize(std::max(sw, sh));
  for (int y = 0; y < sh; ++y) {
    const uint8_t* row = src + srcStride * y;
    for (int x = 0; x < sw; ++x) Channels.Unpack(x, Load32(row + x * 4));
    uint32_t* out = work.data() + static_cast<size_t>(dw) * y;
    for (int i = 0; i < dw; ++i) out[i] = WeightedSum(columns, i);
  }
  const TContributorLists rows = Contributors(dh, sh, Scale(sh, dh), filter, support);
  for (int x = 0; x < dw; ++x) {
    // Pass two unpacks column x of the horizontally resampled work, one value per source row.
    for (int y = 0; y < sh; ++y) Channels.Unpack(y, work[static_cast<size_t>(dw) * y + x]);
    for (int i = 0; i < dh; ++i) Store32(dst + dstStride * i + x * 4, WeightedSum(rows, i));
  }
}

}  // namespace

void StretchBitmap(TFilterFunction filter, double support, const TBitmap& source, TBitmap& destination) {
  // Needs a filter, a 32-bit destination already at its final size, and a non-empty source of any
  // depth; otherwise nothing is drawn.
  if (!filter || !Is32Bit(destination) || source.Empty()) return;
  const int sw = source.Width(), sh = source.Height();
  const int dw = destination.Width(), dh = destination.Height();
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  const TPixels32 from(source);
  uint8_t* row0 = nullptr;
  int stride = 0;
  GetScanlines(destination, row0, stride);
  // TPixels32 has no stride accessor, so the stride is taken as the distance between rows 0 and 1.
  // A one-row source gives 0, and no second row is then read.
  StretchRows(filter, support, from.Row(0), from.Row(sh > 1 ? 1 : 0) - from.Row(0), sw, sh, row0, stride, dw, dh);
}

void ResizeBitmap(int width, int height, int filterIndex, TBitmap& destination, const TBitmap& source,
                  double support) {
  const TResampleFilter& filter = ResampleFilter(filterIndex);
  // A support of 0 means the filter's own support.
  if (support == 0) support = filter.Support;
  // The destination is emptied and made 32-bit before the size checks. So a width or height below
  // 1 returns an empty 32-bit bitmap, and an oversize request throws from CheckBitmapSize before
  // Recreate allocates.
  destination.ReleaseImage();
  destination.SetPixelFormat(TPixelFormat::pf32bit);
  if (width < 1 || height < 1) return;
  CheckBitmapSize(width, height);
  destination.Recreate(width, height, destination.TopDown());
  StretchBitmap(filter.Function, support, source, destination);
}

bool ResizePng(const TPngObject& source, TPngObject& destination, int width, int height) {
  // Sizes below 2, including 0 and negative values, become 1.
  if (width < 2) width = 1;
  if (height < 2) height = 1;
  // The paths, in order: an unchanged size copies the source; a source side below 3 stretches by
  // nearest neighbour; colour rows with a target of at least 3 x 3 resample in memory with the
  // Lanczos filter; everything else goes through bitmaps. Any Exception ends in a blank image and
  // false.
  try {
    if (source.Empty()) throw EPngError(TPngErrorKind::EmptyImage, "Empty PNG image");
    if (width == source.Width() && height == source.Height()) {
      destination = source;
      return true;
    }
    if (source.Width() < 3 || source.Height() < 3) {
      destination = StretchPngNearest(source, width, height);
      return true;
    }
    const bool alpha = source.HasAlpha();
    if (source.HasColorRows() && width >= 3 && height >= 3) {
      // Colour rows resample in memory, with no system bitmaps between.
      CheckBitmapSize(width, height);
      const int sw = source.Width(), sh = source.Height();
      // The three colour bytes are copied into the first three of four and later back from the
      // same places, so the channel order of the rows is kept whatever it is. The fourth byte
      // carries the alpha, or 255.
      std::vector<uint8_t> from(static_cast<size_t>(sw) * sh * 4), to(static_cast<size_t>(width) * height * 4);
      for (int y = 0; y < sh; ++y) {
        const uint8_t* in = source.Scanline(y);
        const uint8_t* inAlpha = source.AlphaScanline(y);
        uint8_t* out = from.data() + static_cast<size_t>(y) * sw * 4;
        for (int x = 0; x < sw; ++x) {
          std::memcpy(out + x * 4, in + x * 3, 3);
          out[x * 4 + 3] = inAlpha ? inAlpha[x] : 255;
        }
      }
      const TResampleFilter& lanczos = ResampleFilter(LanczosFilterIndex);
      StretchRows(lanczos.Function, lanczos.Support, from.data(), static_cast<ptrdiff_t>(sw) * 4, sw, sh, to.data(),
                  static_cast<ptrdiff_t>(width) * 4, width, height);
      TPngObject result(COLOR_RGB, 8, width, height);
      // The result gets an alpha row only when the source had one.
      if (alpha) EnsurePngAlpha(result);
      for (int y = 0; y < height; ++y) {
        const uint8_t* in = to.data() + static_cast<size_t>(y) * width * 4;
        uint8_t* out = result.Scanline(y);
        uint8_t* outAlpha = result.AlphaScanline(y);
        for (int x = 0; x < width; ++x) {
          std::memcpy(out + x * 3, in + x * 4, 3);
          if (outAlpha) outAlpha[x] = in[x * 4 + 3];
        }
      }
      destination = std::move(result);
      return true;
    }
    // A 32-bit work bitmap keeps the source's alpha through the conversion.
    TBitmap work(1, 1, alpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    PngToBitmap(source, work);
    TBitmap result(1, 1, work.PixelFormat());
    // The size is checked before Recreate allocates the pixels.
    CheckBitmapSize(width, height);
    result.Recreate(width, height);
    bool resized = false;
    if (work.Width() >= 3 && work.Height() >= 3 && width >= 3 && height >= 3) {
      try {
        ResizeBitmap(width, height, LanczosFilterIndex, result, work, 0);
        // An empty result counts as a failure, just as a thrown Exception does.
        resized = !result.Empty();
      } catch (const Exception&) {
        resized = false;
      }
    }
    if (!resized) {
      // ResizeBitmap may already have emptied result and made it 32-bit, so result is given back
      // the work bitmap's format and size before the nearest-neighbour stretch.
      result.SetPixelFormat(work.PixelFormat());
      result.Recreate(width, height);
      StretchBitmapNearest(work, result);
    }
    if (alpha) {
      BitmapToPng(result, destination);
    } else {
      TPngObject copy;
      BitmapToPng(result, copy);
      // The filtered path always yields 32 bits, and BitmapToPng gives a 32-bit bitmap an alpha
      // channel; for a source without alpha, ColourCopy drops that channel again.
      destination = copy.HasAlpha() ? ColourCopy(copy) : std::move(copy);
    }
    return true;
  } catch (const Exception&) {
    // On failure the destination becomes a 1 x 1 blank rather than keeping a partial image.
    destination.CreateBlank(COLOR_RGBALPHA, 16, 1, 1);
    return false;
  }
}

TSize RotatedSize(int width, int height, double degrees) {
  // An angle that is not finite gives a 0 x 0 size.
  if (!std::isfinite(degrees)) return {0, 0};
  const double angle = degrees * std::numbers::pi / 180;
  const double c = std::fabs(std::cos(angle)), s = std::fabs(std::sin(angle));
  // The bounding box of the rotated rectangle, rounded down: 100 x 50 at 90 degrees gives 50 x
  // 100, and 100 x 100 at 45 degrees gives 141 x 141.
  return {static_cast<int>(std::floor(width * c + height * s)), static_cast<int>(std::floor(width * s + height * c))};
}

void RotatePng(TPngObject& image, double degrees) {
  if (image.ColorType() != COLOR_RGB && image.ColorType() != COLOR_RGBALPHA)
    throw EPngError(TPngErrorKind::Unsupported, "Only COLOR_RGBALPHA and COLOR_RGB formats are supported");
  if (!std::isfinite(degrees)) throw EPngError(TPngErrorKind::OutOfRange, "Invalid rotation angle");
  const int w = image.Width(), h = image.Height();
  const TSize size = RotatedSize(w, h, degrees);
  TPngObject rotated(image.ColorType(), 8, size.Width, size.Height);
  const bool alpha = image.HasAlpha();
  // Inverse mapping: each destination pixel is rotated back by the negative angle to find its
  // source position, so every destination pixel is computed exactly once.
  const double phi = -degrees * std::numbers::pi / 180;
  const double cs = std::cos(phi), sn = std::sin(phi);
  const double hx = size.Width / 2.0, hy = size.Height / 2.0;
  const double dx = (size.Width - w) / 2.0, dy = (size.Height - h) / 2.0;
  // Bilinear interpolation of the four neighbours, rounded and clamped to 0 to 255.
  const auto blend = [](int c00, int c10, int c01, int c11, double fx, double fy) {
    const double top = (c10 - c00) * fx + c00;
    const double bottom = (c11 - c01) * fx + c01;
    const double value = std::nearbyint((bottom - top) * fy + top);
    return static_cast<uint8_t>(value < 0 ? 0 : value >= 256 ? 255 : value);
  };
  for (int y = 0; y < size.Height; ++y) {
    uint8_t* out = rotated.Scanline(y);
    uint8_t* outAlpha = rotated.AlphaScanline(y);
    // Doubled offsets of pixel centres from the centre of the rotated image, so the half-pixel
    // shift stays exact.
    const double ty = 2 * (y - hy) + 1;
    for (int i = 0; i < size.Width; ++i) {
      const double tx = 2 * (i - hx) + 1;
      // Rotated back and halved, then shifted by dx and dy, half the growth of each side, from
      // rotated-image coordinates to source coordinates.
      const double sx = hx + (tx * cs - ty * sn - 1) / 2 - dx;
      const double sy = (tx * sn + ty * cs - 1) / 2 + hy - dy;
      const double rx = std::nearbyint(sx), ry = std::nearbyint(sy);
      // Destination pixels whose rounded source position lies outside the image are skipped.
      if (!(rx >= 0 && rx < w && ry >= 0 && ry < h)) continue;
      const int px = static_cast<int>(rx), py = static_cast<int>(ry);
      const double fx = sx - px, fy = sy - py;
      // The right and lower neighbours are clamped to the last column and row, so pixels on the
      // edge blend with themselves.
      const int px1 = std::min(px + 1, w - 1), py1 = std::min(py + 1, h - 1);
      const uint8_t* row0 = image.Scanline(py);
      const uint8_t* row1 = image.Scanline(py1);
      for (int c = 0; c < 3; ++c)
        out[i * 3 + c] = blend(row0[px * 3 + c], row0[px1 * 3 + c], row1[px * 3 + c], row1[px1 * 3 + c], fx, fy);
      if (alpha) {
        const uint8_t* a0 = image.AlphaScanline(py);
        const uint8_t* a1 = image.AlphaScanline(py1);
        outAlpha[i] = blend(a0[px], a0[px1], a1[px], a1[px1], fx, fy);
      }
    }
  }
  // The image is replaced only at the end, so the checks that throw above leave it unchanged.
  image = std::move(rotated);
}

std::unique_ptr<TBitmap> NewBitmap32(int width, int height) {
  // The size is checked before the bitmap allocates any pixels.
  CheckBitmapSize(width, height);
  return std::make_unique<TBitmap>(width, height, TPixelFormat::pf32bit);
}

void PngToBitmap(const TPngObject& png, TBitmap& bitmap) {
  // An empty PNG leaves the bitmap untouched.
  if (png.Empty()) return;
  CheckBitmapSize(png.Width(), png.Height());
  // A PNG with alpha forces 32 bits; otherwise the bitmap keeps its present format.
  if (png.HasAlpha()) bitmap.SetPixelFormat(TPixelFormat::pf32bit);
  const int bytes = bitmap.BitsPerPixel() / 8;
  // For depths other than 24 and 32 bits, a top-down 32-bit copy of the colours is handed to
  // SetDIBits, which converts it to the bitmap's format.
  if (bytes != 3 && bytes != 4) {
    // Other formats get the colours through the system's conversion.
    bitmap.Recreate(png.Width(), png.Height(), bitmap.TopDown());
    std::vector<uint8_t> pixels(static_cast<size_t>(png.Width()) * png.Height() * 4);
    for (int y = 0; y < png.Height(); ++y)
      for (int x = 0; x < png.Width(); ++x) Store32(&pixels[(static_cast<size_t>(y) * png.Width() + x) * 4], png.PixelRgb(x, y));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = png.Width();
    info.bmiHeader.biHeight = -png.Height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBits(TWindowDc(nullptr).Get(), bitmap.Handle(), 0, png.Height(), pixels.data(), &info, DIB_RGB_COLORS);
    return;
  }
  bitmap.Recreate(png.Width(), png.Height(), bitmap.TopDown());
  for (int y = 0; y < png.Height(); ++y) {
    auto* out = static_cast<uint8_t*>(bitmap.ScanLine(y));
    const uint8_t* alpha = png.AlphaScanline(y);
    // Colour rows are copied straight; grey and palette rows go through PixelRgb, and their pixels
    // are opaque.
    if (png.HasColorRows()) {
      const uint8_t* in = png.Scanline(y);
      for (int x = 0; x < png.Width(); ++x) {
        std::memcpy(out + x * bytes, in + x * 3, 3);
        if (bytes == 4) out[x * 4 + 3] = alpha ? alpha[x] : 255;
      }
    } else {
      for (int x = 0; x < png.Width(); ++x) {
        const uint32_t rgb = png.PixelRgb(x, y);
        out[x * bytes] = rgb & 0xFF;
        out[x * bytes + 1] = (rgb >> 8) & 0xFF;
        out[x * bytes + 2] = (rgb >> 16) & 0xFF;
        if (bytes == 4) out[x * 4 + 3] = 255;
      }
    }
  }
}

void BitmapToPng(const TBitmap& bitmap, TPngObject& png) {
  // An empty bitmap throws EPngError instead of producing an empty PNG.
  if (bitmap.Empty()) throw EPngError(TPngErrorKind::EmptyImage, "Cannot make a PNG image of an empty bitmap");
  const TPixels32 pixels(bitmap);
  TPngObject result(COLOR_RGB, 8, pixels.Width(), pixels.Height());
  // The PNG gets an alpha channel exactly when the bitmap is 32-bit; other depths give opaque
  // colour images.
  const bool alpha = bitmap.BitsPerPixel() == 32;
  if (alpha) EnsurePngAlpha(result);
  for (int y = 0; y < pixels.Height(); ++y) {
    const uint8_t* in = pixels.Row(y);
    uint8_t* out = result.Scanline(y);
    uint8_t* outAlpha = result.AlphaScanline(y);
    for (int x = 0; x < pixels.Width(); ++x) {
      // The first three bytes of each blue, green, red, alpha pixel are copied unchanged, and the
      // fourth becomes the alpha.
      std::memcpy(out + x * 3, in + x * 4, 3);
      if (outAlpha) outAlpha[x] = in[x * 4 + 3];
    }
  }
  png = std::move(result);
}

void EnsurePngAlpha(TPngObject& png) {
  if (png.Empty() || png.ColorType() == COLOR_RGBALPHA) return;
  if (png.ColorType() != COLOR_RGB) png = ColourCopy(png);
  png.AddAlphaChannel();
}

std::unique_ptr<TPngObject> GraphicToPng(const TBitmap& bitmap) {
  auto png = std::make_unique<TPngObject>();
  BitmapToPng(bitmap, *png);
  return png;
}

std::unique_ptr<TPngObject> GraphicToPng(const TTiffImage& tiff) {
  // An empty TIFF gives no PNG (nullptr).
  if (tiff.Empty()) return nullptr;
  // The grey kinds use 1, 4 or 8 bits per pixel; 0 marks a colour image, which is written as 8-bit
  // RGB.
  int bits = 8;
  switch (tiff.PixelKind()) {
    case TTiffPixelKind::BlackWhite: bits = 1; break;
    case TTiffPixelKind::Grey4: bits = 4; break;
    case TTiffPixelKind::Grey8: bits = 8; break;
    case TTiffPixelKind::Colour: bits = 0; break;
  }
  auto png = std::make_unique<TPngObject>(bits ? COLOR_GRAYSCALE : COLOR_RGB, bits ? bits : 8, tiff.Width(),
                                         tiff.Height());
  const int top = (1 << bits) - 1;
  for (int y = 0; y < tiff.Height(); ++y) {
    uint8_t* out = png->Scanline(y);
    for (int x = 0; x < tiff.Width(); ++x) {
      const uint8_t* p = tiff.Pixel(x, y);
      if (!bits) {
        // Colour pixels are written with the TIFF pixel's three bytes in reverse order.
        out[x * 3] = p[2];
        out[x * 3 + 1] = p[1];
        out[x * 3 + 2] = p[0];
        continue;
      }
      // The grey level (ITU-R BT.601 weights), rounded to the nearest step.
      const int level = (p[0] * 299 + p[1] * 587 + p[2] * 114 + 500) / 1000;
      // Scales the 0 to 255 level to the top value: with 4 bits, top is 15, and level 200 gives
      // (3000 + 127) / 255 = 12.
      const int value = (level * top + 127) / 255;
      const size_t bit = static_cast<size_t>(x) * bits;
      // Pixels are packed from the high bits down and ORed into their byte: with 4 bits, x = 1
      // lands in the low nibble of byte 0 (shift 8 - 4 - 4 = 0).
      out[bit / 8] |= static_cast<uint8_t>(value << (8 - bits - bit % 8));
    }
  }
  return png;
}

void CopyBitmapToPng(TPngObject& png, const TRect& pngRect, const TBitmap& bitmap, TPoint bitmapPosition) {
  if (png.Empty() || bitmap.Empty()) return;
  // Grey and palette PNGs are first given colour rows to copy into.
  RequireColourRows(png);
  const TPixels32 pixels(bitmap);
  // The rectangle is inclusive on every side and clipped to the PNG. A bitmap pixel's position is
  // bitmapPosition plus its offset within the rectangle: Left 10 and X 0 put bitmap column 0 at
  // PNG column 10. Pixels that fall outside the bitmap are skipped.
  for (int y = std::max(pngRect.Top, 0); y <= pngRect.Bottom && y < png.Height(); ++y) {
    const int by = bitmapPosition.Y + y - pngRect.Top;
    if (by < 0 || by >= pixels.Height()) continue;
    uint8_t* out = png.Scanline(y);
    uint8_t* outAlpha = png.AlphaScanline(y);
    for (int x = std::max(pngRect.Left, 0); x <= pngRect.Right && x < png.Width(); ++x) {
      const int bx = bitmapPosition.X + x - pngRect.Left;
      if (bx < 0 || bx >= pixels.Width()) continue;
      const uint8_t* in = pixels.Pixel(bx, by);
      std::memcpy(out + x * 3, in, 3);
      // The alpha is written only when the PNG has an alpha row.
      if (outAlpha) outAlpha[x] = in[3];
    }
  }
}

void CopyPngToPng(TPngObject& destination, const TRect& destinationRect, const TPngObject& source,
                  TPoint sourcePosition) {
  if (destination.Empty() || source.Empty()) return;
  // Gives the destination colour rows first; pixel placement and clipping work as in
  // CopyBitmapToPng.
  RequireColourRows(destination);
  for (int y = std::max(destinationRect.Top, 0); y <= destinationRect.Bottom && y < destination.Height(); ++y) {
    const int sy = sourcePosition.Y + y - destinationRect.Top;
    if (sy < 0 || sy >= source.Height()) continue;
    uint8_t* out = destination.Scanline(y);
    uint8_t* outAlpha = destination.AlphaScanline(y);
    const uint8_t* alpha = source.AlphaScanline(sy);
    for (int x = std::max(destinationRect.Left, 0); x <= destinationRect.Right && x < destination.Width(); ++x) {
      const int sx = sourcePosition.X + x - destinationRect.Left;
      if (sx < 0 || sx >= source.Width()) continue;
      const uint32_t rgb = source.PixelRgb(sx, sy);
      out[x * 3] = rgb & 0xFF;
      out[x * 3 + 1] = (rgb >> 8) & 0xFF;
      out[x * 3 + 2] = (rgb >> 16) & 0xFF;
      // A source without alpha writes 255 into the destination's alpha.
      if (outAlpha) outAlpha[x] = alpha ? alpha[sx] : 255;
    }
  }
}

void MaskBitmapWithPng(TBitmap& bitmap, int x, int y, TPngObject& png) {
  if (!Is32Bit(bitmap) || png.Empty()) return;
  // Adds an alpha channel to the caller's PNG, because every pixel below reads its alpha.
  EnsurePngAlpha(png);
  const TPixels32 pixels(bitmap);
  for (int i = 0; i < png.Height(); ++i) {
    const uint8_t* in = png.Scanline(i);
    const uint8_t* alpha = png.AlphaScanline(i);
    for (int j = 0; j < png.Width(); ++j) {
      if (!pixels.Contains(x + j, y + i)) continue;
      uint8_t* p = pixels.Pixel(x + j, y + i);
      // Fully transparent bitmap pixels are left as they are.
      if (p[3] == 0) continue;
      std::memcpy(p, in + j * 3, 3);
      // The colour is replaced by the PNG's, and the alpha is multiplied by the PNG's. The shift
      // by 8 divides by 256, so 255 and 255 give 254.
      p[3] = static_cast<uint8_t>((p[3] * alpha[j]) >> 8);
    }
  }
}

void AlphaBlendBitmap(TBitmap& destination, const TBitmap& source, const TRect& rect, HRGN region, int sourceRow,
                      int sourceColumn) {
  if (!Is32Bit(destination) || !Is32Bit(source)) return;
  // Both bitmaps are 32-bit here, so both views use the bitmaps' own memory, and writes to the
  // destination land in place.
  const TPixels32 to(destination), from(source);
  for (int y = std::max(rect.Top, 0); y <= rect.Bottom && y < to.Height(); ++y) {
    const int sy = sourceRow + y - rect.Top;
    if (sy < 0 || sy >= from.Height()) continue;
    for (int x = std::max(rect.Left, 0); x <= rect.Right && x < to.Width(); ++x) {
      const int sx = sourceColumn + x - rect.Left;
      if (sx < 0 || sx >= from.Width()) continue;
      const uint8_t* s = from.Pixel(sx, sy);
      if (s[3] == 0) continue;
      // The alpha test runs first; a null region limits the blend to the rectangle alone.
      if (region && !PtInRegion(region, x, y)) continue;
      uint8_t* d = to.Pixel(x, y);
      const double a = s[3] / 255.0, b = d[3] / 255.0;
      // Source over destination: the result alpha is a + b - a * b, truncated, and k is the
      // source's share of the colour. A source alpha of 128 over an opaque destination gives alpha
      // 255 and k of about 0.502.
      const double alpha = std::trunc((a + b - a * b) * 255);
      const double k = alpha == 0 ? 0 : a / (alpha / 255);
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(std::trunc(k * s[c] + (1 - k) * d[c]));
      d[3] = static_cast<uint8_t>(alpha);
    }
  }
}

bool IsPngTransparent(const TPngObject& png) {
  // An image without alpha is never transparent; one with alpha is transparent only when every
  // alpha byte is 0.
  if (!png.HasAlpha()) return false;
  for (int y = 0; y < png.Height(); ++y) {
    const uint8_t* alpha = png.AlphaScanline(y);
    for (int x = 0; x < png.Width(); ++x)
      if (alpha[x] != 0) return false;
  }
  return true;
}

void SetBitmapAlpha(TBitmap& bitmap, uint8_t value) {
  if (!Is32Bit(bitmap)) return;
  const TPixels32 pixels(bitmap);
  for (int y = 0; y < pixels.Height(); ++y) {
    uint8_t* row = pixels.Row(y);
    for (int x = 0; x < pixels.Width(); ++x) row[x * 4 + 3] = value;
  }
}

void SetPngAlpha(TPngObject& png, uint8_t value) {
  if (!png.HasAlpha()) return;
  // Each alpha row holds one byte per pixel, so Width bytes are set.
  for (int y = 0; y < png.Height(); ++y) std::memset(png.AlphaScanline(y), value, png.Width());
}

void ColorToAlpha(TBitmap& bitmap, uint32_t colour) {
  if (!Is32Bit(bitmap)) return;
  // The key's bytes in the pixel's order of blue, green, red: key[0] is bits 16 to 23 of colour.
  const double key[3] = {double((colour >> 16) & 0xFF), double((colour >> 8) & 0xFF), double(colour & 0xFF)};
  const TPixels32 pixels(bitmap);
  const auto store = [](double v) {
    const double r = std::nearbyint(v);
    return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
  };
  for (int y = 0; y < pixels.Height(); ++y) {
    uint8_t* p = pixels.Row(y);
    for (int x = 0; x < pixels.Width(); ++x, p += 4) {
      double v[3] = {double(p[0]), double(p[1]), double(p[2])};  // blue, green, red
      double largest = 0;
      for (int c = 0; c < 3; ++c) {
        const double k = key[c];
        // The fraction of the way each channel lies from the key toward 0 or 255. Each division is
        // taken only on its own side of the key, where 255 - k or k is not zero. The largest
        // fraction becomes the alpha.
        const double ratio = v[c] > k ? (v[c] - k) / (255 - k) : v[c] < k ? (k - v[c]) / k : 0;
        largest = std::max(largest, ratio);
      }
      const double alpha = 255 * largest;
      double a = p[3];
      if (alpha >= 1) {
        // Removes the key from the colour: with a white key, grey 128 gives alpha 127 and colour
        // 255 + (128 - 255) * 255 / 127 = 0, black at half alpha. The old alpha is scaled by the
        // same factor.
        for (int c = 0; c < 3; ++c) v[c] = key[c] + (v[c] - key[c]) * 255 / alpha;
        a = a / 255 * alpha;
      } else {
        // A pixel less than one step from the key gets that small alpha, which rounds to 0 or 1.
        a = alpha;
      }
      for (int c = 0; c < 3; ++c) p[c] = store(v[c]);
      p[3] = store(a);
    }
  }
}
