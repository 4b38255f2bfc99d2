/*
 * TBitmap holds its image as a DIB section. Recreate builds it, ScanLine addresses its rows, and
 * Canvas makes, on first use, a canvas whose memory device context has the bitmap selected.
 * ReleaseImage frees that context before the bitmap handle, because GDI cannot delete a bitmap
 * that is still selected into a context. Drawing copies the image with StretchBlt from a temporary
 * context, or from the canvas's own context when it holds the image.
 */
#include "TBitmap.h"

#include <vector>

#include "core/Exception.h"
#include "TCanvas.h"
#include "common/SystemErrors.h"

namespace {

int BitsOf(TPixelFormat format) {
  // pfDevice is built as 24 bits. A format not listed gives 0, which makes Recreate throw.
  switch (format) {
    case TPixelFormat::pfDevice:
    case TPixelFormat::pf24bit: return 24;
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    case TPixelFormat::pf16bit: return 16;
    case TPixelFormat::pf32bit: return 32;
    default: return 0;
  }
}

// The canvas of a bitmap: a memory device context holding the image.
class TBitmapCanvas : public TCanvas {
public:
  explicit TBitmapCanvas(TBitmap& bitmap) : FBitmap(bitmap) {}
  ~TBitmapCanvas() override { FreeContext(); }
  void FreeContext() {
    if (!FDc) return;
    // The old bitmap is selected back before the context goes, so the image is released.
    SelectObject(FDc.Get(), FOldBitmap);
    DeselectHandles();
    FDc.Reset();
  }

protected:
  void CreateHandle() override {
    // An empty bitmap gets a 1 by 1 image, so the context always holds one.
    if (FBitmap.Empty()) FBitmap.SetSize(1, 1);
    FDc.Reset(CreateCompatibleDC(nullptr));
    FOldBitmap = SelectObject(FDc.Get(), FBitmap.Handle());
    SetHandle(FDc.Get());
  }

private:
  TBitmap& FBitmap;
  TMemoryDc FDc;
  HGDIOBJ FOldBitmap = nullptr;
};

}  // namespace

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height, TPixelFormat format) : FPixelFormat(format) { Recreate(width, height); }

TBitmap::~TBitmap() = default;

TCanvas& TBitmap::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<TBitmapCanvas>(*this);
  return *FCanvas;
}

void TBitmap::Flush() const { GdiFlush(); }

int TBitmap::BitsPerPixel() const { return BitsOf(FPixelFormat); }

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == FPixelFormat) return;
  FPixelFormat = format;
  // Only an existing image is rebuilt, and its pixels are lost.
  if (FHandle) Recreate(FWidth, FHeight, FTopDown);
}

void TBitmap::ReleaseImage() {
  if (FCanvas) static_cast<TBitmapCanvas&>(*FCanvas).FreeContext();
  FHandle.Reset();
  FBits = nullptr;
  FWidth = FHeight = 0;
}

void TBitmap::Recreate(int width, int height, bool topDown) {
  ReleaseImage();
  // Sides below 1 are raised to 1.
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  const int bits = BitsOf(FPixelFormat);
  if (bits == 0) {
    SetLastError(ERROR_NOT_SUPPORTED);
    throw EOutOfResources(LastErrorText());
  }
  // Formats up to 8 bits get a colour table of 2^bits entries, for example 16 for 4 bits. Deeper
  // formats get none.
  const int colours = bits <= 8 ? 1 << bits : 0;
  std::vector<char> info(sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * colours);
  auto* header = reinterpret_cast<BITMAPINFO*>(info.data());
  header->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header->bmiHeader.biWidth = width;
  // A negative height asks for a top-down image.
  header->bmiHeader.biHeight = topDown ? -height : height;
  header->bmiHeader.biPlanes = 1;
  header->bmiHeader.biBitCount = static_cast<WORD>(bits);
  header->bmiHeader.biCompression = BI_RGB;
  header->bmiHeader.biClrUsed = colours;
  // A grey ramp for the palette formats.
  for (int i = 0; i < colours; ++i) {
    // For example, with 16 colours, entry 5 gets level 5 * 255 / 15 = 85.
    const BYTE level = static_cast<BYTE>(colours == 1 ? 0 : i * 255 / (colours - 1));
    header->bmiColors[i] = RGBQUAD{level, level, level, 0};
  }
  void* pixels = nullptr;
  HBITMAP handle = CreateDIBSection(nullptr, header, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!handle) throw EOutOfResources(LastErrorText());
  FHandle.Reset(handle);
  FBits = pixels;
  FWidth = width;
  FHeight = height;
  FTopDown = topDown;
}

void* TBitmap::ScanLine(int y) const {
  if (!FBits || y < 0 || y >= FHeight) throw Exception("Scan line index out of range");
  // In a bottom-up image, row y sits at FHeight - 1 - y, so with a height of 10, y = 0 reads
  // memory row 9.
  const int row = FTopDown ? y : FHeight - 1 - y;
  // Multiplying in size_t keeps large images from overflowing int.
  return static_cast<char*>(FBits) + static_cast<size_t>(row) * BytesPerLine();
}

void TBitmap::Draw(TCanvas& target, int x, int y) const { StretchDraw(target, {x, y, x + FWidth, y + FHeight}); }

void TBitmap::StretchDraw(TCanvas& target, const TRect& r) const {
  if (Empty()) return;
  const TMemoryDc source(CreateCompatibleDC(target.Handle()));
  HGDIOBJ old = SelectObject(source.Get(), Handle());
  // An image sits in one device context at a time: one that its own canvas
  // holds is drawn from there.
  HDC from = old ? source.Get() : const_cast<TBitmap&>(*this).Canvas().Handle();
  // COLORONCOLOR drops pixels when shrinking instead of blending them.
  SetStretchBltMode(target.Handle(), COLORONCOLOR);
  StretchBlt(target.Handle(), r.Left, r.Top, r.Width(), r.Height(), from, 0, 0, FWidth, FHeight, SRCCOPY);
  // Restoring the old bitmap releases the image before the temporary context is deleted.
  if (old) SelectObject(source.Get(), old);
  target.OnChange(&target);
}
