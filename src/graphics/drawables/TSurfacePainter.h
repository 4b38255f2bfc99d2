// Paints outlines on the anti-aliasing surface: the outline becomes the
// surface's path, stroked with the pen (its style as dashes, its width in
// pixels) and filled with the fill colour.
#pragma once

#include "TOutlineSink.h"

class TAgg2D;

class TSurfacePainter : public TOutlineSink {
public:
  // penPixels is the stroke's width on the surface; dashUnit the surface
  // length of one pixel of the pen styles' dash patterns.
  TSurfacePainter(TAgg2D& surface, const TOutlinePaint& paint, int penPixels, double dashUnit);
  void Take(const TPathOutline& outline) override;

  // The outline as the surface's current path (closed when it is closed).
  static void SetPath(TAgg2D& surface, const TPathOutline& outline);

private:
  TAgg2D& FSurface;
  TOutlinePaint FPaint;
  int FPenPixels;
  double FDashUnit;
};
