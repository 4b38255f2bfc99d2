/*
 * Paints outlines through the device context's paths: TraceSystemPath records an outline as the
 * current path, and Take sets the canvas's pen and brush from the paint, fills and then strokes.
 * The path is traced again before the stroke because FillPath and StrokePath each use up the path.
 */
#include "TSystemPainter.h"

#include "classlib/TCanvas.h"

void TraceSystemPath(HDC dc, const TPathOutline& outline) {
  BeginPath(dc);
  for (const TPathCommand& c : outline.Commands) {
    switch (c.Kind) {
      case TPathCommand::Move: MoveToEx(dc, c.P.X, c.P.Y, nullptr); break;
      case TPathCommand::Line: ::LineTo(dc, c.P.X, c.P.Y); break;
      case TPathCommand::Curve: {
        const POINT p[3] = {{c.C1.X, c.C1.Y}, {c.C2.X, c.C2.Y}, {c.P.X, c.P.Y}};
        // Two control points then the end point, which is what one cubic segment of PolyBezierTo
        // takes.
        PolyBezierTo(dc, p, 3);
        break;
      }
    }
  }
  // Closing the figure makes the stroke join the last point to the first.
  if (outline.Closed) CloseFigure(dc);
  EndPath(dc);
}

TSystemPainter::TSystemPainter(TCanvas& canvas, const TOutlinePaint& paint, int penPixels, bool flush)
    : FCanvas(canvas), FPaint(paint), FPenPixels(penPixels), FFlush(flush) {}

void TSystemPainter::Take(const TPathOutline& outline) {
  TCanvas& canvas = FCanvas;
  HDC dc = canvas.Handle();
  canvas.Pen().SetStyle(FPaint.Pen.Style);
  canvas.Pen().SetColor(FPaint.Pen.Colour);
  canvas.Pen().SetWidth(FPenPixels);
  const bool fill = FPaint.Fill != clNone;
  if (fill) {
    canvas.Brush().SetStyle(TBrushStyle::bsSolid);
    canvas.Brush().SetColor(FPaint.Fill);
  } else {
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
  }
  canvas.Refresh();
  if (fill) {
    TraceSystemPath(dc, outline);
    FillPath(dc);
  }
  // No stroke for a zero width or a clear pen style.
  if (FPenPixels > 0 && FPaint.Pen.Style != TPenStyle::psClear) {
    TraceSystemPath(dc, outline);
    StrokePath(dc);
  }
  // The pen width goes back to 1 after each outline, whatever FPenPixels was.
  canvas.Pen().SetWidth(1);
  if (FFlush) GdiFlush();
}
