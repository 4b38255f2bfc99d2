// The rendering surface on real device-independent sections.
#include <memory>

#include "GraphicsTestSupport.h"
#include "graphics/TAgg2D.h"
#include "graphics/TPerspectiveTransform.h"

namespace {

const TBgra White{255, 255, 255, 255};
const TBgra Red{0, 0, 255, 255};
const TBgra Blue{255, 0, 0, 255};

std::unique_ptr<TBitmap> Surface(int width, int height, bool topDown, TPixelFormat format = TPixelFormat::pf32bit) {
  auto bitmap = std::make_unique<TBitmap>(1, 1, format);
  bitmap->Recreate(width, height, topDown);
  return bitmap;
}

// A rectangle with corners on pixel edges: every covered pixel is covered
// fully, so the colours are exact.
void RectanglePath(TAgg2D& agg, double x1, double y1, double x2, double y2) {
  agg.ResetPath();
  agg.MoveTo(x1, y1);
  agg.LineTo(x2, y1);
  agg.LineTo(x2, y2);
  agg.LineTo(x1, y2);
  agg.ClosePolygon();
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
