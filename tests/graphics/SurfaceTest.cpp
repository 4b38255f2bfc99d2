// The rendering surface on real device-independent sections.
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "GraphicsTestSupport.h"
#include "common/TUniqueHandle.h"
#include "graphics/TAgg2D.h"
#include "graphics/TPerspectiveTransform.h"

namespace {

const TBgra White{255, 255, 255, 255};
const TBgra Red{0, 0, 255, 255};
const TBgra Blue{255, 0, 0, 255};

std::unique_ptr<TBitmap> Surface(int width, int height, bool topDown, TPixelFormat format = TPixelFormat::pf32bit) {
  return NewSurfaceBitmap(width, height, topDown, format);
}

// RectanglePath (GraphicsTestSupport) with corners on pixel edges: every
// covered pixel is covered fully, so the colours are exact.

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Ends the test program when the guarded code has not returned within a
// generous limit: a hang in AGG's dash generator or stroker is reported as a
// failure naming the case instead of stalling the suite. The limit is never
// reached by code that works (it draws a few lines in milliseconds).
class TWatchdog {
 public:
  explicit TWatchdog(std::string what) : FWhat(std::move(what)) {
    FDone.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    FThread.Reset(CreateThread(nullptr, 0, &TWatchdog::Watch, this, 0, nullptr));
  }
  ~TWatchdog() {
    SetEvent(FDone.Get());
    WaitForSingleObject(FThread.Get(), INFINITE);
  }
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;

 private:
  static constexpr DWORD LimitMs = 60000;
  static DWORD WINAPI Watch(void* self) {
    auto* watchdog = static_cast<TWatchdog*>(self);
    if (WaitForSingleObject(watchdog->FDone.Get(), LimitMs) == WAIT_TIMEOUT) {
      std::fprintf(stderr, "FAILED: %s did not return within %lu s\n", watchdog->FWhat.c_str(),
                   static_cast<unsigned long>(LimitMs / 1000));
      std::fflush(stderr);
      TerminateProcess(GetCurrentProcess(), 3);
    }
    return 0;
  }
  std::string FWhat;
  TKernelHandle FDone;
  TKernelHandle FThread;
};

// A 100 x 3 surface with a red 1-pixel line along row 1 (through pixel
// centres, butt caps) stroked with the dash pattern that `setUp` gives:
// every pixel of row 1 is red or white, rows 0 and 2 stay white.
std::unique_ptr<TBitmap> DashedLine(const std::function<void(TAgg2D&)>& setUp, double x1 = 0, double x2 = 100) {
  auto bitmap = Surface(100, 3, false);
  TAgg2D agg;
  agg.Attach(bitmap.get());
  agg.ClearAll(255, 255, 255);
  agg.LineColor(255, 0, 0);
  agg.LineWidth(1);
  agg.LineCap(TAggLineCap::Butt);
  agg.UseDashedStroke(true);
  setUp(agg);
  agg.MoveTo(x1, 1.5);
  agg.LineTo(x2, 1.5);
  agg.DrawPath(TAgg2D::StrokeOnly);
  return bitmap;
}

// Row 1 as a string: 'r' red, '.' white, '?' anything else.
std::string Row1(const TBitmap& bitmap) {
  std::string row;
  for (int x = 0; x < bitmap.Width(); ++x) {
    const TBgra p = PixelAt(bitmap, x, 1);
    row += p == Red ? 'r' : p == White ? '.' : '?';
  }
  return row;
}

// The row 2 on, 2 off starting `shift` pixels into the pattern.
std::string TwoOnTwoOff(int shift) {
  std::string row;
  for (int x = 0; x < 100; ++x) row += (x + shift) % 4 < 2 ? 'r' : '.';
  return row;
}

}  // namespace

TEST(SurfaceTest, AttachTakesOnly24And32BitImages) {
  TAgg2D agg;
  EXPECT_FALSE(agg.Attach(nullptr));
  TBitmap empty;
  EXPECT_FALSE(agg.Attach(&empty));
  auto grey = Surface(4, 4, false, TPixelFormat::pf8bit);
  EXPECT_FALSE(agg.Attach(grey.get()));
  EXPECT_FALSE(agg.Attached());
  for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
    auto bitmap = Surface(5, 3, false, format);
    ASSERT_TRUE(agg.Attach(bitmap.get()));
    EXPECT_EQ(5, agg.Width());
    EXPECT_EQ(3, agg.Height());
    EXPECT_EQ((TDoubleRect{0, 0, 5, 3}), agg.GetClipBox());
  }
}

// Row 0 is the top row for both memory orders, and 24-bit images draw alike.
TEST(SurfaceTest, YGrowsDownwardsWhateverTheRowOrder) {
  for (TPixelFormat format : {TPixelFormat::pf32bit, TPixelFormat::pf24bit})
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
      auto bitmap = Surface(8, 6, topDown, format);
      TAgg2D agg;
      ASSERT_TRUE(agg.Attach(bitmap.get()));
      agg.ClearAll(255, 255, 255);
      agg.FillColor(255, 0, 0);
      RectanglePath(agg, 2, 1, 6, 3);
      agg.DrawPath(TAgg2D::FillOnly);
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
          const bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
          EXPECT_EQ(inside ? Red : White, PixelAt(*bitmap, x, y)) << x << ", " << y;
        }
    }
}

TEST(SurfaceTest, FlipTurnsThePictureUpsideDown) {
  auto bitmap = Surface(4, 6, false);
  TAgg2D agg;
  ASSERT_TRUE(agg.Attach(bitmap.get(), true));
  agg.ClearAll(255, 255, 255);
  agg.FillColor(255, 0, 0);
  RectanglePath(agg, 0, 0, 4, 1);
  agg.DrawPath(TAgg2D::FillOnly);
  EXPECT_EQ(Red, PixelAt(*bitmap, 1, 5));
  EXPECT_EQ(White, PixelAt(*bitmap, 1, 0));
}

// A 2-pixel stroke centred on the edges of the square (4, 4)-(12, 12) covers
// columns 3 and 4 on the left, where the fill covers 4 onwards.
TEST(SurfaceTest, DrawPathFlags) {
  struct TCase {
    const char* Name;
    int Flag;
    uint8_t FillAlpha;
    double Width;
    TBgra Inside, Edge;
  } cases[] = {
      {"fill only", 0, 255, 2, Blue, White},
      {"stroke only", 1, 255, 2, White, Red},
      {"fill and stroke", 2, 255, 2, Blue, Red},
      {"transparent fill strokes only", 2, 0, 2, White, Red},
      {"zero width fills only", 2, 255, 0, Blue, White},
      {"fill with the line colour", 3, 255, 2, Red, White},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto bitmap = Surface(16, 16, false);
    TAgg2D agg;
    ASSERT_TRUE(agg.Attach(bitmap.get()));
    agg.ClearAll(255, 255, 255);
    agg.FillColor(0, 0, 255, c.FillAlpha);
    agg.LineColor(255, 0, 0);
    agg.LineWidth(c.Width);
    agg.LineJoin(TAggLineJoin::Miter);
    RectanglePath(agg, 4, 4, 12, 12);
    agg.DrawPath(c.Flag);
    const bool stroked = c.Edge == Red;
    EXPECT_EQ(c.Inside, PixelAt(*bitmap, 8, 8));
    EXPECT_EQ(c.Edge, PixelAt(*bitmap, 3, 8));
    EXPECT_EQ(stroked ? Red : c.Inside, PixelAt(*bitmap, 4, 8));
    EXPECT_EQ(c.Inside, PixelAt(*bitmap, 5, 8));
    EXPECT_EQ(White, PixelAt(*bitmap, 2, 8));
  }
}

TEST(SurfaceTest, TransparentLineColourDrawsNothing) {
  auto bitmap = Surface(16, 16, false);
  TAgg2D agg;
  ASSERT_TRUE(agg.Attach(bitmap.get()));
  agg.ClearAll(255, 255, 255);
  agg.LineColor(255, 0, 0, 0);
  agg.LineWidth(3);
  RectanglePath(agg, 4, 4, 12, 12);
  agg.DrawPath(TAgg2D::FillWithLineColor);
  agg.DrawPath(TAgg2D::StrokeOnly);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(White, PixelAt(*bitmap, x, y));
}

TEST(SurfaceTest, ClipBoxConfinesDrawingButNotClearAll) {
  auto bitmap = Surface(10, 10, false);
  TAgg2D agg;
  ASSERT_TRUE(agg.Attach(bitmap.get()));
  agg.ClipBox(2, 2, 5, 5);
  EXPECT_EQ((TDoubleRect{2, 2, 5, 5}), agg.GetClipBox());
  agg.ClearAll(1, 2, 3, 4);
  EXPECT_EQ((TBgra{3, 2, 1, 4}), PixelAt(*bitmap, 0, 0));
  EXPECT_EQ((TBgra{3, 2, 1, 4}), PixelAt(*bitmap, 9, 9));
  agg.FillColor(255, 0, 0);
  RectanglePath(agg, 0, 0, 10, 10);
  agg.DrawPath(TAgg2D::FillOnly);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 2 && y < 5;
      EXPECT_EQ(inside ? Red : (TBgra{3, 2, 1, 4}), PixelAt(*bitmap, x, y)) << x << ", " << y;
    }
  // Attach again resets the clip box.
  ASSERT_TRUE(agg.Attach(bitmap.get()));
  EXPECT_EQ((TDoubleRect{0, 0, 10, 10}), agg.GetClipBox());
}

TEST(SurfaceTest, HorizontalAndVerticalSegmentsContinueFromTheCurrentPoint) {
  auto a = Surface(12, 12, false), b = Surface(12, 12, true);
  for (TBitmap* bitmap : {a.get(), b.get()}) {
    TAgg2D agg;
    ASSERT_TRUE(agg.Attach(bitmap));
    agg.ClearAll(255, 255, 255);
    agg.FillColor(255, 0, 0);
    if (bitmap == a.get()) {
      RectanglePath(agg, 3, 2, 9, 10);
    } else {
      agg.MoveTo(3, 2);
      agg.HorLineTo(9);
      agg.VerLineTo(10);
      agg.HorLineTo(3);
      agg.ClosePolygon();
    }
    agg.DrawPath(TAgg2D::FillOnly);
  }
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(PixelAt(*a, x, y), PixelAt(*b, x, y)) << x << ", " << y;
  EXPECT_EQ(Red, PixelAt(*b, 8, 9));
}

// A horizontal line through pixel centres with butt caps: dashes cover whole
// pixels, so each pixel is either line colour or background.
TEST(SurfaceTest, DashesRepeatAndStopAtSixteenPairs) {
  auto bitmap = Surface(100, 3, false);
  TAgg2D agg;
  ASSERT_TRUE(agg.Attach(bitmap.get()));
  agg.ClearAll(255, 255, 255);
  agg.LineColor(255, 0, 0);
  agg.LineWidth(1);
  agg.LineCap(TAggLineCap::Butt);
  agg.UseDashedStroke(true);
  for (int i = 0; i < TAgg2D::MaxDashPairs; ++i) agg.AddDash(2, 2);
  agg.AddDash(30, 0);  // the 17th pair is ignored
  agg.MoveTo(0, 1.5);
  agg.LineTo(100, 1.5);
  agg.DrawPath(TAgg2D::StrokeOnly);
  for (int x = 0; x < 100; ++x) EXPECT_EQ(x % 4 < 2 ? Red : White, PixelAt(*bitmap, x, 1)) << x;
  EXPECT_EQ(White, PixelAt(*bitmap, 0, 0));

  // Back to the plain stroke: one unbroken line.
  agg.UseDashedStroke(false);
  agg.DrawPath(TAgg2D::StrokeOnly);
  for (int x = 0; x < 100; ++x) EXPECT_EQ(Red, PixelAt(*bitmap, x, 1)) << x;
}

TEST(SurfaceTest, PathBoundingBoxAndPerspective) {
  TAgg2D agg;
  EXPECT_EQ((TDoubleRect{1, 1, 0, 0}), agg.PathBoundingBox());
  agg.MoveTo(2, 3);
  agg.LineTo(10, 5);
  agg.LineTo(4, 9);
  EXPECT_EQ((TDoubleRect{2, 3, 10, 9}), agg.PathBoundingBox());
  agg.ResetPath();
  EXPECT_EQ((TDoubleRect{1, 1, 0, 0}), agg.PathBoundingBox());

  // The unit square onto a trapezium: corners go where they are told.
  const TPerspectiveTransform transform({0, 0, 10, 10}, {{{0, 0}, {20, 0}, {15, 10}, {5, 10}}});
  ASSERT_TRUE(transform.Valid());
  const TDoublePoint corner = transform.Transform({10, 10});
  EXPECT_NEAR(15, corner.X, 1e-9);
  EXPECT_NEAR(10, corner.Y, 1e-9);
  agg.MoveTo(0, 0);
  agg.LineTo(10, 0);
  agg.LineTo(10, 10);
  agg.LineTo(0, 10);
  agg.TransformPath(transform);
  const TDoubleRect box = agg.PathBoundingBox();
  EXPECT_NEAR(0, box.X0, 1e-9);
  EXPECT_NEAR(20, box.X1, 1e-9);
  EXPECT_NEAR(10, box.Y1, 1e-9);
}

TEST(SurfaceTest, StackBlurSpreadsInsideItsRectangleWithCappedRadii) {
  auto run = [](int radius) {
    auto bitmap = Surface(9, 3, false);
    TAgg2D agg;
    agg.Attach(bitmap.get());
    agg.ClearAll(0, 0, 0, 255);
    SetPixel(*bitmap, 4, 1, {255, 255, 255, 255});
    agg.StackBlur(1, 0, 7, 2, radius, 0);
    return bitmap;
  };
  auto narrow = run(1);
  // Radius 1: weights 1, 2, 1 over 4.
  EXPECT_EQ(63, PixelAt(*narrow, 3, 1).R);
  EXPECT_EQ(127, PixelAt(*narrow, 4, 1).R);
  EXPECT_EQ(63, PixelAt(*narrow, 5, 1).R);
  EXPECT_EQ(0, PixelAt(*narrow, 4, 0).R);  // no vertical radius
  auto huge = run(100000), capped = run(254);
  for (int x = 0; x < 9; ++x) EXPECT_EQ(PixelAt(*capped, x, 1), PixelAt(*huge, x, 1)) << x;
  EXPECT_EQ(0, PixelAt(*huge, 0, 1).R);  // outside the rectangle
  EXPECT_EQ(0, PixelAt(*huge, 8, 1).R);
}

// Anti-aliased curves, strokes and dashes together. The reference was made by
// this code and checked by eye; AGG's arithmetic is integer apart from the
// curve flattening, so one step per channel is allowed for floating-point
// differences between builds, nothing more.
TEST(SurfaceTest, SceneMatchesReference) {
  for (bool topDown : {false, true}) {
    auto bitmap = Surface(64, 48, topDown);
    TAgg2D agg;
    ASSERT_TRUE(agg.Attach(bitmap.get()));
    agg.ClearAll(255, 255, 255, 0);
    agg.FillColor(40, 120, 220, 200);
    agg.LineColor(20, 20, 20);
    agg.LineWidth(2.5);
    agg.MoveTo(6, 40);
    agg.CubicCurveTo(10, 2, 40, 2, 58, 30);
    agg.LineTo(30, 44);
    agg.ClosePolygon();
    agg.DrawPath(TAgg2D::FillAndStroke);
    agg.ResetPath();
    agg.LineColor(220, 30, 30);
    agg.LineWidth(1.5);
    agg.UseDashedStroke(true);
    agg.AddDash(6, 3);
    agg.AddDash(1, 3);
    agg.MoveTo(4, 6);
    agg.CubicCurveTo(20, 30, 44, -10, 60, 20);
    agg.DrawPath(TAgg2D::StrokeOnly);
    EXPECT_TRUE(MatchesReference(*bitmap, "surface-scene.png", 1)) << (topDown ? "top-down" : "bottom-up");
  }
}

// Degenerate dash patterns return promptly (AGG's generator would loop for
// ever on a pattern of zeros and emit billions of vertices for a tiny one)
// and draw the line solid, or with the valid pairs only.
TEST(SurfaceTest, DegenerateDashPatternsDrawSolidLines) {
  const std::string solid(100, 'r');
  const std::string dashed = TwoOnTwoOff(0);
  const struct {
    const char* Name;
    std::vector<std::pair<double, double>> Pairs;
    int PairsTaken;
    const std::string& Expected;
  } cases[] = {
      {"no pairs", {}, 0, solid},
      {"zero dash and gap", {{0, 0}}, 1, solid},
      {"several zero pairs", {{0, 0}, {0, 0}, {0, 0}}, 3, solid},
      {"negative dash refused", {{-2, 2}}, 0, solid},
      {"negative gap refused, valid pair kept", {{2, -1}, {2, 2}}, 1, dashed},
      {"NaN dash refused", {{NaN, 2}, {2, 2}}, 1, dashed},
      {"NaN gap refused", {{2, NaN}}, 0, solid},
      {"infinite dash refused", {{Inf, 1}}, 0, solid},
      {"infinite gap refused", {{2, Inf}, {2, 2}}, 1, dashed},
      {"negative infinity refused", {{-Inf, -Inf}}, 0, solid},
      {"tiny period", {{1e-9, 1e-9}}, 1, solid},
      {"tiny and zero", {{1e-9, 0}, {0, 1e-12}}, 2, solid},
      {"total beyond double", {{1e308, 1e308}}, 1, solid},
      {"valid pattern", {{2, 2}}, 1, dashed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TWatchdog watchdog(std::string("dash pattern: ") + c.Name);
    int taken = -1;
    auto bitmap = DashedLine([&](TAgg2D& agg) {
      for (const auto& [dash, gap] : c.Pairs) agg.AddDash(dash, gap);
      taken = agg.DashPairCount();
    });
    EXPECT_EQ(c.PairsTaken, taken);
    EXPECT_EQ(c.Expected, Row1(*bitmap));
    for (int x = 0; x < 100; ++x) {
      ASSERT_EQ(White, PixelAt(*bitmap, x, 0)) << x;
      ASSERT_EQ(White, PixelAt(*bitmap, x, 2)) << x;
    }
  }
}

// The dash offset: AGG walks it dash by dash, so an offset of 1e300 would
// never finish and an infinite one never end; the surface keeps it within
// one period, and an offset that is not finite counts as 0.
TEST(SurfaceTest, DashOffsetsAreReducedToOnePeriod) {
  const struct {
    const char* Name;
    double Offset;
    int Shift;
  } cases[] = {
      {"none", 0, 0},  {"one pixel", 1, 1},  {"many periods and one", 4e6 + 1, 1}, {"huge", 0x1p100, 0},
      {"NaN", NaN, 0}, {"infinite", Inf, 0}, {"minus infinity", -Inf, 0},          {"negative", -5, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TWatchdog watchdog(std::string("dash offset: ") + c.Name);
    auto bitmap = DashedLine([&](TAgg2D& agg) {
      agg.AddDash(2, 2);
      agg.DashStart(c.Offset);
    });
    EXPECT_EQ(TwoOnTwoOff(c.Shift), Row1(*bitmap));
  }
  // An offset set before a pattern of zeros does not hang either.
  TWatchdog watchdog("offset on a zero pattern");
  auto bitmap = DashedLine([](TAgg2D& agg) {
    agg.DashStart(3);
    agg.AddDash(0, 0);
  });
  EXPECT_EQ(std::string(100, 'r'), Row1(*bitmap));
}

// The work of a dashed stroke is bounded: a line whose pieces stay within
// MaxDashVertices keeps its dashes even when most of it is off the surface;
// one far beyond is drawn solid instead of being cut into millions of dashes.
TEST(SurfaceTest, DashVertexBudget) {
  // 200000 pixels of 2 on, 2 off: about 200000 pieces.
  ASSERT_LT(200000.0, TAgg2D::MaxDashVertices);
  TWatchdog watchdog("long dashed lines");
  auto within = DashedLine([](TAgg2D& agg) { agg.AddDash(2, 2); }, -100000, 100000);
  EXPECT_EQ(TwoOnTwoOff(0), Row1(*within));
  auto beyond = DashedLine([](TAgg2D& agg) { agg.AddDash(2, 2); }, -1e8, 1e8);
  EXPECT_EQ(std::string(100, 'r'), Row1(*beyond));
}

// Vertices that are not finite, or lie beyond MaxCoordinate, are dropped:
// each path below is a rectangle with such vertices mixed in, and draws
// exactly as the rectangle alone (filled, and stroked with dashes).
TEST(SurfaceTest, InvalidCoordinatesAreDroppedFromThePath) {
  using TCommands = std::function<void(TAgg2D&)>;
  // The rectangle (4, 5)-(18, 20) with `mixIn` after its second corner, or,
  // for a case that drops the MoveTo, before its first corner, which is then
  // a LineTo.
  const auto draw = [](const TCommands& mixIn, bool beforeTheStart) {
    auto bitmap = Surface(24, 24, false);
    TAgg2D agg;
    agg.Attach(bitmap.get());
    agg.ClearAll(255, 255, 255);
    agg.FillColor(0, 0, 255);
    agg.LineColor(255, 0, 0);
    agg.LineWidth(2);
    agg.UseDashedStroke(true);
    agg.AddDash(3, 2);
    if (beforeTheStart) {
      mixIn(agg);
      agg.LineTo(4, 5);
    } else {
      agg.MoveTo(4, 5);
    }
    agg.LineTo(18, 5);
    if (!beforeTheStart) mixIn(agg);
    agg.LineTo(18, 20);
    agg.LineTo(4, 20);
    agg.ClosePolygon();
    agg.DrawPath(TAgg2D::FillAndStroke);
    return bitmap;
  };
  const auto expected = draw([](TAgg2D&) {}, false);
  ASSERT_EQ(Blue, PixelAt(*expected, 10, 10));
  ASSERT_EQ(Red, PixelAt(*expected, 4, 12));
  const struct {
    const char* Name;
    TCommands MixIn;
    bool BeforeTheStart;
  } cases[] = {
      {"NaN", [](TAgg2D& a) { a.LineTo(NaN, 9); }, false},
      {"infinities", [](TAgg2D& a) { a.LineTo(Inf, -Inf); }, false},
      {"beyond the limit", [](TAgg2D& a) { a.LineTo(-2 * TAgg2D::MaxCoordinate, 7); }, false},
      {"1e300", [](TAgg2D& a) { a.LineTo(1e300, 1e300); }, false},
      {"curve with a NaN control point", [](TAgg2D& a) { a.CubicCurveTo(NaN, 0, 30, 30, 2, 2); }, false},
      {"curve to infinity", [](TAgg2D& a) { a.CubicCurveTo(1, 1, 2, 2, Inf, 3); }, false},
      {"curve with huge control points", [](TAgg2D& a) { a.CubicCurveTo(1e200, 0, 0, -1e200, 9, 9); }, false},
      {"horizontal and vertical",
       [](TAgg2D& a) {
         a.HorLineTo(Inf);
         a.VerLineTo(NaN);
       },
       false},
      {"dropped move", [](TAgg2D& a) { a.MoveTo(NaN, NaN); }, true},
      {"dropped move, nothing closed",
       [](TAgg2D& a) {
         a.MoveTo(Inf, 0);
         a.ClosePolygon();
         a.LineTo(NaN, 1);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TWatchdog watchdog(std::string("path: ") + c.Name);
    const auto actual = draw(c.MixIn, c.BeforeTheStart);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) ASSERT_EQ(PixelAt(*expected, x, y), PixelAt(*actual, x, y)) << x << ", " << y;
  }
}

// Coordinates far outside the surface but within the limit still draw where
// they cross it: AGG's integer clipper would overflow beyond about 8 million
// pixels, so the surface clips in doubles.
TEST(SurfaceTest, FarCoordinatesDrawWhereTheyCrossTheSurface) {
  TWatchdog watchdog("far coordinates");
  for (TPixelFormat format : {TPixelFormat::pf32bit, TPixelFormat::pf24bit}) {
    auto bitmap = Surface(20, 6, false, format);
    TAgg2D agg;
    ASSERT_TRUE(agg.Attach(bitmap.get()));
    agg.ClearAll(255, 255, 255);
    agg.LineColor(255, 0, 0);
    agg.LineWidth(1);
    agg.LineCap(TAggLineCap::Butt);
    agg.MoveTo(-5e8, 2.5);
    agg.LineTo(5e8, 2.5);
    agg.DrawPath(TAgg2D::StrokeOnly);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 20; ++x) ASSERT_EQ(y == 2 ? Red : White, PixelAt(*bitmap, x, y)) << x << ", " << y;
    agg.FillColor(0, 0, 255);
    RectanglePath(agg, -TAgg2D::MaxCoordinate, 3, TAgg2D::MaxCoordinate, TAgg2D::MaxCoordinate);
    agg.DrawPath(TAgg2D::FillOnly);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 20; ++x)
        ASSERT_EQ(y == 2 ? Red : y >= 3 ? Blue : White, PixelAt(*bitmap, x, y)) << x << ", " << y;
  }
}

// A transform that sends a vertex to infinity (the vanishing line of a
// perspective) drops it; the rest of the path stays.
TEST(SurfaceTest, TransformDropsVerticesSentToInfinity) {
  // The unit square onto a trapezium narrowing upwards: y = -1 maps to
  // infinity.
  const TPerspectiveTransform transform({0, 0, 1, 1}, {{{0, 0}, {2, 0}, {1.5, 1}, {0.5, 1}}});
  ASSERT_TRUE(transform.Valid());
  TAgg2D agg;
  agg.MoveTo(0, 0);
  agg.LineTo(1, 0);
  agg.LineTo(0.5, -1);
  agg.LineTo(1, 1);
  agg.LineTo(0, 1);
  agg.ClosePolygon();
  agg.TransformPath(transform);
  const TDoubleRect box = agg.PathBoundingBox();
  EXPECT_NEAR(0, box.X0, 1e-9);
  EXPECT_NEAR(0, box.Y0, 1e-9);
  EXPECT_NEAR(2, box.X1, 1e-9);
  EXPECT_NEAR(1, box.Y1, 1e-9);
}

// Clip boxes are normalised and clamped to the surface; one that is not
// finite or has no area draws nothing. A solid fill over more than the
// surface shows which pixels the box lets through.
TEST(SurfaceTest, ClipBoxesAreClampedAndDegenerateOnesDrawNothing) {
  const struct {
    const char* Name;
    double X1, Y1, X2, Y2;
    TDoubleRect Kept;
  } cases[] = {
      {"inside", 2, 2, 5, 5, {2, 2, 5, 5}},
      {"corners swapped", 5, 5, 2, 2, {2, 2, 5, 5}},
      {"partly outside", -4, 7, 4, 30, {0, 7, 4, 10}},
      {"huge", -1e300, -5, 1e300, 1e300, {0, 0, 10, 10}},
      {"outside", 20, 20, 30, 30, {10, 10, 10, 10}},
      {"no width", 3, 3, 3, 8, {3, 3, 3, 8}},
      {"NaN", NaN, 0, 10, 10, {0, 0, 0, 0}},
      {"infinite", 0, 0, Inf, 10, {0, 0, 0, 0}},
      {"all infinite", -Inf, -Inf, Inf, Inf, {0, 0, 0, 0}},
  };
  for (TPixelFormat format : {TPixelFormat::pf32bit, TPixelFormat::pf24bit})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (format == TPixelFormat::pf32bit ? " 32" : " 24"));
      TWatchdog watchdog(std::string("clip box: ") + c.Name);
      auto bitmap = Surface(10, 10, false, format);
      TAgg2D agg;
      ASSERT_TRUE(agg.Attach(bitmap.get()));
      agg.ClearAll(255, 255, 255);
      agg.ClipBox(c.X1, c.Y1, c.X2, c.Y2);
      EXPECT_EQ(c.Kept, agg.GetClipBox());
      agg.FillColor(255, 0, 0);
      agg.LineColor(255, 0, 0);
      agg.LineWidth(4);
      RectanglePath(agg, -3, -3, 13, 13);
      agg.DrawPath(TAgg2D::FillAndStroke);
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
          const bool inside = x >= c.Kept.X0 && x < c.Kept.X1 && y >= c.Kept.Y0 && y < c.Kept.Y1;
          ASSERT_EQ(inside ? Red : White, PixelAt(*bitmap, x, y)) << x << ", " << y;
        }
      // A sound box afterwards draws again.
      agg.ClipBox(0, 0, 1, 1);
      agg.DrawPath(TAgg2D::FillOnly);
      EXPECT_EQ(Red, PixelAt(*bitmap, 0, 0));
    }
}

// A line width that is not finite strokes nothing; an enormous one is
// reduced to MaxLineWidth and covers the surface without AGG computing
// round caps of a billion steps.
TEST(SurfaceTest, DegenerateLineWidths) {
  const struct {
    const char* Name;
    double Width, Kept;
    bool Covers;
  } cases[] = {
      {"NaN", NaN, 0, false},
      {"infinite", Inf, 0, false},
      {"negative", -3, -3, false},
      {"enormous", 1e300, TAgg2D::MaxLineWidth, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TWatchdog watchdog(std::string("line width: ") + c.Name);
    auto bitmap = Surface(8, 8, false);
    TAgg2D agg;
    ASSERT_TRUE(agg.Attach(bitmap.get()));
    agg.ClearAll(255, 255, 255);
    agg.LineColor(255, 0, 0);
    agg.LineWidth(c.Width);
    EXPECT_EQ(c.Kept, agg.GetLineWidth());
    agg.MoveTo(1, 1);
    agg.CubicCurveTo(3, 9, 5, -2, 7, 6);
    agg.LineTo(2, 7);
    agg.DrawPath(TAgg2D::StrokeOnly);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(c.Covers ? Red : White, PixelAt(*bitmap, x, y)) << x << ", " << y;
  }
}
