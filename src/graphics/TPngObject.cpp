/*
 * Converts between the held form of a PNG image and PngCodec's pixels. CreateBlank makes fresh
 * rows of zeros, and Take splits decoded pixels into colour rows and a separate alpha plane.
 * SaveToMemory interleaves them again for EncodePng. Every load ends in Take, which builds a whole
 * new object and moves it in, so a decode that raises leaves the image as it was. Stream and file
 * saves go through SaveToMemory.
 */
#include "TPngObject.h"

#include <cstring>

#include "core/ImageSize.h"
#include "core/TStream.h"

void TPngObject::CreateBlank(TPngColorType colorType, int bitDepth, int width, int height) {
  const bool colour = colorType == COLOR_RGB || colorType == COLOR_RGBALPHA;
  if (!colour && colorType != COLOR_GRAYSCALE && colorType != COLOR_PALETTE)
    throw EPngError(TPngErrorKind::Unsupported, "Invalid PNG colour type");
  // Colour samples are held at 8 bits whatever the depth they are saved with.
  const int heldBits = colour ? (bitDepth == 8 || bitDepth == 16 ? 24 : 0) : HeldBitsPerPixel(colorType, bitDepth);
  if (heldBits == 0) throw EPngError(TPngErrorKind::Unsupported, "Invalid PNG bit depth");
  const auto bytes = ImageBytes(width, height, heldBits);
  if (!bytes)
    throw EPngError(TPngErrorKind::SizeOutOfRange,
                    "Invalid PNG image size " + std::to_string(width) + " x " + std::to_string(height));
  // The row size comes from the total that ImageBytes accepted, so the rows and the buffer
  // assigned below agree.
  const size_t rowBytes = *bytes / static_cast<size_t>(height);
  FWidth = width;
  FHeight = height;
  FColorType = colorType;
  FBitDepth = bitDepth;
  FRowBytes = rowBytes;
  FPixels.assign(rowBytes * height, 0);
  FAlpha.clear();
  // A new image with alpha starts fully transparent: every alpha byte is 0.
  if (colorType == COLOR_RGBALPHA) FAlpha.assign(static_cast<size_t>(width) * height, 0);
  FPalette.clear();
  if (colorType == COLOR_PALETTE) {
    const int entries = 1 << bitDepth;
    for (int i = 0; i < entries; ++i) {
      // The grey ramp spreads the levels evenly over 0..255; for 2 bits the 4 entries get 0, 85,
      // 170 and 255.
      const auto level = static_cast<uint8_t>(i * 255 / (entries - 1));
      FPalette.push_back({level, level, level});
    }
  }
}

uint8_t* TPngObject::Scanline(int y) {
  if (y < 0 || y >= FHeight) throw EPngError(TPngErrorKind::OutOfRange, "PNG row index out of range");
  return FPixels.data() + FRowBytes * y;
}
// The const form runs the same bounds check through the non-const one.
const uint8_t* TPngObject::Scanline(int y) const { return const_cast<TPngObject*>(this)->Scanline(y); }

uint8_t* TPngObject::AlphaScanline(int y) {
  if (!HasAlpha()) return nullptr;
  if (y < 0 || y >= FHeight) throw EPngError(TPngErrorKind::OutOfRange, "PNG row index out of range");
  return FAlpha.data() + static_cast<size_t>(FWidth) * y;
}
const uint8_t* TPngObject::AlphaScanline(int y) const { return const_cast<TPngObject*>(this)->AlphaScanline(y); }

uint32_t TPngObject::PixelRgb(int x, int y) const {
  if (x < 0 || x >= FWidth) throw EPngError(TPngErrorKind::OutOfRange, "PNG column index out of range");
  const uint8_t* row = Scanline(y);
  // Held colour rows are blue, green, red, so byte 2 goes to the top byte of 0x00RRGGBB.
  if (HasColorRows()) return uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3];
  const int bits = FBitDepth;
  const size_t bit = static_cast<size_t>(x) * bits;
  // Packed samples run from the most significant bit; with 2 bits and x = 5, bit 10 is in byte 1,
  // shifted right by 4 and masked with 3.
  const int value = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
  if (FColorType == COLOR_PALETTE) {
    // An index beyond the palette reads as black.
    if (value >= static_cast<int>(FPalette.size())) return 0;
    const TPngRgb& c = FPalette[value];
    return uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | c.B;
  }
  // Grey is widened to 8 bits; a 4-bit value of 5 gives 5 * 255 / 15 = 85.
  const uint32_t level = value * 255 / ((1 << bits) - 1);
  return level << 16 | level << 8 | level;
}

void TPngObject::AddAlphaChannel() {
  // Empty images and images of other colour types keep their type.
  if (FColorType != COLOR_RGB || Empty()) return;
  FColorType = COLOR_RGBALPHA;
  FAlpha.assign(static_cast<size_t>(FWidth) * FHeight, 255);
}

void TPngObject::LoadFromMemory(const void* data, size_t size) { Take(DecodePng(data, size, TPngReadAs::Held)); }

void TPngObject::Take(TPngPixels pixels) {
  TPngObject image;
  image.FWidth = pixels.Width;
  image.FHeight = pixels.Height;
  image.FColorType = pixels.ColorType;
  image.FBitDepth = pixels.BitDepth;
  image.FPalette = std::move(pixels.Palette);
  if (pixels.ColorType == COLOR_RGBALPHA) {
    // Interleaved blue, green, red, alpha into colour and alpha rows.
    const size_t count = static_cast<size_t>(pixels.Width) * pixels.Height;
    // Held colour rows are packed at 3 bytes a pixel with no padding.
    image.FRowBytes = static_cast<size_t>(pixels.Width) * 3;
    image.FPixels.resize(count * 3);
    image.FAlpha.resize(count);
    for (size_t i = 0; i < count; ++i) {
      std::memcpy(&image.FPixels[i * 3], &pixels.Rows[i * 4], 3);
      image.FAlpha[i] = pixels.Rows[i * 4 + 3];
    }
  } else {
    image.FRowBytes = pixels.RowBytes;
    image.FPixels = std::move(pixels.Rows);
  }
  *this = std::move(image);
}

void TPngObject::LoadFromStream(TStream& stream) {
  const int64_t size = stream.Size() - stream.Position();
  // Refuses a position past the end and more than 1 GiB left to read.
  if (size < 0 || size > (int64_t(1) << 30))
    throw EPngError(TPngErrorKind::SizeOutOfRange, "Invalid PNG image: data too large");
  std::vector<uint8_t> data(static_cast<size_t>(size));
  if (size > 0) stream.ReadBuffer(data.data(), size);
  LoadFromMemory(data.data(), data.size());
}

void TPngObject::LoadFromFile(const std::u16string& path) { Take(DecodePngFile(path, TPngReadAs::Held)); }

std::string TPngObject::SaveToMemory() const {
  TPngPixels pixels;
  pixels.Width = FWidth;
  pixels.Height = FHeight;
  pixels.ColorType = FColorType;
  // Colour is held at 8 bits, so 8 is handed on, and the 16-bit request goes to EncodePng as its
  // own argument.
  pixels.BitDepth = HasColorRows() ? 8 : FBitDepth;
  pixels.Palette = FPalette;
  if (HasAlpha()) {
    const size_t count = static_cast<size_t>(FWidth) * FHeight;
    pixels.RowBytes = static_cast<size_t>(FWidth) * 4;
    pixels.Rows.resize(count * 4);
    for (size_t i = 0; i < count; ++i) {
      std::memcpy(&pixels.Rows[i * 4], &FPixels[i * 3], 3);
      pixels.Rows[i * 4 + 3] = FAlpha[i];
    }
  } else {
    pixels.RowBytes = FRowBytes;
    pixels.Rows = FPixels;
  }
  return EncodePng(pixels, HasColorRows() && FBitDepth == 16);
}

void TPngObject::SaveToStream(TStream& stream) const {
  const std::string data = SaveToMemory();
  stream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
}

void TPngObject::SaveToFile(const std::u16string& path) const { SavePngFile(SaveToMemory(), path); }
