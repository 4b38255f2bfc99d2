#include "TPngObject.h"

#include "PngHost.h"  // first: png.h must not see the Windows macros

#include <csetjmp>
#include <cstring>

#include "common/Files.h"
#include "common/Win32Text.h"
#include "core/TMemoryStream.h"
#include "core/TStream.h"

namespace {

// What libpng reports and where reading stands; plain data, so that a long
// jump out of libpng skips no destructor.
struct TPngContext {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  size_t Position = 0;
  std::string* Output = nullptr;
  char Message[256] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* context = static_cast<TPngContext*>(png_get_error_ptr(png));
  if (context) std::snprintf(context->Message, sizeof context->Message, "%s", message ? message : "");
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep buffer, png_size_t count) {
  auto* context = static_cast<TPngContext*>(png_get_io_ptr(png));
  if (count > context->Size - context->Position) png_error(png, "unexpected end of data");
  std::memcpy(buffer, context->Data + context->Position, count);
  context->Position += count;
}

void WriteToMemory(png_structp png, png_bytep buffer, png_size_t count) {
  auto* context = static_cast<TPngContext*>(png_get_io_ptr(png));
  context->Output->append(reinterpret_cast<const char*>(buffer), count);
}

void FlushMemory(png_structp) {}

size_t PackedRowBytes(int width, int bitsPerPixel) { return (static_cast<size_t>(width) * bitsPerPixel + 7) / 8; }

void CheckSize(int width, int height) {
  if (width < 1 || height < 1 || width > TPngObject::MaxSide || height > TPngObject::MaxSide ||
      static_cast<int64_t>(width) * height > TPngObject::MaxPixels)
    throw EPngError("Invalid PNG image size " + std::to_string(width) + " x " + std::to_string(height));
}

}  // namespace

void TPngObject::CreateBlank(TPngColorType colorType, int bitDepth, int width, int height) {
  CheckSize(width, height);
  size_t rowBytes = 0;
  switch (colorType) {
    case COLOR_RGB:
    case COLOR_RGBALPHA:
      if (bitDepth != 8 && bitDepth != 16) throw EPngError("Invalid PNG bit depth");
      rowBytes = static_cast<size_t>(width) * 3;
      break;
    case COLOR_GRAYSCALE:
    case COLOR_PALETTE:
      if (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8) throw EPngError("Invalid PNG bit depth");
      rowBytes = PackedRowBytes(width, bitDepth);
      break;
    default: throw EPngError("Invalid PNG colour type");
  }
  FWidth = width;
  FHeight = height;
  FColorType = colorType;
  FBitDepth = bitDepth;
  FRowBytes = rowBytes;
  FPixels.assign(rowBytes * height, 0);
  FAlpha.clear();
  if (colorType == COLOR_RGBALPHA) FAlpha.assign(static_cast<size_t>(width) * height, 0);
  FPalette.clear();
  if (colorType == COLOR_PALETTE) {
    const int entries = 1 << bitDepth;
    for (int i = 0; i < entries; ++i) {
      const auto level = static_cast<uint8_t>(i * 255 / (entries - 1));
      FPalette.push_back({level, level, level});
    }
  }
}

uint8_t* TPngObject::Scanline(int y) {
  if (y < 0 || y >= FHeight) throw EPngError("PNG row index out of range");
  return FPixels.data() + FRowBytes * y;
}
const uint8_t* TPngObject::Scanline(int y) const { return const_cast<TPngObject*>(this)->Scanline(y); }

uint8_t* TPngObject::AlphaScanline(int y) {
  if (!HasAlpha()) return nullptr;
  if (y < 0 || y >= FHeight) throw EPngError("PNG row index out of range");
  return FAlpha.data() + static_cast<size_t>(FWidth) * y;
}
const uint8_t* TPngObject::AlphaScanline(int y) const { return const_cast<TPngObject*>(this)->AlphaScanline(y); }

uint32_t TPngObject::PixelRgb(int x, int y) const {
  if (x < 0 || x >= FWidth) throw EPngError("PNG column index out of range");
  const uint8_t* row = Scanline(y);
  if (HasColorRows()) return uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3];
  const int bits = FBitDepth;
  const size_t bit = static_cast<size_t>(x) * bits;
  const int value = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
  if (FColorType == COLOR_PALETTE) {
    if (value >= static_cast<int>(FPalette.size())) return 0;
    const TPngRgb& c = FPalette[value];
    return uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | c.B;
  }
  const uint32_t level = value * 255 / ((1 << bits) - 1);
  return level << 16 | level << 8 | level;
}

void TPngObject::AddAlphaChannel() {
  if (FColorType != COLOR_RGB || Empty()) return;
  FColorType = COLOR_RGBALPHA;
  FAlpha.assign(static_cast<size_t>(FWidth) * FHeight, 255);
}

void TPngObject::LoadFromMemory(const void* data, size_t size) {
  TPngContext context;
  context.Data = static_cast<const uint8_t*>(data);
  context.Size = size;
  if (size < 8 || png_sig_cmp(context.Data, 0, 8) != 0) throw EPngError("Invalid PNG image: no PNG signature");

  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
  if (!png) throw EPngError("Invalid PNG image: out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw EPngError("Invalid PNG image: out of memory");
  }
  // Everything that must survive a long jump lives outside libpng's frames.
  TPngObject image;
  std::vector<uint8_t> buffer;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw EPngError(std::string("Invalid PNG image: ") + context.Message);
  }
  png_set_read_fn(png, &context, ReadFromMemory);
  png_set_user_limits(png, MaxSide, MaxSide);
  png_set_chunk_malloc_max(png, 16u << 20);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  if (static_cast<int64_t>(width) * height > MaxPixels) png_error(png, "image too large");
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

  TPngColorType target;
  if (colorType == PNG_COLOR_TYPE_PALETTE && !transparency) {
    target = COLOR_PALETTE;
  } else if (colorType == PNG_COLOR_TYPE_GRAY && !transparency) {
    target = COLOR_GRAYSCALE;
    if (bitDepth == 16) png_set_strip_16(png);
  } else {
    // Everything else becomes a colour image, with alpha when it has any.
    const bool alpha = transparency || (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    target = alpha ? COLOR_RGBALPHA : COLOR_RGB;
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
      if (bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
      png_set_gray_to_rgb(png);
    }
    if (transparency) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_strip_16(png);
    png_set_bgr(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const int depth = (target == COLOR_RGB || target == COLOR_RGBALPHA) ? 8 : png_get_bit_depth(png, info);
  image.CreateBlank(target, depth, static_cast<int>(width), static_cast<int>(height));
  const size_t rowBytes = png_get_rowbytes(png, info);
  const size_t expected = target == COLOR_RGBALPHA ? static_cast<size_t>(width) * 4 : image.FRowBytes;
  if (rowBytes != expected) png_error(png, "unexpected row layout");
  buffer.resize(rowBytes * height);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = buffer.data() + rowBytes * y;
  if (target == COLOR_PALETTE) {
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) != PNG_INFO_PLTE) png_error(png, "missing palette");
    image.FPalette.clear();
    for (int i = 0; i < count; ++i) image.FPalette.push_back({palette[i].red, palette[i].green, palette[i].blue});
  }
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);

  if (target == COLOR_RGBALPHA) {
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
      std::memcpy(&image.FPixels[i * 3], &buffer[i * 4], 3);
      image.FAlpha[i] = buffer[i * 4 + 3];
    }
  } else {
    image.FPixels = std::move(buffer);
  }
  *this = std::move(image);
}

void TPngObject::LoadFromStream(TStream& stream) {
  const int64_t size = stream.Size() - stream.Position();
  if (size < 0 || size > (int64_t(1) << 30)) throw EPngError("Invalid PNG image: data too large");
  std::vector<uint8_t> data(static_cast<size_t>(size));
  if (size > 0) stream.ReadBuffer(data.data(), size);
  LoadFromMemory(data.data(), data.size());
}

void TPngObject::LoadFromFile(const std::u16string& path) {
  TMemoryStream stream;
  if (!LoadFileToStream(path, stream)) throw EPngError("Cannot read the PNG file " + WideToAnsi(path));
  LoadFromMemory(stream.Memory(), static_cast<size_t>(stream.Size()));
}

std::string TPngObject::SaveToMemory() const {
  if (Empty()) throw EPngError("Cannot save an empty PNG image");
  std::string output;
  TPngContext context;
  context.Output = &output;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
  if (!png) throw EPngError("Cannot write the PNG image: out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw EPngError("Cannot write the PNG image: out of memory");
  }
  // The output rows in PNG order (red, green, blue, alpha, 8 or 16 bits).
  std::vector<uint8_t> row(HasColorRows() ? static_cast<size_t>(FWidth) * 4 * 2 : FRowBytes);
  std::vector<png_color> palette;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw EPngError(std::string("Cannot write the PNG image: ") + context.Message);
  }
  png_set_write_fn(png, &context, WriteToMemory, FlushMemory);
  png_set_IHDR(png, info, FWidth, FHeight, FBitDepth, FColorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (FColorType == COLOR_PALETTE) {
    for (const TPngRgb& c : FPalette) palette.push_back({c.R, c.G, c.B});
    if (palette.empty()) palette.push_back({0, 0, 0});
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  png_write_info(png, info);
  for (int y = 0; y < FHeight; ++y) {
    const uint8_t* source = FPixels.data() + FRowBytes * y;
    if (!HasColorRows()) {
      std::memcpy(row.data(), source, FRowBytes);
    } else {
      const uint8_t* alpha = HasAlpha() ? FAlpha.data() + static_cast<size_t>(FWidth) * y : nullptr;
      const int channels = HasAlpha() ? 4 : 3;
      const int sampleBytes = FBitDepth == 16 ? 2 : 1;
      uint8_t* out = row.data();
      for (int x = 0; x < FWidth; ++x) {
        const uint8_t samples[4] = {source[x * 3 + 2], source[x * 3 + 1], source[x * 3], alpha ? alpha[x] : uint8_t(255)};
        for (int c = 0; c < channels; ++c) {
          *out++ = samples[c];
          if (sampleBytes == 2) *out++ = samples[c];  // v * 257, big-endian
        }
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return output;
}

void TPngObject::SaveToStream(TStream& stream) const {
  const std::string data = SaveToMemory();
  stream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
}

void TPngObject::SaveToFile(const std::u16string& path) const {
  TMemoryStream stream;
  SaveToStream(stream);
  if (!SaveStreamToFile(stream, path)) throw EPngError("Cannot write the PNG file " + WideToAnsi(path));
}
