// Resampling, rotation, conversions, copies and compositing on real bitmaps
// and PNG images.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "common/TUniqueHandle.h"
#include "graphics/ImageOperations.h"

namespace {

std::unique_ptr<TBitmap> Bitmap32(int width, int height, bool topDown = false) {
  auto bitmap = std::make_unique<TBitmap>(1, 1, TPixelFormat::pf32bit);
  bitmap->Recreate(width, height, topDown);
  return bitmap;
}

// A colour PNG whose pixel (x, y) has blue x, green y, red x + y and, with
// alpha, alpha 10 * x + y.
TPngObject PatternPng(int width, int height, bool alpha) {
  TPngObject png(alpha ? COLOR_RGBALPHA : COLOR_RGB, 8, width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      png.Scanline(y)[x * 3] = static_cast<uint8_t>(x);
      png.Scanline(y)[x * 3 + 1] = static_cast<uint8_t>(y);
      png.Scanline(y)[x * 3 + 2] = static_cast<uint8_t>(x + y);
      if (alpha) png.AlphaScanline(y)[x] = static_cast<uint8_t>(10 * x + y);
    }
  return png;
}

TBgra PngPixel(const TPngObject& png, int x, int y) {
  const uint8_t* p = png.Scanline(y) + x * 3;
  return {p[0], p[1], p[2], png.HasAlpha() ? png.AlphaScanline(y)[x] : uint8_t(255)};
}

// A source whose every pixel differs from its neighbours in each direction,
// so that a contributor taken from the wrong column or row shows: blue is a
// ramp along x, green a ramp along y, red a checker-like pattern of both,
// alpha a coarse stripe across x.
TBgra PatternPixel(int x, int y) {
  return {uint8_t(17 + 23 * x), uint8_t(250 - 19 * y), uint8_t((x * 53 + y * 97) % 256),
          uint8_t(x % 3 == 0 ? 255 : 40 + 30 * x)};
}

std::unique_ptr<TBitmap> PatternBitmap(int width, int height) {
  auto bitmap = Bitmap32(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixel(*bitmap, x, y, PatternPixel(x, y));
  return bitmap;
}

// A plain reading of the resampling rules, written for the tests: for each
// destination index the weights come straight from the filter at the
// distance of every source index in reach, and an index outside the source
// is reflected (at -1/2 .. 0 on the left: -j; at the right edge: 2n - 1 - j)
// as often as needed, which repeats with period 2n - 1.
int Reflect(int j, int n) {
  const int period = 2 * n - 1;
  int m = j % period;
  if (m < 0) m += period;
  return m < n ? m : period - m;
}

struct TTap {
  int Source;
  int Weight;
};

std::vector<std::vector<TTap>> ReferenceTaps(int sourceSize, int destinationSize, const TResampleFilter& filter,
                                             double support) {
  const double scale = sourceSize == 1 || destinationSize == 1
                           ? double(destinationSize) / sourceSize
                           : double(destinationSize - 1) / (sourceSize - 1);
  std::vector<std::vector<TTap>> taps(destinationSize);
  for (int i = 0; i < destinationSize; ++i) {
    const double centre = i / scale;
    const double reach = scale >= 1 ? support : support / scale;
    for (int j = int(std::floor(centre - reach)); j <= int(std::ceil(centre + reach)); ++j) {
      const double value = scale >= 1 ? filter.Function(float(centre - j)) * 256.0
                                      : filter.Function(float((centre - j) * scale)) * scale * 256.0;
      const int weight = int(std::nearbyint(value));
      if (weight != 0) taps[i].push_back({Reflect(j, sourceSize), weight});
    }
  }
  return taps;
}

using TChannels4 = std::array<int, 4>;  // blue, green, red, alpha

TChannels4 Apply(const std::vector<TTap>& taps, const std::function<TChannels4(int)>& at) {
  TChannels4 result{};
  for (int c = 0; c < 4; ++c) {
    long long sum = 0, weights = 0;
    for (const TTap& t : taps) {
      sum += static_cast<long long>(t.Weight) * at(t.Source)[c];
      weights += t.Weight;
    }
    const long long v = weights != 0 ? sum / weights : sum / 256;
    result[c] = static_cast<int>(std::clamp<long long>(v, 0, 255));
  }
  return result;
}

// The whole resampling of PatternBitmap(sw, sh) to dw x dh: rows first, then
// columns.
std::vector<TBgra> ReferenceResample(int sw, int sh, int dw, int dh, const TResampleFilter& filter) {
  const auto columns = ReferenceTaps(sw, dw, filter, filter.Support);
  const auto rows = ReferenceTaps(sh, dh, filter, filter.Support);
  std::vector<TChannels4> work(size_t(dw) * sh);
  for (int y = 0; y < sh; ++y)
    for (int i = 0; i < dw; ++i)
      work[size_t(y) * dw + i] = Apply(columns[i], [&](int x) {
        const TBgra p = PatternPixel(x, y);
        return TChannels4{p.B, p.G, p.R, p.A};
      });
  std::vector<TBgra> result(size_t(dw) * dh);
  for (int x = 0; x < dw; ++x)
    for (int i = 0; i < dh; ++i) {
      const TChannels4 v = Apply(rows[i], [&](int y) { return work[size_t(y) * dw + x]; });
      result[size_t(i) * dw + x] = {uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3])};
    }
  return result;
}

}  // namespace

TEST(ImageOperationsTest, FilterValues) {
  EXPECT_EQ(1.0f, BoxFilter(0.5f));
  EXPECT_EQ(0.0f, BoxFilter(-0.5f));
  EXPECT_EQ(0.75f, TriangleFilter(-0.25f));
  EXPECT_EQ(0.5f, HermiteFilter(0.5f));
  EXPECT_EQ(0.125f, BellFilter(1.0f));
  EXPECT_EQ(0.75f, BellFilter(0.0f));
  EXPECT_FLOAT_EQ(2.0f / 3.0f, SplineFilter(0.0f));
  EXPECT_FLOAT_EQ(1.0f / 6.0f, SplineFilter(1.0f));
  EXPECT_EQ(1.0f, Lanczos3Filter(0.0f));
  EXPECT_NEAR(0.0f, Lanczos3Filter(1.0f), 1e-6);
  EXPECT_EQ(0.0f, Lanczos3Filter(3.0f));
  EXPECT_FLOAT_EQ(8.0f / 9.0f, MitchellFilter(0.0f));
  EXPECT_NEAR(1.0 / 18.0, MitchellFilter(1.0f), 1e-6);  // single precision
  EXPECT_EQ(0.0f, MitchellFilter(2.0f));
  const float supports[] = {0.5f, 1, 1, 1.5f, 2, 3, 2};
  for (int i = 0; i < ResampleFilterCount; ++i) EXPECT_EQ(supports[i], ResampleFilter(i).Support);
}

// Integer weights over a constant image sum to S = v * W exactly: every
// kernel keeps it, enlarging, reducing and at the degenerate scales.
TEST(ImageOperationsTest, EveryKernelKeepsAConstantImage) {
  const TBgra colour{10, 200, 30, 128};
  const struct {
    int Sw, Sh, Dw, Dh;
  } sizes[] = {{7, 5, 13, 9}, {7, 5, 3, 2}, {1, 4, 10, 4}, {10, 3, 1, 3}, {100, 100, 2, 2}, {6, 6, 6, 6}};
  for (int filter = 0; filter < ResampleFilterCount; ++filter)
    for (const auto& s : sizes) {
      SCOPED_TRACE(std::string(ResampleFilter(filter).Name) + " " + std::to_string(s.Sw) + "x" + std::to_string(s.Sh) +
                   " to " + std::to_string(s.Dw) + "x" + std::to_string(s.Dh));
      auto source = Bitmap32(s.Sw, s.Sh);
      FillBitmap(*source, colour);
      TBitmap destination;
      ResizeBitmap(s.Dw, s.Dh, filter, destination, *source);
      ASSERT_EQ(s.Dw, destination.Width());
      ASSERT_EQ(s.Dh, destination.Height());
      ASSERT_EQ(32, destination.BitsPerPixel());
      for (int y = 0; y < s.Dh; ++y)
        for (int x = 0; x < s.Dw; ++x) ASSERT_EQ(colour, PixelAt(destination, x, y)) << x << ", " << y;
    }
}

// Values known without any reference code, one row (or, transposed, one
// column) of ramp values. Box enlarging 4 to 7 (scale 2): destination i is
// source i / 2. Box reducing 7 to 4 (scale 1/2, weights 128 for
// (centre - j) / 2 in (-1/2, 1/2]): destination i averages sources 2i - 1
// and 2i, with -1 reflected to 1. Triangle reducing 7 to 4: weights 64, 128,
// 64 around source 2i, with -1 reflected to 1 and 7 to 6. Triangle reducing
// 5 to 1 (scale 1/5, centre 0): weights 51, 41, 31, 20, 10 at distances 0
// to 4, the left half reflected onto the right. Lanczos3 with scale 1: the
// kernel is 1 at 0 and 0 at every other whole distance, so the image comes
// back unchanged.
TEST(ImageOperationsTest, ResampledRampsHaveKnownValues) {
  const struct {
    const char* Name;
    int Filter;
    std::vector<int> Source, Expected;
  } cases[] = {
      {"box enlarging 4 to 7", 0, {10, 50, 90, 130}, {10, 10, 50, 50, 90, 90, 130}},
      {"box reducing 7 to 4", 0, {0, 40, 80, 120, 160, 200, 240}, {20, 60, 140, 220}},
      {"triangle reducing 7 to 4", 1, {0, 40, 80, 120, 160, 200, 240}, {20, 80, 160, 230}},
      {"triangle reducing 5 to 1", 1, {0, 50, 100, 150, 200}, {(82 * 50 + 62 * 100 + 40 * 150 + 20 * 200) / 255}},
      {"triangle enlarging 1 to 5", 1, {77}, {77, 77, 77, 77, 77}},
      {"Lanczos3 at scale 1", 5, {3, 250, 0, 100, 9, 180}, {3, 250, 0, 100, 9, 180}},
      {"triangle enlarging 3 to 5", 1, {0, 100, 255}, {0, 50, 100, 177, 255}},
  };
  for (const auto& c : cases)
    for (bool columns : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (columns ? " down a column" : " along a row"));
      const int n = static_cast<int>(c.Source.size()), m = static_cast<int>(c.Expected.size());
      // Three rows (or columns) alike, so that the other direction keeps
      // them as they are at scale 1.
      auto source = columns ? Bitmap32(3, n) : Bitmap32(n, 3);
      for (int k = 0; k < n; ++k)
        for (int other = 0; other < 3; ++other) {
          const uint8_t v = static_cast<uint8_t>(c.Source[k]);
          SetPixel(*source, columns ? other : k, columns ? k : other, {v, v, v, 255});
        }
      TBitmap destination;
      ResizeBitmap(columns ? 3 : m, columns ? m : 3, c.Filter, destination, *source);
      for (int k = 0; k < m; ++k) {
        const uint8_t v = static_cast<uint8_t>(c.Expected[k]);
        EXPECT_EQ((TBgra{v, v, v, 255}), PixelAt(destination, columns ? 1 : k, columns ? k : 1)) << k;
      }
    }
}

// Every kernel, enlarging, reducing, at the degenerate scales and with
// reductions strong enough to reflect several times, against the plain
// reading above, pixel by pixel on an image where every contributor shows.
TEST(ImageOperationsTest, EveryKernelMatchesAPlainReadingOfTheRules) {
  const struct {
    int Sw, Sh, Dw, Dh;
  } sizes[] = {{7, 5, 13, 9}, {9, 8, 4, 3}, {1, 4, 10, 4}, {10, 3, 1, 3}, {5, 1, 5, 6},
               {12, 12, 2, 2}, {40, 6, 3, 7}, {6, 6, 6, 6}, {3, 4, 11, 2}};
  for (int filter = 0; filter < ResampleFilterCount; ++filter)
    for (const auto& s : sizes) {
      SCOPED_TRACE(std::string(ResampleFilter(filter).Name) + " " + std::to_string(s.Sw) + "x" + std::to_string(s.Sh) +
                   " to " + std::to_string(s.Dw) + "x" + std::to_string(s.Dh));
      auto source = PatternBitmap(s.Sw, s.Sh);
      TBitmap destination;
      ResizeBitmap(s.Dw, s.Dh, filter, destination, *source);
      ASSERT_EQ(s.Dw, destination.Width());
      ASSERT_EQ(s.Dh, destination.Height());
      const std::vector<TBgra> expected = ReferenceResample(s.Sw, s.Sh, s.Dw, s.Dh, ResampleFilter(filter));
      int wrong = 0;
      for (int y = 0; y < s.Dh; ++y)
        for (int x = 0; x < s.Dw; ++x)
          if (PixelAt(destination, x, y) != expected[size_t(y) * s.Dw + x] && ++wrong <= 3)
            ADD_FAILURE() << "pixel " << x << ", " << y << ": " << PixelAt(destination, x, y) << " instead of "
                          << expected[size_t(y) * s.Dw + x];
      EXPECT_EQ(0, wrong);
    }
}

// Reducing a ramp keeps it a ramp, in the same direction: a scale taken the
// wrong way round, or contributors taken from mirrored positions, would
// break the order.
TEST(ImageOperationsTest, ReducedRampsStayMonotonic) {
  auto source = Bitmap32(64, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 64; ++x) SetPixel(*source, x, y, {uint8_t(4 * x), uint8_t(4 * x), uint8_t(4 * x), 255});
  for (int filter = 0; filter < ResampleFilterCount; ++filter) {
    if (filter == LanczosFilterIndex || filter == 6) continue;  // negative lobes may ring
    SCOPED_TRACE(ResampleFilter(filter).Name);
    TBitmap destination;
    ResizeBitmap(9, 2, filter, destination, *source);
    // Centres at 0, 7.875, ..., 63: away from the reflected edges (the
    // widest of these kernels reaches 15.75 columns) each value is near 4
    // times its centre.
    for (int x = 0; x < 9; ++x) {
      const int value = PixelAt(destination, x, 0).G;
      if (x >= 2 && x <= 6) {
        EXPECT_NEAR(4 * 7.875 * x, value, 6) << x;
      }
      if (x > 0) {
        EXPECT_GT(value, PixelAt(destination, x - 1, 0).G) << x;
      }
    }
  }
}

// A black-to-white step, enlarged: kernels with negative lobes overshoot, and
// the overshoot is cut at 0 and 255 instead of wrapping round; kernels
// without negative lobes rise monotonically.
TEST(ImageOperationsTest, StepEdgeStaysInRange) {
  auto source = Bitmap32(8, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) SetPixel(*source, x, y, x < 4 ? TBgra{0, 0, 0, 255} : TBgra{255, 255, 255, 255});
  for (int filter = 0; filter < ResampleFilterCount; ++filter) {
    SCOPED_TRACE(ResampleFilter(filter).Name);
    TBitmap destination;
    ResizeBitmap(29, 4, filter, destination, *source);
    const bool positive = filter != LanczosFilterIndex && filter != 6;
    for (int x = 0; x < 29; ++x) {
      const TBgra p = PixelAt(destination, x, 2);
      if (x < 9) {
        EXPECT_LT(p.G, 128) << x;
      }
      if (x > 19) {
        EXPECT_GT(p.G, 127) << x;
      }
      if (x < 4) {
        EXPECT_EQ(0, p.G) << x;
      }
      if (x > 24) {
        EXPECT_EQ(255, p.G) << x;
      }
      EXPECT_EQ(255, p.A) << x;
      if (positive && x > 0) {
        EXPECT_GE(p.G, PixelAt(destination, x - 1, 2).G) << x;
      }
    }
  }
}

// Two pixels 0 and 255 to three with the triangle: xscale 2, centres 0, 0.5
// and 1; the middle one is (255 * 128) / 256.
TEST(ImageOperationsTest, TriangleValuesAreExact) {
  auto source = Bitmap32(2, 1);
  SetPixel(*source, 0, 0, {0, 0, 0, 0});
  SetPixel(*source, 1, 0, {255, 255, 255, 255});
  TBitmap destination;
  ResizeBitmap(3, 1, 1, destination, *source);
  EXPECT_EQ((TBgra{0, 0, 0, 0}), PixelAt(destination, 0, 0));
  EXPECT_EQ((TBgra{127, 127, 127, 127}), PixelAt(destination, 1, 0));
  EXPECT_EQ((TBgra{255, 255, 255, 255}), PixelAt(destination, 2, 0));
}

TEST(ImageOperationsTest, ResizeBitmapReadsOtherFormatsAndKeepsTheSource) {
  TBitmap source(4, 4, TPixelFormat::pf24bit);
  FillBitmap(source, {1, 2, 3, 255});
  TBitmap destination(1, 1, TPixelFormat::pf8bit);
  ResizeBitmap(8, 6, 5, destination, source);
  EXPECT_EQ(TPixelFormat::pf32bit, destination.PixelFormat());
  EXPECT_EQ((TBgra{1, 2, 3, 255}), PixelAt(destination, 7, 5));
  EXPECT_EQ(TPixelFormat::pf24bit, source.PixelFormat());
  EXPECT_EQ((TBgra{1, 2, 3, 255}), PixelAt(source, 0, 0));
  ResizeBitmap(0, 5, 1, destination, source);
  EXPECT_TRUE(destination.Empty());
}

TEST(ImageOperationsTest, StretchBitmapWorksOnBothRowOrders) {
  for (bool topDown : {false, true}) {
    auto source = Bitmap32(4, 4, topDown);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) SetPixel(*source, x, y, {uint8_t(y * 80), 0, 0, 255});
    auto destination = Bitmap32(4, 7, !topDown);
    StretchBitmap(TriangleFilter, 1, *source, *destination);
    // yscale 2: rows 0, 2, 4, 6 hit source rows 0 .. 3; odd rows are halfway.
    EXPECT_EQ(0, PixelAt(*destination, 1, 0).B);
    EXPECT_EQ(40, PixelAt(*destination, 1, 1).B);
    EXPECT_EQ(160, PixelAt(*destination, 1, 4).B);
    EXPECT_EQ(240, PixelAt(*destination, 1, 6).B);
  }
}

TEST(ImageOperationsTest, ResizePng) {
  const TPngObject source = PatternPng(10, 8, true);
  TPngObject destination;
  // Own size: an exact copy.
  ASSERT_TRUE(ResizePng(source, destination, 10, 8));
  EXPECT_EQ(source, destination);
  // 2 x 2: stretched, not filtered.
  ASSERT_TRUE(ResizePng(source, destination, 2, 2));
  ASSERT_EQ(2, destination.Width());
  EXPECT_EQ(PngPixel(source, 0, 0), PngPixel(destination, 0, 0));
  EXPECT_EQ(PngPixel(source, 5, 4), PngPixel(destination, 1, 1));
  // Lanczos3 keeps alpha.
  TPngObject flat(COLOR_RGBALPHA, 8, 12, 12);
  SetPngAlpha(flat, 100);
  ASSERT_TRUE(ResizePng(flat, destination, 5, 7));
  ASSERT_TRUE(destination.HasAlpha());
  EXPECT_EQ(5, destination.Width());
  EXPECT_EQ(7, destination.Height());
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(100, destination.AlphaScanline(y)[x]);
  ASSERT_TRUE(ResizePng(source, destination, 20, 16));
  EXPECT_TRUE(destination.HasAlpha());
  EXPECT_EQ(PngPixel(source, 0, 0), PngPixel(destination, 0, 0));
  EXPECT_EQ(PngPixel(source, 9, 7), PngPixel(destination, 19, 15));
  // Without alpha the result has none; a narrow source is stretched.
  ASSERT_TRUE(ResizePng(PatternPng(10, 8, false), destination, 4, 4));
  EXPECT_EQ(COLOR_RGB, destination.ColorType());
  ASSERT_TRUE(ResizePng(PatternPng(2, 8, false), destination, 6, 8));
  EXPECT_EQ(PngPixel(PatternPng(2, 8, false), 1, 3), PngPixel(destination, 5, 3));
  // Sizes below 2 count as 1.
  ASSERT_TRUE(ResizePng(source, destination, 0, -4));
  EXPECT_EQ(1, destination.Width());
  EXPECT_EQ(1, destination.Height());
}

TEST(ImageOperationsTest, ResizePngFailureGivesABlankImage) {
  TPngObject destination = PatternPng(3, 3, false);
  EXPECT_FALSE(ResizePng(TPngObject(), destination, 5, 5));
  EXPECT_FALSE(ResizePng(PatternPng(10, 10, true), destination, 1000000, 1000000));
  EXPECT_EQ(1, destination.Width());
  EXPECT_EQ(COLOR_RGBALPHA, destination.ColorType());
  EXPECT_EQ(16, destination.BitDepth());
  EXPECT_EQ((TBgra{0, 0, 0, 0}), PngPixel(destination, 0, 0));
}

TEST(ImageOperationsTest, RotatedSize) {
  EXPECT_EQ((TSize{10, 20}), RotatedSize(10, 20, 0));
  EXPECT_EQ((TSize{20, 10}), RotatedSize(10, 20, 90));
  EXPECT_EQ((TSize{10, 20}), RotatedSize(10, 20, 180));
  EXPECT_EQ((TSize{14, 14}), RotatedSize(10, 10, 45));
  EXPECT_EQ((TSize{0, 0}), RotatedSize(10, 10, std::nan("")));
}

TEST(ImageOperationsTest, RotatePng) {
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "with alpha" : "without alpha");
    const TPngObject source = PatternPng(5, 3, alpha);
    TPngObject same = source;
    RotatePng(same, 0);
    EXPECT_EQ(source, same);
    TPngObject turned = source;
    RotatePng(turned, 90);
    ASSERT_EQ(3, turned.Width());
    ASSERT_EQ(5, turned.Height());
    EXPECT_EQ(source.ColorType(), turned.ColorType());
    // The new pixel (i, y) comes from the source pixel (y, H - 1 - i): the
    // top row becomes the right column.
    for (int y = 0; y < 5; ++y)
      for (int i = 0; i < 3; ++i) EXPECT_EQ(PngPixel(source, y, 2 - i), PngPixel(turned, i, y)) << i << ", " << y;
  }
  TPngObject colour = PatternPng(3, 3, false);
  EXPECT_THROW(RotatePng(colour, std::numeric_limits<double>::infinity()), EPngError);
  TPngObject palette(COLOR_PALETTE, 8, 4, 4);
  try {
    RotatePng(palette, 30);
    FAIL() << "no error";
  } catch (const EPngError& e) {
    EXPECT_EQ("Only COLOR_RGBALPHA and COLOR_RGB formats are supported", e.Message());
  }
}

// A 45-degree turn of a 4 x 4 image whose green is 60 * x: the new centre
// pixel (2, 2) maps to the source point (1.5, 1.5), which rounds to (2, 2)
// (ties to even) with fx = -0.5: (180 - 120) * -0.5 + 120 = 90.
TEST(ImageOperationsTest, RotatePngInterpolates) {
  TPngObject png(COLOR_RGB, 8, 4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) png.Scanline(y)[x * 3 + 1] = static_cast<uint8_t>(x * 60);
  RotatePng(png, 45);
  ASSERT_EQ(5, png.Width());
  ASSERT_EQ(5, png.Height());
  EXPECT_EQ(90, png.Scanline(2)[2 * 3 + 1]);
  EXPECT_EQ(0, png.Scanline(0)[1]);  // a corner outside the source keeps the blank value
}

TEST(ImageOperationsTest, BitmapAndPngConversions) {
  for (bool topDown : {false, true}) {
    auto bitmap = Bitmap32(6, 4, topDown);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) SetPixel(*bitmap, x, y, {uint8_t(x), uint8_t(y), uint8_t(x * y), uint8_t(40 * x)});
    TPngObject png;
    BitmapToPng(*bitmap, png);
    ASSERT_EQ(COLOR_RGBALPHA, png.ColorType());
    EXPECT_EQ((TBgra{5, 3, 15, 200}), PngPixel(png, 5, 3));
    TBitmap back(1, 1, TPixelFormat::pf24bit);
    PngToBitmap(png, back);
    EXPECT_EQ(TPixelFormat::pf32bit, back.PixelFormat());
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(PixelAt(*bitmap, x, y), PixelAt(back, x, y));
    auto copy = GraphicToPng(*bitmap);
    EXPECT_EQ(png, *copy);
  }
  // Without alpha: a 24-bit bitmap stays 24-bit, a 32-bit one gets alpha 255.
  const TPngObject plain = PatternPng(3, 2, false);
  TBitmap b24(1, 1, TPixelFormat::pf24bit), b32(1, 1, TPixelFormat::pf32bit);
  PngToBitmap(plain, b24);
  PngToBitmap(plain, b32);
  EXPECT_EQ(24, b24.BitsPerPixel());
  EXPECT_EQ((TBgra{2, 1, 3, 255}), PixelAt(b24, 2, 1));
  EXPECT_EQ((TBgra{2, 1, 3, 255}), PixelAt(b32, 2, 1));
  TPngObject fromPlain;
  BitmapToPng(b24, fromPlain);
  EXPECT_EQ(plain, fromPlain);
  // A grey PNG through a bitmap.
  TPngObject grey(COLOR_GRAYSCALE, 1, 9, 1);
  grey.Scanline(0)[0] = 0x80;
  PngToBitmap(grey, b24);
  EXPECT_EQ((TBgra{255, 255, 255, 255}), PixelAt(b24, 0, 0));
  EXPECT_EQ((TBgra{0, 0, 0, 255}), PixelAt(b24, 1, 0));
}

TEST(ImageOperationsTest, EnsurePngAlpha) {
  TPngObject png = PatternPng(3, 2, false);
  EnsurePngAlpha(png);
  ASSERT_EQ(COLOR_RGBALPHA, png.ColorType());
  EXPECT_EQ((TBgra{2, 1, 3, 255}), PngPixel(png, 2, 1));
  TPngObject palette(COLOR_PALETTE, 2, 3, 1);
  palette.SetPalette({{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 2, 3}});
  palette.Scanline(0)[0] = 0b10010000;  // 2, 1, 0
  EnsurePngAlpha(palette);
  ASSERT_EQ(COLOR_RGBALPHA, palette.ColorType());
  EXPECT_EQ((TBgra{90, 80, 70, 255}), PngPixel(palette, 0, 0));
  EXPECT_EQ((TBgra{60, 50, 40, 255}), PngPixel(palette, 1, 0));
  EXPECT_EQ((TBgra{30, 20, 10, 255}), PngPixel(palette, 2, 0));
  EXPECT_FALSE(IsPngTransparent(palette));
  SetPngAlpha(palette, 0);
  EXPECT_TRUE(IsPngTransparent(palette));
  EXPECT_FALSE(IsPngTransparent(PatternPng(2, 2, false)));
}

TEST(ImageOperationsTest, RectangleCopiesIncludeRightAndBottomEdges) {
  auto bitmap = Bitmap32(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) SetPixel(*bitmap, x, y, {uint8_t(x), uint8_t(y), 9, uint8_t(100 + x)});
  TPngObject png(COLOR_RGBALPHA, 8, 5, 5);
  CopyBitmapToPng(png, {1, 1, 3, 2}, *bitmap, {2, 0});
  EXPECT_EQ((TBgra{2, 0, 9, 102}), PngPixel(png, 1, 1));
  EXPECT_EQ((TBgra{3, 0, 9, 103}), PngPixel(png, 2, 1));
  EXPECT_EQ((TBgra{0, 0, 0, 0}), PngPixel(png, 3, 1));  // bitmap column 4 does not exist
  EXPECT_EQ((TBgra{3, 1, 9, 103}), PngPixel(png, 2, 2));
  EXPECT_EQ((TBgra{0, 0, 0, 0}), PngPixel(png, 1, 3));  // below the rectangle
  CopyBitmapToPng(png, {-3, -3, 10, 10}, *bitmap, {0, 0});  // clipped to both images
  EXPECT_EQ((TBgra{3, 3, 9, 103}), PngPixel(png, 0, 0));  // bitmap (3, 3)
  EXPECT_EQ((TBgra{0, 0, 0, 0}), PngPixel(png, 1, 0));    // bitmap (4, 3) does not exist

  // PNG to PNG: a source without alpha gives 255, a destination without
  // alpha stays without.
  TPngObject withAlpha(COLOR_RGBALPHA, 8, 3, 3);
  CopyPngToPng(withAlpha, {0, 0, 2, 2}, PatternPng(3, 3, false), {1, 1});
  EXPECT_EQ((TBgra{2, 2, 4, 255}), PngPixel(withAlpha, 1, 1));
  EXPECT_EQ((TBgra{0, 0, 0, 0}), PngPixel(withAlpha, 2, 2));  // source (3, 3) is outside
  TPngObject withoutAlpha(COLOR_RGB, 8, 3, 3);
  CopyPngToPng(withoutAlpha, {0, 0, 0, 0}, PatternPng(3, 3, true), {2, 1});
  EXPECT_FALSE(withoutAlpha.HasAlpha());
  EXPECT_EQ((TBgra{2, 1, 3, 255}), PngPixel(withoutAlpha, 0, 0));
  EXPECT_EQ((TBgra{0, 0, 0, 255}), PngPixel(withoutAlpha, 1, 0));
}

TEST(ImageOperationsTest, MaskBitmapWithPngLeavesTransparentPixels) {
  auto bitmap = Bitmap32(3, 1);
  SetPixel(*bitmap, 0, 0, {1, 1, 1, 0});
  SetPixel(*bitmap, 1, 0, {1, 1, 1, 200});
  SetPixel(*bitmap, 2, 0, {1, 1, 1, 255});
  TPngObject png = PatternPng(3, 1, true);
  SetPngAlpha(png, 128);
  MaskBitmapWithPng(*bitmap, 0, 0, png);
  EXPECT_EQ((TBgra{1, 1, 1, 0}), PixelAt(*bitmap, 0, 0));
  EXPECT_EQ((TBgra{1, 0, 1, 100}), PixelAt(*bitmap, 1, 0));  // 200 * 128 >> 8
  EXPECT_EQ((TBgra{2, 0, 2, 127}), PixelAt(*bitmap, 2, 0));  // 255 * 128 >> 8
  // A PNG without alpha first gets alpha 255; offsets move it.
  TPngObject plain = PatternPng(2, 1, false);
  MaskBitmapWithPng(*bitmap, 1, 0, plain);
  EXPECT_TRUE(plain.HasAlpha());
  EXPECT_EQ((TBgra{0, 0, 0, 99}), PixelAt(*bitmap, 1, 0));  // 100 * 255 >> 8
  EXPECT_EQ((TBgra{1, 0, 1, 126}), PixelAt(*bitmap, 2, 0));
}

TEST(ImageOperationsTest, AlphaBlendBitmap) {
  auto destination = Bitmap32(4, 3);
  FillBitmap(*destination, {100, 100, 100, 255});
  auto source = Bitmap32(3, 3);
  SetPixel(*source, 0, 0, {200, 0, 50, 255});  // opaque: replaces
  SetPixel(*source, 1, 0, {200, 0, 50, 0});    // transparent: leaves
  SetPixel(*source, 2, 0, {200, 0, 50, 128});  // half
  AlphaBlendBitmap(*destination, *source, {1, 0, 3, 0}, nullptr, 0, 0);
  EXPECT_EQ((TBgra{100, 100, 100, 255}), PixelAt(*destination, 0, 0));
  EXPECT_EQ((TBgra{200, 0, 50, 255}), PixelAt(*destination, 1, 0));
  EXPECT_EQ((TBgra{100, 100, 100, 255}), PixelAt(*destination, 2, 0));
  // a = 128/255, b = 1: A = 255, k = a; 0.50196 * 200 + 0.49804 * 100 = 150.19
  EXPECT_EQ((TBgra{150, 49, 74, 255}), PixelAt(*destination, 3, 0));
  // Over a transparent destination the source's colour and alpha come through.
  auto clear = Bitmap32(1, 1);
  FillBitmap(*clear, {0, 0, 0, 0});
  AlphaBlendBitmap(*clear, *source, {0, 0, 0, 0}, nullptr, 0, 2);
  EXPECT_EQ((TBgra{200, 0, 50, 128}), PixelAt(*clear, 0, 0));
  // A region limits the pixels.
  FillBitmap(*destination, {100, 100, 100, 255});
  FillBitmap(*source, {0, 0, 0, 255});
  const TGdiObject<HRGN> region(CreateRectRgn(0, 1, 2, 2));
  AlphaBlendBitmap(*destination, *source, {0, 0, 3, 2}, region.Get(), 0, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool blended = y == 1 && x < 2;
      const TBgra expected = blended ? TBgra{0, 0, 0, 255} : TBgra{100, 100, 100, 255};
      EXPECT_EQ(expected, PixelAt(*destination, x, y)) << x << ", " << y;
    }
}

TEST(ImageOperationsTest, ColorToAlpha) {
  auto bitmap = Bitmap32(4, 1);
  SetPixel(*bitmap, 0, 0, {255, 255, 255, 255});
  SetPixel(*bitmap, 1, 0, {128, 128, 128, 255});
  SetPixel(*bitmap, 2, 0, {0, 0, 0, 255});
  SetPixel(*bitmap, 3, 0, {255, 128, 255, 200});
  ColorToAlpha(*bitmap, 0xFFFFFF);
  EXPECT_EQ((TBgra{255, 255, 255, 0}), PixelAt(*bitmap, 0, 0));
  EXPECT_EQ((TBgra{0, 0, 0, 127}), PixelAt(*bitmap, 1, 0));
  EXPECT_EQ((TBgra{0, 0, 0, 255}), PixelAt(*bitmap, 2, 0));
  // Green 128 against 255: ratio 127/255, alpha 127 * 200 / 255 = 99.6.
  EXPECT_EQ((TBgra{255, 0, 255, 100}), PixelAt(*bitmap, 3, 0));
  // A red key: pure red disappears, black keeps its colour.
  SetPixel(*bitmap, 0, 0, {0, 0, 255, 255});
  SetPixel(*bitmap, 1, 0, {0, 0, 0, 255});
  ColorToAlpha(*bitmap, 0x0000FF);
  EXPECT_EQ(0, PixelAt(*bitmap, 0, 0).A);
  EXPECT_EQ((TBgra{0, 0, 0, 255}), PixelAt(*bitmap, 1, 0));
}

TEST(ImageOperationsTest, BitmapAlphaAndSizes) {
  auto bitmap = NewBitmap32(3, 2);
  EXPECT_EQ(32, bitmap->BitsPerPixel());
  SetBitmapAlpha(*bitmap, 77);
  EXPECT_EQ(77, PixelAt(*bitmap, 2, 1).A);
  EXPECT_THROW(NewBitmap32(0, 5), Exception);
  EXPECT_THROW(NewBitmap32(100000, 100000), Exception);
}
