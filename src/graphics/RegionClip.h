// System regions on the rendering surface: a region's rectangles, read
// through GetRegionData, become the surface's clip mask.
#pragma once

#include <windows.h>

#include <vector>

#include "TAgg2D.h"
#include "core/Geometry.h"

// The rectangles that make up the region, in the region's pixel coordinates;
// empty for no region, an empty one, or data the system gives in a form
// other than rectangles.
std::vector<TRect> RegionRects(HRGN region);

// The region becomes the surface's clip mask (no region: nothing is drawn);
// with intersect, the mask keeps only what the region and the mask in force
// both cover.
void ClipSurfaceToRegion(TAgg2D& surface, HRGN region, bool intersect = false);
