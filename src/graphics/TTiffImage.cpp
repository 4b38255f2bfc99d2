#include "TTiffImage.h"

#include "TiffHost.h"  // before anything that might bring the Windows macros back

#include <cstdarg>
#include <cstdio>
#include <cstring>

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

void TTiffImage::LoadFromMemory(const void* data, size_t size) {
  TIFFSetErrorHandler(OnTiffError);
  TIFFSetWarningHandler(OnTiffWarning);
  LastTiffError[0] = 0;
  TTiffSource source{static_cast<const uint8_t*>(data), size, 0};
  TIFF* tiff = TIFFClientOpen("memory", "rm", &source, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                              UnmapProc);
  if (!tiff) throw ETiffError(std::string("Invalid TIFF image: ") + LastTiffError);
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  if (!ImageSizeAllowed(width, height)) {
    TIFFClose(tiff);
    throw ETiffError("Invalid TIFF image size " + std::to_string(width) + " x " + std::to_string(height));
  }
  std::vector<uint32_t> raster(static_cast<size_t>(width) * height);
  const int ok = TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0);
  TIFFClose(tiff);
  if (!ok) throw ETiffError(std::string("Invalid TIFF image: ") + LastTiffError);

  const bool grey = samples == 1 && (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE);
  FKind = !grey ? TTiffPixelKind::Colour
          : bits == 1 ? TTiffPixelKind::BlackWhite
          : bits == 4 ? TTiffPixelKind::Grey4
          : bits == 8 ? TTiffPixelKind::Grey8
                      : TTiffPixelKind::Colour;
  FWidth = static_cast<int>(width);
  FHeight = static_cast<int>(height);
  FPixels.resize(raster.size() * 4);
  for (size_t i = 0; i < raster.size(); ++i) {
    FPixels[i * 4] = static_cast<uint8_t>(TIFFGetR(raster[i]));
    FPixels[i * 4 + 1] = static_cast<uint8_t>(TIFFGetG(raster[i]));
    FPixels[i * 4 + 2] = static_cast<uint8_t>(TIFFGetB(raster[i]));
    FPixels[i * 4 + 3] = static_cast<uint8_t>(TIFFGetA(raster[i]));
  }
}

void TTiffImage::LoadFromFile(const std::u16string& path) {
  TMemoryStream stream;
  if (!LoadFileToStream(path, stream)) throw ETiffError("Cannot read the TIFF file " + WideToAnsi(path));
  LoadFromMemory(stream.Memory(), static_cast<size_t>(stream.Size()));
}
