// Plane geometry on doubles: distances, directions and points between points.
#pragma once

#include <cmath>
#include <numbers>

#include "core/Geometry.h"

inline double PointDistance(double x1, double y1, double x2, double y2) { return std::hypot(x2 - x1, y2 - y1); }
inline double PointDistance(TDoublePoint a, TDoublePoint b) { return PointDistance(a.X, a.Y, b.X, b.Y); }

// The direction from (x1, y1) to (x2, y2) as an angle in (0, 2π]: 3π/2 along
// the positive x axis, 2π along the positive y axis, π along the negative one.
inline double DirectionAngle(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  if (dx > 0) return 3 * std::numbers::pi / 2 + std::atan(dy / dx);
  if (dx < 0) return std::numbers::pi / 2 + std::atan(dy / dx);
  return dy >= 0 ? 2 * std::numbers::pi : std::numbers::pi;
}

// The distance from (px, py) to the segment (x1, y1)-(x2, y2).
inline double SegmentDistance(double px, double py, double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double squared = dx * dx + dy * dy;
  if (squared == 0) return PointDistance(px, py, x1, y1);
  const double t = (dx * (px - x1) + dy * (py - y1)) / squared;
  if (t > 1) return PointDistance(px, py, x2, y2);
  if (t < 0) return PointDistance(px, py, x1, y1);
  return PointDistance(px, py, x1 + t * dx, y1 + t * dy);
}

inline TDoublePoint MidPoint(double x1, double y1, double x2, double y2) { return {(x1 + x2) / 2, (y1 + y2) / 2}; }

// The point at distance d from (x1, y1) in the direction of (x2, y2).
inline TDoublePoint PointTowards(double x1, double y1, double x2, double y2, double d) {
  const double angle = std::atan2(y2 - y1, x2 - x1);
  return {x1 + d * std::cos(angle), y1 + d * std::sin(angle)};
}

// The value limited to [lower, upper].
inline int ClampInt(int lower, int upper, int value) { return value < lower ? lower : value > upper ? upper : value; }
