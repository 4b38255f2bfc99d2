// The selection on the screen: the XOR rubber band on the control's canvas
// and the grips in its view.
#include "TDrawable.h"
#include "TLayout.h"
#include "TSelection.h"
#include "classlib/TCanvas.h"

// Converts Anchor and Moving to pixels and draws in XOR, so a second call with the same corners
// restores the pixels underneath.
void TSelection::DrawRubberBand() {
  if (!Control || !Control->ViewLayout()) return;
  TLayout& view = *Control->ViewLayout();
  TCanvas& canvas = Control->ControlCanvas();
  canvas.Pen().SetColor(LayoutRubberBandColor);
  canvas.Pen().SetStyle(TPenStyle::psDash);
  canvas.Pen().SetWidth(1);
  canvas.Pen().SetMode(TPenMode::pmXor);
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  const int x0 = view.WorldToPixelX(Anchor.X), y0 = view.WorldToPixelY(Anchor.Y);
  const int x1 = view.WorldToPixelX(Moving.X), y1 = view.WorldToPixelY(Moving.Y);
  // The corners are sorted so a drag in any direction gives the same box; the +1 on the far sides
  // takes in the pixel under the far corner.
  canvas.Rectangle(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1);
  // Copy mode and a solid pen are restored so later drawing on the canvas is neither XORed nor
  // dashed.
  canvas.Pen().SetMode(TPenMode::pmCopy);
  canvas.Pen().SetStyle(TPenStyle::psSolid);
}

void TSelection::DrawSelection() {
  if (!Control || !Control->ViewLayout()) return;
  TLayout& view = *Control->ViewLayout();
  for (TDrawable* drawable : List)
    if (drawable) drawable->DrawGrips(view);
  if (!Grabbed) return;
  const int count = Grabbed->PointCount();
  // The filled grip needs a grabbed drawable whose active index is in range and not a curve's
  // control point.
  if (ActiveIndex < 0 || ActiveIndex >= count || Grabbed->IsControlPoint(ActiveIndex)) return;
  const TDoublePoint active = Grabbed->GetPoint(ActiveIndex);
  view.DrawGripFilled(active.X, active.Y);
  if (SegmentSelected()) {
    const TDoublePoint other = Grabbed->GetPoint(SegmentIndex);
    view.DrawGripFilled(other.X, other.Y);
  }
}
