#include "PictureFormats.h"

#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include <openssl/evp.h>

#include <cstring>
#include <new>

#include "classlib/TBitmap.h"
#include "classlib/TCanvas.h"
#include "core/ImageSize.h"
#include "graphics/ImageOperations.h"
#include "graphics/TTiffImage.h"

namespace {

uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
uint16_t U16(const std::string& b, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

[[noreturn]] void Fail(TPictureErrorKind kind, const char* message) { throw EPictureError(kind, message); }

// The shift and width of a bit-field mask, for widening its value to 8 bits.
struct TField {
  int Shift = 0, Bits = 0;
  explicit TField(uint32_t mask) {
    if (!mask) return;
    while (!(mask & 1)) mask >>= 1, ++Shift;
    while (mask & 1) mask >>= 1, ++Bits;
  }
  uint8_t Of(uint32_t pixel) const {
    if (Bits == 0) return 0;
    const uint32_t v = (pixel >> Shift) & ((Bits >= 32 ? 0xFFFFFFFFu : (1u << Bits) - 1));
    if (Bits >= 8) return static_cast<uint8_t>(v >> (Bits - 8));
    return static_cast<uint8_t>(v * 255 / ((1u << Bits) - 1));
  }
};

}  // namespace

TPictureFormat DetectPictureFormat(const std::string& bytes) {
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return TPictureFormat::Bitmap;
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return TPictureFormat::Png;
  if (bytes.size() >= 4 && (std::memcmp(bytes.data(), "II*\0", 4) == 0 || std::memcmp(bytes.data(), "MM\0*", 4) == 0))
    return TPictureFormat::Tiff;
  if (bytes.size() >= 44 && U32(bytes, 0) == 1 && U32(bytes, 40) == 0x464D4520) return TPictureFormat::Metafile;
  return TPictureFormat::Unknown;
}

std::unique_ptr<TPngObject> BitmapBytesToPng(const std::string& bytes, bool packed) {
  size_t info = 0, bitsOffset = 0;
  if (!packed) {
    if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M') Fail(TPictureErrorKind::NotBitmap, "Not a bitmap");
    info = 14;
    bitsOffset = U32(bytes, 10);
  }
  if (bytes.size() < info + 40) Fail(TPictureErrorKind::Damaged, "Bitmap header cut short");
  const uint32_t headerSize = U32(bytes, info);
  if (headerSize < 40 || headerSize > bytes.size() - info) Fail(TPictureErrorKind::Damaged, "Bad bitmap header size");
  const int32_t width = static_cast<int32_t>(U32(bytes, info + 4));
  const int32_t rawHeight = static_cast<int32_t>(U32(bytes, info + 8));
  const uint16_t bitCount = U16(bytes, info + 14);
  const uint32_t compression = U32(bytes, info + 16);
  uint32_t used = U32(bytes, info + 32);
  if (rawHeight == INT32_MIN) Fail(TPictureErrorKind::Damaged, "Bad bitmap height");
  const bool topDown = rawHeight < 0;
  const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
  if (!ImageSizeAllowed(width, height)) Fail(TPictureErrorKind::TooLarge, "Bitmap size out of range");
  const bool fields = compression == 3;  // BI_BITFIELDS
  if (compression != 0 && !fields) Fail(TPictureErrorKind::Unsupported, "Compressed bitmaps are not supported");
  if (fields ? (bitCount != 16 && bitCount != 32)
             : (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32))
    Fail(TPictureErrorKind::Unsupported, "Bitmap bit depth not supported");
  size_t at = info + headerSize;
  uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  if (fields) {
    // The three masks follow a header of 40 bytes; a longer header holds
    // them at its offsets 40 to 51, so it must reach that far (the header
    // itself lies within the data, checked above).
    if (headerSize == 40) {
      if (bytes.size() - at < 12) Fail(TPictureErrorKind::Damaged, "Bit fields cut short");
      for (int i = 0; i < 3; ++i) masks[i] = U32(bytes, at + 4 * i);
      at += 12;
    } else {
      if (headerSize < 52) Fail(TPictureErrorKind::Damaged, "Bitmap header too short for its bit fields");
      for (int i = 0; i < 3; ++i) masks[i] = U32(bytes, info + 40 + 4 * i);
    }
  }
  std::vector<TPngRgb> palette;
  if (bitCount <= 8) {
    const uint32_t most = 1u << bitCount;
    if (used == 0 || used > most) used = most;
    if ((bytes.size() - at) / 4 < used) Fail(TPictureErrorKind::Damaged, "Palette cut short");
    for (uint32_t i = 0; i < used; ++i, at += 4)
      palette.push_back({static_cast<uint8_t>(bytes[at + 2]), static_cast<uint8_t>(bytes[at + 1]),
                         static_cast<uint8_t>(bytes[at])});
  }
  if (packed) bitsOffset = at;
  const size_t stride = ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4;
  if (bitsOffset > bytes.size() || (bytes.size() - bitsOffset) / stride < static_cast<size_t>(height))
    Fail(TPictureErrorKind::Damaged, "Bitmap pixels cut short");
  std::unique_ptr<TPngObject> png;
  try {
    png = std::make_unique<TPngObject>(COLOR_RGB, 8, width, static_cast<int>(height));
  } catch (const std::bad_alloc&) {
    Fail(TPictureErrorKind::OutOfMemory, "Not enough memory for the bitmap");
  }
  const TField red(masks[0]), green(masks[1]), blue(masks[2]);
  for (int y = 0; y < height; ++y) {
    const size_t row = bitsOffset + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data() + row);
    uint8_t* out = png->Scanline(y);
    for (int x = 0; x < width; ++x, out += 3) {
      if (bitCount <= 8) {
        const int perByte = 8 / bitCount;
        const unsigned byte = in[x / perByte];
        const unsigned shift = 8 - bitCount * (x % perByte + 1);
        const unsigned index = (byte >> shift) & ((1u << bitCount) - 1);
        const TPngRgb c = index < palette.size() ? palette[index] : TPngRgb{};
        out[0] = c.B, out[1] = c.G, out[2] = c.R;
      } else if (fields) {
        const uint32_t pixel = bitCount == 16 ? static_cast<uint32_t>(in[2 * x] | in[2 * x + 1] << 8)
                                              : static_cast<uint32_t>(in[4 * x] | in[4 * x + 1] << 8 |
                                                                      in[4 * x + 2] << 16 | uint32_t(in[4 * x + 3]) << 24);
        out[0] = blue.Of(pixel), out[1] = green.Of(pixel), out[2] = red.Of(pixel);
      } else {
        const uint8_t* p = in + x * (bitCount / 8);
        out[0] = p[0], out[1] = p[1], out[2] = p[2];
      }
    }
  }
  return png;
}

std::unique_ptr<TPngObject> TiffBytesToPng(const std::string& bytes) {
  std::unique_ptr<TPngObject> png;
  try {
    TTiffImage tiff;
    tiff.LoadFromMemory(bytes.data(), bytes.size());
    png = GraphicToPng(tiff);
  } catch (const std::bad_alloc&) {
    throw ETiffError("Not enough memory for the TIFF picture", TTiffErrorKind::OutOfMemory);
  }
  if (!png) throw ETiffError("Empty TIFF picture");
  return png;
}

std::unique_ptr<TPngObject> SystemPictureToPng(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > (64u << 20)) Fail(TPictureErrorKind::NoSystemDecoder, "No picture");
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!memory) Fail(TPictureErrorKind::NoSystemDecoder, "Out of memory");
  std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
    GlobalFree(memory);
    Fail(TPictureErrorKind::NoSystemDecoder, "No stream");
  }
  IPicture* picture = nullptr;
  const HRESULT loaded = OleLoadPicture(stream, static_cast<LONG>(bytes.size()), FALSE, IID_IPicture,
                                        reinterpret_cast<void**>(&picture));
  stream->Release();
  if (FAILED(loaded) || !picture) Fail(TPictureErrorKind::NoSystemDecoder, "The system cannot read the picture");
  OLE_XSIZE_HIMETRIC hmWidth = 0;
  OLE_YSIZE_HIMETRIC hmHeight = 0;
  picture->get_Width(&hmWidth);
  picture->get_Height(&hmHeight);
  HDC screen = GetDC(nullptr);
  const int width = MulDiv(hmWidth, GetDeviceCaps(screen, LOGPIXELSX), 2540);
  const int height = MulDiv(hmHeight, GetDeviceCaps(screen, LOGPIXELSY), 2540);
  ReleaseDC(nullptr, screen);
  if (!ImageSizeAllowed(width, height)) {
    picture->Release();
    Fail(TPictureErrorKind::TooLarge, "Picture size out of range");
  }
  TBitmap bitmap(width, height, TPixelFormat::pf24bit);
  bitmap.Canvas().Brush().SetColor(0xFFFFFF);
  bitmap.Canvas().FillRect({0, 0, width, height});
  const HRESULT drawn = picture->Render(bitmap.Canvas().Handle(), 0, 0, width, height, 0, hmHeight, hmWidth,
                                        -hmHeight, nullptr);
  picture->Release();
  GdiFlush();
  if (FAILED(drawn)) Fail(TPictureErrorKind::NoSystemDecoder, "The system cannot draw the picture");
  auto png = std::make_unique<TPngObject>(COLOR_RGB, 8, width, height);
  for (int y = 0; y < height; ++y) std::memcpy(png->Scanline(y), bitmap.ScanLine(y), static_cast<size_t>(width) * 3);
  return png;
}

std::u16string PictureDigestName(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  static const char hex[] = "0123456789ABCDEF";
  std::u16string name;
  for (unsigned int i = 0; i < length; ++i) {
    name.push_back(static_cast<char16_t>(hex[digest[i] >> 4]));
    name.push_back(static_cast<char16_t>(hex[digest[i] & 15]));
  }
  return name;
}
