/*
 * Draws outlines on the anti-aliasing surface: SetPath turns the outline's move, line and curve
 * commands into the surface's path, and Take sets the dashes, line width, stroke colour and fill
 * from the stored paint, then draws that path once. Nothing is drawn while the surface is not
 * attached.
 */
#include "TSurfacePainter.h"

#include "graphics/TAgg2D.h"

namespace {

// Dash patterns of the pen styles in pixels: (dash, gap) pairs.
struct TDashPattern {
  // Pairs is how many (dash, gap) pairs of Lengths are used, at most three.
  int Pairs;
  double Lengths[6];
};

// Solid, clear and any other style give null, meaning a plain stroke.
const TDashPattern* PatternOf(TPenStyle style) {
  static const TDashPattern dotted{1, {1, 5}};
  static const TDashPattern dashed{1, {10, 10}};
  static const TDashPattern dashDot{2, {10, 10, 1, 10}};
  static const TDashPattern dashDotDot{3, {10, 10, 1, 10, 1, 10}};
  switch (style) {
    case TPenStyle::psDot: return &dotted;
    case TPenStyle::psDash: return &dashed;
    case TPenStyle::psDashDot: return &dashDot;
    case TPenStyle::psDashDotDot: return &dashDotDot;
    default: return nullptr;
  }
}

}  // namespace

TSurfacePainter::TSurfacePainter(TAgg2D& surface, const TOutlinePaint& paint, int penPixels, double dashUnit)
    : FSurface(surface), FPaint(paint), FPenPixels(penPixels), FDashUnit(dashUnit) {}

void TSurfacePainter::SetPath(TAgg2D& s, const TPathOutline& outline) {
  s.ResetPath();
  TPoint last{};
  for (const TPathCommand& c : outline.Commands) {
    switch (c.Kind) {
      case TPathCommand::Move: s.MoveTo(c.P.X, c.P.Y); break;
      case TPathCommand::Line:
        // A line sharing Y or X with the previous command's end becomes a horizontal or vertical
        // line; last starts at (0, 0), which a first Line command is compared against.
        if (c.P.Y == last.Y)
          s.HorLineTo(c.P.X);
        else if (c.P.X == last.X)
          s.VerLineTo(c.P.Y);
        else
          s.LineTo(c.P.X, c.P.Y);
        break;
      case TPathCommand::Curve: s.CubicCurveTo(c.C1.X, c.C1.Y, c.C2.X, c.C2.Y, c.P.X, c.P.Y); break;
    }
    // last is each command's end point, curves included.
    last = c.P;
  }
  if (outline.Closed) s.ClosePolygon();
}

void TSurfacePainter::Take(const TPathOutline& outline) {
  TAgg2D& s = FSurface;
  if (!s.Attached()) return;
  SetPath(s, outline);
  const TOutlinePen& pen = FPaint.Pen;
  const TDashPattern* pattern = PatternOf(pen.Style);
  // The dashes are cleared for every outline so patterns do not pile up from one Take to the next.
  s.RemoveAllDashes();
  s.UseDashedStroke(pattern != nullptr);
  if (pattern)
    for (int i = 0; i < pattern->Pairs; ++i)
      s.AddDash(pattern->Lengths[2 * i] * FDashUnit, pattern->Lengths[2 * i + 1] * FDashUnit);
  s.LineWidth(FPenPixels);
  // No colour or a clear pen gives a fully transparent stroke rather than no stroke.
  if (pen.Colour == clNone || pen.Style == TPenStyle::psClear)
    s.LineColor(0, 0, 0, 0);
  else
    s.LineColor(pen.Colour & 0xFF, (pen.Colour >> 8) & 0xFF, (pen.Colour >> 16) & 0xFF, 255);
  const TColor fill = FPaint.Fill;
  if (fill != clNone) s.FillColor(fill & 0xFF, (fill >> 8) & 0xFF, (fill >> 16) & 0xFF, 255);
  // Filled only when the fill is not clNone; otherwise the fill colour set by an earlier Take is
  // left unused.
  s.DrawPath(fill != clNone ? TAgg2D::FillAndStroke : TAgg2D::StrokeOnly);
}
