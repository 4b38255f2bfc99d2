// The basic shapes: edgedables, rectangles, lines with arrowheads,
// connectors, points and ellipses. Hit tests, bounds, grips, properties,
// editing, the stored form (current and older versions), rendering against
// reference images and the exports read by outside programs.
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

// Before <windows.h>, which renames RegisterClass to RegisterClassW.
#include "odb/TODB.h"

#include "GraphicsTestSupport.h"
#include "DrawableTestHost.h"
#include "TestSupport.h"
#include "classlib/TCanvas.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "graphics/ImageOperations.h"
#include "graphics/PlaneGeometry.h"
#include "graphics/TPngObject.h"
#include "graphics/drawables/ExportWriters.h"
#include "graphics/drawables/TEllipse.h"
#include "graphics/drawables/TGraphConnector.h"
#include "graphics/drawables/TLayout.h"
#include "graphics/drawables/TLine.h"
#include "graphics/drawables/TPixPoint.h"
#include "graphics/drawables/TRectangle.h"
#include "odb/TUndoRedo.h"

#undef RegisterClass

namespace {

// Tests give angles in degrees and convert them with this constant before they reach the
// drawables, which take radians, as the stored rotation checked against 20 * Pi / 180 shows.
constexpr double Pi = std::numbers::pi;

// The comma expression runs InstallTestShadow once during static initialisation, before any test
// body, so every shape given a shadow in these tests uses the same shadow; the bounds test relies
// on it being a point at (40, -90) with pen 1.
const bool ShadowInstalled = (InstallTestShadow(), true);

// A host that owns its drawables, records when asked and shows them in a
// view of 400 x 400 pixels on the world (0, -400)-(400, 0).
class TShapeHost : public TTestHost {
public:
  // 400 pixels over 400 world units puts one unit on each pixel, and with y going up in the world
  // a world point (x, -y) lands on pixel (x, y).
  TShapeHost() {
    View.SetPixelSize(400, 400);
    View.SetWorld({0, -400, 400, 0});
  }
  // SetControl is the only step: it ties the drawable to this host, and the connector tests later
  // find it in the host's List, erase it from there and delete the raw pointer themselves.
  template <class T>
  T* Add(T* drawable) {
    drawable->SetControl(this);
    return drawable;
  }
  // -1 here differs from the starting -2, so a test can tell a cleared active point from one never
  // touched.
  void ClearActivePoint() override { ActivePoint = -1; }
  void SetActivePoint(TDrawable& drawable, int index) override {
    ActiveDrawable = &drawable;
    ActivePoint = index;
  }
  // Drawables that need pixel tolerances while editing, such as finding a grip under a dragged
  // connector end, reach this layout through the host.
  TLayout* ViewLayout() override { return &View; }

  TLayout View;
  // -2 until the drawable calls ClearActivePoint or SetActivePoint; the creation test expects 2
  // after one press adds a third point.
  int ActivePoint = -2;
  TDrawable* ActiveDrawable = nullptr;
};

// A rectangle keeps five points with the last on the first, so corner indices 0 and 4 name the
// same place in the grip and drag tests.
std::unique_ptr<TRectangle> Rect(double x0, double y0, double x1, double y1) {
  auto r = std::make_unique<TRectangle>();
  r->SetCorners(x0, y0, x1, y1);
  return r;
}

template <class T>
std::unique_ptr<T> Shape(std::vector<TDoublePoint> points) {
  auto s = std::make_unique<T>();
  s->SetPointCount(static_cast<int>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) s->SetPointRaw(static_cast<int>(i), points[i].X, points[i].Y);
  return s;
}

// The defaults give a full closed ellipse: angles in degrees, start measured from the right end, a
// positive sweep going towards the top, and closed meaning a sector drawn back through the centre.
std::unique_ptr<TEllipse> Ellipse(double x0, double y0, double x1, double y1, double start = 0, double sweep = 360,
                                  bool closed = true) {
  auto e = std::make_unique<TEllipse>();
  e->SetBox(x0, y0, x1, y1);
  e->SetArcRaw(start, sweep, closed);
  return e;
}

// A layout of width x height pixels on the world (0, -height)-(width, 0)
// times the scale, cleared to white.
std::unique_ptr<TLayout> View(int width, int height, double scale = 1) {
  // With scale 2 a 200-pixel view covers 400 world units, so a pixel-based tolerance covers twice
  // as many units; the hit tests use that to show tolerances are pixels and distances are world
  // units.
  auto layout = std::make_unique<TLayout>();
  layout->SetPixelSize(width, height);
  layout->SetWorld({0, -height * scale, width * scale, 0});
  // Clearing to opaque white is what the pixel checks compare against as the unmarked colour.
  layout->Clear(0xFFFFFFFF);
  return layout;
}

// Rotation is about the given centre; a turn of +90 takes an ellipse's right end (40, 0) to (0,
// -40), so positive degrees turn clockwise with y going up.
void Turn(TDrawable& d, TDoublePoint centre, double degrees) { d.RotateAround(centre, degrees * Pi / 180); }

// Both coordinates must lie within the tolerance on their own, a square rather than a circle
// around b.
bool Near(TDoublePoint a, TDoublePoint b, double tolerance = 1e-9) {
  return std::fabs(a.X - b.X) <= tolerance && std::fabs(a.Y - b.Y) <= tolerance;
}

// The connector's path is orthogonal: consecutive vertices share x or y and
// every handle sits in the middle of its segment.
::testing::AssertionResult Orthogonal(const TGraphConnector& c) {
  // Even indices are vertices and odd ones the handles between them, so each step of 2 looks at
  // one segment: for five points, segments 0-2 and 2-4 with handles 1 and 3.
  const auto& p = c.Points();
  for (size_t i = 0; i + 2 < p.size(); i += 2) {
    // A segment is slanted only when it changes both x and y by more than 1e-9; a zero-length
    // segment passes.
    if (std::fabs(p[i].X - p[i + 2].X) > 1e-9 && std::fabs(p[i].Y - p[i + 2].Y) > 1e-9)
      return ::testing::AssertionFailure() << "segment " << i << " is slanted";
    if (!Near(p[i + 1], MidPoint(p[i].X, p[i].Y, p[i + 2].X, p[i + 2].Y)))
      return ::testing::AssertionFailure() << "handle " << i + 1 << " is off its segment's middle";
  }
  // Checked after the loop: an even count would end on a handle, and the loop would have stopped
  // before the last point.
  if (p.size() % 2 == 0) return ::testing::AssertionFailure() << "an even number of points";
  return ::testing::AssertionSuccess();
}

}  // namespace

// ---- Hit tests and bounds.

TEST(Shapes, HitTestsInsideOnTheOutlineAndOutside) {
  // Each shape is built once and shared by several cases; every case asks for a fresh layout at
  // its own scale, so no case depends on the last one's drawing.
  auto filledRect = Rect(50, -150, 150, -50);
  filledRect->SetFillColor(0x00FF00);
  auto openRect = Rect(50, -150, 150, -50);
  auto turnedRect = Rect(50, -150, 150, -50);
  turnedRect->SetFillColor(0x00FF00);
  // Turning the 100-unit square by 45 degrees about its centre moves its corners onto the axes,
  // 70.7 units away: (100, -170.7) is now a corner region, so (100, -165) lies inside while the
  // old corner (55, -55) falls outside.
  Turn(*turnedRect, {100, -100}, 45);
  auto line = Shape<TLine>({{20, -20}, {120, -20}, {120, -120}});
  line->SetFillColor(0xFFFFFF);  // a filled line tests its polygon too
  auto connector = Shape<TGraphConnector>({{50, -150}, {100, -150}, {150, -150}, {150, -100}, {150, -50}});
  connector->SetFillColor(0xFFFFFF);
  auto filledEllipse = Ellipse(50, -150, 150, -50);
  filledEllipse->SetFillColor(0x0000FF);
  auto arc = Ellipse(50, -150, 150, -50, 0, 90, false);
  // The 200 x 40 ellipse turned by 90 degrees stands 40 wide and 200 high: (100, -10) is 90 above
  // the centre, inside the half-height of 100, and (10, -100) is 90 to the left, outside the
  // half-width of 20.
  auto turnedEllipse = Ellipse(0, -120, 200, -80);  // 200 wide, 40 high
  turnedEllipse->SetFillColor(0x0000FF);
  Turn(*turnedEllipse, {100, -100}, 90);
  // The point's cases show a box test with a Euclidean distance: (109, -109) is 9 pixels off on
  // each axis, hits and reports 12.73, while (110, -100) at exactly 10 pixels misses.
  auto point = Shape<TPixPoint>({{100, -100}});
  struct TCase {
    const char* Name;
    TDrawable* Shape;
    double Scale;
    int Mode;
    TDoublePoint At;
    bool Hit;
    double Distance;  // when hit; -1: not checked
  } cases[] = {
      {"filled rectangle inside", filledRect.get(), 1, 0, {100, -100}, true, 0},
      {"filled rectangle in mode 1 tests the outline", filledRect.get(), 1, 1, {100, -100}, false, -1},
      {"filled rectangle near its edge", filledRect.get(), 1, 1, {100, -56}, true, 6},
      {"open rectangle inside", openRect.get(), 1, 0, {100, -100}, false, -1},
      {"open rectangle within the tolerance", openRect.get(), 1, 0, {159.5, -100}, true, 9.5},
      {"open rectangle just beyond it", openRect.get(), 1, 0, {160, -100}, false, -1},
      {"open rectangle, tolerance in pixels", openRect.get(), 2, 0, {165, -100}, true, 15},
      {"turned rectangle: its old corner is outside", turnedRect.get(), 1, 0, {55, -55}, false, -1},
      {"turned rectangle: its new corner", turnedRect.get(), 1, 0, {100, -165}, true, 0},
      {"line on its second segment", line.get(), 1, 1, {125, -70}, true, 5},
      {"filled line inside its polygon", line.get(), 1, 0, {100, -40}, true, 0},
      {"line far away", line.get(), 1, 0, {20, -120}, false, -1},
      {"connector ignores its fill", connector.get(), 1, 0, {100, -100}, false, -1},
      {"connector on its path", connector.get(), 1, 0, {147, -120}, true, 3},
      {"filled ellipse inside", filledEllipse.get(), 1, 0, {100, -100}, true, 0},
      {"filled ellipse beyond the outline", filledEllipse.get(), 1, 0, {100, -38}, false, -1},
      {"filled ellipse on the outline", filledEllipse.get(), 1, 0, {100, -45}, true, -1},
      {"arc: the quarter it draws", arc.get(), 1, 0, {150 - 14.64, -100 + 35.36}, true, -1},
      {"arc: not the other quarters", arc.get(), 1, 0, {50, -100}, false, -1},
      {"turned ellipse stands upright", turnedEllipse.get(), 1, 0, {100, -10}, true, 0},
      {"turned ellipse no longer lies", turnedEllipse.get(), 1, 0, {10, -100}, false, -1},
      {"point within 10 pixels", point.get(), 1, 0, {109, -109}, true, std::hypot(9, 9)},
      {"point at 10 pixels", point.get(), 1, 0, {110, -100}, false, -1},
      {"point, pixels at scale 2", point.get(), 2, 0, {115, -100}, true, 15},
  };
  // The open rectangle's edge at x = 150 gives the tolerance: 9.5 units away hits, 10 misses; at
  // scale 2 a point 15 units away is 7.5 pixels off, hits and reports 15.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto layout = View(200, 200, c.Scale);
    // Starting at -1 makes an unwritten distance visible, though it is only compared when a hit is
    // expected and the case gives a distance of 0 or more.
    double distance = -1;
    EXPECT_EQ(c.Shape->HitTest(*layout, c.Mode, distance, c.At.X, c.At.Y), c.Hit);
    if (c.Hit && c.Distance >= 0) EXPECT_NEAR(distance, c.Distance, 1e-6);
  }
}

TEST(Shapes, BoundsWithAndWithoutTheShadow) {
  // Pen width 4 widens these bounds by 3 on each side, 10 to 7 and 50 to 53, for both the plain
  // and the full bounds.
  auto rect = Rect(10, -60, 50, -20);
  rect->SetPenWidth(4);
  auto shaded = Rect(10, -60, 50, -20);
  shaded->SetPenWidth(0);
  // Only the full bounds take in the shadow: its point at y -90 with pen 1 pushes Y0 to -91, while
  // the plain bounds stay the rectangle's own.
  shaded->SetShadow(0, 30);  // the test shadow: a point at (40, -90), pen 1
  auto ellipse = Ellipse(0, -40, 80, 0);
  ellipse->SetPenWidth(1);
  // With centre (40, -20) and radii 40 and 20, the quarter from 0 to 90 degrees spans x 40 to 80
  // and y -20 to 0; the sector adds only the centre, already a corner of that box, so both give
  // the same bounds.
  auto quarter = Ellipse(0, -40, 80, 0, 0, 90, false);
  quarter->SetPenWidth(0);
  auto sector = Ellipse(0, -40, 80, 0, 0, 90, true);
  sector->SetPenWidth(0);
  // A single point has zero-size bounds at its position whatever its pen.
  auto point = Shape<TPixPoint>({{7, -9}});
  struct TCase {
    const char* Name;
    TDrawable* Shape;
    TDoubleRect Plain, Full;
  } cases[] = {
      {"rectangle, pen 4", rect.get(), {7, -63, 53, -17}, {7, -63, 53, -17}},
      {"rectangle with a shadow", shaded.get(), {10, -60, 50, -20}, {10, -91, 50, -20}},
      {"ellipse, pen 1", ellipse.get(), {-1, -41, 81, 1}, {-1, -41, 81, 1}},
      {"quarter arc", quarter.get(), {40, -20, 80, 0}, {40, -20, 80, 0}},
      {"quarter sector", sector.get(), {40, -20, 80, 0}, {40, -20, 80, 0}},
      {"point", point.get(), {7, -9, 7, -9}, {7, -9, 7, -9}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDoubleRect r;
    // The false argument asks for bounds without the shadow and true for them with it, as the
    // shaded rectangle's two expected boxes show.
    c.Shape->GetBounds(false, r);
    EXPECT_TRUE(Near({r.X0, r.Y0}, {c.Plain.X0, c.Plain.Y0}, 1e-9) && Near({r.X1, r.Y1}, {c.Plain.X1, c.Plain.Y1}, 1e-9))
        << r.X0 << " " << r.Y0 << " " << r.X1 << " " << r.Y1;
    c.Shape->GetBounds(true, r);
    EXPECT_TRUE(Near({r.X0, r.Y0}, {c.Full.X0, c.Full.Y0}, 1e-9) && Near({r.X1, r.Y1}, {c.Full.X1, c.Full.Y1}, 1e-9))
        << r.X0 << " " << r.Y0 << " " << r.X1 << " " << r.Y1;
  }
  // The full bounds are kept until the ellipse changes.
  TDoubleRect r;
  ellipse->GetBounds(true, r);
  // Asking for the full bounds leaves them cached on the ellipse.
  EXPECT_TRUE(ellipse->CachedBounds());
  ellipse->SetSweep(90);
  // Changing the sweep drops the cache, so the next call recomputes: the quarter's box with pen 1
  // starts at x 39, the centre's 40 less one.
  EXPECT_FALSE(ellipse->CachedBounds());
  ellipse->GetBounds(true, r);
  EXPECT_NEAR(r.X0, 39, 1e-9) << "the quarter's bounds now";
}

TEST(Shapes, GripsAreFoundNearestFirstAndConnectorHandlesAreDiamonds) {
  auto layout = View(100, 100);
  auto rect = Rect(10, -90, 90, -10);
  int index = -1;
  // In the 100-pixel view the top-right corner (90, -10) is point 2, two pixels from (88, -12) on
  // each axis; -1 skips no point.
  EXPECT_TRUE(rect->FindGrip(*layout, -1, index, 88, -12));
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(rect->FindGrip(*layout, -1, index, 12, -88));
  EXPECT_EQ(index, 4) << "points 0 and 4 coincide: the higher index stays";
  // Passing 4 as the point to skip makes the search return the other point on that spot, so a drag
  // can reach point 0 under point 4.
  EXPECT_TRUE(rect->FindGrip(*layout, 4, index, 12, -88));
  EXPECT_EQ(index, 0) << "skipping 4";
  // The centre of an 80-unit rectangle is far from every grip.
  EXPECT_FALSE(rect->FindGrip(*layout, -1, index, 50, -50));

  // Vertices draw squares, handles diamonds: a square has its corner where a
  // diamond has none.
  auto connector = Shape<TGraphConnector>({{20, -50}, {50, -50}, {80, -50}});
  // The connector's points lie on pixel row 50: vertices at x 20 and 80, the handle at x 50.
  connector->DrawGrips(*layout);
  // A pixel counts as drawn when it is anything but the opaque white the view was cleared to.
  const auto drawn = [&](int x, int y) { return !(PixelAt(*layout->Bitmap(), x, y) == TBgra{255, 255, 255, 255}); };
  EXPECT_TRUE(drawn(20 + 3, 50 + 3)) << "square corner";
  EXPECT_FALSE(drawn(50 + 3, 50 + 3)) << "no corner on the diamond";
  EXPECT_TRUE(drawn(50 + 3, 50)) << "the diamond's tip";
}

// ---- Properties.

TEST(Shapes, PropertiesByIndex) {
  auto edged = std::make_unique<TEdgedable>();
  auto line = Shape<TLine>({{0, 0}, {10, 0}});
  auto ellipse = Ellipse(0, 0, 10, 10);
  struct TCase {
    TDrawable* Shape;
    int Count, Index;
    const char* Name;
    int Kind;
    const char16_t* Set;
    const char16_t* Read;
  } cases[] = {
      {edged.get(), 9, 3, "krawędź - zaokrąglenie", 2, u"4.5", u"4.5"},
      {edged.get(), 9, 4, "wypełnienie - kolor", 6, u"255", u"255"},
      {edged.get(), 9, 8, "kąt obrotu", 15, u"90", u"90"},
      {line.get(), 11, 3, "krawędź - zaokrąglenie", 2, u"2", u"2"},
      {line.get(), 11, 9, "początek", 12, u"Strzałka", u"1"},
      {line.get(), 11, 10, "koniec", 12, u"1", u"1"},
      {line.get(), 11, 10, "koniec", 12, u"Brak", u"0"},
      {ellipse.get(), 10, 0, "kąt początkowy", 2, u"30", u"30"},
      {ellipse.get(), 10, 1, "kąt (0-360)", 2, u"-90", u"-90"},
      {ellipse.get(), 10, 2, "krawędź - kolor", 6, u"128", u"128"},
      {ellipse.get(), 10, 9, "kąt obrotu", 15, u"45", u"45"},
  };
  for (const TCase& c : cases) {
    // The trace names the class and index, since several cases share a class.
    SCOPED_TRACE(std::string(c.Shape->ClassName()) + " " + std::to_string(c.Index));
    EXPECT_EQ(c.Shape->PropertyCount(), c.Count);
    // Values go in as text, as an editor passes them; an arrow can be set by its name or by its
    // number, and both read back as the number.
    c.Shape->SetProperty(c.Index, c.Set);
    std::u16string name, value;
    int kind = 0;
    c.Shape->GetProperty(c.Index, name, kind, value);
    // Names are compared after the UTF-8 literal is turned into CP1250 and then widened, the form
    // the drawables hand out.
    EXPECT_EQ(name, TestWide(Utf8ToCp1250(c.Name)));
    EXPECT_EQ(kind, c.Kind);
    EXPECT_EQ(value, c.Read);
  }
  EXPECT_EQ(edged->CornerRadius(), 4.5);
  EXPECT_EQ(line->StartArrow(), 1);
  // Setting a start arrow on a line without fill also gave it a white fill.
  EXPECT_EQ(line->FillColor(), 0xFFFFFFu) << "an arrow gives the line a white fill";
  EXPECT_EQ(ellipse->StartAngle(), 30);
  EXPECT_EQ(ellipse->Sweep(), -90);
  // An unknown arrow name and a non-numeric angle throw EConvertError rather than leaving a value
  // set.
  EXPECT_THROW(line->SetProperty(9, u"Grot"), EConvertError);
  EXPECT_THROW(ellipse->SetProperty(0, u"x"), EConvertError);
}

// ---- Editing.

TEST(Shapes, TurnedRectangleKeepsRightAnglesWhenACornerIsDragged) {
  // Corner 4 is included because it shares its place with corner 0, and dragging either must keep
  // them together.
  for (const int corner : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(corner);
    auto rect = Rect(0, -40, 60, 0);
    Turn(*rect, {30, -20}, 30);
    // The same target for every corner: whichever corner is dragged must land exactly on (-10, 15)
    // while the shape stays a rectangle turned by the same amount.
    rect->SetPoint(corner, {-10, 15});
    const auto& p = rect->Points();
    EXPECT_TRUE(Near(p[corner], {-10, 15}, 1e-9));
    EXPECT_TRUE(Near(p[0], p[4], 1e-9));
    for (int i = 0; i < 4; ++i) {
      // For corner b between a and c the dot product of edges a-b and b-c is zero only at a right
      // angle.
      const TDoublePoint a = p[i], b = p[(i + 1) % 4], c = p[(i + 2) % 4];
      const double dot = (b.X - a.X) * (c.X - b.X) + (b.Y - a.Y) * (c.Y - b.Y);
      EXPECT_NEAR(dot, 0, 1e-6) << "corner " << (i + 1) % 4;
    }
    // The side opposite the dragged corner stays.
    const int opposite = (corner % 4 + 2) % 4;
    auto untouched = Rect(0, -40, 60, 0);
    Turn(*untouched, {30, -20}, 30);
    EXPECT_TRUE(Near(p[opposite], untouched->GetPoint(opposite), 1e-9));
  }
  auto rect = Rect(0, 0, 10, 10);
  // Turning a rectangle's corner into a curve is refused; the point count stays 5.
  rect->MakeCurve(0);
  EXPECT_EQ(rect->PointCount(), 5) << "a rectangle has no curves";
}

TEST(Shapes, EllipseAxesFollowAnEditedEnd) {
  auto ellipse = Ellipse(0, -40, 100, 0);  // centre (50, -20)
  // The opposite end (50, -40) stays put, so the vertical axis now runs from -40 to 10 and the
  // centre moves to y -15, taking the side ends 0 and 2 with it.
  ellipse->SetPoint(1, {50, 10});          // the upper end higher
  EXPECT_EQ(ellipse->GetPoint(3), (TDoublePoint{50, -40}));
  EXPECT_EQ(ellipse->GetPoint(0).Y, -15);
  EXPECT_EQ(ellipse->GetPoint(2), (TDoublePoint{100, -15}));
  // Again the opposite end stays: the left end at x 0 and the new right end at 120 put the centre,
  // and so ends 1 and 3, at x 60.
  ellipse->SetPoint(2, {120, -15});
  EXPECT_EQ(ellipse->GetPoint(1).X, 60);
  EXPECT_EQ(ellipse->GetPoint(3), (TDoublePoint{60, -40}));
}

TEST(Shapes, LineArrowsFillAndCreation) {
  auto line = Shape<TLine>({{0, 0}, {0, 0}, {0, 40}});
  // A plain line starts without fill.
  EXPECT_EQ(line->FillColor(), DrawableNoColour);
  line->SetEndArrow(LineArrowHead);
  // The first arrow brings a white fill, as the property test saw.
  EXPECT_EQ(line->FillColor(), 0xFFFFFFu);
  line->SetFillColor(0x123456);
  line->SetStartArrow(LineArrowHead);
  EXPECT_EQ(line->FillColor(), 0x123456u) << "a fill is kept";

  // The start arrow points away from the first point that differs: the
  // second one coincides with the tip.
  const std::vector<TDoublePoint> head = line->ArrowHead(false);
  ASSERT_EQ(head.size(), 4u);
  EXPECT_EQ(head[0], (TDoublePoint{0, 0}));
  EXPECT_TRUE(Near(MidPoint(head[1].X, head[1].Y, head[2].X, head[2].Y), {0, 20}));
  EXPECT_NEAR(PointDistance(head[1], head[2]), 15, 1e-9);
  const std::vector<TDoublePoint> end = line->ArrowHead(true);
  // The end arrow's tip is (0, 40) and its base sits 20 back along the line, again at (0, 20).
  EXPECT_TRUE(Near(MidPoint(end[1].X, end[1].Y, end[2].X, end[2].Y), {0, 20}));

  // Creating: each press fixes a point and a new last one follows.
  TShapeHost host;
  // The two-point line is given to the host as if just begun; released, so the test deletes
  // nothing here.
  TLine* created = host.Add(Shape<TLine>({{0, 0}, {5, 5}}).release());
  bool discard = false;
  created->DiscardOnCancel(&host, discard);
  // A line that would be left with fewer than 3 points on cancel asks to be thrown away.
  EXPECT_TRUE(discard) << "fewer than 3 points";
  bool handled = true;
  // A handled press fixes the current last point and appends a new one: from 2 points to 3, with
  // the new point 2 made active on this line.
  created->PointerDown(&host, 0, handled, true, 30, 40);
  EXPECT_EQ(created->PointCount(), 3);
  EXPECT_EQ(host.ActivePoint, 2);
  EXPECT_EQ(host.ActiveDrawable, created);
  created->DiscardOnCancel(&host, discard);
  EXPECT_FALSE(discard);
  handled = false;
  created->PointerDown(&host, 0, handled, true, 50, 50);
  // With handled false the press leaves the line alone.
  EXPECT_EQ(created->PointCount(), 3) << "not handled";
}

TEST(Shapes, EllipseFlattening) {
  struct TCase {
    const char* Name;
    double Start, Sweep;
    bool Closed;
    int Count;
    TDoublePoint Second;  // the outline's second point
  } cases[] = {
      {"quarter sector", 0, 90, true, 19 + 2, {40 * std::cos(5 * Pi / 180), 20 * std::sin(5 * Pi / 180)}},
      {"quarter arc", 0, 90, false, 19, {40 * std::cos(5 * Pi / 180), 20 * std::sin(5 * Pi / 180)}},
      {"clockwise", 0, -90, true, 19 + 2, {40 * std::cos(5 * Pi / 180), -20 * std::sin(5 * Pi / 180)}},
      {"full ellipse, never a sector", 90, 360, true, 73, {-40 * std::sin(5 * Pi / 180), 20 * std::cos(5 * Pi / 180)}},
      {"short last step", 10, 12, false, 4, {40 * std::cos(15 * Pi / 180), 20 * std::sin(15 * Pi / 180)}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto e = Ellipse(-40, -20, 40, 20, c.Start, c.Sweep, c.Closed);
    TDoubleRect bounds;
    // Flatten also fills in the bounds of the points it returns.
    const TPointList outline = e->Flatten(bounds);
    ASSERT_EQ(outline.Count(), c.Count);
    EXPECT_TRUE(Near(outline[1], c.Second, 1e-9)) << outline[1].X << " " << outline[1].Y;
    // Only a closed part ellipse ends with the centre and then the first point again; the full
    // ellipse is excluded by its sweep.
    if (c.Closed && c.Sweep != 360) {
      EXPECT_TRUE(Near(outline[c.Count - 2], {0, 0})) << "the centre";
      EXPECT_EQ(outline[c.Count - 1], outline[0]) << "and back to the first point";
    }
  }
  // A turned ellipse flattens turned: 90 degrees puts the right end at the bottom.
  auto e = Ellipse(-40, -20, 40, 20);
  Turn(*e, {0, 0}, 90);
  TDoubleRect bounds;
  // The flattened outline starts at the right end, which a turn of +90 moved to (0, -40); the
  // bounds become 40 wide and 80 high.
  EXPECT_TRUE(Near(e->Flatten(bounds)[0], {0, -40}, 1e-9));
  EXPECT_TRUE(Near({bounds.X0, bounds.Y0}, {-20, -40}, 1e-9) && Near({bounds.X1, bounds.Y1}, {20, 40}, 1e-9));
}

// ---- Connectors.

TEST(Shapes, ConnectorFollowsTheDrawablesItJoins) {
  TShapeHost host;
  TRectangle* a = host.Add(Rect(20, -80, 80, -20).release());
  TRectangle* b = host.Add(Rect(200, -300, 260, -240).release());
  // Created with no ends; the ends are attached afterwards.
  TGraphConnector* c = host.Add(TGraphConnector::CreateConnector(nullptr, nullptr).release());
  // Port numbers are point indices on the joined drawable: point 2 of this rectangle is (80, -20)
  // and point 0 of b is (200, -300).
  c->AttachStart(a, 2);  // (80, -20)
  c->AttachEnd(b, 0);    // (200, -300)
  // Attaching records the connector on both drawables, each exactly once.
  EXPECT_EQ(a->Connectors(), (std::vector<TDrawable*>{c}));
  EXPECT_EQ(b->Connectors(), (std::vector<TDrawable*>{c}));
  // Rerouting puts the connector's ends on the current port positions and lays an orthogonal path
  // between them.
  c->Reroute(false);
  EXPECT_EQ(c->GetPoint(0), (TDoublePoint{80, -20}));
  EXPECT_EQ(c->GetPoint(c->PointCount() - 1), (TDoublePoint{200, -300}));
  EXPECT_TRUE(Orthogonal(*c));

  // Moving the rectangle moves the connector's end with the next reroute.
  b->MoveBy(40, 10);
  c->Reroute(true);
  EXPECT_EQ(c->GetPoint(c->PointCount() - 1), (TDoublePoint{240, -290}));
  EXPECT_EQ(c->GetPoint(0), (TDoublePoint{80, -20}));
  EXPECT_TRUE(Orthogonal(*c));
  EXPECT_EQ(c->EndDrawable(), b);

  // A port the drawable no longer has lets go of it.
  c->AttachEnd(b, 9);
  c->Reroute(false);
  EXPECT_EQ(c->EndDrawable(), nullptr);
  EXPECT_TRUE(b->Connectors().empty());

  // A drawable that goes takes its connector ends with it.
  host.List.erase(std::find(host.List.begin(), host.List.end(), a));
  a->SetControl(nullptr);
  EXPECT_EQ(c->StartDrawable(), nullptr) << "leaving the host detaches its connectors";
  delete a;
  // The second case detaches through deletion alone: b is deleted while still joined, and the
  // connector's start comes back empty.
  c->AttachStart(b, 1);
  std::erase(host.List, b);
  delete b;
  EXPECT_EQ(c->StartDrawable(), nullptr);
}

TEST(Shapes, ConnectorChangesUndoAndAFreeEndFindsANearGrip) {
  TShapeHost host;
  TRectangle* a = host.Add(Rect(20, -80, 80, -20).release());
  TRectangle* b = host.Add(Rect(200, -300, 260, -240).release());
  TGraphConnector* c = host.Add(TGraphConnector::CreateConnector(nullptr, nullptr).release());
  // Everything done between BeginGroup and EndGroup is undone by one Undo.
  host.FHistory.BeginGroup("Połącz"_cp);
  c->AttachStart(a, 2);
  c->Reroute(false);
  // Dragging the free end onto a grip of b attaches it there.
  c->SetPoint(c->PointCount() - 1, {258, -302});
  // No update reaches the host while the group is open.
  EXPECT_EQ(host.Updates, 0);
  host.FHistory.EndGroup();
  EXPECT_EQ(c->EndDrawable(), b);
  EXPECT_EQ(c->EndPort(), 1);
  EXPECT_TRUE(Orthogonal(*c));
  // The single undo removes both attachments and clears both rectangles' connector lists.
  host.FHistory.Undo();
  EXPECT_EQ(c->StartDrawable(), nullptr);
  EXPECT_EQ(c->EndDrawable(), nullptr);
  EXPECT_TRUE(a->Connectors().empty());
  EXPECT_TRUE(b->Connectors().empty());
  host.FHistory.Redo();
  EXPECT_EQ(c->StartDrawable(), a);
  EXPECT_EQ(c->EndDrawable(), b);
  EXPECT_EQ(b->Connectors(), (std::vector<TDrawable*>{c}));

  // Dragging the end away from every grip detaches it.
  host.FHistory.BeginGroup("Odłącz"_cp);
  // (350, -150) is far from every grip of both rectangles.
  c->SetPoint(c->PointCount() - 1, {350, -150});
  host.FHistory.EndGroup();
  EXPECT_EQ(c->EndDrawable(), nullptr);
  EXPECT_TRUE(b->Connectors().empty());
}

TEST(Shapes, ConnectorEditingStaysOrthogonal) {
  TShapeHost host;
  // From (0, 0) right to (100, 0), down to (100, -100), right to (200, -100).
  TGraphConnector* c = host.Add(
      Shape<TGraphConnector>({{0, 0}, {50, 0}, {100, 0}, {100, -50}, {100, -100}, {150, -100}, {200, -100}}).release());
  ASSERT_TRUE(Orthogonal(*c));

  // An inner vertex takes the neighbours it was in line with along.
  c->SetPoint(2, {120, 10});
  EXPECT_EQ(c->GetPoint(0), (TDoublePoint{0, 10}));
  EXPECT_EQ(c->GetPoint(4), (TDoublePoint{120, -100}));
  EXPECT_TRUE(Orthogonal(*c));

  // The handle of an inner segment moves it across.
  c->SetPoint(3, {140, -50});
  EXPECT_EQ(c->GetPoint(2).X, 140);
  EXPECT_EQ(c->GetPoint(4).X, 140);
  EXPECT_EQ(c->PointCount(), 7);
  EXPECT_TRUE(Orthogonal(*c));

  // The handle of the first segment splits it; the ends stay and the drag
  // goes on with the handle of the middle piece.
  c->SetPoint(1, {70, 30});
  EXPECT_EQ(c->PointCount(), 15);
  EXPECT_EQ(host.ActivePoint, 5);
  EXPECT_EQ(c->GetPoint(0), (TDoublePoint{0, 10}));
  EXPECT_EQ(c->GetPoint(4).Y, 30);
  EXPECT_EQ(c->GetPoint(6).Y, 30);
  EXPECT_TRUE(Orthogonal(*c));
  // The middle piece's handle now moves it as an inner segment would.
  c->SetPoint(5, {70, 50});
  EXPECT_EQ(c->PointCount(), 15) << "the middle piece moves without another split";
  EXPECT_EQ(c->GetPoint(4).Y, 50);

  // Putting the middle piece back in line makes its vertices removable.
  c->SetPoint(5, {70, 10});
  // With the middle piece back on y 10 the split pieces lie on one line, and Simplify removes the
  // extra vertices and their handles, back to 7 points.
  c->Simplify();
  EXPECT_EQ(c->PointCount(), 7);
  EXPECT_EQ(c->GetPoint(0), (TDoublePoint{0, 10}));
  EXPECT_EQ(c->GetPoint(2), (TDoublePoint{140, 10}));
  EXPECT_TRUE(Orthogonal(*c));
}

TEST(Shapes, ConnectorSplitAndSimplify) {
  auto c = Shape<TGraphConnector>({{0, 0}, {30, 0}, {60, 0}});
  // Splitting the 60-long segment gives three pieces of 20 joined by zero-length segments:
  // vertices 0, 20, 20, 40, 40, 60 with their handles between, 11 points in all.
  c->SplitSegment(0);
  const std::vector<double> xs = {0, 10, 20, 20, 20, 30, 40, 40, 40, 50, 60};
  ASSERT_EQ(c->PointCount(), 11);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(c->GetPoint(i), (TDoublePoint{xs[static_cast<size_t>(i)], 0})) << i;
  c->Simplify();
  EXPECT_EQ(c->Points(), (std::vector<TDoublePoint>{{0, 0}, {30, 0}, {60, 0}}));

  // A middle vertex on the straight line between its neighbours goes with its handle.
  auto d = Shape<TGraphConnector>({{0, 0}, {0, 10}, {0, 20}, {0, 30}, {0, 40}, {20, 40}, {40, 40}});
  // Vertex (0, 20) lies on the line from (0, 0) to (0, 40), so it and one handle go; the handle
  // left between those ends is at their middle, (0, 20), and 7 points become 5.
  d->Simplify();
  EXPECT_EQ(d->Points(), (std::vector<TDoublePoint>{{0, 0}, {0, 20}, {0, 40}, {20, 40}, {40, 40}}));

  // A new connector starts with all five points at the first position.
  auto fresh = Shape<TGraphConnector>({{0, 0}, {0, 0}});
  // Moving the second point of a two-point connector makes it a five-point connector with every
  // point at the new position.
  fresh->SetPoint(1, {7, 8});
  EXPECT_EQ(fresh->Points(), std::vector<TDoublePoint>(5, TDoublePoint{7, 8}));
}

// ---- Stored form.

namespace {

// One drawing with a rounded, filled, shadowed rectangle, a station, a line with an arrow and a
// sharp corner, a turned closed ellipse, a point and a connector between the rectangle and the
// ellipse.
struct TShapesDrawing {
  std::vector<std::unique_ptr<TDrawable>> Items;
  TShapesDrawing() {
    auto rect = Rect(10, -90, 110, -10);
    rect->SetCornerRadiusRaw(8);
    rect->SetFillColor(0x40A0E0);
    // Each SetShadow call sets one shadow value by index; index 2 is the colour read back after
    // the round trip.
    rect->SetShadow(0, 6);
    rect->SetShadow(2, 0x445566);
    auto station = std::make_unique<TStation>();
    station->SetCorners(150, -60, 190, -20);
    auto line = Shape<TLine>({{10, -150}, {60, -120}, {110, -150}});
    line->SetArrowsRaw(LineArrowHead, LineArrowNone);
    line->SetSharp(1, true);
    auto ellipse = Ellipse(200, -180, 300, -120, 30, -120, true);
    Turn(*ellipse, {250, -150}, 20);
    auto point = Shape<TPixPoint>({{5, -5}});
    // The connector goes into Items first although its ends come later, so the stored form must
    // resolve references to objects written after it.
    auto connector = TGraphConnector::CreateConnector(rect.get(), ellipse.get(), 2, 1);
    Items.push_back(std::move(connector));
    Items.push_back(std::move(rect));
    Items.push_back(std::move(station));
    Items.push_back(std::move(line));
    Items.push_back(std::move(ellipse));
    Items.push_back(std::move(point));
  }
  std::vector<TDrawable*> List() const { return ListOf(Items); }
};


}  // namespace

TEST(ShapesStoredForm, DrawingRoundTripsWithShadowAndConnector) {
  std::string written;
  std::vector<std::unique_ptr<TDrawable>> read;
  {
    TShapesDrawing drawing;
    // Written and read inside this scope so the drawables read are checked after the ones written
    // are gone: nothing read may point back into them.
    written = Stored(drawing.List());
    Read(written, read);
  }
  ASSERT_EQ(read.size(), 6u);
  // Storing what was read must give the same bytes, so no field is lost or changed by a read.
  EXPECT_EQ(Stored(ListOf(read)), written);

  auto* connector = dynamic_cast<TGraphConnector*>(read[0].get());
  auto* rect = dynamic_cast<TRectangle*>(read[1].get());
  auto* line = dynamic_cast<TLine*>(read[3].get());
  auto* ellipse = dynamic_cast<TEllipse*>(read[4].get());
  ASSERT_TRUE(connector && rect && line && ellipse);
  EXPECT_EQ(read[2]->ClassName(), "TStation");
  EXPECT_EQ(read[5]->ClassName(), "TPixPoint");
  EXPECT_EQ(rect->CornerRadius(), 8);
  ASSERT_TRUE(rect->ShadowLink());
  EXPECT_EQ(rect->ShadowLink()->Owner(), rect);
  EXPECT_EQ(rect->ShadowLink()->Colour(2), 0x445566);
  EXPECT_EQ(line->StartArrow(), LineArrowHead);
  EXPECT_EQ(line->EndArrow(), LineArrowNone);
  EXPECT_TRUE(line->GetSharp(1));
  EXPECT_EQ(ellipse->StartAngle(), 30);
  EXPECT_EQ(ellipse->Sweep(), -120);
  EXPECT_TRUE(ellipse->Closed());
  // The turn survives as a radian angle to within 1e-15.
  EXPECT_NEAR(ellipse->RotationAngle(), 20 * Pi / 180, 1e-15);
  EXPECT_EQ(connector->StartDrawable(), rect);
  EXPECT_EQ(connector->StartPort(), 2);
  EXPECT_EQ(connector->EndDrawable(), ellipse);
  EXPECT_EQ(connector->EndPort(), 1);

  // The connector read follows the rectangle read.
  rect->MoveBy(0, -100);
  connector->Reroute(false);
  EXPECT_EQ(connector->GetPoint(0), rect->GetPoint(2));
  EXPECT_TRUE(Orthogonal(*connector));
  // Freed in any order: the ends let go.
  read.erase(read.begin() + 1);
  EXPECT_EQ(connector->StartDrawable(), nullptr);
}

namespace {

// The base drawable's data in the order read before version 63, with two
// points (0, 0) and (30, 40), black pen, no fill, pen width 2.
void WriteOldBase(TODB& odb, int version, int points = 2) {
  // Each condition mirrors a version gate of the reader, and the stream must be consumed to its
  // end, so a byte too many or too few fails the read check.
  if (version > 55) odb.WriteInteger(0);
  odb.WriteInteger(points);
  for (int i = 0; i < points; ++i) {
    odb.WriteDouble(i * 30.0);
    // The y values run 0, 40, then 40, 80, 120 for points 2, 3 and 4, so a five-point connector is
    // not a straight line.
    odb.WriteDouble(i * 40.0 - (i > 1 ? 40 : 0));
    if (version > 15) odb.WriteBoolean(false);
    if (version > 32) odb.WriteBoolean(false);
  }
  odb.WriteInteger(0);  // no connectors
  if (version < 5) odb.WriteObject(nullptr);
  odb.WriteInteger(0);
  odb.WriteInteger(static_cast<int32_t>(DrawableNoColour));
  if (version < 22) odb.WriteBoolean(false);
  odb.WriteDouble(0);
  odb.WriteDouble(0);
  odb.WriteDouble(0);
  odb.WriteInteger(0);
  // Versions before 60 store the pen width as an integer, later ones as a double; both give 2.
  if (version < 60)
    odb.WriteInteger(2);
  else
    odb.WriteDouble(2);
  if (version < 2) odb.WriteBoolean(true);
  odb.WriteObject(nullptr);  // no group
  if (version >= 8 && version <= 52) odb.WriteString("");
  if (version > 52) odb.WriteInteger(7);
  if (version >= 14 && version <= 54) {
    TMemoryStream dropped;
    // An empty stream, compressed, fills the block that versions 14 to 54 store and the reader
    // skips.
    dropped.SetPosition(0);
    odb.WriteCompressed(dropped);
  }
  if (version > 40) odb.WriteObject(nullptr);
}

void WriteBase(TODB& odb, int version, int points = 2) {
  // Versions from 63 on use a different layout for the base data; earlier ones go through the old
  // writer.
  if (version < 63) return WriteOldBase(odb, version, points);
  odb.WriteInteger(7);
  odb.WriteWideStrings(TWideStringList());
  odb.WriteInteger(points);
  for (int i = 0; i < points; ++i) {
    odb.WriteDouble(i * 30.0);
    odb.WriteDouble(i * 40.0);
    odb.WriteBoolean(false);
    odb.WriteBoolean(false);
  }
  odb.WriteInteger(0);
  odb.WriteInteger(static_cast<int32_t>(DrawableNoColour));
  for (int i = 0; i < 3; ++i) odb.WriteDouble(0);
  odb.WriteInteger(0);
  odb.WriteDouble(2);
  odb.WriteObject(nullptr);
  odb.WriteObjectList({});
  // Only versions after 66 carry this last flag.
  if (version > 66) odb.WriteBoolean(true);
}

}  // namespace

TEST(ShapesStoredForm, OlderVersionsRead) {
  struct TCase {
    const char* Class;
    int Version;
    // Own writes exactly the bytes the class reads for that version after the base, so the
    // end-of-stream check also proves the class reads no more and no less.
    std::function<void(TODB&)> Own;  // what the class writes after the base
    std::function<void(TDrawable&)> Check;
  } cases[] = {
      {"TEdgedable", 11, [](TODB&) {}, [](TDrawable& d) { EXPECT_EQ(dynamic_cast<TEdgedable&>(d).CornerRadius(), 0); }},
      {"TEdgedable", 40, [](TODB& o) { o.WriteInteger(5); },
       [](TDrawable& d) { EXPECT_EQ(dynamic_cast<TEdgedable&>(d).CornerRadius(), 5); }},
      {"TEdgedable", 62, [](TODB& o) { o.WriteDouble(2.5); },
       [](TDrawable& d) { EXPECT_EQ(dynamic_cast<TEdgedable&>(d).CornerRadius(), 2.5); }},
      {"TRectangle", 26, [](TODB& o) { o.WriteInteger(3); o.WriteInteger(1); o.WriteInteger(2); },
       [](TDrawable& d) { EXPECT_EQ(dynamic_cast<TEdgedable&>(d).CornerRadius(), 3); }},
      {"TRectangle", 10, [](TODB& o) { o.WriteInteger(6); },
       [](TDrawable& d) { EXPECT_EQ(dynamic_cast<TEdgedable&>(d).CornerRadius(), 6); }},
      {"TLine", 68, [](TODB& o) { o.WriteDouble(0); o.WriteInteger(1); o.WriteInteger(0); },
       [](TDrawable& d) { EXPECT_EQ(dynamic_cast<TLine&>(d).StartArrow(), 1); }},
      {"TGraphConnector", 40,
       [](TODB& o) { o.WriteInteger(0); o.WriteInteger(0); o.WriteInteger(0); o.WriteBoolean(false); },
       [](TDrawable& d) {
         // A version 40 connector reads all sharp flags as false yet comes back with its handles,
         // indices 1 and 3, marked sharp.
         EXPECT_EQ(d.SharpCorners(), (std::vector<bool>{false, true, false, true, false}));
       }},
      {"TGraphConnector", 60,
       [](TODB& o) { o.WriteInteger(0); o.WriteInteger(0); o.WriteInteger(1); o.WriteBoolean(true);
                     o.WriteObject(nullptr); },
       [](TDrawable& d) {
         // The same data at version 60 keeps the flags as stored, all false.
         EXPECT_EQ(d.SharpCorners(), std::vector<bool>(5, false)) << "from 50 on the flags are kept";
         EXPECT_EQ(dynamic_cast<TLine&>(d).EndArrow(), 1);
       }},
      {"TGraphConnector", 66, [](TODB& o) { o.WriteDouble(0); o.WriteInteger(0); o.WriteInteger(0); },
       [](TDrawable& d) { EXPECT_EQ(d.PointCount(), 5); }},
      {"TPixPoint", 67, [](TODB&) {}, [](TDrawable& d) { EXPECT_EQ(d.PenWidth(), 0); }},
      {"TPixPoint", 68, [](TODB&) {}, [](TDrawable& d) { EXPECT_EQ(d.PenWidth(), 2); }},
      {"TEllipse", 33, [](TODB&) {},
       [](TDrawable& d) {
         auto& e = dynamic_cast<TEllipse&>(d);
         EXPECT_EQ(e.StartAngle(), 0);
         EXPECT_EQ(e.Sweep(), 360);
       }},
      {"TEllipse", 50, [](TODB& o) { o.WriteInteger(45); o.WriteInteger(-90); },
       [](TDrawable& d) {
         auto& e = dynamic_cast<TEllipse&>(d);
         EXPECT_EQ(e.StartAngle(), 45);
         EXPECT_EQ(e.Sweep(), -90);
         EXPECT_TRUE(e.Closed());
       }},
      {"TEllipse", 61, [](TODB& o) { o.WriteDouble(12.5); o.WriteDouble(100.25); o.WriteByte(0); },
       [](TDrawable& d) {
         auto& e = dynamic_cast<TEllipse&>(d);
         EXPECT_EQ(e.Sweep(), 100.25);
         EXPECT_FALSE(e.Closed());
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Class) + " " + std::to_string(c.Version));
    // Connectors need an odd count of points, vertices alternating with handles, so they get five.
    const int points = std::string(c.Class) == "TGraphConnector" ? 5 : 2;
    TMemoryStream stream;
    {
      TODB odb("1");
      // The second argument says whether the database writes to the stream; the reader below
      // attaches it with false.
      odb.AttachStream(&stream, true);
      WriteBase(odb, c.Version, points);
      c.Own(odb);
    }
    stream.SetPosition(0);
    TODB odb("1");
    odb.AttachStream(&stream, false);
    std::unique_ptr<TDrawable> shape;
    // The class is found by name among the registered graphics classes and a fresh prototype is
    // made to read into.
    for (const TGraphicsClass& k : GraphicsClasses())
      if (std::string(k.Name) == c.Class) shape.reset(dynamic_cast<TDrawable*>(k.Prototype().release()));
    ASSERT_TRUE(shape);
    // Load takes the version explicitly, as a file stores it, so one byte stream can be read as
    // any version.
    shape->Load(odb, c.Version);
    EXPECT_EQ(stream.Position(), stream.Size()) << "read to its end";
    EXPECT_EQ(shape->PointCount(), points);
    c.Check(*shape);
  }
}

TEST(ShapesStoredForm, OldConnectorNamesItsEnds) {
  // Up to version 6 the connector held references to its ends and their ports.
  TMemoryStream stream;
  {
    auto target = Rect(0, 0, 10, 10);
    TODB odb("1");
    odb.AttachStream(&stream, true);
    RegisterGraphicsClasses(odb);
    // Three points for the connector: vertex, handle, vertex.
    WriteOldBase(odb, 6, 3);
    odb.WriteInteger(0);  // arrows
    odb.WriteInteger(0);
    odb.WriteObject(nullptr);
    // The end rectangle is written as a whole object, so the reader must create it; its end port
    // follows.
    odb.WriteObject(target.get());
    odb.WriteInteger(0);
    odb.WriteInteger(3);
  }
  stream.SetPosition(0);
  TODB odb("1");
  odb.AttachStream(&stream, false);
  RegisterGraphicsClasses(odb);
  auto connector = std::make_unique<TGraphConnector>();
  std::unique_ptr<TDrawable> end;
  {
    // The read rectangle is created while the session is open; ownership passes to end, and Keep
    // is called on it before the session closes.
    TDrawableReadSession session;
    connector->Load(odb, 6);
    end.reset(connector->EndDrawable());
    session.Keep(end.get());
  }
  ASSERT_TRUE(end);
  EXPECT_EQ(end->ClassName(), "TRectangle");
  EXPECT_EQ(connector->EndPort(), 3);
  EXPECT_EQ(connector->StartDrawable(), nullptr);
  // Reading joins both sides: the created rectangle lists the connector.
  EXPECT_EQ(end->Connectors(), (std::vector<TDrawable*>{connector.get()}));
  // As in the version 40 case, the handle between the two vertices comes back sharp.
  EXPECT_EQ(connector->SharpCorners(), (std::vector<bool>{false, true, false}));
}

// ---- Rendering.

namespace {

// Draws the shapes in the given order onto a fresh white view of one world unit per pixel, so
// later shapes paint over earlier ones.
std::unique_ptr<TLayout> Render(int width, int height, const std::vector<TDrawable*>& shapes) {
  auto layout = View(width, height);
  for (TDrawable* s : shapes) s->Draw(*layout, true);
  return layout;
}

}  // namespace

// References made by this code and checked by eye; one step per channel is
// allowed for floating-point differences.
TEST(ShapesRendering, RoundedAndSharpCornersMatchReference) {
  auto rounded = Rect(10, -70, 70, -10);
  rounded->SetCornerRadiusRaw(12);
  rounded->SetFillColor(0xE0A040);
  rounded->SetPenWidth(2);
  auto sharp = Rect(90, -70, 150, -10);
  sharp->SetCornerRadiusRaw(12);
  sharp->SetSharp(1, true);  // the bottom right and top left corners stay square
  sharp->SetSharp(3, true);
  sharp->SetPenColor(0x0000C0);
  auto turned = Rect(175, -60, 225, -20);
  turned->SetCornerRadiusRaw(6);
  turned->SetFillColor(0x80FF80);
  Turn(*turned, {200, -40}, 30);
  auto layout = Render(240, 80, {rounded.get(), sharp.get(), turned.get()});
  // The last argument allows one step per channel against the stored reference image.
  EXPECT_TRUE(MatchesReference(*layout->Bitmap(), "shapes-corners.png", 1));
}

TEST(ShapesRendering, ArrowheadsMatchReferenceAndTheLineStaysUnfilled) {
  auto both = Shape<TLine>({{20, -20}, {120, -20}});
  both->SetStartArrow(LineArrowHead);
  both->SetEndArrow(LineArrowHead);
  // The first two points coincide, so the start arrow must point along the first segment of
  // non-zero length.
  auto bent = Shape<TLine>({{20, -90}, {20, -90}, {70, -40}, {120, -90}});
  bent->SetEndArrow(LineArrowHead);  // white fill
  bent->SetStartArrow(LineArrowHead);
  bent->SetPenColor(0x800000);
  auto filled = Shape<TLine>({{150, -20}, {150, -80}});
  filled->SetFillColor(0x00C0FF);
  filled->SetEndArrow(LineArrowHead);
  filled->SetPenWidth(2);
  auto layout = Render(180, 100, {both.get(), bent.get(), filled.get()});
  EXPECT_TRUE(MatchesReference(*layout->Bitmap(), "shapes-arrows.png", 1));
  // Pixel (70, 70) is world (70, -70), inside the bend below its apex at (70, -40): the white fill
  // the arrows bring colours the heads only, not the line.
  EXPECT_EQ(PixelAt(*layout->Bitmap(), 70, 70), (TBgra{255, 255, 255, 255})) << "inside the bend: no fill";
  // The end head of the vertical line runs 20 units back from (150, -80); pixel row 72 falls
  // inside it and shows the fill 0x00C0FF, whose low byte is red in the blue, green, red, alpha
  // pixel.
  EXPECT_EQ(PixelAt(*layout->Bitmap(), 150, 72), (TBgra{0x00, 0xC0, 0xFF, 255})) << "the head's own fill";
}

TEST(ShapesRendering, EllipsesArcsAndSectorsMatchReference) {
  auto full = Ellipse(10, -70, 70, -30);
  full->SetFillColor(0xC0C0FF);
  auto arc = Ellipse(80, -70, 140, -10, 45, 270, false);
  arc->SetPenWidth(2);
  arc->SetPenStyle(1);
  auto sector = Ellipse(150, -70, 210, -10, 0, 90, true);
  sector->SetFillColor(0x40C040);
  // Start 180 with sweep -90 goes clockwise from the left end, the lower-left quarter, on the same
  // box as the sector above.
  auto clockwise = Ellipse(150, -70, 210, -10, 180, -90, true);
  clockwise->SetFillColor(0x4040C0);
  auto turned = Ellipse(220, -55, 280, -25, 0, 300, true);
  turned->SetFillColor(0x30A0F0);
  Turn(*turned, {250, -40}, 45);
  auto layout = Render(290, 80, {full.get(), arc.get(), sector.get(), clockwise.get(), turned.get()});
  EXPECT_TRUE(MatchesReference(*layout->Bitmap(), "shapes-ellipses.png", 1));
}

TEST(ShapesRendering, PixPointIsNeverDrawn) {
  auto point = Shape<TPixPoint>({{20, -20}});
  point->SetPenWidth(5);
  auto layout = Render(40, 40, {point.get()});
  // Even with pen 5 every pixel stays white.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(PixelAt(*layout->Bitmap(), x, y), (TBgra{255, 255, 255, 255}));
}

// ---- Exports read by outside programs.

namespace {

// One drawable of every class with export names and layers.
struct TExportDrawing {
  std::vector<std::unique_ptr<TDrawable>> Items;
  TExportDrawing() {
    auto rect = Rect(10, -90, 110, -10);
    rect->SetCornerRadiusRaw(10);
    rect->SetFillColor(0x40A0E0);
    auto station = std::make_unique<TStation>();
    station->SetCorners(130, -60, 180, -20);
    auto line = Shape<TLine>({{10, -150}, {60, -110}, {110, -150}});
    line->SetEndArrow(LineArrowHead);
    auto circle = Ellipse(200, -100, 260, -40);
    auto arc = Ellipse(200, -190, 260, -130, 30, 120, false);
    auto oval = Ellipse(280, -120, 380, -60, 0, 270, true);
    oval->SetFillColor(0x2080F0);
    auto point = Shape<TPixPoint>({{150, -150}});
    // The connector joins point 2 of the rectangle and point 0 of the station.
    auto connector = TGraphConnector::CreateConnector(rect.get(), station.get(), 2, 0);
    // Export numbers: DXF takes them as hexadecimal entity handles.
    const char* names[] = {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8"};
    Items.push_back(std::move(rect));
    Items.push_back(std::move(station));
    Items.push_back(std::move(line));
    Items.push_back(std::move(circle));
    Items.push_back(std::move(arc));
    Items.push_back(std::move(oval));
    Items.push_back(std::move(point));
    Items.push_back(std::move(connector));
    for (size_t i = 0; i < Items.size(); ++i) {
      Items[i]->ExportName = names[i];
      // Layers alternate by position, even indices on one layer and odd on the other, which the
      // DXF reading checks entity by entity.
      Items[i]->ExportLayer = i % 2 ? "kontury" : "figury";
    }
  }
};

TLayoutMapping ExportMapping(int width, int height) {
  TLayoutMapping m;
  // World (0, -height)-(width, 0) at one unit per pixel, the same frame as the test views;
  // ComputeScales must run after World and the size are set.
  m.World = {0, -static_cast<double>(height), static_cast<double>(width), 0};
  m.Width = width;
  m.Height = height;
  m.ComputeScales();
  return m;
}

}  // namespace

TEST(ShapesExports, OutsideReadersAcceptEveryClass) {
  THostFolder folder("vt-shapes-export");
  TExportDrawing drawing;

  TSvgWriter svg;
  svg.Mapping = ExportMapping(400, 200);
  // Each drawable writes its own SVG element; ids are its export name with an s in front.
  for (auto& d : drawing.Items) d->WriteSVG(svg);
  WriteTestFile(folder.Windows + u"\\d.svg", svg.Document());
  // The parse lists the id of every nested svg element that has one; the point writes none, so A7
  // is missing.
  const TProgramRun parsed = RunHostCommand(folder, "/usr/bin/python3 -c \"import sys,xml.etree.ElementTree as E;"
                                                    "r=E.parse(sys.argv[1]).getroot();"
                                                    "n='{http://www.w3.org/2000/svg}';"
                                                    "print(','.join(e.get('id') for e in r.iter(n+'svg') if e.get('id')))\" " +
                                                        folder.Unix + "/d.svg");
  EXPECT_EQ(parsed.ExitCode, 0) << parsed.Errors;
  EXPECT_EQ(parsed.Output, "sA1,sA2,sA3,sA4,sA5,sA6,sA8\n") << "every class but the point has an element";
  const TProgramRun rendered = RunHostCommand(folder, "/usr/bin/rsvg-convert -o " + folder.Unix + "/d.png " + folder.Unix + "/d.svg");
  EXPECT_EQ(rendered.ExitCode, 0) << rendered.Errors;
  // Bytes 1 to 3 of a PNG file are the letters PNG, so this checks that a PNG was written.
  EXPECT_EQ(ReadTestFile(folder.Windows + u"\\d.png").substr(1, 3), "PNG");

  TDxfWriter dxf;
  for (auto& d : drawing.Items) d->WriteDXF(dxf);
  // The layer names passed to Document are the two the drawables use.
  WriteTestFile(folder.Windows + u"\\d.dxf", dxf.Document({"figury", "kontury"}));
  const TProgramRun dxfRead = RunHostCommand(
      folder, "/usr/bin/python3 -c \"import sys,ezdxf;d=ezdxf.readfile(sys.argv[1]);"
              "print(';'.join(e.dxftype()+','+e.dxf.layer+','+e.dxf.handle+("
              "','+str(len(list(e.get_points()))) if e.dxftype()=='LWPOLYLINE' else "
              "','+str(round(e.dxf.radius,4)) if e.dxftype() in ('CIRCLE','ARC') else '')+("
              "','+str(round(e.dxf.start_angle,4))+','+str(round(e.dxf.end_angle,4)) if e.dxftype()=='ARC' else '') "
              "for e in d.modelspace()))\" " +
                  folder.Unix + "/d.dxf");
  EXPECT_EQ(dxfRead.ExitCode, 0) << dxfRead.Errors;
  // The oval is no circle: its flattened sector (55 outline points, the
  // centre and the first again).
  EXPECT_EQ(dxfRead.Output,
            "LWPOLYLINE,figury,A1,5;LWPOLYLINE,kontury,A2,5;LWPOLYLINE,figury,A3,3;CIRCLE,kontury,A4,30.0;"
            "ARC,figury,A5,30.0,30.0,150.0;LWPOLYLINE,kontury,A6,57;POINT,figury,A7;LWPOLYLINE,kontury,A8,5\n")
      << dxfRead.Errors;

  THtmlWriter html;
  html.Mapping = svg.Mapping;
  std::string script;
  // Each drawable appends its element to the page and any script it needs to the shared script
  // string.
  for (auto& d : drawing.Items) d->WriteHTML(html, folder.Windows, script);
  WriteTestFile(folder.Windows + u"\\d.html", html.Document("Kształty"));
  const TProgramRun page = RunHostCommand(
      folder, "/usr/bin/chromium --no-sandbox --disable-gpu --headless=new --enable-logging=stderr --v=0 "
              "--user-data-dir=" + folder.Unix + "/profile --dump-dom file://" + folder.Unix + "/d.html");
  EXPECT_EQ(page.ExitCode, 0) << page.Errors;
  // Ids in the page carry a d in front of the export name; every class but the point must be there
  // after the browser has run the page.
  for (const char* id : {"dA1", "dA2", "dA3", "dA4", "dA5", "dA6", "dA8"})
    EXPECT_NE(page.Output.find("id=\"" + std::string(id) + "\""), std::string::npos) << id;
  EXPECT_EQ(page.Output.find("id=\"dA7\""), std::string::npos) << "the point writes nothing";
  // Console messages or uncaught script errors in the browser's log fail the test.
  EXPECT_EQ(page.Errors.find("CONSOLE"), std::string::npos) << page.Errors;
  EXPECT_EQ(page.Errors.find("Uncaught"), std::string::npos) << page.Errors;
}

// The SVG export places each element with CSS, as an HTML page embeds it; an
// SVG reader takes the same box from attributes, which the comparison sets
// from the CSS. Then rsvg-convert's pixels and the layout's agree: the mean
// difference per channel stays below 1 (of 255) and at most 0.2 % of the
// pixels differ by more than 64 in a channel (anti-aliased edges and the
// joins of stroke ends differ between the two renderers, shapes may not).
TEST(ShapesExports, RsvgAndTheLayoutDrawTheSameSvg) {
  THostFolder folder("vt-shapes-svg");
  auto rect = Rect(20, -130, 140, -20);
  rect->SetCornerRadiusRaw(15);
  rect->SetFillColor(0x40A0E0);
  rect->SetPenWidth(2);
  auto line = Shape<TLine>({{20, -180}, {100, -150}, {180, -180}, {260, -150}});
  line->SetPenWidth(3);
  line->SetPenColor(0x800000);
  auto sector = Ellipse(170, -130, 290, -20, 20, 250, true);
  sector->SetFillColor(0x30C060);
  auto turned = Ellipse(150, -195, 290, -165);
  turned->SetFillColor(0x2020D0);
  Turn(*turned, {220, -180}, 10);
  const std::vector<TDrawable*> shapes{rect.get(), line.get(), sector.get(), turned.get()};
  constexpr int W = 300, H = 200;
  TSvgWriter svg;
  svg.Mapping = ExportMapping(W, H);
  for (TDrawable* d : shapes) d->WriteSVG(svg);
  WriteTestFile(folder.Windows + u"\\d.svg", svg.Document());
  // The script rewrites each absolute-position style into x, y, width and height attributes with
  // visible overflow, so the SVG reader places each element where the CSS would.
  WriteTestFile(folder.Windows + u"\\place.py",
                "import re, sys\n"
                "text = open(sys.argv[1]).read()\n"
                "box = r'style=\"position:absolute;left:(-?\\d+)px;top:(-?\\d+)px;width:(\\d+)px;height:(\\d+)px;\" '\n"
                "text = re.sub(box, r'x=\"\\1\" y=\"\\2\" width=\"\\3\" height=\"\\4\" overflow=\"visible\" ', text)\n"
                "open(sys.argv[2], 'w').write(text)\n");
  const TProgramRun run = RunHostCommand(
      folder, "/usr/bin/python3 place.py d.svg placed.svg && /usr/bin/rsvg-convert -b white -o rsvg.png placed.svg");
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  TPngObject theirs;
  theirs.LoadFromFile(folder.Windows + u"\\rsvg.png");
  // The rendered size must equal the mapping's, or pixels would be compared at different places.
  ASSERT_EQ(theirs.Width(), W);
  ASSERT_EQ(theirs.Height(), H);
  auto layout = Render(W, H, shapes);
  TPngObject ours;
  BitmapToPng(*layout->Bitmap(), ours);
  double sum = 0;
  int distant = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      int worst = 0;
      for (int c = 0; c < 3; ++c) {
        // Scanlines hold three bytes per pixel, so channel c of pixel x is at x * 3 + c in both
        // images.
        const int d = std::abs(ours.Scanline(y)[x * 3 + c] - theirs.Scanline(y)[x * 3 + c]);
        sum += d;
        worst = std::max(worst, d);
      }
      if (worst > 64) ++distant;
    }
  // The mean is taken over all 300 x 200 x 3 = 180000 channel values.
  const double mean = sum / (W * H * 3);
  EXPECT_LT(mean, 1.0);
  // 0.2 % of 60000 pixels allows at most 120 pixels to differ by more than 64 in some channel.
  EXPECT_LE(distant, W * H * 2 / 1000);
  // Printed so the measured closeness shows in the test output even when both limits hold.
  std::printf("mean difference %.3f, pixels far apart %d of %d\n", mean, distant, W * H);
}
