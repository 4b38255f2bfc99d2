// An ellipse, circle, arc or sector given by the ends of its two axes:
// points 0 and 2 end the horizontal axis and points 1 and 3 the vertical one
// (in the ellipse's own, unrotated frame). Angles are degrees counted
// counter-clockwise from the end at point 2; the outline runs from the start
// angle over the sweep (a negative sweep runs clockwise), and an arc with
// closed set becomes a sector through the centre.
#pragma once

#include "DrawableGeometry.h"
#include "TDrawable.h"

class TEllipse : public TSerializeableOf<TEllipse, TDrawable>, public TOutlineShape {
public:
  static const char* StaticClassName() { return "TEllipse"; }

  // Four points at (0, 0); start 0, sweep 360, closed.
  TEllipse();

  // The ellipse inside the box (x0, y0)-(x1, y1), with no record.
  void SetBox(double x0, double y0, double x1, double y1);

  double StartAngle() const { return FStartAngle; }
  double Sweep() const { return FSweep; }
  bool Closed() const { return FClosed != 0; }
  void SetStartAngle(double degrees);
  void SetSweep(double degrees);
  // With no record (reading, building shapes in code).
  void SetArcRaw(double startAngle, double sweep, bool closed);

  // The outline as points in steps of at most 5 degrees, turned with the
  // ellipse; a sector ends with the centre and the first point again. The
  // bounds are those of the points.
  TPointList Flatten(TDoubleRect& bounds) const;
  // The four points in the ellipse's own frame.
  void UnrotatedCorners(TDoublePoint corners[4]) const;

  void Store(TODB& odb) override;
  void Load(TODB& odb, int classVersion) override;
  void SetPoint(int index, TDoublePoint point) override;
  void Draw(TLayout& layout, bool withShadow) override;
  bool HitTest(TLayout& layout, int mode, double& distance, double x, double y) override;
  void GetBounds(bool full, TDoubleRect& rect) override;
  int PropertyCount() const override;
  void GetProperty(int index, std::u16string& name, int& kind, std::u16string& value) override;
  void SetProperty(int index, const std::u16string& value) override;
  // The arc's path data (a region's outline takes it too).
  std::string OutlinePathText(const TLayoutMapping& mapping, int dx, int dy) const override;
  void WriteSVG(TSvgWriter& writer) override;
  void WriteDXF(TDxfWriter& writer) override;
  void MakeCurve(int index) override;

private:
  // Fields in the order of the stored class.
  double FStartAngle = 0;
  double FSweep = 360;
  uint8_t FClosed = 1;
};
