// Narrows a clip region to the insides of the outlines it takes: each
// outline's inside (as the system fills a path) is intersected with the
// region, or becomes the region when there is none yet.
#pragma once

#include <windows.h>

#include "TOutlineSink.h"
#include "common/TUniqueHandle.h"

class TClipBuilder : public TOutlineSink {
public:
  explicit TClipBuilder(TGdiObject<HRGN>& clip) : FClip(clip) {}
  void Take(const TPathOutline& outline) override;

private:
  TGdiObject<HRGN>& FClip;
};
