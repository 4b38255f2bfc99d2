/*
 * Draws one column of the rows that meet a y band, taking each row's drawables from the host so
 * that they are placed before drawing.
 */
#include "TreeRowPainter.h"

#include "TreeNodeDrawables.h"
#include "TreeNodeHost.h"
#include "TreeRows.h"
#include "graphics/drawables/TDrawableGroup.h"
#include "graphics/drawables/TText.h"

void TTreeRowPainter::DrawRows(TLayout& layout, int column, double top, double bottom, bool withShadow) const {
  const TTreeRows::TBand band = FRows.Band(top, bottom);
  // Stops at the end of the band or the end of FNodes, whichever comes first.
  for (size_t row = band.First; row < band.End && row < FNodes.size(); ++row) {
    const TTreeNodeDrawables& d = FHost.PlacedDrawables(*FNodes[row]);
    // Triangles belong to column 0 only; a row with no text for the column draws nothing there.
    if (column == 0 && d.ButtonGroup->Visible()) d.ButtonGroup->Draw(layout, withShadow);
    if (column < static_cast<int>(d.Texts.size())) {
      TText* t = d.Texts[static_cast<size_t>(column)];
      if (t->Visible()) t->Draw(layout, withShadow);
    }
  }
}
