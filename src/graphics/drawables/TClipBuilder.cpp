/*
 * Traces each taken outline as a system path in a scratch memory DC, turns it into a region, and
 * intersects it with the referenced clip.
 */
#include "TClipBuilder.h"

#include "TSystemPainter.h"

void TClipBuilder::Take(const TPathOutline& outline) {
  if (outline.Commands.empty()) return;
  TMemoryDc dc(CreateCompatibleDC(nullptr));
  if (!dc) return;
  TraceSystemPath(dc.Get(), outline);
  HRGN region = PathToRegion(dc.Get());
  if (!region) region = CreateRectRgn(0, 0, 0, 0);
  if (FClip) CombineRgn(region, region, FClip.Get(), RGN_AND);
  FClip.Reset(region);
}
