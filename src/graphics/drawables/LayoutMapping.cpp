/*
 * Maps world coordinates, with y growing upward, to whole pixels of a view, and builds pixel path
 * outlines from world points. TLayoutMapping divides by its world units per pixel, Sx and Sy,
 * which ComputeScales derives from World, Width and Height; they stay stale until it runs again.
 * BuildPathOutline turns points into move, line and cubic commands, optionally rounding corners,
 * and PathText prints them. EllipsePoints and EllipseOutline feed it a polygon along an ellipse
 * arc.
 */
#include "LayoutMapping.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/Numbers.h"
#include "graphics/PlaneGeometry.h"

namespace {

// Pixels are whole; coordinates beyond the int range are held at its ends
// (the surface drops what lies that far out anyway).
int ToPixel(double v) {
  // NaN also fails the first test and maps to 0; minus infinity and anything at or below -2e9 map
  // to -2000000000.
  if (!(v > -2e9)) return v != v ? 0 : -2000000000;
  if (v > 2e9) return 2000000000;
  return static_cast<int>(RoundHalfAway(v));
}

}  // namespace

int TLayoutMapping::WorldToPixelX(double x) const { return ToPixel((x - World.X0) / Sx); }
// Pixel rows count down from World.Y1: with Y1 = 100 and Sy = 0.5, y = 90 lands on row 20.
int TLayoutMapping::WorldToPixelY(double y) const { return ToPixel((World.Y1 - y) / Sy); }

int TLayoutMapping::PenPixels(double width) const {
  const int pixels = ToPixel(ScaleWidths ? width / Sx : width);
  // A positive width never vanishes: 0.2 world units at Sx = 1 rounds to 0 and is raised to 1,
  // while a zero width stays 0.
  return width > 0 && pixels < 1 ? 1 : pixels;
}

void TLayoutMapping::ComputeScales() {
  const double w = World.X1 - World.X0, h = World.Y1 - World.Y0;
  Sx = w > 0 && Width > 0 ? w / Width : 1;
  Sy = h > 0 && Height > 0 ? h / Height : 1;
  // Both axes end with the horizontal scale, so one world unit spans as many pixels up as across.
  Sy = Sx;
}

bool TLayoutMapping::IsVisibleIn(const TDoubleRect& b) const {
  const bool meets = b.X1 >= World.X0 && b.Y0 <= World.Y1 && b.X0 <= World.X1 && b.Y1 >= World.Y0;
  // Besides overlapping the world rectangle, edges included, the bounds must span more than 5
  // pixels on at least one axis, so a 4 by 4 pixel box does not count.
  return meets && (std::fabs(b.X1 - b.X0) / Sx > 5 || std::fabs(b.Y1 - b.Y0) / Sy > 5);
}

bool TLayoutMapping::NearGrip(int tolerance, double& distance, double px, double py, double x, double y) const {
  if (tolerance == -1) tolerance = LayoutHitTolerance;
  distance = std::hypot(px - x, py - y);
  // The tolerance is in pixels per axis, a square test: tolerance 3 at Sx = 0.5 accepts up to 1.5
  // world units each way. distance is set either way.
  return std::fabs(px - x) < tolerance * Sx && std::fabs(py - y) < tolerance * Sy;
}

bool ViewRectWorld(TDoubleRect r, bool keepAspect, int pixelWidth, int pixelHeight, TDoubleRect& world) {
  if (pixelWidth == 0 || pixelHeight == 0 || r.X1 == r.X0 || r.Y1 == r.Y0) return false;
  if (r.X1 < r.X0) std::swap(r.X0, r.X1);
  if (r.Y1 < r.Y0) std::swap(r.Y0, r.Y1);
  if (keepAspect) {
    const double w = r.X1 - r.X0, h = r.Y1 - r.Y0;
    const double aspect = static_cast<double>(pixelWidth) / pixelHeight;
    // The side with more world units per pixel sets the scale and the other side is lengthened, so
    // the rectangle only grows: 10 by 10 into 200 by 100 pixels has 10/100 >= 10/200, so X1
    // becomes X0 + 20.
    if (h / pixelHeight >= w / pixelWidth)
      r.X1 = r.X0 + h * aspect;
    else
      r.Y1 = r.Y0 + w / aspect;
  }
  world = r;
  return true;
}

void SnapToGridSpacing(double& x, double& y, int gridX, int gridY) {
  // A zero grid leaves that axis alone, and halves round away from zero: x = 17 on grid 5 gives
  // 15, and x = -7.5 gives -10.
  if (gridX != 0) x = static_cast<double>(RoundHalfAway(x / gridX)) * gridX;
  if (gridY != 0) y = static_cast<double>(RoundHalfAway(y / gridY)) * gridY;
}

bool IsClosedRightAngled(const TDoublePoint* p, int count) {
  if (count < 3 || !(p[0] == p[count - 1])) return false;
  for (int i = 1; i < count - 1; ++i) {
    const double a = DirectionAngle(p[i].X, p[i].Y, p[i - 1].X, p[i - 1].Y);
    const double b = DirectionAngle(p[i].X, p[i].Y, p[i + 1].X, p[i + 1].Y);
    // The angle at p[i] in whole degrees, treating DirectionAngle's results as radians; the
    // closing point p[0] is not tested.
    const int64_t d = RoundHalfAway(std::fabs(a - b) * 180 / std::numbers::pi);
    if (d != 90 && d != 180 && d != 270) return false;
  }
  return true;
}

namespace {

// A segment of the path in world units.
struct TSegment {
  bool Curve = false;
  TDoublePoint A, C1, C2, B;
};

TDoublePoint Towards(TDoublePoint from, TDoublePoint to, double d) {
  const TDoublePoint p = PointTowards(from.X, from.Y, to.X, to.Y, d);
  return p;
}

TDoublePoint Mid(TDoublePoint a, TDoublePoint b) { return {(a.X + b.X) / 2, (a.Y + b.Y) / 2}; }

}  // namespace

void BuildPathOutline(const TLayoutMapping& m, const TDoublePoint* p, int count, const bool* curveStarts,
                      const bool* sharpCorners, double radius, TPathOutline& outline) {
  outline.Commands.clear();
  outline.Closed = false;
  if (count < 1) return;
  outline.Closed = count > 2 && p[0] == p[count - 1];
  const auto emit = [&](TPathCommand::TKind kind, TDoublePoint end) {
    TPathCommand c;
    c.Kind = kind;
    c.P = m.WorldToPixel(end);
    outline.Commands.push_back(c);
  };
  const auto emitCurve = [&](TDoublePoint c1, TDoublePoint c2, TDoublePoint end) {
    outline.Commands.push_back({TPathCommand::Curve, m.WorldToPixel(c1), m.WorldToPixel(c2), m.WorldToPixel(end)});
  };

  if (!(radius > 0)) {
    // The plain walk: no segment list needed.
    emit(TPathCommand::Move, p[0]);
    for (int i = 0; i < count - 1;) {
      // A curve starts at i only when its two control points and its end exist; otherwise the step
      // is a line. The rounded walk follows the same rule.
      if (curveStarts && curveStarts[i] && i + 3 < count) {
        emitCurve(p[i + 1], p[i + 2], p[i + 3]);
        i += 3;
      } else {
        emit(TPathCommand::Line, p[i + 1]);
        ++i;
      }
    }
    return;
  }

  std::vector<TSegment> segments;
  std::vector<int> startIndex;  // the point each segment starts at
  for (int i = 0; i < count - 1;) {
    if (curveStarts && curveStarts[i] && i + 3 < count) {
      segments.push_back({true, p[i], p[i + 1], p[i + 2], p[i + 3]});
      startIndex.push_back(i);
      i += 3;
    } else {
      segments.push_back({false, p[i], {}, {}, p[i + 1]});
      startIndex.push_back(i);
      ++i;
    }
  }
  const int n = static_cast<int>(segments.size());
  if (n == 0) {
    emit(TPathCommand::Move, p[0]);
    return;
  }
  const bool rightAngled = IsClosedRightAngled(p, count);
  const auto sharp = [&](int index) { return sharpCorners && sharpCorners[index]; };
  // rounded[k]: the vertex at the end of segment k is rounded (the one
  // between segment k and k + 1, or, for the last segment of a closed
  // outline, between it and segment 0).
  std::vector<char> rounded(n, 0);
  for (int k = 0; k < n; ++k) {
    const bool wrap = k == n - 1;
    if (wrap && !outline.Closed) continue;
    const TSegment& a = segments[k];
    const TSegment& b = segments[wrap ? 0 : k + 1];
    if (a.Curve || b.Curve) continue;
    const int vertex = wrap ? count - 1 : startIndex[k + 1];
    if (sharp(vertex) || (wrap && sharp(0))) continue;
    if (wrap && n < 2) continue;
    rounded[k] = 1;
  }
  // The cut points: where each straight segment begins and ends after
  // shortening.
  std::vector<TDoublePoint> from(n), to(n);
  for (int k = 0; k < n; ++k) {
    const TSegment& s = segments[k];
    from[k] = s.A;
    to[k] = s.B;
    if (s.Curve) continue;
    // The cut is capped at half the segment, so its two ends together never take more than its
    // length: radius 5 on a 6-unit segment cuts 3 at each rounded end.
    const double cut = std::min(radius, std::hypot(s.B.X - s.A.X, s.B.Y - s.A.Y) / 2);
    const bool startRounded = k > 0 ? rounded[k - 1] : (outline.Closed && rounded[n - 1]);
    if (startRounded) from[k] = Towards(s.A, s.B, cut);
    if (rounded[k]) to[k] = Towards(s.B, s.A, cut);
  }
  const auto corner = [&](int k) {
    const int next = k == n - 1 ? 0 : k + 1;
    const TDoublePoint vertex = segments[k].B;
    // Right-angled closed outlines put the control points halfway to the vertex; other outlines
    // put both control points on it.
    if (rightAngled)
      emitCurve(Mid(vertex, to[k]), Mid(vertex, from[next]), from[next]);
    else
      emitCurve(vertex, vertex, from[next]);
  };
  emit(TPathCommand::Move, from[0]);
  for (int k = 0; k < n; ++k) {
    const TSegment& s = segments[k];
    if (s.Curve)
      emitCurve(s.C1, s.C2, s.B);
    else
      emit(TPathCommand::Line, to[k]);
    if (rounded[k]) corner(k);
  }
}

std::string PathText(const TPathOutline& outline, int dx, int dy) {
  std::string text;
  text.reserve(outline.Commands.size() * 12);
  const auto point = [&](TPoint p) {
    text += std::to_string(p.X + dx);
    text += ' ';
    text += std::to_string(p.Y + dy);
  };
  for (const TPathCommand& c : outline.Commands) {
    // One space separates commands and none follows a letter, with dx and dy added to each point:
    // a move to (1, 2) then a line to (3, 4) with dx = 10 gives M11 2 L13 4. Closed adds nothing
    // to the text.
    if (!text.empty()) text += ' ';
    if (c.Kind == TPathCommand::Curve) {
      text += 'C';
      point(c.C1);
      text += ' ';
      point(c.C2);
      text += ' ';
      point(c.P);
    } else {
      text += c.Kind == TPathCommand::Move ? 'M' : 'L';
      point(c.P);
    }
  }
  return text;
}

std::vector<TDoublePoint> EllipsePoints(const TDoublePoint corners[4], double startAngle, double sweep, bool closed,
                                        TDoublePoint origin, double angle, double maxStep) {
  std::vector<TDoublePoint> points;
  if (!std::isfinite(startAngle) || !std::isfinite(sweep) || !(maxStep > 0)) return points;
  sweep = std::clamp(sweep, -360.0, 360.0);
  // Corners 1 and 3 are the ends of the vertical axis: the centre lies
  // midway between them, and angle 90 reaches corner 1.
  const double cx = (corners[0].X + corners[2].X) / 2, cy = (corners[1].Y + corners[3].Y) / 2;
  // Before rotation, angle t lies at (cx + rx cos t, cy - ry sin t), so 0 reaches corner 2's x and
  // 90 reaches corner 1.
  const double rx = (corners[2].X - corners[0].X) / 2, ry = (corners[3].Y - corners[1].Y) / 2;
  const auto at = [&](double t) {
    const double a = t * std::numbers::pi / 180 + std::numbers::pi / 2;
    return RotatePoint({cx + rx * std::sin(a), cy + ry * std::cos(a)}, origin, angle);
  };
  // The small allowance keeps an exact multiple from gaining a step through rounding: a sweep of
  // 90 with maxStep 5 takes 18 steps and gives 19 points.
  const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / maxStep - 1e-9)));
  const double step = sweep / steps;
  points.reserve(steps + 3);
  for (int i = 0; i < steps; ++i) points.push_back(at(startAngle + i * step));
  points.push_back(at(startAngle + sweep));
  // A closed arc short of a full turn becomes a pie slice, running through the centre and back to
  // its first point.
  if (sweep != 360 && sweep != -360 && closed) {
    points.push_back(RotatePoint({cx, cy}, origin, angle));
    points.push_back(points.front());
  }
  return points;
}

void EllipseOutline(const TLayoutMapping& mapping, const TDoublePoint corners[4], double startAngle, double sweep,
                    bool closed, TDoublePoint origin, double angle, TPathOutline& outline) {
  const double rx = std::fabs(corners[2].X - corners[0].X) / 2 / mapping.Sx;
  const double ry = std::fabs(corners[3].Y - corners[1].Y) / 2 / mapping.Sy;
  const double r = std::max(rx, ry);
  double step = 5;
  if (r > 0 && std::isfinite(r))
    step = std::clamp(2 * std::acos(std::max(0.0, 1 - 0.25 / r)) * 180 / std::numbers::pi, 0.25, 5.0);
  const std::vector<TDoublePoint> points = EllipsePoints(corners, startAngle, sweep, closed, origin, angle, step);
  BuildPathOutline(mapping, points.data(), static_cast<int>(points.size()), nullptr, nullptr, 0, outline);
  // A full turn ends only near its start, which the exact equality test in BuildPathOutline can
  // miss, so the outline is marked closed here.
  if (points.size() > 2 && std::fabs(std::fabs(sweep) - 360) < 1e-9) outline.Closed = true;
}
