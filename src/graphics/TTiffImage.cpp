#include "TTiffImage.h"

#include "TiffHost.h"  // before anything that might bring the Windows macros back

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/ImageSize.h"
#include "common/Files.h"
#include "common/Win32Text.h"
#include "core/TMemoryStream.h"

namespace {

// Reading from memory with every offset checked.
struct TTiffSource {
  const uint8_t* Data;
  uint64_t Size;
  uint64_t Position;
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t count) {
  auto* source = static_cast<TTiffSource*>(handle);
  if (count < 0) return -1;
  const uint64_t available = source->Position < source->Size ? source->Size - source->Position : 0;
  const uint64_t n = static_cast<uint64_t>(count) < available ? static_cast<uint64_t>(count) : available;
  std::memcpy(buffer, source->Data + source->Position, n);
  source->Position += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TTiffSource*>(handle);
  uint64_t base = whence == SEEK_CUR ? source->Position : whence == SEEK_END ? source->Size : 0;
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  source->Position = base + offset;
  return source->Position;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<TTiffSource*>(handle)->Size; }
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// libtiff's messages go to the last error text instead of standard error.
thread_local char LastTiffError[256];
void OnTiffError(const char*, const char* format, va_list arguments) {
  std::vsnprintf(LastTiffError, sizeof LastTiffError, format, arguments);
}
void OnTiffWarning(const char*, const char*, va_list) {}

}  // namespace

namespace {

struct TTiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TTiffHandle = std::unique_ptr<TIFF, TTiffCloser>;

uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
  return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}

// The most decoded bytes that one stored byte gives under the compression.
// A fax code may close a whole row of `rowBytes` in a single bit; the other
// bounds are those of the coders (a run of PackBits gives 128 bytes from 2,
// an LZW code of at least 9 bits at most 4096 bytes, deflate at most 1032
// bytes a byte). Coders without a known bound (JPEG, JBIG, LZMA, ZSTD, WebP)
// get a generous one.
uint64_t MostBytesPerStoredByte(uint16_t compression, uint64_t rowBytes) {
  switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_LZW: return 4096;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: return 1032;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: return SaturatingProduct(8, rowBytes);
    default: return 32768;
  }
}

// The most bytes that the image's strips or tiles can decode to: each
// gives at most its stored bytes (as far as they lie within the data) times
// the compression's bound.
uint64_t MostDecodedBytes(TIFF* tiff, uint64_t dataSize, uint16_t compression, uint64_t rowBytes) {
  const uint64_t perByte = MostBytesPerStoredByte(compression, rowBytes);
  const uint32_t count = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    int error = 0;
    const uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &error);
    if (error) return 0;
    const uint64_t stored = TIFFGetStrileByteCountWithErr(tiff, i, &error);
    if (error) return 0;
    const uint64_t within = offset < dataSize ? std::min(stored, dataSize - offset) : 0;
    const uint64_t decoded = SaturatingProduct(within, perByte);
    total = decoded > UINT64_MAX - total ? UINT64_MAX : total + decoded;
  }
  return total;
}

}  // namespace

void TTiffImage::LoadFromMemory(const void* data, size_t size) {
  TIFFSetErrorHandler(OnTiffError);
  TIFFSetWarningHandler(OnTiffWarning);
  LastTiffError[0] = 0;
  TTiffSource source{static_cast<const uint8_t*>(data), size, 0};
  TTiffHandle tiff(TIFFClientOpen("memory", "rm", &source, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                  MapProc, UnmapProc));
  if (!tiff) throw ETiffError(std::string("Invalid TIFF image: ") + LastTiffError);
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK, compression = COMPRESSION_NONE;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  if (!ImageSizeAllowed(width, height))
    throw ETiffError("Invalid TIFF image size " + std::to_string(width) + " x " + std::to_string(height),
                     TTiffErrorKind::TooLarge);
  // The decoded rows of the image (libtiff's row size counts every sample
  // and any subsampling; planes stored apart have a row each). When the
  // stored strips or tiles cannot give that much, the size is a lie of the
  // header, and no pixel memory is asked for, by libtiff or here.
  uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
  const uint64_t rowBytes = TIFFScanlineSize64(tiff.get());
  if (rowBytes == 0) throw ETiffError(std::string("Invalid TIFF image: ") + LastTiffError);
  const uint64_t rows = static_cast<uint64_t>(height) * (planar == PLANARCONFIG_SEPARATE ? samples : 1);
  const uint64_t leastBytes = SaturatingProduct(rowBytes, rows);
  if (MostDecodedBytes(tiff.get(), size, compression, rowBytes) < leastBytes)
    throw ETiffError("TIFF data too short for an image of " + std::to_string(width) + " x " +
                         std::to_string(height),
                     TTiffErrorKind::TooLarge);
  std::vector<uint32_t> raster;
  try {
    raster.resize(static_cast<size_t>(width) * height);
  } catch (const std::bad_alloc&) {
    throw ETiffError("Not enough memory for the TIFF image", TTiffErrorKind::OutOfMemory);
  }
  const int ok = TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0);
  tiff.reset();
  if (!ok) throw ETiffError(std::string("Invalid TIFF image: ") + LastTiffError);

  const bool grey = samples == 1 && (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);
  FKind = !grey ? TTiffPixelKind::Colour
          : bits == 1 ? TTiffPixelKind::BlackWhite
          : bits == 4 ? TTiffPixelKind::Grey4
          : bits == 8 ? TTiffPixelKind::Grey8
                      : TTiffPixelKind::Colour;
  FWidth = static_cast<int>(width);
  FHeight = static_cast<int>(height);
  // libtiff packs a pixel as A << 24 | B << 16 | G << 8 | R: in memory the
  // bytes red, green, blue, alpha, which Pixel gives as they stand.
  FPixels = std::move(raster);
}

void TTiffImage::LoadFromFile(const std::u16string& path) {
  TMemoryStream stream;
  if (!LoadFileToStream(path, stream)) throw ETiffError("Cannot read the TIFF file " + WideToAnsi(path));
  LoadFromMemory(stream.Memory(), static_cast<size_t>(stream.Size()));
}
