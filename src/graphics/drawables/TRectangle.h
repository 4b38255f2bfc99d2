// A rectangle of five points: corners 0 to 3 and point 4 equal to point 0.
// In its own (unrotated) frame point 1 shares y with point 0, point 2 x with
// point 1, point 3 y with point 2 and x with point 0; dragging a corner
// keeps it a rectangle at any rotation.
#pragma once

#include "TEdgedable.h"

class TRectangle : public TSerializeableOf<TRectangle, TEdgedable> {
public:
  static const char* StaticClassName() { return "TRectangle"; }

  TRectangle();

  // The corners of the rectangle from (x0, y0) to (x1, y1), with no record.
  void SetCorners(double x0, double y0, double x1, double y1);

  void Load(TODB& odb, int classVersion) override;
  void SetPoint(int index, TDoublePoint point) override;
  void MakeCurve(int index) override;
};

// A kind of rectangle kept for stored documents.
class TStation : public TSerializeableOf<TStation, TRectangle> {
public:
  static const char* StaticClassName() { return "TStation"; }
};
