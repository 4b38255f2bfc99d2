// Paints outlines through the system's path functions on a canvas (the
// metafile surface, and thin lines when the layout leaves them to the
// system): the canvas's pen and brush are set from the paint, the path is
// filled, then stroked.
#pragma once

#include <windows.h>

#include "TOutlineSink.h"

class TCanvas;

class TSystemPainter : public TOutlineSink {
public:
  // penPixels is the pen's width on the canvas; with flush, the system's
  // drawing is finished before Take returns (a bitmap read right after).
  TSystemPainter(TCanvas& canvas, const TOutlinePaint& paint, int penPixels, bool flush);
  void Take(const TPathOutline& outline) override;

private:
  TCanvas& FCanvas;
  TOutlinePaint FPaint;
  int FPenPixels;
  bool FFlush;
};

// The outline as the device context's path (BeginPath to EndPath).
void TraceSystemPath(HDC dc, const TPathOutline& outline);
