/*
 * Reads a system region's rectangles out of the data GetRegionData fills, checked against the size
 * the system reported, and hands them to the surface as its clip mask.
 */
#include "RegionClip.h"

#include <cstddef>
#include <cstring>

std::vector<TRect> RegionRects(HRGN region) {
  std::vector<TRect> rects;
  if (!region) return rects;
  // Called with no buffer, GetRegionData gives the size it needs.
  const DWORD size = GetRegionData(region, 0, nullptr);
  if (size < sizeof(RGNDATAHEADER)) return rects;
  std::vector<unsigned char> data(size);
  if (GetRegionData(region, size, reinterpret_cast<RGNDATA*>(data.data())) != size) return rects;
  RGNDATAHEADER header;
  std::memcpy(&header, data.data(), sizeof header);
  if (header.iType != RDH_RECTANGLES || header.dwSize < sizeof header || header.dwSize > size) return rects;
  // The count the header claims must fit in what the system gave.
  const size_t available = (size - header.dwSize) / sizeof(RECT);
  // Example: 64 bytes with a 32-byte header leave room for 2 RECTs, so a header claiming 5 still
  // yields 2.
  const size_t count = header.nCount <= available ? header.nCount : available;
  rects.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    RECT r;
    std::memcpy(&r, data.data() + header.dwSize + i * sizeof(RECT), sizeof r);
    rects.push_back({r.left, r.top, r.right, r.bottom});
  }
  return rects;
}

void ClipSurfaceToRegion(TAgg2D& surface, HRGN region, bool intersect) {
  surface.ClipToRects(RegionRects(region), intersect);
}
