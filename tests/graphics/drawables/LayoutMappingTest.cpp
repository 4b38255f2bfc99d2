// The layout's arithmetic without a surface: mapping at the rounding edges,
// scales, view rectangles, pen widths, grid snapping, path outlines and their
// text, ellipse outlines.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "VeltrimTest.h"
#include "graphics/drawables/LayoutMapping.h"

namespace {

// Sx and Sy are derived from World, Width, Height and ScaleWidths by ComputeScales, so it runs
// after all four are set; the tests then read the scales straight from the returned copy.
TLayoutMapping Mapping(TDoubleRect world, int width, int height, bool scaleWidths = true) {
  TLayoutMapping m;
  m.World = world;
  m.Width = width;
  m.Height = height;
  m.ScaleWidths = scaleWidths;
  m.ComputeScales();
  return m;
}

// The toolkit's mapping: one world unit per pixel, y = -row.
const TLayoutMapping Toolkit = Mapping({0, -50, 100, 0}, 100, 50);

// Builds a path outline under the Toolkit mapping and returns its text shifted by dx and dy, so
// each path case below reduces to a string comparison with no surface involved.
std::string Text(const std::vector<TDoublePoint>& points, double radius, std::vector<bool> curves = {},
                 std::vector<bool> sharp = {}, int dx = 0, int dy = 0) {
  // Missing flags are padded with false, so {true} marks only the first point as a curve start and
  // {false, false, true} marks only the third point as sharp.
  curves.resize(points.size());
  sharp.resize(points.size());
  // std::vector<bool> is bit-packed and cannot hand out a bool pointer, so the flags are copied
  // into plain arrays sized to the point count for BuildPathOutline.
  std::unique_ptr<bool[]> c(new bool[points.size()]), s(new bool[points.size()]);
  for (size_t i = 0; i < points.size(); ++i) c[i] = curves[i], s[i] = sharp[i];
  TPathOutline outline;
  BuildPathOutline(Toolkit, points.data(), static_cast<int>(points.size()), c.get(), s.get(), radius, outline);
  return PathText(outline, dx, dy);
}

}  // namespace

TEST(LayoutMapping, WorldToPixelRoundsHalvesAwayFromZero) {
  struct Case {
    double x, y;
    int column, row;
  } cases[] = {
      {10, -5, 10, 5},     {-0.5, 0, -1, 0},  {0.5, 0, 1, 0},     {0, -0.5, 0, 1},   {0, 0.5, 0, -1},
      {-1.5, -2.5, -2, 3}, {99.5, -49.5, 100, 50}, {0.49999, -0.49999, 0, 0}, {-10, 10, -10, -10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Toolkit.WorldToPixelX(c.x), c.column) << c.x;
    EXPECT_EQ(Toolkit.WorldToPixelY(c.y), c.row) << c.y;
  }
  // The reverse direction needs no rounding here: row 5 is y -5, and a negative column passes
  // through unchanged.
  EXPECT_EQ(Toolkit.PixelToWorldX(10), 10);
  EXPECT_EQ(Toolkit.PixelToWorldY(5), -5);
  EXPECT_EQ(Toolkit.PixelToWorldX(-3), -3);
}

TEST(LayoutMapping, ScalesFollowTheWidthAndSyEqualsSx) {
  // 200 world units across 100 pixels give Sx 2, and Sy copies it.
  const TLayoutMapping wide = Mapping({0, -50, 200, 0}, 100, 50);
  EXPECT_EQ(wide.Sx, 2);
  EXPECT_EQ(wide.Sy, 2);
  // The y range shown is 100 units tall, from y1 down.
  EXPECT_EQ(wide.WorldToPixelY(0), 0);
  EXPECT_EQ(wide.WorldToPixelY(-100), 50);
  EXPECT_EQ(wide.PixelToWorldY(50), -100);
  EXPECT_EQ(wide.WorldToPixelX(3), 2);  // 1.5 rounds to 2
  // 3 / 2 = 1.5 rounds to 2, and -1.5 rounds to -2, so rounding is symmetric about zero.
  EXPECT_EQ(wide.WorldToPixelX(-3), -2);
  // A world or pixel size that is not positive gives scale 1.
  EXPECT_EQ(Mapping({0, 0, 0, 10}, 100, 50).Sx, 1);
  // Reversed x corners make the width negative, which counts as not positive and gives scale 1
  // rather than a mirrored scale.
  EXPECT_EQ(Mapping({10, 0, 0, 10}, 100, 50).Sx, 1);
  EXPECT_EQ(Mapping({0, 0, 100, 10}, 0, 50).Sx, 1);
  // sy follows sx even when the heights would give another scale.
  EXPECT_EQ(Mapping({0, 0, 100, 10}, 50, 50).Sy, 2);
}

TEST(LayoutMapping, PenPixelsNeverRoundAPositiveWidthToZero) {
  // Here Sx is 2, so a scaled width of 3 becomes 1.5 and rounds to 2, while 0.5 becomes 0.25 and
  // is raised to 1. An unscaled 0.2 is also raised to 1, zero stays 0, and -3 gives -2, so the
  // raise to 1 applies only to positive widths.
  const TLayoutMapping half = Mapping({0, 0, 200, 100}, 100, 50);
  struct Case {
    const TLayoutMapping* mapping;
    bool scaleWidths;
    double width;
    int pixels;
  } cases[] = {
      {&Toolkit, true, 0.3, 1}, {&Toolkit, true, 1.5, 2}, {&Toolkit, true, 0, 0},   {&Toolkit, true, 2.49, 2},
      {&half, true, 3, 2},      {&half, true, 0.5, 1},    {&half, false, 3, 3},     {&half, false, 0.2, 1},
      {&half, true, -3, -2},
  };
  for (const Case& c : cases) {
    // The shared Toolkit constant is copied before ScaleWidths is flipped. PenPixels honours the
    // flag at call time without a fresh ComputeScales: the half mapping gives 2 pixels with it and
    // 3 without.
    TLayoutMapping m = *c.mapping;
    m.ScaleWidths = c.scaleWidths;
    EXPECT_EQ(m.PenPixels(c.width), c.pixels) << c.width << " scale " << c.scaleWidths << " sx " << m.Sx;
  }
}

// With spacing 20, -19 is -0.95 and snaps to -20; 10 is 0.5 and goes to 20; -10 is -0.5 and goes
// to -20; 30 is 1.5 and goes to 40. Both coordinates are snapped in place.
TEST(LayoutMapping, SnapToGridRoundsHalvesAwayFromZero) {
  struct Case {
    double x, y, snappedX, snappedY;
  } cases[] = {{-19, 29, -20, 20}, {9, 10, 0, 20}, {-10, -10, -20, -20}, {30, 31, 40, 40}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    double x = c.x, y = c.y;
    SnapToGridSpacing(x, y, 20, 20);
    EXPECT_EQ(x, c.snappedX) << c.x;
    EXPECT_EQ(y, c.snappedY) << c.y;
  }
}

// The pixels are 2:1, so a square 100 x 100 rectangle is widened to 200 x 100 and a 400 x 100 one
// is heightened to 400 x 200, both from the first corner. Swapped corners are ordered first. A
// zero extent or zero pixels returns false.
TEST(LayoutMapping, ViewRectKeepsTheAspectByWideningOneAxis) {
  struct Case {
    const char* name;
    TDoubleRect rect;
    bool keepAspect;
    int width, height;
    bool taken;
    TDoubleRect world;
  } cases[] = {
      {"taller: widened", {0, 0, 100, 100}, true, 100, 50, true, {0, 0, 200, 100}},
      {"wider: heightened", {0, 0, 400, 100}, true, 100, 50, true, {0, 0, 400, 200}},
      {"same aspect", {0, 0, 200, 100}, true, 100, 50, true, {0, 0, 200, 100}},
      {"corners swapped", {100, 100, 0, 0}, true, 100, 50, true, {0, 0, 200, 100}},
      {"without aspect", {10, 20, 30, 25}, false, 100, 50, true, {10, 20, 30, 25}},
      {"empty width", {5, 0, 5, 10}, true, 100, 50, false, {}},
      {"empty height", {0, 3, 10, 3}, true, 100, 50, false, {}},
      {"no pixels", {0, 0, 10, 10}, true, 0, 50, false, {}},
  };
  for (const Case& c : cases) {
    // The -1 sentinel is compared only when the call reports success, so what a failing call
    // leaves in world is not checked.
    TDoubleRect world{-1, -1, -1, -1};
    EXPECT_EQ(ViewRectWorld(c.rect, c.keepAspect, c.width, c.height, world), c.taken) << c.name;
    if (c.taken) {
      EXPECT_EQ(world, c.world) << c.name;
    }
  }
}

TEST(LayoutMapping, VisibilityAndGripNearness) {
  const TLayoutMapping m = Mapping({0, -50, 100, 0}, 100, 50);
  struct Case {
    TDoubleRect bounds;
    bool visible;
  } cases[] = {
      {{10, -20, 30, -10}, true},   {{10, -20, 15, -15}, false},  // 5 pixels both ways is too small
      {{10, -20, 16, -19}, true},   {{101, -20, 130, -10}, false}, {{-30, -20, 0, -10}, true},
      {{10, 0, 30, 20}, true},      {{10, 0.5, 30, 20}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(m.IsVisibleIn(c.bounds), c.visible) << c.bounds.X0 << "," << c.bounds.Y0;
  double distance = 0;
  // With -1 as the first argument, 9.9 is near and 10 is not, so the cut-off is strict at 10 in
  // this one-unit-per-pixel mapping. With 3, hypot(2, 2) ≈ 2.83 is near and exactly 3 is not, and
  // distance receives the Euclidean length.
  EXPECT_TRUE(m.NearGrip(-1, distance, 0, 0, 9.9, 0));
  EXPECT_DOUBLE_EQ(distance, 9.9);
  EXPECT_FALSE(m.NearGrip(-1, distance, 0, 0, 10, 0));
  EXPECT_TRUE(m.NearGrip(3, distance, 0, 0, 2, -2));
  EXPECT_DOUBLE_EQ(distance, std::hypot(2, 2));
  EXPECT_FALSE(m.NearGrip(3, distance, 0, 0, 0, 3));
}

// Closed means the last point repeats the first. A straight vertex in between still passes, and so
// does a corner off by 0.01, so right angles are judged with a tolerance.
TEST(LayoutMapping, RightAngledOutlines) {
  struct Case {
    const char* name;
    std::vector<TDoublePoint> points;
    bool rightAngled;
  } cases[] = {
      {"rectangle", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true},
      {"with a straight vertex", {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true},
      {"open", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false},
      {"triangle", {{0, 0}, {10, 0}, {0, 10}, {0, 0}}, false},
      {"nearly square", {{0, 0}, {10, 0}, {10.01, 10}, {0, 10}, {0, 0}}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsClosedRightAngled(c.points.data(), static_cast<int>(c.points.size())), c.rightAngled) << c.name;
}

// Path texts in the toolkit's mapping (pixel = (x, -y)).
TEST(LayoutMapping, PathTextOfLinesCurvesAndRoundedCorners) {
  // The open polyline's cuts sit 4 from its inner vertex. With a 4-long first segment the cut is
  // held to half of it (2) while the other side keeps 4. A vertex ending a curve is not rounded,
  // and a sharp first vertex makes the path start and end on the vertex itself.
  struct Case {
    const char* name;
    std::string text, expected;
  } cases[] = {
      {"lines", Text({{0, 0}, {10, 0}, {10, -10}}, 0), "M0 0 L10 0 L10 10"},
      {"shifted", Text({{0, 0}, {10, 0}, {10, -10}}, 0, {}, {}, 5, -2), "M5 -2 L15 -2 L15 8"},
      {"single point", Text({{3, -4}}, 0), "M3 4"},
      {"curve then line", Text({{0, 0}, {0, -10}, {10, -10}, {10, 0}, {20, 0}}, 0, {true}),
       "M0 0 C0 10 10 10 10 0 L20 0"},
      {"curve flag too near the end is a line", Text({{0, 0}, {5, 0}, {5, -5}}, 0, {true}), "M0 0 L5 0 L5 5"},
      // A closed right-angled outline: cut points 5 from each vertex, control
      // points midway between vertex and cut points (halves away from zero).
      {"rounded rectangle", Text({{10, -10}, {30, -10}, {30, -30}, {10, -30}, {10, -10}}, 5),
       "M15 10 L25 10 C28 10 30 13 30 15 L30 25 C30 28 28 30 25 30 L15 30 C13 30 10 28 10 25 L10 15 C10 13 13 10 "
       "15 10"},
      {"sharp vertex stays square",
       Text({{10, -10}, {30, -10}, {30, -30}, {10, -30}, {10, -10}}, 5, {}, {false, false, true}),
       "M15 10 L25 10 C28 10 30 13 30 15 L30 30 L15 30 C13 30 10 28 10 25 L10 15 C10 13 13 10 15 10"},
      {"sharp first vertex keeps the start", Text({{10, -10}, {30, -10}, {30, -30}, {10, -30}, {10, -10}}, 5, {}, {true}),
       "M10 10 L25 10 C28 10 30 13 30 15 L30 25 C30 28 28 30 25 30 L15 30 C13 30 10 28 10 25 L10 10"},
      // Not right-angled: both control points at the vertex.
      {"triangle", Text({{0, 0}, {20, 0}, {0, -20}, {0, 0}}, 2),
       "M2 0 L18 0 C20 0 20 0 19 1 L1 19 C0 20 0 20 0 18 L0 2 C0 0 0 0 2 0"},
      {"open polyline rounds inner vertices only", Text({{0, 0}, {10, 0}, {10, -10}}, 4),
       "M0 0 L6 0 C10 0 10 0 10 4 L10 10"},
      {"radius beyond half a segment", Text({{0, 0}, {4, 0}, {4, -10}}, 4), "M0 0 L2 0 C4 0 4 0 4 4 L4 10"},
      {"curves are not rounded", Text({{0, 0}, {0, -10}, {10, -10}, {10, 0}, {20, 0}, {20, -10}}, 3, {true}),
       "M0 0 C0 10 10 10 10 0 L17 0 C20 0 20 0 20 3 L20 10"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

// The corners are taken in order left, top, right, bottom, with corner 2 at angle 0.
TEST(LayoutMapping, EllipseOutlines) {
  const TDoublePoint corners[4] = {{-10, 0}, {0, 5}, {10, 0}, {0, -5}};
  // Corner 2 is angle 0; 90 degrees counter-clockwise reaches the top.
  const auto quarter = EllipsePoints(corners, 0, 90, true, {0, 0}, 0);
  // The arc is sampled every 5 degrees by default: 90 / 5 + 1 = 19 points. A closed sector adds
  // the centre and then the first point again.
  ASSERT_EQ(quarter.size(), 21u);  // 19 arc points, the centre, the first again
  EXPECT_NEAR(quarter[0].X, 10, 1e-9);
  EXPECT_NEAR(quarter[0].Y, 0, 1e-9);
  EXPECT_NEAR(quarter[18].X, 0, 1e-9);
  EXPECT_NEAR(quarter[18].Y, 5, 1e-9);
  EXPECT_EQ(quarter[19], (TDoublePoint{0, 0}));
  EXPECT_EQ(quarter[20], quarter[0]);
  // A negative sweep walks clockwise: downwards first.
  const auto clockwise = EllipsePoints(corners, 0, -90, false, {0, 0}, 0);
  ASSERT_EQ(clockwise.size(), 19u);
  EXPECT_LT(clockwise[1].Y, 0);
  EXPECT_NEAR(clockwise.back().Y, -5, 1e-9);
  // A full ellipse is not closed into a sector; its last point is its first.
  const auto full = EllipsePoints(corners, 30, 360, true, {0, 0}, 0);
  // 360 / 5 + 1 = 73 points, with no centre added even though the closing flag is set.
  EXPECT_EQ(full.size(), 73u);
  EXPECT_NEAR(full.back().X, full.front().X, 1e-9);
  // Turned by the angle about the origin.
  const auto turned = EllipsePoints(corners, 0, 90, false, {0, 0}, std::numbers::pi / 2);
  // A turn of pi/2 carries the start at (10, 0) to (0, -10), opposite to the direction a positive
  // sweep walks.
  EXPECT_NEAR(turned[0].X, 0, 1e-9);
  EXPECT_NEAR(turned[0].Y, -10, 1e-9);
  // Smaller steps give more points, never more than 5 degrees apart.
  EXPECT_EQ(EllipsePoints(corners, 0, 90, false, {0, 0}, 0, 1).size(), 91u);
  EXPECT_TRUE(EllipsePoints(corners, NAN, 90, false, {0, 0}, 0).empty());
}
