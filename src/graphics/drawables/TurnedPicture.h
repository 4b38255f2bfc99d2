// Pictures as the layout blends them: a raster picture resampled to its
// scales (world units per picture pixel) and turned by its angle, and an
// image's pixels as straight BGRA rows. TDBitmap makes its display image
// with these; the layout turns the pictures it makes itself (glowing texts,
// turned metafiles) the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/TPngObject.h"

// |value| rounded half away from zero, at most 10^9; 0 for no finite value.
int ClampedPictureSize(double value);

// A blank RGBA picture of 1 x 1 pixel, transparent.
std::unique_ptr<TPngObject> TransparentPicturePixel();

// The picture resampled to (width * scaleX, height * scaleY) unless both
// scales are 1, with an alpha channel, turned by the angle (radians; left
// unturned when turning fails). A size beyond the image limits gives a
// transparent pixel, or with strict, a resampling that does not give the
// asked size raises EOutOfResources.
std::unique_ptr<TPngObject> ScaledTurnedImage(const TPngObject& picture, double scaleX, double scaleY, double angle,
                                              bool strict);

// The image's pixels as BGRA rows.
std::vector<uint8_t> PngToBgra(const TPngObject& image);
