/*
 * Resamples and turns raster pictures for the layout, and converts an image's pixels into straight
 * BGRA bytes. ScaledTurnedImage resizes to the scaled and clamped size first, falling back to a
 * transparent 1 x 1 pixel or throwing when strict. It then gives the picture an alpha channel and
 * rotates it in degrees; a failed rotation keeps the unrotated result. PngToBgra takes colour from
 * the colour scanlines or from per-pixel RGB values, and alpha from the alpha scanline when one
 * exists.
 */
#include "TurnedPicture.h"

#include <algorithm>
#include <cmath>

#include "common/Numbers.h"
#include "core/Exception.h"
#include "core/ImageSize.h"
#include "graphics/ImageOperations.h"

namespace {

// Multiplying radians by this gives the degrees that RotatePng is handed.
constexpr double DegreesPerRadian = 57.295779513082320877;

}  // namespace

int ClampedPictureSize(double value) {
  // The size is capped at 1e9 before and after rounding, so the result stays in int range. For
  // example, -2.5 gives 3, while infinity or NaN gives 0.
  const double v = std::fabs(value);
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::min<double>(RoundHalfAway(std::min(v, 1e9)), 1e9));
}

std::unique_ptr<TPngObject> TransparentPicturePixel() { return std::make_unique<TPngObject>(COLOR_RGBALPHA, 8, 1, 1); }

std::unique_ptr<TPngObject> ScaledTurnedImage(const TPngObject& picture, double scaleX, double scaleY, double angle,
                                              bool strict) {
  auto image = std::make_unique<TPngObject>();
  if (scaleX != 1 || scaleY != 1) {
    // For example, a 100 x 50 picture at scales 0.5 and 2 asks for 50 x 100.
    const int w = ClampedPictureSize(picture.Width() * scaleX), h = ClampedPictureSize(picture.Height() * scaleY);
    const bool resized = ImageSizeAllowed(w, h) && ResizePng(picture, *image, w, h);
    // Under strict, a resize that failed or gave another size throws; an asked size of 0 is
    // compared as 1.
    if (strict && (!resized || image->Width() != std::max(w, 1) || image->Height() != std::max(h, 1)))
      throw EOutOfResources("Out of system resources");
    // Without strict, a failed resize leaves one transparent pixel.
    if (!resized) *image = *TransparentPicturePixel();
  } else {
    *image = picture;
  }
  // Alpha is ensured on every path, the unscaled copy included, before any turn.
  EnsurePngAlpha(*image);
  if (angle != 0) {
    try {
      // The turn works on a copy, so an exception leaves the image as it was.
      TPngObject turned = *image;
      RotatePng(turned, angle * DegreesPerRadian);
      *image = std::move(turned);
    } catch (const Exception&) {
      // Left unrotated.
    }
  }
  return image;
}

std::vector<uint8_t> PngToBgra(const TPngObject& image) {
  // Four bytes per pixel with rows packed end to end; the width is widened to size_t before
  // multiplying.
  std::vector<uint8_t> pixels(static_cast<size_t>(image.Width()) * image.Height() * 4);
  const bool colour = image.HasColorRows();
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* out = pixels.data() + static_cast<size_t>(y) * image.Width() * 4;
    const uint8_t* row = image.Scanline(y);
    const uint8_t* alpha = image.AlphaScanline(y);
    for (int x = 0; x < image.Width(); ++x, out += 4) {
      // Colour scanlines are copied three bytes per pixel as they stand; otherwise PixelRgb's
      // value is split into the first three slots, low byte first.
      if (colour) {
        out[0] = row[3 * x], out[1] = row[3 * x + 1], out[2] = row[3 * x + 2];
      } else {
        const uint32_t rgb = image.PixelRgb(x, y);
        out[0] = rgb & 0xFF, out[1] = (rgb >> 8) & 0xFF, out[2] = (rgb >> 16) & 0xFF;
      }
      // A missing alpha scanline means fully opaque.
      out[3] = alpha ? alpha[x] : 255;
    }
  }
  return pixels;
}
