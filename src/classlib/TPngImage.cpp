/*
 * Moves pixels between PNG bytes or files and the 32-bit bitmap that TPngImage keeps. Loading
 * decodes to BGRA and copies the rows in through Take. Saving copies the bitmap's rows into a
 * tightly packed buffer for the encoder. Draw premultiplies a copy of the pixels and alpha-blends
 * it onto the canvas.
 */
#include "TPngImage.h"

#include <cstring>

#include "PngCodec.h"
#include "TCanvas.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"

void TPngImage::LoadFromBytes(const std::string& bytes) { Take(DecodePng(bytes.data(), bytes.size(), TPngReadAs::Bgra)); }

std::string TPngImage::SaveToBytes() const {
  TPngPixels pixels;
  // An empty picture passes an empty TPngPixels to the encoder.
  if (!FBitmap.Empty()) {
    FBitmap.Flush();
    pixels.Width = FBitmap.Width();
    pixels.Height = FBitmap.Height();
    // Rows are packed with no padding: a 10-pixel-wide picture has 40-byte rows.
    pixels.RowBytes = static_cast<size_t>(pixels.Width) * 4;
    pixels.Rows.resize(pixels.RowBytes * pixels.Height);
    for (int y = 0; y < pixels.Height; ++y)
      std::memcpy(pixels.Rows.data() + pixels.RowBytes * y, FBitmap.ScanLine(y), pixels.RowBytes);
  }
  return EncodePng(pixels);
}

void TPngImage::LoadFromFile(const std::string& path) { Take(DecodePngFile(AnsiToWide(path), TPngReadAs::Bgra)); }

void TPngImage::SaveToFile(const std::string& path) const { SavePngFile(SaveToBytes(), AnsiToWide(path)); }

void TPngImage::Take(const TPngPixels& pixels) {
  FBitmap.SetPixelFormat(TPixelFormat::pf32bit);
  // Decoding finishes before Take runs, so a failed load throws before the bitmap changes.
  FBitmap.Recreate(pixels.Width, pixels.Height);
  for (int y = 0; y < pixels.Height; ++y)
    std::memcpy(FBitmap.ScanLine(y), pixels.Rows.data() + pixels.RowBytes * y, pixels.RowBytes);
}

void TPngImage::Assign(const TBitmap& bitmap) {
  // Anything but a non-empty 32-bit bitmap is refused before FBitmap changes.
  if (bitmap.Empty() || bitmap.BitsPerPixel() != 32) throw EInvalidGraphic("Only 32-bit pictures can be assigned");
  bitmap.Flush();
  FBitmap.SetPixelFormat(TPixelFormat::pf32bit);
  FBitmap.Recreate(bitmap.Width(), bitmap.Height());
  for (int y = 0; y < bitmap.Height(); ++y) std::memcpy(FBitmap.ScanLine(y), bitmap.ScanLine(y), static_cast<size_t>(bitmap.Width()) * 4);
}

void TPngImage::AssignOpaque(const TBitmap& bitmap) {
  Assign(bitmap);
  for (int y = 0; y < FBitmap.Height(); ++y) {
    auto* p = static_cast<unsigned char*>(FBitmap.ScanLine(y));
    // Byte 3 of each 4-byte pixel is its alpha.
    for (int x = 0; x < FBitmap.Width(); ++x) p[4 * x + 3] = 255;
  }
}

void TPngImage::Draw(TCanvas& canvas, int x, int y) const {
  if (FBitmap.Empty()) return;
  // AlphaBlend wants premultiplied pixels.
  TBitmap premultiplied(FBitmap.Width(), FBitmap.Height());
  for (int row = 0; row < FBitmap.Height(); ++row) {
    const auto* s = static_cast<const unsigned char*>(FBitmap.ScanLine(row));
    auto* d = static_cast<unsigned char*>(premultiplied.ScanLine(row));
    for (int i = 0; i < FBitmap.Width(); ++i) {
      const unsigned a = s[4 * i + 3];
      // Each colour is scaled by alpha/255 with rounding. Blue 200 at alpha 128 gives
      // (200*128+127)/255 = 100.
      for (int c = 0; c < 3; ++c) d[4 * i + c] = static_cast<unsigned char>((s[4 * i + c] * a + 127) / 255);
      d[4 * i + 3] = static_cast<unsigned char>(a);
    }
  }
  const TMemoryDc source(CreateCompatibleDC(canvas.Handle()));
  HGDIOBJ old = SelectObject(source.Get(), premultiplied.Handle());
  // The constant alpha is 255 with AC_SRC_ALPHA, so each pixel's own alpha alone decides the
  // blend. The picture is drawn at its own size, with no stretching.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(canvas.Handle(), x, y, FBitmap.Width(), FBitmap.Height(), source.Get(), 0, 0, FBitmap.Width(),
             FBitmap.Height(), blend);
  // The old bitmap is selected back before the memory DC is released.
  SelectObject(source.Get(), old);
}
