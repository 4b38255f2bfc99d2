/*
 * Draws, hit-tests, exports and stores drawables whose outline is a path through their points,
 * with an optional corner radius. Drawing and the SVG export both copy each point's curve-start
 * and sharp flags into plain arrays and pass them with the radius: to the layout when drawing, to
 * BuildPathOutline for the SVG path. Hit testing goes through HitTestOutline, which counts a
 * filled inside only in mode 0. The radius is one extra property at index 3, which moves the
 * drawable's later properties up by one. It is stored after the base fields, in a format that
 * depends on the class version.
 */
#include "TEdgedable.h"

#include <cmath>
#include <memory>

#include "ExportWriters.h"
#include "TLayout.h"
#include "TSvgPathWriter.h"
#include "common/Numbers.h"
#include "common/Translation.h"
#include "core/Cp1250.h"
#include "graphics/PlaneGeometry.h"
#include "odb/TODB.h"

namespace {

// The flag arrays as the layout takes them (one spare entry so that an empty
// drawable passes valid pointers).
struct TFlagArrays {
  std::unique_ptr<bool[]> Curves, Sharp;
  // The arrays are zero-initialised, so the spare entry is false.
  explicit TFlagArrays(const TDrawable& drawable) {
    const size_t n = drawable.Points().size();
    Curves.reset(new bool[n + 1]());
    Sharp.reset(new bool[n + 1]());
    for (size_t i = 0; i < n; ++i) {
      Curves[i] = drawable.CurveStarts()[i];
      Sharp[i] = drawable.SharpCorners()[i];
    }
  }
};

// Alternate filling: a ray to the right crosses the edges an odd number of
// times.
bool InsidePolygon(const std::vector<POINT>& polygon, double x, double y) {
  bool inside = false;
  const size_t n = polygon.size();
  // j starts at the last vertex, so the edge from the last point to the first closes the polygon.
  // Horizontal edges fail the first test, so their zero height is never divided by. Example: the
  // square 0..10 and the point (5,5): only the right edge counts (5 < 10), giving one crossing, so
  // the point is inside.
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = polygon[i].x, yi = polygon[i].y, xj = polygon[j].x, yj = polygon[j].y;
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

}  // namespace

// A style outside the known range falls back to solid. The top byte of each colour is masked off.
// The fill is none when clearFill is set or there is no fill colour.
TOutlinePaint OutlinePaint(int32_t penStyle, uint32_t penColour, uint32_t fill, bool clearFill, double penWidth) {
  const bool knownStyle = penStyle >= 0 && penStyle <= static_cast<int32_t>(TPenStyle::psInsideFrame);
  TOutlinePaint paint;
  paint.Pen.Style = knownStyle ? static_cast<TPenStyle>(penStyle) : TPenStyle::psSolid;
  paint.Pen.Colour = static_cast<TColor>(penColour & 0xFFFFFF);
  paint.Pen.Width = penWidth;
  paint.Fill = clearFill || fill == DrawableNoColour ? clNone : static_cast<TColor>(fill & 0xFFFFFF);
  return paint;
}

bool HitTestOutline(TLayout& layout, const std::vector<TDoublePoint>& points, bool filled, double& distance, double x,
                    double y) {
  if (points.empty()) return false;
  // An inside hit needs a fill and at least three points; it is tested in pixels and reports
  // distance 0.
  if (filled && points.size() > 2) {
    const std::vector<POINT> polygon = layout.PointsToPixels(points);
    if (InsidePolygon(polygon, layout.WorldToPixelX(x), layout.WorldToPixelY(y))) {
      distance = 0;
      return true;
    }
  }
  // The reach is 10 times the layout's Sx.
  const double tolerance = 10 * layout.Sx();
  if (points.size() == 1) {
    const double d = PointDistance(x, y, points[0].X, points[0].Y);
    if (d >= tolerance) return false;
    distance = d;
    return true;
  }
  // The first segment within reach wins, not the nearest one, and its distance is reported. The
  // segments are the straight lines between consecutive points.
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const double d = SegmentDistance(x, y, points[i].X, points[i].Y, points[i + 1].X, points[i + 1].Y);
    if (d < tolerance) {
      distance = d;
      return true;
    }
  }
  return false;
}

// A new edged drawable starts with two points.
TEdgedable::TEdgedable() { SetPointCount(2); }

void TEdgedable::SetCornerRadius(double radius) { ChangeField(FCornerRadius, radius); }

void TEdgedable::DrawOutline(TLayout& layout, bool clearFill) {
  if (PointCount() < 2) return;
  const TFlagArrays flags(*this);
  layout.DrawPath(Points().data(), PointCount(), OutlinePaint(PenStyle(), PenColor(), FillColor(), clearFill, PenWidth()),
                  FCornerRadius, flags.Curves.get(), flags.Sharp.get());
}

void TEdgedable::Draw(TLayout& layout, bool withShadow) {
  if (withShadow && Shadow()) Shadow()->Draw(layout, false);
  DrawOutline(layout, false);
}

bool TEdgedable::HitTest(TLayout& layout, int mode, double& distance, double x, double y) {
  // Only mode 0 counts a filled inside as a hit, and only when the drawable has a fill and does
  // not hit on its outline only.
  const bool filled = mode == 0 && FillColor() != DrawableNoColour && !HitsOutlineOnly();
  return HitTestOutline(layout, Points(), filled, distance, x, y);
}

void TEdgedable::ScaleByDrag(TDoublePoint anchor, TDoublePoint to, TDoublePoint& factors, TDoublePoint from) {
  TDrawableHost* recorder = BeginChange();
  TDrawable::ScaleByDrag(anchor, to, factors, from);
  // Inside the same change, so that one undo restores both points and radius. The radius follows
  // the horizontal factor, as an absolute value: radius 4 with factor -0.5 becomes 2.
  Assign(recorder, FCornerRadius, std::abs(FCornerRadius * factors.X));
  EndChange(recorder);
}

int TEdgedable::PropertyCount() const { return TDrawable::PropertyCount() + 1; }

// Indices 0 to 2 are the base properties, 3 is the corner radius (kind 2), and 4 and up map to
// base index - 1.
void TEdgedable::GetProperty(int index, std::u16string& name, int& kind, std::u16string& value) {
  if (index < 3) return TDrawable::GetProperty(index, name, kind, value);
  if (index > 3) return TDrawable::GetProperty(index - 1, name, kind, value);
  name = PropertyText(TranslateText("krawędź - zaokrąglenie"_cp));
  kind = 2;
  value = PropertyText(FloatText(0, FCornerRadius));
}

void TEdgedable::SetProperty(int index, const std::u16string& value) {
  if (index < 3) return TDrawable::SetProperty(index, value);
  if (index > 3) return TDrawable::SetProperty(index - 1, value);
  SetCornerRadius(TextToFloat(PropertyValueText(value)));
}

std::string TEdgedable::OutlinePathText(const TLayoutMapping& mapping, int dx, int dy) const {
  TPathOutline outline;
  const TFlagArrays flags(*this);
  BuildPathOutline(mapping, Points().data(), const_cast<TEdgedable*>(this)->PointCount(), flags.Curves.get(),
                   flags.Sharp.get(), FCornerRadius, outline);
  TSvgPathWriter writer(dx, dy);
  writer.Take(outline);
  return writer.Text();
}

void TEdgedable::WriteSVG(TSvgWriter& writer) {
  if (Shadow()) Shadow()->WriteSVG(writer);
  WriteSvgElement(writer, [&](int dx, int dy) { return OutlinePathText(writer.Mapping, dx, dy); });
}

void TEdgedable::WriteDXF(TDxfWriter& writer) { WritePathDXF(writer); }

void TEdgedable::Store(TODB& odb) {
  TDrawable::Store(odb);
  odb.WriteDouble(FCornerRadius);
}

void TEdgedable::Load(TODB& odb, int classVersion) {
  TDrawable::Load(odb, classVersion);
  // Versions up to 11 stored no radius, so it becomes 0. Versions 12 to 61 stored an integer, and
  // 62 and later a double.
  if (classVersion <= 11)
    FCornerRadius = 0;
  else if (classVersion < 62)
    FCornerRadius = odb.ReadInteger();
  else
    FCornerRadius = odb.ReadDouble();
}
