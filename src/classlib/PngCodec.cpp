#include "PngCodec.h"

#include "PngHost.h"  // before anything that may bring in <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/Files.h"
#include "common/Win32Text.h"
#include "core/ImageSize.h"
#include "core/TMemoryStream.h"

// libpng reports an error by a long jump back to the setjmp of the call that
// began the work. Every call into libpng that can fail is therefore made from
// a small step function whose frame holds plain data only, and everything
// libpng's callbacks touch is plain data too: a jump skips no destructor. The
// steps return false after a jump; their callers, ordinary C++, throw.

namespace {

// Ancillary chunks that libpng keeps in memory (texts, colour profiles) may
// not be larger than this.
constexpr size_t MaxChunkBytes = 8u << 20;
// The largest block libpng may ask for while reading: a chunk of the size
// above, or a row (at most 32768 pixels of 8 bytes) with room to spare. An
// oversized chunk is only a warning to libpng, which would then allocate and
// clear a buffer of the size the chunk claims (2 GB from a 44-byte file);
// refused here, libpng skips the chunk instead.
constexpr size_t MaxReadBlock = MaxChunkBytes + (1u << 20);
// Deflate makes at most 1032 bytes of one byte of input (a 258-byte match
// coded in two bits): image data larger than that many times the bytes left
// cannot be in the file, and no memory is asked for it.
constexpr uint64_t MaxInflateRatio = 1032;

constexpr size_t MessageSize = 256;

const std::string ReadErrorPrefix = "Invalid PNG image: ";

struct TPngReadState {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  size_t Position = 0;
  bool RanOut = false;
  char Message[MessageSize] = {};
};

// The image as the file describes it, and then as it is held.
struct TPngHeader {
  png_uint_32 Width = 0, Height = 0;
  int FileBitDepth = 0, FileColorType = 0, FileChannels = 0;
  bool Transparency = false;  // a valid tRNS chunk
  TPngColorType HeldType = COLOR_RGBALPHA;
  int HeldDepth = 8;
  int Passes = 1;
  size_t RowBytes = 0;  // of a row after libpng's transformations
  png_color Palette[256] = {};
  int PaletteSize = 0;
};

struct TPngWriteState {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  unsigned char* Output = nullptr;
  size_t Size = 0, Capacity = 0;
  char Message[MessageSize] = {};
};

// The error pointer is the Message buffer of the read or write state.
void OnPngError(png_structp png, png_const_charp message) {
  auto* text = static_cast<char*>(png_get_error_ptr(png));
  std::snprintf(text, MessageSize, "%s", message && *message ? message : "unknown error");
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

png_voidp AllocateForRead(png_structp, png_alloc_size_t size) {
  return size > MaxReadBlock ? nullptr : std::malloc(size);
}

void FreeForRead(png_structp, png_voidp block) { std::free(block); }

void ReadFromMemory(png_structp png, png_bytep buffer, png_size_t count) {
  auto* state = static_cast<TPngReadState*>(png_get_io_ptr(png));
  if (count > state->Size - state->Position) {
    state->RanOut = true;
    png_error(png, "the data ends before the image");
  }
  std::memcpy(buffer, state->Data + state->Position, count);
  state->Position += count;
}

void WriteToMemory(png_structp png, png_bytep buffer, png_size_t count) {
  auto* state = static_cast<TPngWriteState*>(png_get_io_ptr(png));
  if (count > state->Capacity - state->Size) {
    size_t capacity = state->Capacity ? state->Capacity : 4096;
    while (capacity - state->Size < count) {
      if (capacity > SIZE_MAX / 2) png_error(png, "out of memory");
      capacity *= 2;
    }
    auto* grown = static_cast<unsigned char*>(std::realloc(state->Output, capacity));
    if (!grown) png_error(png, "out of memory");
    state->Output = grown;
    state->Capacity = capacity;
  }
  std::memcpy(state->Output + state->Size, buffer, count);
  state->Size += count;
}

void FlushMemory(png_structp) {}

// Owns libpng's read structures; lives in the frame of DecodePng, outside
// any jump.
class TPngReader {
public:
  TPngReader(const void* data, size_t size) {
    State.Data = static_cast<const uint8_t*>(data);
    State.Size = size;
    State.Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, State.Message, OnPngError, OnPngWarning, nullptr,
                                         AllocateForRead, FreeForRead);
    if (State.Png) State.Info = png_create_info_struct(State.Png);
    if (!State.Png || !State.Info) {
      Release();
      throw EPngError(TPngErrorKind::Damaged, ReadErrorPrefix + "out of memory");
    }
  }
  ~TPngReader() { Release(); }
  TPngReader(const TPngReader&) = delete;
  TPngReader& operator=(const TPngReader&) = delete;

  [[noreturn]] void Fail() const {
    throw EPngError(State.RanOut ? TPngErrorKind::Truncated : TPngErrorKind::Damaged, ReadErrorPrefix + State.Message);
  }

  TPngReadState State;

private:
  void Release() {
    if (State.Png) png_destroy_read_struct(&State.Png, State.Info ? &State.Info : nullptr, nullptr);
  }
};

class TPngWriter {
public:
  TPngWriter() {
    State.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, State.Message, OnPngError, OnPngWarning);
    if (State.Png) State.Info = png_create_info_struct(State.Png);
    if (!State.Png || !State.Info) {
      Release();
      throw EPngError(TPngErrorKind::CannotWrite, "Cannot write the PNG image: out of memory");
    }
  }
  ~TPngWriter() {
    Release();
    std::free(State.Output);
  }
  TPngWriter(const TPngWriter&) = delete;
  TPngWriter& operator=(const TPngWriter&) = delete;

  TPngWriteState State;

private:
  void Release() {
    if (State.Png) png_destroy_write_struct(&State.Png, State.Info ? &State.Info : nullptr);
  }
};

// Reads the chunks up to the image data, and the header; the signature has
// been checked before.
[[gnu::noinline]] bool ReadHeaderStep(TPngReadState& state, TPngHeader& header) {
  if (setjmp(png_jmpbuf(state.Png))) return false;
  png_set_read_fn(state.Png, &state, ReadFromMemory);
  // libpng's own size limit would refuse a large image as a damaged one; the
  // size is checked against the image limits next, with its own error kind.
  png_set_user_limits(state.Png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_chunk_malloc_max(state.Png, MaxChunkBytes);
  png_read_info(state.Png, state.Info);
  int interlace = 0;
  png_get_IHDR(state.Png, state.Info, &header.Width, &header.Height, &header.FileBitDepth, &header.FileColorType,
               &interlace, nullptr, nullptr);
  header.FileChannels = png_get_channels(state.Png, state.Info);
  header.Transparency = png_get_valid(state.Png, state.Info, PNG_INFO_tRNS) != 0;
  return true;
}

// Asks libpng for the held layout chosen from the header (once the size is
// known to be within the limits) and reads the row size and the palette that
// come out.
[[gnu::noinline]] bool ReadLayoutStep(TPngReadState& state, TPngHeader& header) {
  if (setjmp(png_jmpbuf(state.Png))) return false;
  png_structp png = state.Png;
  const int type = header.FileColorType;
  if (header.HeldType == COLOR_GRAYSCALE || header.HeldType == COLOR_PALETTE) {
    if (header.FileBitDepth == 16) png_set_strip_16(png);
  } else {
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
      if (header.FileBitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
      png_set_gray_to_rgb(png);
    }
    if (header.Transparency) png_set_tRNS_to_alpha(png);
    if (header.FileBitDepth == 16) png_set_strip_16(png);
    // Only for Bgra reading of an image without any alpha: opaque alpha,
    // 16 bits of it in case the filler came before the stripping.
    if (header.HeldType == COLOR_RGBALPHA && !header.Transparency && !(type & PNG_COLOR_MASK_ALPHA))
      png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
  }
  header.Passes = png_set_interlace_handling(png);
  png_read_update_info(png, state.Info);
  header.RowBytes = png_get_rowbytes(png, state.Info);
  if (header.HeldType == COLOR_PALETTE) {
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, state.Info, &palette, &count) != PNG_INFO_PLTE) png_error(png, "missing palette");
    if (count < 0 || count > 256) png_error(png, "invalid palette");
    std::memcpy(header.Palette, palette, sizeof(png_color) * static_cast<size_t>(count));
    header.PaletteSize = count;
  }
  return true;
}

// Reads the rows, every pass of an interlaced image into the same rows, and
// the chunks after the image data (their checksums included).
[[gnu::noinline]] bool ReadRowsStep(TPngReadState& state, uint8_t* rows, size_t rowBytes, png_uint_32 height,
                                    int passes) {
  if (setjmp(png_jmpbuf(state.Png))) return false;
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(state.Png, rows + rowBytes * y, nullptr);
  png_read_end(state.Png, nullptr);
  return true;
}

// The held layout for an image of the header's kind.
void ChooseHeldLayout(TPngHeader& header, TPngReadAs readAs) {
  const int type = header.FileColorType;
  if (readAs == TPngReadAs::Held && !header.Transparency && type == PNG_COLOR_TYPE_PALETTE) {
    header.HeldType = COLOR_PALETTE;
    header.HeldDepth = header.FileBitDepth;
  } else if (readAs == TPngReadAs::Held && !header.Transparency && type == PNG_COLOR_TYPE_GRAY) {
    header.HeldType = COLOR_GRAYSCALE;
    header.HeldDepth = header.FileBitDepth == 16 ? 8 : header.FileBitDepth;
  } else {
    const bool alpha = readAs == TPngReadAs::Bgra || header.Transparency || (type & PNG_COLOR_MASK_ALPHA) != 0;
    header.HeldType = alpha ? COLOR_RGBALPHA : COLOR_RGB;
    header.HeldDepth = 8;
  }
}

// The rows of the file for a colour image: red, green, blue (and alpha), each
// sample one byte or two (v * 257, big-endian).
void ColourFileRow(const TPngPixels& pixels, int y, bool sixteenBits, uint8_t* out) {
  const uint8_t* in = pixels.Rows.data() + pixels.RowBytes * static_cast<size_t>(y);
  const int channels = pixels.ColorType == COLOR_RGBALPHA ? 4 : 3;
  for (int x = 0; x < pixels.Width; ++x, in += channels) {
    const uint8_t samples[4] = {in[2], in[1], in[0], channels == 4 ? in[3] : uint8_t(255)};
    for (int c = 0; c < channels; ++c) {
      *out++ = samples[c];
      if (sixteenBits) *out++ = samples[c];
    }
  }
}

// Writes the whole image; the rows of a colour image are made one at a time
// into the given row buffer.
[[gnu::noinline]] bool WriteStep(TPngWriteState& state, const TPngPixels& pixels, int fileBitDepth,
                                 const png_color* palette, int paletteSize, uint8_t* rowBuffer) {
  if (setjmp(png_jmpbuf(state.Png))) return false;
  png_structp png = state.Png;
  png_set_write_fn(png, &state, WriteToMemory, FlushMemory);
  png_set_IHDR(png, state.Info, static_cast<png_uint_32>(pixels.Width), static_cast<png_uint_32>(pixels.Height),
               fileBitDepth, pixels.ColorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (pixels.ColorType == COLOR_PALETTE) png_set_PLTE(png, state.Info, palette, paletteSize);
  png_write_info(png, state.Info);
  const bool colour = pixels.ColorType == COLOR_RGB || pixels.ColorType == COLOR_RGBALPHA;
  for (int y = 0; y < pixels.Height; ++y) {
    if (colour) {
      ColourFileRow(pixels, y, fileBitDepth == 16, rowBuffer);
      png_write_row(png, rowBuffer);
    } else {
      png_write_row(png, pixels.Rows.data() + pixels.RowBytes * static_cast<size_t>(y));
    }
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

int HeldBitsPerPixel(TPngColorType colorType, int bitDepth) {
  switch (colorType) {
    case COLOR_RGB: return bitDepth == 8 ? 24 : 0;
    case COLOR_RGBALPHA: return bitDepth == 8 ? 32 : 0;
    case COLOR_GRAYSCALE:
    case COLOR_PALETTE: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 ? bitDepth : 0;
    default: return 0;
  }
}

TPngPixels DecodePng(const void* data, size_t size, TPngReadAs readAs) {
  if (!data || size < 8 || png_sig_cmp(static_cast<png_const_bytep>(data), 0, 8) != 0)
    throw EPngError(TPngErrorKind::NotPng, ReadErrorPrefix + "no PNG signature");
  TPngReader reader(data, size);
  TPngHeader header;
  if (!ReadHeaderStep(reader.State, header)) reader.Fail();

  ChooseHeldLayout(header, readAs);
  const int heldBits = HeldBitsPerPixel(header.HeldType, header.HeldDepth);
  const auto heldBytes = ImageBytes(header.Width, header.Height, heldBits);
  if (!heldBytes)
    throw EPngError(TPngErrorKind::SizeOutOfRange, ReadErrorPrefix + "size " + std::to_string(header.Width) + " x " +
                                                       std::to_string(header.Height) + " beyond the limits");
  // The sides are within the limits now: the products below cannot overflow.
  const uint64_t fileRowBytes =
      (uint64_t(header.Width) * static_cast<unsigned>(header.FileChannels * header.FileBitDepth) + 7) / 8 + 1;
  const uint64_t left = reader.State.Size - reader.State.Position;
  if (fileRowBytes * header.Height > left * MaxInflateRatio)
    throw EPngError(TPngErrorKind::Truncated, ReadErrorPrefix + "the data is too short for an image of " +
                                                  std::to_string(header.Width) + " x " +
                                                  std::to_string(header.Height));

  if (!ReadLayoutStep(reader.State, header)) reader.Fail();
  const size_t rowBytes = *heldBytes / header.Height;
  if (header.RowBytes != rowBytes)
    throw EPngError(TPngErrorKind::Damaged, ReadErrorPrefix + "unexpected row layout");

  TPngPixels pixels;
  pixels.Rows.resize(*heldBytes);
  if (!ReadRowsStep(reader.State, pixels.Rows.data(), rowBytes, header.Height, header.Passes)) reader.Fail();
  pixels.Width = static_cast<int>(header.Width);
  pixels.Height = static_cast<int>(header.Height);
  pixels.ColorType = header.HeldType;
  pixels.BitDepth = header.HeldDepth;
  pixels.RowBytes = rowBytes;
  for (int i = 0; i < header.PaletteSize; ++i)
    pixels.Palette.push_back({header.Palette[i].red, header.Palette[i].green, header.Palette[i].blue});
  return pixels;
}

TPngPixels DecodePngFile(const std::u16string& path, TPngReadAs readAs) {
  TMemoryStream stream;
  if (!LoadFileToStream(path, stream))
    throw EPngError(TPngErrorKind::CannotRead, "Cannot read the PNG file " + WideToAnsi(path));
  return DecodePng(stream.Memory(), static_cast<size_t>(stream.Size()), readAs);
}

std::string EncodePng(const TPngPixels& pixels, bool sixteenBits) {
  const int bits = HeldBitsPerPixel(pixels.ColorType, pixels.BitDepth);
  if (bits == 0) throw EPngError(TPngErrorKind::Unsupported, "Cannot write the PNG image: unsupported pixel layout");
  const auto bytes = ImageBytes(pixels.Width, pixels.Height, bits);
  if (!bytes)
    throw EPngError(pixels.Width == 0 || pixels.Height == 0 ? TPngErrorKind::EmptyImage : TPngErrorKind::SizeOutOfRange,
                    "Cannot write the PNG image: size " + std::to_string(pixels.Width) + " x " +
                        std::to_string(pixels.Height));
  if (pixels.RowBytes != *bytes / static_cast<size_t>(pixels.Height) || pixels.Rows.size() != *bytes)
    throw EPngError(TPngErrorKind::Damaged, "Cannot write the PNG image: the rows do not match the size");

  const bool colour = pixels.ColorType == COLOR_RGB || pixels.ColorType == COLOR_RGBALPHA;
  const int fileBitDepth = colour && sixteenBits ? 16 : pixels.BitDepth;
  std::vector<png_color> palette;
  for (const TPngRgb& c : pixels.Palette) palette.push_back({c.R, c.G, c.B});
  // A palette image needs a palette in the file even when none was set.
  if (pixels.ColorType == COLOR_PALETTE && palette.empty()) palette.push_back({0, 0, 0});
  std::vector<uint8_t> row(colour ? static_cast<size_t>(pixels.Width) * 4 * 2 : 0);

  TPngWriter writer;
  if (!WriteStep(writer.State, pixels, fileBitDepth, palette.data(), static_cast<int>(palette.size()), row.data()))
    throw EPngError(TPngErrorKind::CannotWrite, std::string("Cannot write the PNG image: ") + writer.State.Message);
  return std::string(reinterpret_cast<const char*>(writer.State.Output), writer.State.Size);
}

void SavePngFile(const std::string& bytes, const std::u16string& path) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  if (!SaveStreamToFile(stream, path))
    throw EPngError(TPngErrorKind::CannotWrite, "Cannot write the PNG file " + WideToAnsi(path));
}
