/*
 * A five-point rectangle that stays rectangular while its corners are dragged. The dragged point
 * is turned into the rectangle's frame, the corner and the coordinates its neighbours share are
 * set there, and the result is turned back.
 */
#include "TRectangle.h"

#include <memory>

#include "odb/TODB.h"

TRectangle::TRectangle() { SetPointCount(5); }

void TRectangle::SetCorners(double x0, double y0, double x1, double y1) {
  SetPointCount(5);
  SetPointRaw(0, x0, y0);
  SetPointRaw(1, x1, y0);
  SetPointRaw(2, x1, y1);
  SetPointRaw(3, x0, y1);
  SetPointRaw(4, x0, y0);
}

void TRectangle::SetPoint(int index, TDoublePoint point) {
  // Any other point count or index goes to the edged drawable's plain point setting.
  if (PointCount() != 5 || index < 0 || index > 4) return TEdgedable::SetPoint(index, point);
  TDrawableHost* recorder = BeginChange();
  const double angle = RotationAngle();
  // In the rectangle's own frame.
  double x = point.X, y = point.Y;
  RotatePoints(x, y, recorder, -angle);
  const auto setX = [&](int i, double value) { SetPointX(recorder, i, value); };
  const auto setY = [&](int i, double value) { SetPointY(recorder, i, value); };
  setX(index, x);
  setY(index, y);
  switch (index) {
    case 0:
    case 4:
      // Points 0 and 4 are the same corner, so both move together; point 1 takes the new y and
      // point 3 the new x.
      setY(1, y);
      setX(3, x);
      setX(index == 0 ? 4 : 0, x);
      setY(index == 0 ? 4 : 0, y);
      break;
    case 1:
      setY(0, y);
      setY(4, y);
      setX(2, x);
      break;
    case 2:
      setX(1, x);
      setY(3, y);
      break;
    case 3:
      setX(0, x);
      setX(4, x);
      setY(2, y);
      break;
  }
  RotatePoints(x, y, recorder, angle);
  EndChange(recorder);
}

void TRectangle::MakeCurve(int) {}

void TRectangle::Load(TODB& odb, int classVersion) {
  TEdgedable::Load(odb, classVersion);
  if (classVersion >= 25 && classVersion <= 27) {
    // Class versions 25 to 27 stored two further integers, which are read and dropped.
    odb.ReadInteger();
    odb.ReadInteger();
  }
  if (classVersion >= 5 && classVersion <= 11) SetCornerRadiusRaw(odb.ReadInteger());
}
