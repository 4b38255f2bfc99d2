/*
 * A point drawable with no drawing and no HTML or SVG output. Hit-testing goes to the layout's
 * grip test at its only point, and DXF export writes one POINT entity.
 */
#include "TPixPoint.h"

#include "ExportWriters.h"
#include "TLayout.h"
#include "common/Numbers.h"
#include "graphics/DxfColors.h"
#include "odb/TODB.h"

TPixPoint::TPixPoint() {
  SetPointCount(1);
  SetPenWidth(0);
}

void TPixPoint::Load(TODB& odb, int classVersion) {
  TDrawable::Load(odb, classVersion);
  // Documents older than class version 68 get pen width 0 after reading.
  if (classVersion < 68) SetPenWidth(0);
}

bool TPixPoint::HitTest(TLayout& layout, int, double& distance, double x, double y) {
  if (PointCount() < 1) return false;
  const TDoublePoint p = GetPoint(0);
  return layout.NearGrip(-1, distance, p.X, p.Y, x, y);
}

void TPixPoint::WriteHTML(THtmlWriter&, const std::u16string&, std::string&) {}
void TPixPoint::WriteSVG(TSvgWriter&) {}
void TPixPoint::OutputToDocument(TLayout&) {}

void TPixPoint::WriteDXF(TDxfWriter& writer) {
  if (PointCount() < 1) return;
  writer.Group(0, "POINT");
  writer.Group(5, ExportName);
  writer.Group(100, "AcDbEntity");
  writer.Group(100, "AcDbPoint");
  // The layer group is written only when a layer is set.
  if (!ExportLayer.empty()) writer.Group(8, ExportLayer);
  writer.Coordinate(10, GetPoint(0).X);
  writer.Coordinate(20, GetPoint(0).Y);
  writer.Group(62, IntToText(DxfColorIndex(PenColor())));
}
