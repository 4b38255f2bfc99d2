// Geometry shared by the drawables: world points and rectangles (doubles, y
// upwards), pixel point arrays for the system's polygon and region
// functions, a growing list of world points, and the rectangle helpers.
// Needs no system call.
#pragma once

#include <vector>

#include "core/Geometry.h"

// A polygon in pixels, as the system's region and polygon functions take it.
using TPointArray = std::vector<TPoint>;

// A list of world points to append to (the flattened outline of an ellipse).
class TPointList {
public:
  int Add(TDoublePoint point) {
    FPoints.push_back(point);
    return Count() - 1;
  }
  int Count() const { return static_cast<int>(FPoints.size()); }
  const TDoublePoint& operator[](int index) const { return FPoints.at(static_cast<size_t>(index)); }
  const std::vector<TDoublePoint>& Points() const { return FPoints; }
  void Clear() { FPoints.clear(); }

private:
  std::vector<TDoublePoint> FPoints;
};

inline TDoubleRect DoubleRect(double x0, double y0, double x1, double y1) { return {x0, y0, x1, y1}; }

// Widens the rectangle to hold the point.
void IncludePoint(TDoubleRect& rect, TDoublePoint point);
// The rectangle moved so that its centre is the centre of `within`.
TDoubleRect CenterRect(const TDoubleRect& rect, const TDoubleRect& within);
// The four coordinates are equal; with `rounded`, once rounded halves away from zero.
bool SameRect(const TDoubleRect& a, const TDoubleRect& b, bool rounded);
// The point lies in the rectangle, borders included, whichever way its corners are given.
bool PointInRect(TDoublePoint point, const TDoubleRect& rect);
// Not (x1 >= x0 and y1 >= y0).
bool RectEmpty(const TDoubleRect& rect);
// With intersect false: all four corners of a lie in b; with true: the
// intersection of a and b is not empty.
bool RectsMeet(const TDoubleRect& a, const TDoubleRect& b, bool intersect);
