#include "TPngImage.h"

// libpng's header takes the Windows macros of winegcc for a Windows build
// and would declare its functions with the Windows calling convention; the
// library is Debian's Linux build.
#include "common/HostHeadersBegin.h"
#include <png.h>
#include "common/HostHeadersEnd.h"

#include <cstring>
#include <vector>

#include "TCanvas.h"
#include "common/Files.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "core/TMemoryStream.h"

namespace {

constexpr int MaxSide = 16384;

}  // namespace

void TPngImage::LoadFromBytes(const std::string& bytes) {
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
    throw EInvalidGraphic("Not a PNG picture");
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    throw EInvalidGraphic(std::string("Damaged PNG picture: ") + image.message);
  if (image.width == 0 || image.height == 0 || image.width > MaxSide || image.height > MaxSide) {
    png_image_free(&image);
    throw EInvalidGraphic("PNG picture of unsupported size");
  }
  image.format = PNG_FORMAT_BGRA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    throw EInvalidGraphic(std::string("Damaged PNG picture: ") + image.message);
  }
  FBitmap.SetPixelFormat(TPixelFormat::pf32bit);
  FBitmap.Recreate(static_cast<int>(image.width), static_cast<int>(image.height));
  for (int y = 0; y < FBitmap.Height(); ++y)
    std::memcpy(FBitmap.ScanLine(y), pixels.data() + static_cast<size_t>(y) * image.width * 4, image.width * 4);
}

std::string TPngImage::SaveToBytes() const {
  if (FBitmap.Empty()) throw EInvalidGraphic("No picture to save");
  FBitmap.Flush();
  const int w = FBitmap.Width(), h = FBitmap.Height();
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) std::memcpy(pixels.data() + static_cast<size_t>(y) * w * 4, FBitmap.ScanLine(y), static_cast<size_t>(w) * 4);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_BGRA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
    throw EInvalidGraphic(std::string("PNG encoding failed: ") + image.message);
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
    throw EInvalidGraphic(std::string("PNG encoding failed: ") + image.message);
  out.resize(size);
  return out;
}

void TPngImage::LoadFromFile(const std::string& path) {
  TMemoryStream stream;
  if (!LoadFileToStream(AnsiToWide(path), stream)) throw EInvalidGraphic("Cannot read " + path);
  LoadFromBytes(std::string(stream.Memory(), static_cast<size_t>(stream.Size())));
}

void TPngImage::SaveToFile(const std::string& path) const {
  const std::string bytes = SaveToBytes();
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  if (!SaveStreamToFile(stream, AnsiToWide(path))) throw EInvalidGraphic("Cannot write " + path);
}

void TPngImage::Assign(const TBitmap& bitmap) {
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
      for (int c = 0; c < 3; ++c) d[4 * i + c] = static_cast<unsigned char>((s[4 * i + c] * a + 127) / 255);
      d[4 * i + 3] = static_cast<unsigned char>(a);
    }
  }
  const TMemoryDc source(CreateCompatibleDC(canvas.Handle()));
  HGDIOBJ old = SelectObject(source.Get(), premultiplied.Handle());
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(canvas.Handle(), x, y, FBitmap.Width(), FBitmap.Height(), source.Get(), 0, 0, FBitmap.Width(),
             FBitmap.Height(), blend);
  SelectObject(source.Get(), old);
}
