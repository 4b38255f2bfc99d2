// The clipping region of one column of a tree view: it holds the column's
// drawables and draws only the rows that meet its clip rectangle (through
// the tree's row painter) and its divider.
#pragma once

#include "graphics/drawables/TRegion.h"

class TTreeRowPainter;

class TGCColumnRegion : public TRectRegion {
public:
  TGCColumnRegion(const TTreeRowPainter& painter, int column) : FPainter(&painter), FColumn(column) {}
  void Draw(TLayout& layout, bool withShadow) override;
  void SetColumn(int column) { FColumn = column; }
  int Column() const { return FColumn; }
  // The rows are gone or going (the region draws its members as any region).
  void Detach() { FPainter = nullptr; }

private:
  const TTreeRowPainter* FPainter;
  int FColumn;
};
