// The arithmetic of the layout, free of any surface: the mapping between
// world coordinates (doubles, y upwards) and pixels (y downwards), pen widths
// in pixels, grid snapping, the outline of a path with Bézier segments and
// rounded corners as move, line and curve commands, and the outline of an
// ellipse or arc. TLayout draws through these; tests check them directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Geometry.h"

// World units per pixel and the world rectangle shown on width x height
// pixels. Pixels are whole: px = Round((x - x0) / sx), py = Round((y1 - y) /
// sy), Round taking halves away from zero.
struct TLayoutMapping {
  TDoubleRect World;
  double Sx = 1, Sy = 1;
  int Width = 0, Height = 0;
  // Pen widths are world units (divided by sx); otherwise pixels.
  bool ScaleWidths = true;

  int WorldToPixelX(double x) const;
  int WorldToPixelY(double y) const;
  TPoint WorldToPixel(TDoublePoint p) const { return {WorldToPixelX(p.X), WorldToPixelY(p.Y)}; }
  double PixelToWorldX(int column) const { return column * Sx + World.X0; }
  double PixelToWorldY(int row) const { return World.Y1 - row * Sy; }
  // Round(width / sx) with scale widths, else Round(width); a positive width
  // never gives 0.
  int PenPixels(double width) const;
  // sx = world width / pixel width when both are positive, else 1; sy likewise
  // from the heights; then sy := sx.
  void ComputeScales();
  // The rectangle meets the world rectangle and is more than 5 pixels wide
  // or high.
  bool IsVisibleIn(const TDoubleRect& bounds) const;
  // |px - x| < tolerance * sx and |py - y| < tolerance * sy (tolerance -1:
  // the hit tolerance of 10 pixels); the distance is Euclidean.
  bool NearGrip(int tolerance, double& distance, double px, double py, double x, double y) const;
};

// Hit and grip tolerance in pixels.
constexpr int LayoutHitTolerance = 10;

// The world rectangle that SetViewRect gives: false (nothing changes) when
// the pixel size or the rectangle's width or height is zero; the rectangle
// normalised and, with keepAspect, widened on the axis that would otherwise
// leave pixels unused, so that it has the pixel area's aspect ratio.
bool ViewRectWorld(TDoubleRect rect, bool keepAspect, int pixelWidth, int pixelHeight, TDoubleRect& world);

// Round(x / grid x) * grid x and the same for y (a grid of 0 leaves the value).
void SnapToGridSpacing(double& x, double& y, int gridX, int gridY);

// One command of an outline, in pixels.
struct TPathCommand {
  enum TKind : uint8_t { Move, Line, Curve } Kind = Move;
  // The end point; for a curve C1 and C2 are its control points.
  TPoint C1, C2, P;
};

struct TPathOutline {
  std::vector<TPathCommand> Commands;
  // The first and last point are equal: the outline is closed on the surface.
  bool Closed = false;
};

// The first point equals the last and at every inner vertex the bearings of
// the two segments differ by 90, 180 or 270 degrees (rounded).
bool IsClosedRightAngled(const TDoublePoint* points, int count);

// The outline of a path: a point with its curve-start flag begins a cubic
// Bézier to the point three further on (the two between are its control
// points); other segments are lines. With radius > 0 every vertex between
// two straight segments that is not marked sharp is rounded: both segments
// are shortened by the radius (by at most half their length) and a cubic
// curve joins the cut points, its control points the vertex itself or, for a
// closed right-angled outline, the midpoints between the vertex and each cut
// point; a closed outline's last vertex wraps to the first segment. Flag
// arrays may be null (no flags) or hold count entries.
void BuildPathOutline(const TLayoutMapping& mapping, const TDoublePoint* points, int count, const bool* curveStarts,
                      const bool* sharpCorners, double radius, TPathOutline& outline);

// "M x y", "L x y", "C x1 y1 x2 y2 x y" joined by single blanks, every
// coordinate shifted by (dx, dy).
std::string PathText(const TPathOutline& outline, int dx, int dy);

// The points of an ellipse or arc: corners are the ends of the horizontal
// axis (0, 2) and of the vertical axis (1, 3) before rotation; angles in
// degrees from the end at corner 2 towards corner 1 (counter-clockwise when
// corner 1 is the upper end), from start over sweep
// (negative: clockwise) in steps of at most maxStep degrees; when the sweep is
// not 360 and closed is set, the centre and the first point close a sector.
// Every point is turned by angle (radians) about the origin.
std::vector<TDoublePoint> EllipsePoints(const TDoublePoint corners[4], double startAngle, double sweep, bool closed,
                                        TDoublePoint origin, double angle, double maxStep = 5);

// The outline of an ellipse, arc or sector in pixels of the mapping, as the
// layout draws it and the SVG export writes it: EllipsePoints in steps of at
// most 5 degrees, finer for large ellipses so that no chord strays more than
// about a quarter pixel from the curve; a full ellipse is closed.
void EllipseOutline(const TLayoutMapping& mapping, const TDoublePoint corners[4], double startAngle, double sweep,
                    bool closed, TDoublePoint origin, double angle, TPathOutline& outline);
