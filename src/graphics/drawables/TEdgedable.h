// A drawable with an outline: a path of points whose corners are rounded by
// a radius (world units). Lines, connectors, rectangles, rich-text frames,
// pictures and pages are edgedables.
#pragma once

#include "TDrawable.h"
#include "TOutlineSink.h"

class TEdgedable : public TSerializeableOf<TEdgedable, TDrawable>, public TOutlineShape {
public:
  static const char* StaticClassName() { return "TEdgedable"; }

  // A segment of two points at (0, 0).
  TEdgedable();

  double CornerRadius() const { return FCornerRadius; }
  void SetCornerRadius(double radius);
  // With no record (reading, building shapes in code).
  void SetCornerRadiusRaw(double radius) { FCornerRadius = radius; }

  void Store(TODB& odb) override;
  void Load(TODB& odb, int classVersion) override;
  void Draw(TLayout& layout, bool withShadow) override;
  bool HitTest(TLayout& layout, int mode, double& distance, double x, double y) override;
  void ScaleByDrag(TDoublePoint anchor, TDoublePoint to, TDoublePoint& factors, TDoublePoint from) override;
  int PropertyCount() const override;
  void GetProperty(int index, std::u16string& name, int& kind, std::u16string& value) override;
  void SetProperty(int index, const std::u16string& value) override;
  void WriteSVG(TSvgWriter& writer) override;
  void WriteDXF(TDxfWriter& writer) override;
  // The outline's path data for SVG elements.
  std::string OutlinePathText(const TLayoutMapping& mapping, int dx, int dy) const override;

protected:
  // Draws the points with their flags and the corner radius, painted with
  // the pen and the fill (none when clearFill).
  void DrawOutline(TLayout& layout, bool clearFill);
  // A connector and a page hit only on their outline, whatever their fill.
  virtual bool HitsOutlineOnly() const { return false; }

private:
  double FCornerRadius = 0;
};

// The hit test shared by the shapes with an outline: with a fill (mode 0)
// the pixel position inside the polygon of the points (alternate filling)
// hits at distance 0; otherwise the first segment nearer than the unit's 10
// pixels gives the distance.
bool HitTestOutline(TLayout& layout, const std::vector<TDoublePoint>& points, bool filled, double& distance, double x,
                    double y);
// The paint of a drawable's outline: the pen style (an unknown one solid),
// colour and width, and the fill (none for DrawableNoColour or when
// clearFill); the top bytes of the colours are dropped.
TOutlinePaint OutlinePaint(int32_t penStyle, uint32_t penColour, uint32_t fill, bool clearFill, double penWidth);
