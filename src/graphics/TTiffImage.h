// A TIFF picture read through libtiff: its size, the kind of its pixels and
// the pixels as red, green, blue, alpha bytes, top row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Exception.h"

// Damaged, truncated or unsupported TIFF data, or a size out of range.
class ETiffError : public Exception {
public:
  using Exception::Exception;
};

// In this order: black and white, 4-bit grey, 8-bit grey, anything else.
enum class TTiffPixelKind { BlackWhite, Grey4, Grey8, Colour };

class TTiffImage {
public:
  // The first image of the data; ETiffError for anything unreadable, for
  // sizes below 1 and for more pixels than a PNG image may hold.
  void LoadFromMemory(const void* data, size_t size);
  void LoadFromFile(const std::u16string& path);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth == 0; }
  TTiffPixelKind PixelKind() const { return FKind; }
  // Pixel (x, y) as red, green, blue, alpha bytes.
  const uint8_t* Pixel(int x, int y) const { return &FPixels[(static_cast<size_t>(y) * FWidth + x) * 4]; }

private:
  int FWidth = 0, FHeight = 0;
  TTiffPixelKind FKind = TTiffPixelKind::Colour;
  std::vector<uint8_t> FPixels;
};
