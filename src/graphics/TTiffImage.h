// A TIFF picture read through the system's imaging component: its size, the
// kind of its pixels and the pixels as red, green, blue, alpha bytes (colour
// premultiplied by alpha), top row first. The first directory is read and
// checked here, before the component gets the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Exception.h"

enum class TTiffErrorKind {
  Damaged,      // unreadable, truncated or unsupported data
  TooLarge,     // a size out of range, or more pixels than the data can give
  OutOfMemory,  // the memory for the pixels could not be had
};

// Damaged, truncated or unsupported TIFF data, or a size out of range.
class ETiffError : public Exception {
public:
  explicit ETiffError(std::string message, TTiffErrorKind kind = TTiffErrorKind::Damaged)
      : Exception(std::move(message)), FKind(kind) {}
  TTiffErrorKind Kind() const { return FKind; }

private:
  TTiffErrorKind FKind;
};

// In this order: black and white, 4-bit grey, 8-bit grey, anything else.
enum class TTiffPixelKind { BlackWhite, Grey4, Grey8, Colour };

class TTiffImage {
public:
  // The first image of the data; ETiffError for anything unreadable, for
  // sizes below 1, for more pixels than a PNG image may hold or than the
  // stored strips or tiles can give, and when memory runs out.
  void LoadFromMemory(const void* data, size_t size);
  void LoadFromFile(const std::u16string& path);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth == 0; }
  TTiffPixelKind PixelKind() const { return FKind; }
  // Pixel (x, y) as red, green, blue, alpha bytes.
  const uint8_t* Pixel(int x, int y) const {
    return reinterpret_cast<const uint8_t*>(&FPixels[static_cast<size_t>(y) * FWidth + x]);
  }

private:
  int FWidth = 0, FHeight = 0;
  TTiffPixelKind FKind = TTiffPixelKind::Colour;
  // One 32-bit value a pixel whose bytes in memory (little-endian) are red,
  // green, blue and alpha.
  std::vector<uint32_t> FPixels;
};
