// The system's one way between PNG bytes and pixels, on the system's imaging
// component: the class
// library's TPngImage (a 32-bit bitmap) and the graphics' TPngObject (colour
// and alpha rows, packed grey and palette rows) both read and write through
// it, so that both take the same images, refuse the same ones with the same
// error, and keep to the image limits of core/ImageSize.h.
//
// Reading walks the chunks first (lengths, checksums, header, palette, the
// order of the image data), checks the image size against the limits and
// against what the compressed data can hold at all, and inflates the image
// data once without keeping it, to tell data that ends early from damaged
// data, before any pixel memory is asked for. The imaging component then
// gets only the chunks that make the pixels (header, palette, image data)
// and gives the samples, which are turned into the held layout here, with
// the transparency of the file applied here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FilerErrors.h"

// What went wrong with a PNG image; callers and tests branch on it.
enum class TPngErrorKind {
  NotPng,          // the data does not start with the PNG signature
  Truncated,       // the data ends before the image does
  Damaged,         // a broken chunk, checksum, header or compressed stream
  SizeOutOfRange,  // a side below 1, or a size beyond the image limits
  Unsupported,     // a colour type, bit depth or operation not handled here
  EmptyImage,      // an operation that needs pixels got none
  OutOfRange,      // a row, column or angle outside what the operation takes
  CannotRead,      // the file could not be read
  CannotWrite,     // the file could not be written, or encoding failed
};

// A PNG image that cannot be read, made or written. It is an EInvalidGraphic,
// the class library's error for pictures.
class EPngError : public EInvalidGraphic {
public:
  EPngError(TPngErrorKind kind, std::string message) : EInvalidGraphic(std::move(message)), FKind(kind) {}
  TPngErrorKind Kind() const { return FKind; }

private:
  TPngErrorKind FKind;
};

// The colour types of the PNG format, under the names the image operations use.
enum TPngColorType : uint8_t {
  COLOR_GRAYSCALE = 0,
  COLOR_RGB = 2,
  COLOR_PALETTE = 3,
  COLOR_GRAYSCALEALPHA = 4,
  COLOR_RGBALPHA = 6,
};

struct TPngRgb {
  uint8_t R = 0, G = 0, B = 0;
  friend bool operator==(const TPngRgb&, const TPngRgb&) = default;
};

// Pixels as the system holds them, 8 bits per sample at most:
// - COLOR_RGB: three bytes per pixel, blue, green, red;
// - COLOR_RGBALPHA: four bytes per pixel, blue, green, red, alpha (not
//   premultiplied);
// - COLOR_GRAYSCALE, COLOR_PALETTE: BitDepth (1, 2, 4 or 8) bits per pixel,
//   packed from the high bits, rows padded to whole bytes; a palette image
//   has its palette.
// Rows run from the top, RowBytes apart, with no further padding.
struct TPngPixels {
  int Width = 0, Height = 0;
  TPngColorType ColorType = COLOR_RGBALPHA;
  int BitDepth = 8;
  size_t RowBytes = 0;
  std::vector<uint8_t> Rows;
  std::vector<TPngRgb> Palette;
};

// What a decoded image becomes.
enum class TPngReadAs {
  // Every image becomes COLOR_RGBALPHA (alpha 255 where the file has none).
  Bgra,
  // Grey and palette images without transparency keep their colour type and
  // bit depth (16-bit grey becomes 8-bit); everything else becomes COLOR_RGB,
  // or COLOR_RGBALPHA when it has an alpha channel or a transparent colour.
  Held,
};

// The bits of one pixel as held for the colour type and bit depth, 0 for a
// combination TPngPixels cannot hold.
int HeldBitsPerPixel(TPngColorType colorType, int bitDepth);

// Decodes a complete PNG image; EPngError for anything else. Sixteen-bit
// samples keep their high byte; no gamma correction is applied.
TPngPixels DecodePng(const void* data, size_t size, TPngReadAs readAs);
// Reads the whole file and decodes it; EPngError(CannotRead) when it cannot
// be read.
TPngPixels DecodePngFile(const std::u16string& path, TPngReadAs readAs);

// Encodes the pixels as a non-interlaced PNG of their colour type; colour
// images are written with 16 bits per sample (each byte v as v * 257) when
// sixteenBits is set, with 8 otherwise. EPngError for pixels that do not
// match their description.
std::string EncodePng(const TPngPixels& pixels, bool sixteenBits = false);
// Writes the bytes to the file; EPngError(CannotWrite) when it cannot.
void SavePngFile(const std::string& bytes, const std::u16string& path);
