// A perspective transform that maps a rectangle onto a quadrilateral (AGG's
// trans_perspective; its header defines functions out of line, so it is read
// by one source file only, TAgg2D.cpp, and the coefficients are kept here).
#pragma once

#include <array>

#include "core/Geometry.h"

class TPerspectiveTransform {
public:
  // The identity.
  TPerspectiveTransform() = default;
  // The corners (x0, y0), (x1, y0), (x1, y1), (x0, y1) of the rectangle go to
  // quad[0] .. quad[3]. Valid() is false when no such transform exists.
  TPerspectiveTransform(const TDoubleRect& rect, const std::array<TDoublePoint, 4>& quad);

  bool Valid() const { return FValid; }
  TDoublePoint Transform(TDoublePoint p) const;
  // The interface AGG's vertex transformers expect.
  void transform(double* x, double* y) const {
    const TDoublePoint p = Transform({*x, *y});
    *x = p.X;
    *y = p.Y;
  }

private:
  // sx, shy, w0, shx, sy, w1, tx, ty, w2 as AGG orders them.
  std::array<double, 9> FCoefficients{1, 0, 0, 0, 1, 0, 0, 0, 1};
  bool FValid = true;
};
