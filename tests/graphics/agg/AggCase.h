// One random drawing for the comparison of AGG's compiled stages: plain
// numbers only, so that the same case drives both builds of the drawing code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace aggcompare {

enum class TSegmentKind { Line, Quadratic, Cubic };

struct TSegment {
  TSegmentKind Kind;
  // Control points first, the end point last (Line: only the last).
  double X[3], Y[3];
};

struct TSubPath {
  double StartX, StartY;
  std::vector<TSegment> Segments;
  bool Closed;
};

enum class TMode { Fill, Stroke, DashedStroke };

struct TAggCase {
  int Width, Height;
  bool Rgba;                  // 32-bit RGBA, else 8-bit grey
  uint8_t Background[4], Colour[4];
  std::vector<TSubPath> Paths;
  TMode Mode;
  // The path is stored in world coordinates (the pixels mapped by the inverse
  // of the matrix) and mapped back through the matrix; it is built as
  // translate(-Pivot) * rotate * scale * skew * translate(Pivot + Shift) or
  // as the map between two parallelograms.
  bool Parallelograms;
  double Rotation, ScaleX, ScaleY, Skew, PivotX, PivotY, ShiftX, ShiftY;
  double ParlFrom[6], ParlTo[6];
  bool TransformAfterStroke;  // conv_transform after the stroke, else before the curves
  // Curves.
  bool Incremental;
  double CurveScale, AngleTolerance, CuspLimit;
  // Stroke.
  double Width_, MiterLimit, InnerMiterLimit, StrokeScale, StrokeShorten;
  int Cap, Join, InnerJoin;
  // Dashes.
  std::vector<double> Dashes;  // dash, gap, dash, gap...
  double DashStart, DashShorten;
};

// Draws the case into `pixels` (Width * Height bytes of grey, or four times
// as many of RGBA, rows top down, no padding); with `vertices`, records there
// the commands and coordinates that reach the rasterizer.
namespace debian {
void Draw(const TAggCase& c, uint8_t* pixels, std::vector<double>* vertices = nullptr);
}
namespace own {
void Draw(const TAggCase& c, uint8_t* pixels, std::vector<double>* vertices = nullptr);
}

// The members of the affine matrix that do not draw, evaluated for one matrix
// given by its six numbers and a second one: every result as a number.
namespace debian {
std::vector<double> AffineResults(const double* m, const double* other, const double* parl);
}
namespace own {
std::vector<double> AffineResults(const double* m, const double* other, const double* parl);
}

// Our stages on input that would make AGG loop for ever or allocate without
// bound (a hang shows as the test's time-out): the failures found.
namespace own {
std::vector<std::string> LimitFailures();
}

}  // namespace aggcompare
