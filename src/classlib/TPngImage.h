// A PNG picture held as a 32-bit bitmap (blue, green, red, alpha; alpha not
// premultiplied): decoded from and encoded to PNG bytes through PngCodec,
// drawn onto a canvas with its alpha.
#pragma once

#include <string>

#include "PngCodec.h"
#include "TBitmap.h"

class TCanvas;

class TPngImage {
public:
  TPngImage() = default;
  TPngImage(const TPngImage&) = delete;
  TPngImage& operator=(const TPngImage&) = delete;

  // Decodes PNG bytes; EPngError (an EInvalidGraphic) with its kind for
  // anything that is not a readable PNG picture within the image limits. A
  // failed load keeps the picture.
  void LoadFromBytes(const std::string& bytes);
  // EPngError(EmptyImage) for an empty picture.
  std::string SaveToBytes() const;
  void LoadFromFile(const std::string& path);
  void SaveToFile(const std::string& path) const;
  // Takes the pixels of a 32-bit bitmap (its alpha as it is).
  void Assign(const TBitmap& bitmap);
  // Takes the pixels of a 32-bit bitmap with every alpha made opaque.
  void AssignOpaque(const TBitmap& bitmap);

  int Width() const { return FBitmap.Empty() ? 0 : FBitmap.Width(); }
  int Height() const { return FBitmap.Empty() ? 0 : FBitmap.Height(); }
  bool Empty() const { return FBitmap.Empty(); }
  // The pixels: ScanLine(y) gives Width() pixels of 4 bytes (B, G, R, A).
  const TBitmap& Bitmap() const { return FBitmap; }
  TBitmap& Bitmap() { return FBitmap; }
  // Draws with per-pixel alpha at (x, y).
  void Draw(TCanvas& canvas, int x, int y) const;

private:
  void Take(const TPngPixels& pixels);

  TBitmap FBitmap;
};
