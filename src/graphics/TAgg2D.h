// The rendering surface: AGG's anti-aliasing rasteriser bound to the pixels of
// a 24- or 32-bit bitmap (blue, green, red[, alpha]), with a current path of
// moves, lines and cubic curves that is filled and stroked with ordinary alpha
// blending. Coordinates are pixels, doubles, with y growing downwards whatever
// the row order of the bitmap in memory.
//
// Drawings read from documents reach the surface unchecked, so the surface
// itself refuses what would hang AGG or make it compute garbage:
// - a coordinate that is not finite or lies farther than MaxCoordinate from
//   the origin makes its vertex invalid; invalid vertices are dropped (a
//   segment or curve with one is left out; when a MoveTo is dropped, the next
//   valid vertex starts the sub-path);
// - a line width that is not finite strokes nothing; widths above
//   MaxLineWidth are reduced to it;
// - a clip box is normalised (corners in any order) and clamped to the
//   surface; one with a coordinate that is not finite, or with no area, lets
//   DrawPath draw nothing;
// - a dash or gap that is negative or not finite is refused (the pattern is
//   left as it was); a dashed stroke whose pattern is empty or has a total
//   length of zero or not finite is drawn solid, and so is one whose pattern
//   would cut the path into more than MaxDashVertices pieces (a period far
//   below a pixel, or a path far longer than the surface), so that the work
//   stays bounded; a dash offset that is not finite counts as 0 and the rest
//   is reduced modulo the pattern's length.
//
// Besides the clip box, drawing can be confined to a shape of any form: a
// coverage mask of one byte per pixel (255 inside, 0 outside, partial values
// on the anti-aliased edge of a shape taken from a path) scales every later
// fill and stroke. Pixels the mask does not cover are left untouched. A mask
// is set from the current path or from pixel rectangles (the rectangles of a
// system region), can be narrowed to its intersection with another shape,
// and is removed by ResetClipMask or by Attach.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Geometry.h"

class TBitmap;
class TPerspectiveTransform;

struct TAggColor {
  uint8_t R = 0, G = 0, B = 0, A = 255;
  friend bool operator==(const TAggColor&, const TAggColor&) = default;
};

enum class TAggLineCap { Butt, Square, Round };
enum class TAggLineJoin { Miter, Round, Bevel };

class TAgg2D {
public:
  // What DrawPath does with the current path.
  enum TDrawPathFlag { FillOnly = 0, StrokeOnly = 1, FillAndStroke = 2, FillWithLineColor = 3 };
  // The dash generator takes at most this many (dash, gap) pairs.
  static constexpr int MaxDashPairs = 16;
  // Stack blur radii above this are reduced to it.
  static constexpr int MaxBlurRadius = 254;
  // Vertices farther than this from the origin (pixels) are dropped.
  static constexpr double MaxCoordinate = 1e9;
  // Line widths above this (pixels) are reduced to it.
  static constexpr double MaxLineWidth = 1e6;
  // A dash pattern that would split the path into more vertices than this is
  // drawn solid.
  static constexpr double MaxDashVertices = 1 << 18;

  // A surface with no buffer: drawing does nothing until Attach.
  TAgg2D();
  ~TAgg2D();
  TAgg2D(const TAgg2D&) = delete;
  TAgg2D& operator=(const TAgg2D&) = delete;

  // Binds the surface to the bitmap's pixels, row 0 at the top; flip turns
  // the picture upside down. Resets the state: clip box (0, 0, width,
  // height), line width 1, black line, white fill, round caps and joins,
  // empty path, plain stroke without dashes. False, binding nothing, for no
  // bitmap, an empty one or one that is neither 24 nor 32 bits per pixel.
  bool Attach(TBitmap* bitmap, bool flip = false);
  // The same for raw memory: row 0 at `rows`, `stride` bytes to the next row
  // (negative for bottom-up memory).
  bool Attach(uint8_t* rows, int width, int height, int stride, int bitsPerPixel);
  bool Attached() const;
  int Width() const;
  int Height() const;

  // Confines later drawing to the box, normalised and clamped to the surface;
  // a box with a coordinate that is not finite, or no area, draws nothing.
  void ClipBox(double x1, double y1, double x2, double y2);
  // The box in force (normalised and clamped; (0, 0, 0, 0) after a box that
  // was not finite).
  TDoubleRect GetClipBox() const;
  // The current path (curves flattened, non-zero rule, anti-aliased edges)
  // becomes the clip mask; with intersect and a mask in force, the mask keeps
  // only what both cover (coverages multiply). The path itself stays. The
  // clip box does not cut the mask; both apply when drawing.
  void ClipToPath(bool intersect = false);
  // The same for the union of pixel rectangles (left and top inside, right
  // and bottom outside), parts outside the surface ignored.
  void ClipToRects(const std::vector<TRect>& rects, bool intersect = false);
  // Removes the clip mask: drawing is confined by the clip box alone.
  void ResetClipMask();
  bool HasClipMask() const;
  // The mask's coverage of a pixel: 255 without a mask, 0 outside the surface.
  uint8_t ClipCoverage(int x, int y) const;

  // Fills the whole buffer, clip box and clip mask or not.
  void ClearAll(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);

  void FillColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
  void LineColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
  void LineWidth(double width);
  void LineCap(TAggLineCap cap);
  void LineJoin(TAggLineJoin join);
  TAggColor GetFillColor() const;
  TAggColor GetLineColor() const;
  double GetLineWidth() const;

  // Path commands drop vertices that are not finite or lie beyond
  // MaxCoordinate (see above).
  void ResetPath();
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void HorLineTo(double x);
  void VerLineTo(double y);
  void CubicCurveTo(double x1, double y1, double x2, double y2, double x, double y);
  void ClosePolygon();
  // Applies the transform to every vertex of the current path; vertices it
  // sends beyond MaxCoordinate (or to infinity) are dropped.
  void TransformPath(const TPerspectiveTransform& transform);
  // The bounding box of the current path with its curves flattened; an empty
  // path gives the invalid box (1, 1, 0, 0).
  TDoubleRect PathBoundingBox() const;

  // 0 fill only, 1 stroke only, 2 fill then stroke, 3 fill with the line
  // colour. A fill needs a fill colour (line colour for 3) with non-zero
  // alpha; a stroke needs a line colour with non-zero alpha and a positive
  // line width.
  void DrawPath(int flag);

  // The stroke pipeline: plain, or a stroke of a dashed copy of the path. A
  // dashed stroke falls back to the plain one for an empty or degenerate
  // pattern (see above).
  void UseDashedStroke(bool dashed);
  bool DashedStroke() const;
  void RemoveAllDashes();
  // Adds a (dash, gap) pair; pairs beyond MaxDashPairs are ignored, and so is
  // a pair with a length that is negative or not finite. Zero lengths are
  // taken (a dash of 0 with round caps is a dot).
  void AddDash(double dashLength, double gapLength);
  // Where the pattern starts along each sub-path (AGG's dash start: a
  // negative offset carries the phase on from one sub-path to the next).
  void DashStart(double offset);
  // The pairs taken so far.
  int DashPairCount() const;

  // AGG's stack blur of the rectangle (x1, y1)-(x2, y2), both corners
  // included, of a 32-bit buffer; each radius is capped at MaxBlurRadius.
  void StackBlur(int x1, int y1, int x2, int y2, int radiusX, int radiusY);

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
