/*
 * Implements the rectangle helpers for world rectangles given as X0, Y0, X1, Y1. PointInRect
 * orders the corners itself; RectEmpty, and through it the intersection test in RectsMeet, reads
 * X1 < X0 or Y1 < Y0 as empty.
 */
#include "DrawableGeometry.h"

#include <algorithm>

#include "common/Numbers.h"

void IncludePoint(TDoubleRect& rect, TDoublePoint point) {
  if (point.X < rect.X0) rect.X0 = point.X;
  if (point.X > rect.X1) rect.X1 = point.X;
  if (point.Y < rect.Y0) rect.Y0 = point.Y;
  if (point.Y > rect.Y1) rect.Y1 = point.Y;
}

TDoubleRect CenterRect(const TDoubleRect& rect, const TDoubleRect& within) {
  const double dx = (within.X0 + within.X1) / 2 - (rect.X0 + rect.X1) / 2;
  const double dy = (within.Y0 + within.Y1) / 2 - (rect.Y0 + rect.Y1) / 2;
  return {rect.X0 + dx, rect.Y0 + dy, rect.X1 + dx, rect.Y1 + dy};
}

bool SameRect(const TDoubleRect& a, const TDoubleRect& b, bool rounded) {
  if (!rounded) return a == b;
  return RoundHalfAway(a.X0) == RoundHalfAway(b.X0) && RoundHalfAway(a.Y0) == RoundHalfAway(b.Y0) &&
         RoundHalfAway(a.X1) == RoundHalfAway(b.X1) && RoundHalfAway(a.Y1) == RoundHalfAway(b.Y1);
}

bool PointInRect(TDoublePoint point, const TDoubleRect& rect) {
  return point.X >= std::min(rect.X0, rect.X1) && point.X <= std::max(rect.X0, rect.X1) &&
         point.Y >= std::min(rect.Y0, rect.Y1) && point.Y <= std::max(rect.Y0, rect.Y1);
}

// Negated so that a NaN coordinate also counts as empty.
bool RectEmpty(const TDoubleRect& rect) { return !(rect.X1 >= rect.X0 && rect.Y1 >= rect.Y0); }

bool RectsMeet(const TDoubleRect& a, const TDoubleRect& b, bool intersect) {
  // The overlap runs from the larger low edges to the smaller high ones: (0,0,2,2) and (1,1,3,3)
  // give (1,1,2,2), which is not empty.
  if (intersect)
    return !RectEmpty({std::max(a.X0, b.X0), std::max(a.Y0, b.Y0), std::min(a.X1, b.X1), std::min(a.Y1, b.Y1)});
  // Containment: a lies in b when each of its four corners does.
  return PointInRect({a.X0, a.Y0}, b) && PointInRect({a.X1, a.Y0}, b) && PointInRect({a.X0, a.Y1}, b) &&
         PointInRect({a.X1, a.Y1}, b);
}
