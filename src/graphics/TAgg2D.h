// The rendering surface: AGG's anti-aliasing rasteriser bound to the pixels of
// a 24- or 32-bit bitmap (blue, green, red[, alpha]), with a current path of
// moves, lines and cubic curves that is filled and stroked with ordinary alpha
// blending. Coordinates are pixels, doubles, with y growing downwards whatever
// the row order of the bitmap in memory.
#pragma once

#include <cstdint>
#include <memory>

#include "common/Geometry.h"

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

  void ClipBox(double x1, double y1, double x2, double y2);
  TDoubleRect GetClipBox() const;
  // Fills the whole buffer, clip box or not.
  void ClearAll(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);

  void FillColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
  void LineColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
  void LineWidth(double width);
  void LineCap(TAggLineCap cap);
  void LineJoin(TAggLineJoin join);
  TAggColor GetFillColor() const;
  TAggColor GetLineColor() const;
  double GetLineWidth() const;

  void ResetPath();
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void HorLineTo(double x);
  void VerLineTo(double y);
  void CubicCurveTo(double x1, double y1, double x2, double y2, double x, double y);
  void ClosePolygon();
  // Applies the transform to every vertex of the current path.
  void TransformPath(const TPerspectiveTransform& transform);
  // The bounding box of the current path with its curves flattened; an empty
  // path gives the invalid box (1, 1, 0, 0).
  TDoubleRect PathBoundingBox() const;

  // 0 fill only, 1 stroke only, 2 fill then stroke, 3 fill with the line
  // colour. A fill needs a fill colour (line colour for 3) with non-zero
  // alpha; a stroke needs a line colour with non-zero alpha and a positive
  // line width.
  void DrawPath(int flag);

  // The stroke pipeline: plain, or a stroke of a dashed copy of the path.
  void UseDashedStroke(bool dashed);
  bool DashedStroke() const;
  void RemoveAllDashes();
  // Adds a (dash, gap) pair; pairs beyond MaxDashPairs are ignored.
  void AddDash(double dashLength, double gapLength);
  void DashStart(double offset);

  // AGG's stack blur of the rectangle (x1, y1)-(x2, y2), both corners
  // included, of a 32-bit buffer; each radius is capped at MaxBlurRadius.
  void StackBlur(int x1, int y1, int x2, int y2, int radiusX, int radiusY);

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
