#include "TGCColumnRegion.h"

#include <algorithm>

#include "graphics/TAgg2D.h"
#include "graphics/drawables/TLayout.h"
#include "graphics/drawables/TLine.h"
#include "treeview/TreeRowPainter.h"

// Clips the surface to this region's rectangle, draws the region's divider lines, then asks the
// tree's row painter for this column's rows between the clip's top and bottom edges. The surface's
// own clip box is put back at the end.
void TGCColumnRegion::Draw(TLayout& layout, bool withShadow) {
  TAgg2D* surface = layout.BitmapMode() ? layout.Surface() : nullptr;
  // Detached, or not drawing into a bitmap: the members are drawn as in any rectangle region.
  if (!FPainter || !surface) return TRectRegion::Draw(layout, withShadow);
  const TDrawable& clip = ClipRectangle();
  const TDoublePoint p0 = clip.GetPoint(0), p2 = clip.GetPoint(2);
  const TDoubleRect kept = surface->GetClipBox();
  const double left = layout.WorldToPixelX(p0.X), top = layout.WorldToPixelY(p0.Y);
  const double right = layout.WorldToPixelX(p2.X), bottom = layout.WorldToPixelY(p2.Y);
  // The new box is the overlap of the kept clip and the region's pixel rectangle, so a region
  // never widens what is already clipped.
  surface->ClipBox(std::max(kept.X0, left), std::max(kept.Y0, top), std::min(kept.X1, right),
                   std::min(kept.Y1, bottom));
  BuildClip(layout);
  layout.PushClip();
  // The members that are no node's (the divider).
  for (TDrawable* m : MemberList())
    if (m && m->Visible() && dynamic_cast<TLine*>(m)) m->Draw(layout, withShadow);
  // The rows are chosen by the world Y of the clip's first and third corners.
  FPainter->DrawRows(layout, FColumn, p0.Y, p2.Y, withShadow);
  layout.PopClip();
  surface->ClipBox(kept.X0, kept.Y0, kept.X1, kept.Y1);
}
