// A PNG image held in memory the way the image operations want it: for colour
// images (colour types 2 and 6) each row holds three bytes per pixel in the
// order blue, green, red, and an image with an alpha channel has a separate
// alpha row of one byte per pixel. Grey and palette images keep their packed
// rows (1, 2, 4 or 8 bits per pixel) and their palette. Loading and saving go
// through PngCodec, as for the class library's TPngImage (the picture of image
// lists, held as a 32-bit bitmap); BitmapToPng and PngToBitmap go between the
// two through its Bitmap(). Errors are EPngError with their kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "classlib/PngCodec.h"

class TStream;

class TPngObject {
public:
  TPngObject() = default;
  // A blank image (all bytes 0).
  TPngObject(TPngColorType colorType, int bitDepth, int width, int height) {
    CreateBlank(colorType, bitDepth, width, height);
  }

  // Makes a blank image: colour types 2 and 6 with 8 or 16 bits (samples are
  // held at 8 bits and widened when saved), 0 with 1, 2, 4 or 8 bits, 3 with
  // 1, 2, 4 or 8 bits and a grey-ramp palette of 2^bits entries. Raises
  // EPngError for other combinations and for sizes below 1 or beyond the image
  // limits (core/ImageSize.h).
  void CreateBlank(TPngColorType colorType, int bitDepth, int width, int height);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  TPngColorType ColorType() const { return FColorType; }
  int BitDepth() const { return FBitDepth; }
  bool HasAlpha() const { return FColorType == COLOR_RGBALPHA; }
  bool HasColorRows() const { return FColorType == COLOR_RGB || FColorType == COLOR_RGBALPHA; }

  // Bytes in one colour row.
  size_t RowBytes() const { return FRowBytes; }
  // Colour row y (top to bottom); blue, green, red for colour images.
  uint8_t* Scanline(int y);
  const uint8_t* Scanline(int y) const;
  // Alpha row y; null without an alpha channel.
  uint8_t* AlphaScanline(int y);
  const uint8_t* AlphaScanline(int y) const;

  const std::vector<TPngRgb>& Palette() const { return FPalette; }
  void SetPalette(std::vector<TPngRgb> palette) { FPalette = std::move(palette); }

  // The colour of a pixel of any colour type as 0x00RRGGBB (alpha aside).
  uint32_t PixelRgb(int x, int y) const;
  // A colour image without alpha gets an alpha channel of 255; other colour
  // types are left alone.
  void AddAlphaChannel();

  // Raise EPngError for anything that is not a complete, sound PNG image.
  void LoadFromMemory(const void* data, size_t size);
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::u16string& path);
  std::string SaveToMemory() const;
  void SaveToStream(TStream& stream) const;
  void SaveToFile(const std::u16string& path) const;

  friend bool operator==(const TPngObject&, const TPngObject&) = default;

private:
  // Becomes the decoded image.
  void Take(TPngPixels pixels);

  int FWidth = 0, FHeight = 0;
  TPngColorType FColorType = COLOR_RGB;
  int FBitDepth = 8;
  size_t FRowBytes = 0;
  std::vector<uint8_t> FPixels;
  std::vector<uint8_t> FAlpha;
  std::vector<TPngRgb> FPalette;
};
