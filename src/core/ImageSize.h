// The limits of every raster image the system reads or makes (PNG and TIFF
// pictures, bitmaps, masks), checked in one place before any pixel memory is
// asked for. The system's own images are a few hundred pixels a side; the
// limits keep a damaged or hostile header, or a caller's wrong size, from
// asking for gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

inline constexpr int64_t MaxImageSide = 32768;
inline constexpr int64_t MaxImagePixels = int64_t(64) << 20;

// The bytes of a width x height image at bitsPerPixel (1 to 64), each row
// rounded up to whole bytes and not padded further; none when a side is
// below 1, a side or the pixel count is beyond the limits, or bitsPerPixel is
// out of range. The sides are checked before they are multiplied, so nothing
// overflows.
constexpr std::optional<size_t> ImageBytes(int64_t width, int64_t height, int bitsPerPixel) {
  if (width < 1 || height < 1 || width > MaxImageSide || height > MaxImageSide) return std::nullopt;
  if (width * height > MaxImagePixels || bitsPerPixel < 1 || bitsPerPixel > 64) return std::nullopt;
  const int64_t rowBytes = (width * bitsPerPixel + 7) / 8;
  return static_cast<size_t>(rowBytes * height);
}

constexpr bool ImageSizeAllowed(int64_t width, int64_t height) { return ImageBytes(width, height, 1).has_value(); }
