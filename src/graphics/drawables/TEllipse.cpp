/*
 * Implements an ellipse, arc or sector held as four axis-end points plus a start angle, sweep and
 * closed flag. Geometry work happens in the unrotated frame: UnrotatedCorners turns the points
 * back by the rotation, and Flatten samples the outline there before turning each sample forward
 * again. Bounds, hit tests and the non-circular DXF export use that polyline. Draw and the SVG
 * path hand the unrotated corners and angles to the layout's own ellipse routines. SetPoint keeps
 * the four points symmetric about the centre, and Store and Load append the angles and flag after
 * the drawable's data.
 */
#include "TEllipse.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ExportWriters.h"
#include "TEdgedable.h"
#include "TLayout.h"
#include "common/Numbers.h"
#include "common/Translation.h"
#include "core/Cp1250.h"
#include "graphics/DxfColors.h"
#include "odb/TODB.h"

namespace {

// Degrees of arc covered by each polyline segment in Flatten.
constexpr double FlattenStep = 5;

}  // namespace

TEllipse::TEllipse() { SetPointCount(4); }

// Points 0 and 2 sit at the middle height of the left and right edges, point 1 at the centre of
// the y1 edge and point 3 at the centre of the y0 edge; the fields are written directly, so no
// change is recorded.
void TEllipse::SetBox(double x0, double y0, double x1, double y1) {
  SetPointCount(4);
  const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  SetPointRaw(0, x0, cy);
  SetPointRaw(1, cx, y1);
  SetPointRaw(2, x1, cy);
  SetPointRaw(3, cx, y0);
}

void TEllipse::SetStartAngle(double degrees) { ChangeField(FStartAngle, degrees); }
void TEllipse::SetSweep(double degrees) { ChangeField(FSweep, degrees); }

void TEllipse::SetArcRaw(double startAngle, double sweep, bool closed) {
  FStartAngle = startAngle;
  FSweep = sweep;
  FClosed = closed ? 1 : 0;
  InvalidateBounds();
}

// Missing points (fewer than four) come out as (0, 0).
void TEllipse::UnrotatedCorners(TDoublePoint corners[4]) const {
  for (int i = 0; i < 4; ++i)
    corners[i] = i < PointCount() ? RotatePoint(GetPoint(i), Origin(), -RotationAngle()) : TDoublePoint{};
}

TPointList TEllipse::Flatten(TDoubleRect& bounds) const {
  TDoublePoint corners[4];
  UnrotatedCorners(corners);
  TPointList list;
  bounds = {};
  // A NaN or infinite angle yields an empty list and zero bounds.
  if (!std::isfinite(FStartAngle) || !std::isfinite(FSweep)) return list;
  const double sweep = std::clamp(FSweep, -360.0, 360.0);
  const double cx = (corners[0].X + corners[2].X) / 2, cy = (corners[1].Y + corners[3].Y) / 2;
  const double rx = (corners[2].X - corners[0].X) / 2, ry = (corners[3].Y - corners[1].Y) / 2;
  const auto add = [&](TDoublePoint p) { list.Add(RotatePoint(p, Origin(), RotationAngle())); };
  const auto at = [&](double t) {
    // Adding 90 degrees gives x = cx + rx·cos t and y = cy − ry·sin t, so t = 0 lands on point 2
    // and t = 90 on point 1, since cy − ry equals corners[1].Y.
    const double a = t * std::numbers::pi / 180 + std::numbers::pi / 2;
    add({cx + rx * std::sin(a), cy + ry * std::cos(a)});
  };
  // Whole steps of 5 degrees from the start, then the last, shorter one.
  const int steps = static_cast<int>(std::ceil(std::fabs(sweep) / FlattenStep - 1e-9));
  // A sweep of 360 gives 72 steps: samples at 0, 5, …, 355 and a last one at 360 that repeats the
  // first. A sweep of 12 gives 0, 5, 10 and 12. The 1e-9 keeps an exact multiple such as 10 from
  // gaining an extra zero-length step through rounding.
  const double step = sweep < 0 ? -FlattenStep : FlattenStep;
  for (int i = 0; i < steps; ++i) at(FStartAngle + i * step);
  at(FStartAngle + sweep);
  // Only a partial turn closes into a sector: the centre, then the first sample again to shut the
  // polygon.
  if (sweep != 360 && sweep != -360 && FClosed) {
    add({cx, cy});
    list.Add(list[0]);
  }
  // At least the final sample was added, so list[0] exists.
  bounds = {list[0].X, list[0].Y, list[0].X, list[0].Y};
  for (const TDoublePoint& p : list.Points()) IncludePoint(bounds, p);
  return list;
}

// A full request uses the cached box when there is one; otherwise the samples are measured and
// grown by half the rounded pen width plus one (a width of 4 adds 3 on each side), then joined
// with the shadow's box and cached. A partial request skips both the shadow and the cache.
void TEllipse::GetBounds(bool full, TDoubleRect& rect) {
  if (full && CachedBounds()) {
    rect = *CachedBounds();
    return;
  }
  Flatten(rect);
  if (PenWidth() > 0) {
    const double grow = static_cast<double>(RoundHalfAway(PenWidth()) / 2 + 1);
    rect = {rect.X0 - grow, rect.Y0 - grow, rect.X1 + grow, rect.Y1 + grow};
  }
  if (full) {
    if (Shadow()) {
      TDoubleRect shadow;
      Shadow()->GetBounds(false, shadow);
      IncludePoint(rect, {shadow.X0, shadow.Y0});
      IncludePoint(rect, {shadow.X1, shadow.Y1});
    }
    KeepBounds(rect);
  }
}

bool TEllipse::HitTest(TLayout& layout, int mode, double& distance, double x, double y) {
  TDoubleRect bounds;
  const TPointList outline = Flatten(bounds);
  // The outline counts as filled only in mode 0 with a fill colour, so other modes hit on the
  // outline alone.
  return HitTestOutline(layout, outline.Points(), mode == 0 && FillColor() != DrawableNoColour, distance, x, y);
}

void TEllipse::Draw(TLayout& layout, bool withShadow) {
  // The shadow goes first so the ellipse paints over it; it is drawn even when the ellipse has too
  // few points.
  if (withShadow && Shadow()) Shadow()->Draw(layout, false);
  if (PointCount() < 4) return;
  TDoublePoint corners[4];
  UnrotatedCorners(corners);
  layout.DrawEllipse(corners, FStartAngle, FClosed != 0, FSweep, Origin(), RotationAngle(),
                     OutlinePaint(PenStyle(), PenColor(), FillColor(), false, PenWidth()));
}

void TEllipse::SetPoint(int index, TDoublePoint point) {
  // Other point counts or indices fall back to the plain drawable behaviour. Otherwise the edit is
  // made in the unrotated frame inside one change and turned back afterwards.
  if (PointCount() != 4 || index < 0 || index > 3) return TDrawable::SetPoint(index, point);
  TDrawableHost* recorder = BeginChange();
  const double angle = RotationAngle();
  double x = point.X, y = point.Y;
  RotatePoints(x, y, recorder, -angle);
  SetPointX(recorder, index, x);
  SetPointY(recorder, index, y);
  const auto p = [&](int i) { return GetPoint(i); };
  // A vertical-axis end (1 or 3) gives its X to the opposite end, centres points 0 and 2 between
  // the new heights and mirrors point 0 about point 1's X: with point 0 at X 0 and point 1 moved
  // to X 10, point 2 goes to X 20.
  if (index % 2 == 1) {
    SetPointX(recorder, 4 - index, x);
    const double midY = (p(1).Y + p(3).Y) / 2;
    SetPointY(recorder, 0, midY);
    SetPointY(recorder, 2, midY);
    SetPointX(recorder, 2, 2 * p(1).X - p(0).X);
  } else {
    SetPointY(recorder, 2 - index, y);
    const double midX = (p(0).X + p(2).X) / 2;
    SetPointX(recorder, 1, midX);
    SetPointX(recorder, 3, midX);
    SetPointY(recorder, 3, 2 * p(0).Y - p(1).Y);
  }
  RotatePoints(x, y, recorder, angle);
  EndChange(recorder);
}

void TEllipse::MakeCurve(int) {}

// The start angle and sweep come first, at indices 0 and 1; the drawable's own properties are
// shifted up by two.
int TEllipse::PropertyCount() const { return TDrawable::PropertyCount() + 2; }

void TEllipse::GetProperty(int index, std::u16string& name, int& kind, std::u16string& value) {
  if (index >= 2) return TDrawable::GetProperty(index - 2, name, kind, value);
  if (index < 0) return;
  name = PropertyText(TranslateText(index == 0 ? "kąt początkowy"_cp : "kąt (0-360)"_cp));
  kind = 2;
  value = PropertyText(FloatText(0, index == 0 ? FStartAngle : FSweep));
}

void TEllipse::SetProperty(int index, const std::u16string& value) {
  if (index >= 2) return TDrawable::SetProperty(index - 2, value);
  if (index < 0) return;
  // Going through the setters records the change via ChangeField.
  const double degrees = TextToFloat(PropertyValueText(value));
  if (index == 0)
    SetStartAngle(degrees);
  else
    SetSweep(degrees);
}

std::string TEllipse::OutlinePathText(const TLayoutMapping& mapping, int dx, int dy) const {
  TDoublePoint corners[4];
  UnrotatedCorners(corners);
  TPathOutline outline;
  // The corners stay unrotated because the outline builder applies the origin and rotation itself;
  // PathText then shifts by dx, dy.
  EllipseOutline(mapping, corners, FStartAngle, FSweep, FClosed != 0, Origin(), RotationAngle(), outline);
  return PathText(outline, dx, dy);
}

void TEllipse::WriteSVG(TSvgWriter& writer) {
  if (Shadow()) Shadow()->WriteSVG(writer);
  WriteSvgElement(writer, [&](int dx, int dy) { return OutlinePathText(writer.Mapping, dx, dy); });
}

// The box comes from the points as stored, with rotation included. Equal rounded width and height
// give a CIRCLE (sweep exactly 360) or an ARC, with a radius of half the width. Any other box is
// written as an LWPOLYLINE of the flattened samples. Both end with colour group 62.
void TEllipse::WriteDXF(TDxfWriter& writer) {
  if (PointCount() < 4) return;
  TDoubleRect box{GetPoint(0).X, GetPoint(0).Y, GetPoint(0).X, GetPoint(0).Y};
  for (int i = 1; i < 4; ++i) IncludePoint(box, GetPoint(i));
  const double width = box.X1 - box.X0, height = box.Y1 - box.Y0;
  if (RoundHalfAway(width) == RoundHalfAway(height)) {
    const bool circle = FSweep == 360;
    writer.Group(0, circle ? "CIRCLE" : "ARC");
    writer.Group(5, ExportName);
    writer.Group(100, "AcDbEntity");
    if (!ExportLayer.empty()) writer.Group(8, ExportLayer);
    writer.Group(100, "AcDbCircle");
    writer.Coordinate(10, (box.X0 + box.X1) / 2);
    writer.Coordinate(20, (box.Y0 + box.Y1) / 2);
    writer.Group(30, "0.0");
    writer.Coordinate(40, width / 2);
    if (!circle) {
      // DXF arcs run counter-clockwise from 50 to 51: a clockwise sweep is
      // the same arc from its other end.
      const double start = FStartAngle - RotationAngle() * 180 / 3.14159265358979323846;
      const double from = FSweep < 0 ? start + FSweep : start, to = FSweep < 0 ? start : start + FSweep;
      writer.Group(100, "AcDbArc");
      writer.Group(50, FloatText(4, from));
      writer.Group(51, FloatText(4, to));
    }
  } else {
    TDoubleRect bounds;
    const TPointList outline = Flatten(bounds);
    writer.Group(0, "LWPOLYLINE");
    writer.Group(5, ExportName);
    writer.Group(100, "AcDbEntity");
    if (!ExportLayer.empty()) writer.Group(8, ExportLayer);
    writer.Group(100, "AcDbPolyline");
    // Group 90 carries the vertex count ahead of the 10/20 coordinate pairs.
    writer.Group(90, IntToText(outline.Count()));
    for (const TDoublePoint& p : outline.Points()) {
      writer.Coordinate(10, p.X);
      writer.Coordinate(20, p.Y);
    }
  }
  writer.Group(62, IntToText(DxfColorIndex(PenColor())));
}

void TEllipse::Store(TODB& odb) {
  TDrawable::Store(odb);
  odb.WriteDouble(FStartAngle);
  odb.WriteDouble(FSweep);
  odb.WriteByte(FClosed);
}

void TEllipse::Load(TODB& odb, int classVersion) {
  TDrawable::Load(odb, classVersion);
  // Versions up to 33 keep the default angles, versions 34 to 60 stored them as integers, and
  // later ones as doubles. The closed flag exists only after version 60, so older shapes stay
  // closed.
  if (classVersion > 33) {
    if (classVersion <= 60) {
      FStartAngle = odb.ReadInteger();
      FSweep = odb.ReadInteger();
    } else {
      FStartAngle = odb.ReadDouble();
      FSweep = odb.ReadDouble();
    }
  }
  if (classVersion > 60) FClosed = odb.ReadByte();
  // The loaded points and angles make any cached box stale.
  InvalidateBounds();
}
