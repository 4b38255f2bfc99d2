// The consumers of an outline. An outline (TPathOutline: move, line and
// curve commands in pixels, made once by BuildPathOutline or EllipseOutline)
// is the vertex source; a sink takes it whole: a painter paints it with a pen
// and fill given as values (TSurfacePainter on the anti-aliasing surface,
// TSystemPainter through the system's path functions), TClipBuilder narrows a
// region to its inside, TSvgPathWriter writes its SVG path data. The caller
// picks the sink; no sink reads state back from a canvas.
#pragma once

#include "LayoutMapping.h"
#include "classlib/GraphicsTypes.h"

// A pen as a value: style, colour (clNone strokes nothing) and width (world
// units, or pixels when the layout does not scale widths).
struct TOutlinePen {
  TPenStyle Style = TPenStyle::psSolid;
  TColor Colour = clBlack;
  double Width = 1;
};

// What an outline is painted with: its pen, and its fill colour (clNone: not
// filled).
struct TOutlinePaint {
  TOutlinePen Pen;
  TColor Fill = clNone;
};

class TOutlineSink {
public:
  virtual ~TOutlineSink() = default;
  virtual void Take(const TPathOutline& outline) = 0;
};
