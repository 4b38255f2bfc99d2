// A bitmap held as a device-independent section, so that its pixels can be
// reached directly (ScanLine) and drawn with GDI through its handle.
#pragma once

#include <windows.h>

#include <memory>

#include "common/TUniqueHandle.h"
#include "core/Geometry.h"

class TCanvas;

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

class TBitmap {
public:
  TBitmap();
  TBitmap(int width, int height, TPixelFormat format = TPixelFormat::pf32bit);
  virtual ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  // Changing the format of a bitmap that has an image makes a new, blank image.
  void SetPixelFormat(TPixelFormat format);
  // A new blank image of the bitmap's pixel format (sizes below 1 become 1).
  void SetSize(int width, int height) { Recreate(width, height, FTopDown); }

  // Replaces the image by a new device-independent section of the pixel format
  // and size, bottom-up unless topDown. The old image is destroyed first.
  // Raises EOutOfResources with the system's text on failure.
  void Recreate(int width, int height, bool topDown = false);
  // Destroys the image; Handle() is then null.
  void ReleaseImage();

  HBITMAP Handle() const { return FHandle.Get(); }
  bool Empty() const { return !FHandle; }
  bool TopDown() const { return FTopDown; }
  int BitsPerPixel() const;
  // Bytes from one row to the next in memory (rows are 32-bit aligned).
  int BytesPerLine() const { return ((FWidth * BitsPerPixel() + 31) / 32) * 4; }
  // The first byte of the image in memory (the bottom row when bottom-up).
  void* Bits() const { return FBits; }
  // Row y counted from the top of the picture, whatever the memory order.
  void* ScanLine(int y) const;

  // A canvas drawing into the image (a memory device context with the image
  // selected, made on first use); it follows the image when it is remade.
  TCanvas& Canvas();
  // Finishes pending GDI drawing so that the pixels can be read.
  void Flush() const;

  // Draws the image into another canvas at (x, y) at its own size, or
  // stretched over rect; nothing for an empty bitmap. Pictures draw
  // themselves, as metafiles and PNG images do, so the canvas knows none.
  void Draw(TCanvas& target, int x, int y) const;
  void StretchDraw(TCanvas& target, const TRect& rect) const;

private:
  TGdiObject<HBITMAP> FHandle;
  void* FBits = nullptr;
  int FWidth = 0;
  int FHeight = 0;
  bool FTopDown = false;
  TPixelFormat FPixelFormat = TPixelFormat::pf32bit;
  // Last: destroyed first, its device context lets go of the image before
  // the image is deleted.
  std::unique_ptr<TCanvas> FCanvas;
};

// A new device-independent image for the bitmap: its pixel format, the size
// (sizes below 1 become 1), bottom-up; EOutOfResources on failure.
inline void RecreateDib(TBitmap& bitmap, int width, int height) { bitmap.Recreate(width, height); }
