// Clipping the rendering surface to shapes: the coverage mask set from paths
// and from system regions.
#include <cmath>
#include <memory>
#include <vector>

#include "GraphicsTestSupport.h"
#include "common/TUniqueHandle.h"
#include "graphics/RegionClip.h"
#include "graphics/TAgg2D.h"

namespace {

// A background that no drawing here produces: a pixel still equal to it was
// not touched.
const TBgra Untouched{11, 22, 33, 44};
const TBgra Red{0, 0, 255, 255};

std::unique_ptr<TBitmap> Surface(int width, int height, TPixelFormat format = TPixelFormat::pf32bit) {
  auto bitmap = NewSurfaceBitmap(width, height, false, format);
  FillBitmap(*bitmap, Untouched);
  return bitmap;
}

// A circle of four cubic curves.
void Circle(TAgg2D& agg, double cx, double cy, double r) {
  const double k = 0.5522847498 * r;
  agg.ResetPath();
  agg.MoveTo(cx + r, cy);
  agg.CubicCurveTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
  agg.CubicCurveTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
  agg.CubicCurveTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
  agg.CubicCurveTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
  agg.ClosePolygon();
}

// Fills the whole surface with opaque red through whatever clip is in force.
void FillAll(TAgg2D& agg) {
  RectanglePath(agg, -10, -10, agg.Width() + 10, agg.Height() + 10);
  agg.FillColor(255, 0, 0);
  agg.DrawPath(TAgg2D::FillOnly);
}

bool Inside(double x, double y, double cx, double cy, double r) { return std::hypot(x - cx, y - cy) < r; }

}  // namespace

// Pixels wholly inside the path are drawn, those wholly outside keep every
// byte, and the edge is anti-aliased: partly covered pixels blend.
TEST(SurfaceClipTest, PathClipDrawsInsideLeavesOutsideAndBlendsTheEdge) {
  for (TPixelFormat format : {TPixelFormat::pf32bit, TPixelFormat::pf24bit}) {
    auto bitmap = Surface(40, 40, format);
    TAgg2D agg;
    ASSERT_TRUE(agg.Attach(bitmap.get()));
    Circle(agg, 20, 20, 12);
    agg.ClipToPath();
    EXPECT_TRUE(agg.HasClipMask());
    FillAll(agg);
    int blended = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        TBgra p = PixelAt(*bitmap, x, y);
        TBgra untouched = Untouched;
        if (format == TPixelFormat::pf24bit) untouched.A = p.A = 255;
        // Pixel centres more than a pixel from the edge are decided.
        if (Inside(x + 0.5, y + 0.5, 20, 20, 11))
          EXPECT_EQ(p.R, 255) << x << "," << y;
        else if (!Inside(x + 0.5, y + 0.5, 20, 20, 13))
          EXPECT_EQ(p, untouched) << x << "," << y;
        else if (p.R != 255 && !(p == untouched))
          ++blended;
      }
    EXPECT_GT(blended, 20) << "the edge is anti-aliased";
  }
}

// A clip taken while another is in force keeps what both cover; resetting
// the mask or attaching again lets everything be drawn.
TEST(SurfaceClipTest, NestedClipsIntersectAndResetOrAttachRemoveThem) {
  auto bitmap = Surface(40, 40);
  TAgg2D agg;
  ASSERT_TRUE(agg.Attach(bitmap.get()));
  RectanglePath(agg, 0, 0, 20, 40);
  agg.ClipToPath();
  agg.ClipToRects({{10, 0, 40, 20}}, true);
  FillAll(agg);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool both = x >= 10 && x < 20 && y < 20;
      EXPECT_EQ(PixelAt(*bitmap, x, y), both ? Red : Untouched) << x << "," << y;
      EXPECT_EQ(agg.ClipCoverage(x, y), both ? 255 : 0);
    }
  // Without intersect a new clip replaces the old one.
  agg.ClipToRects({{30, 30, 32, 32}});
  EXPECT_EQ(agg.ClipCoverage(15, 5), 0);
  EXPECT_EQ(agg.ClipCoverage(31, 31), 255);

  agg.ResetClipMask();
  EXPECT_FALSE(agg.HasClipMask());
  EXPECT_EQ(agg.ClipCoverage(0, 0), 255);
  FillAll(agg);
  EXPECT_EQ(PixelAt(*bitmap, 0, 39), Red);

  FillBitmap(*bitmap, Untouched);
  agg.ClipToRects({});
  FillAll(agg);
  EXPECT_EQ(PixelAt(*bitmap, 5, 5), Untouched) << "an empty clip lets nothing through";
  ASSERT_TRUE(agg.Attach(bitmap.get()));
  EXPECT_FALSE(agg.HasClipMask());
  FillAll(agg);
  EXPECT_EQ(PixelAt(*bitmap, 5, 5), Red);
}

// The clip box and the mask both apply; the mask is not cut by the box that
// was in force when it was set, and ClearAll ignores both.
TEST(SurfaceClipTest, ClipBoxAndMaskBothApply) {
  auto bitmap = Surface(30, 10);
  TAgg2D agg;
  ASSERT_TRUE(agg.Attach(bitmap.get()));
  agg.ClipBox(0, 0, 5, 10);
  RectanglePath(agg, 0, 0, 20, 10);
  agg.ClipToPath();
  EXPECT_EQ(agg.ClipCoverage(15, 5), 255);
  agg.ClipBox(10, 0, 30, 10);
  FillAll(agg);
  for (int x = 0; x < 30; ++x) EXPECT_EQ(PixelAt(*bitmap, x, 5), x >= 10 && x < 20 ? Red : Untouched) << x;
  agg.ClearAll(1, 2, 3, 4);
  EXPECT_EQ(PixelAt(*bitmap, 25, 5), (TBgra{3, 2, 1, 4}));
}

// A system region's rectangles are read whole, and drawing through them
// colours exactly the pixels the system counts inside the region.
TEST(SurfaceClipTest, SystemRegionsClipToTheirPixels) {
  TGdiObject<HRGN> ellipse(CreateEllipticRgn(3, 2, 37, 29));
  TGdiObject<HRGN> hole(CreateRectRgn(15, 10, 25, 20));
  ASSERT_TRUE(ellipse && hole);
  CombineRgn(ellipse.Get(), ellipse.Get(), hole.Get(), RGN_DIFF);
  const std::vector<TRect> rects = RegionRects(ellipse.Get());
  EXPECT_GT(rects.size(), 10u);

  auto bitmap = Surface(40, 32);
  TAgg2D agg;
  ASSERT_TRUE(agg.Attach(bitmap.get()));
  ClipSurfaceToRegion(agg, ellipse.Get());
  FillAll(agg);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 40; ++x)
      EXPECT_EQ(PixelAt(*bitmap, x, y), PtInRegion(ellipse.Get(), x, y) ? Red : Untouched) << x << "," << y;

  EXPECT_TRUE(RegionRects(nullptr).empty());
  TGdiObject<HRGN> empty(CreateRectRgn(0, 0, 0, 0));
  EXPECT_TRUE(RegionRects(empty.Get()).empty());
  // A region reaching beyond the surface is cut at its edges.
  TGdiObject<HRGN> wide(CreateRectRgn(-100, -100, 1000, 5));
  ClipSurfaceToRegion(agg, wide.Get());
  EXPECT_EQ(agg.ClipCoverage(39, 4), 255);
  EXPECT_EQ(agg.ClipCoverage(39, 5), 0);
}

// Strokes and fills through a circle narrowed by a diamond. The reference was
// made by this code and checked by eye: the stripes show only inside the
// lens where circle and diamond overlap, with soft edges.
TEST(SurfaceClipTest, NestedClipSceneMatchesReference) {
  auto bitmap = Surface(64, 48);
  TAgg2D agg;
  ASSERT_TRUE(agg.Attach(bitmap.get()));
  agg.ClearAll(255, 255, 255, 255);
  Circle(agg, 26, 24, 20);
  agg.ClipToPath();
  agg.ResetPath();
  agg.MoveTo(40, 2);
  agg.LineTo(62, 24);
  agg.LineTo(40, 46);
  agg.LineTo(18, 24);
  agg.ClosePolygon();
  agg.ClipToPath(true);
  FillAll(agg);
  agg.LineColor(20, 40, 200);
  agg.LineWidth(3);
  for (int i = -60; i < 64; i += 8) {
    agg.ResetPath();
    agg.MoveTo(i, 0);
    agg.LineTo(i + 48, 48);
    agg.DrawPath(TAgg2D::StrokeOnly);
  }
  EXPECT_TRUE(MatchesReference(*bitmap, "surface-clip.png", 1));
}
