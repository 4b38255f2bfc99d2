#include "TTiffImage.h"

#include <algorithm>
#include <new>

#include "classlib/TWicImaging.h"
#include "common/Files.h"
#include "common/Win32Text.h"
#include "core/ImageSize.h"
#include "core/TByteReader.h"
#include "core/TMemoryStream.h"

namespace {

// The compressions by their tag values.
enum : uint16_t {
  CompressionNone = 1,
  CompressionFaxRle = 2,
  CompressionFax3 = 3,
  CompressionFax4 = 4,
  CompressionLzw = 5,
  CompressionAdobeDeflate = 8,
  CompressionFaxRleWord = 32771,
  CompressionPackBits = 32773,
  CompressionDeflate = 32946,
};

constexpr uint16_t PhotometricMinIsWhite = 0, PhotometricMinIsBlack = 1, PhotometricYCbCr = 6;
constexpr uint16_t PlanarSeparate = 2;
// Rows copied out of the imaging component at a time.
constexpr int BandRows = 64;

const std::string InvalidPrefix = "Invalid TIFF image: ";

[[noreturn]] void Damaged(const std::string& what) { throw ETiffError(InvalidPrefix + what); }

uint64_t SaturatingProduct(uint64_t a, uint64_t b) { return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b; }

// A reader of the file's byte order over the whole data.
class TTiffReader {
public:
  TTiffReader(const uint8_t* data, size_t size, bool bigEndian) : FIn(data, size), FBig(bigEndian) {}
  bool Seek(uint64_t at) { return at <= FIn.Size() && FIn.Seek(static_cast<size_t>(at)); }
  bool U16(uint16_t& v) {
    if (!FIn.ReadUInt16(v)) return false;
    if (FBig) v = static_cast<uint16_t>(v >> 8 | v << 8);
    return true;
  }
  bool U32(uint32_t& v) {
    if (!FIn.ReadUInt32(v)) return false;
    if (FBig) v = (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
    return true;
  }
  size_t Position() const { return FIn.Position(); }
  bool Fits(uint64_t count, size_t elementSize) const { return FIn.FitsCount(static_cast<int64_t>(std::min<uint64_t>(count, INT64_MAX)), elementSize); }

private:
  TByteReader FIn;
  bool FBig;
};

// One directory entry: the tag's values are read on demand.
struct TEntry {
  uint16_t Type = 0;
  uint32_t Count = 0;
  size_t ValueAt = 0;  // where the values are: the entry's field or the offset it holds
};

// The fields of the first image that the checks need.
struct TTiffFields {
  uint32_t Width = 0, Height = 0;
  uint16_t Bits = 1, Samples = 1, Compression = CompressionNone, Photometric = PhotometricMinIsBlack;
  uint16_t Planar = 1;
  uint32_t RowsPerStrip = UINT32_MAX;
  bool Tiled = false;
  std::vector<uint64_t> Offsets, ByteCounts;
};

// A SHORT or LONG value array of the entry, which must lie within the data.
bool ReadValues(TTiffReader& in, const TEntry& entry, std::vector<uint64_t>& values) {
  const size_t size = entry.Type == 3 ? 2 : entry.Type == 4 ? 4 : 0;
  if (size == 0 || !in.Seek(entry.ValueAt) || !in.Fits(entry.Count, size)) return false;
  values.clear();
  values.reserve(entry.Count);
  for (uint32_t i = 0; i < entry.Count; ++i) {
    if (size == 2) {
      uint16_t v;
      if (!in.U16(v)) return false;
      values.push_back(v);
    } else {
      uint32_t v;
      if (!in.U32(v)) return false;
      values.push_back(v);
    }
  }
  return true;
}

bool ReadFirstValue(TTiffReader& in, const TEntry& entry, uint32_t& value) {
  if (entry.Count < 1 || !in.Seek(entry.ValueAt)) return false;
  if (entry.Type == 3) {
    uint16_t v;
    if (!in.U16(v)) return false;
    value = v;
    return true;
  }
  return entry.Type == 4 && in.U32(value);
}

// Reads the first directory with every offset checked against the data.
TTiffFields ReadFields(const uint8_t* data, size_t size) {
  if (size < 8) Damaged("the data is too short");
  const bool big = data[0] == 'M' && data[1] == 'M';
  if (!big && !(data[0] == 'I' && data[1] == 'I')) Damaged("no TIFF header");
  TTiffReader in(data, size, big);
  uint16_t magic = 0;
  uint32_t directory = 0;
  if (!in.Seek(2) || !in.U16(magic) || !in.U32(directory)) Damaged("no TIFF header");
  if (magic == 43) Damaged("BigTIFF files are not read");
  if (magic != 42) Damaged("no TIFF header");
  uint16_t entries = 0;
  if (!in.Seek(directory) || !in.U16(entries) || !in.Fits(entries, 12)) Damaged("the first directory lies beyond the data");
  TTiffFields fields;
  TEntry offsets, counts;
  bool haveOffsets = false, haveCounts = false;
  for (uint16_t i = 0; i < entries; ++i) {
    const size_t at = directory + 2 + size_t(i) * 12;
    uint16_t tag = 0;
    TEntry entry;
    uint32_t field = 0;
    if (!in.Seek(at) || !in.U16(tag) || !in.U16(entry.Type) || !in.U32(entry.Count)) Damaged("directory cut short");
    const size_t unit = entry.Type == 3 ? 2 : entry.Type == 4 ? 4 : 1;
    const uint64_t bytes = SaturatingProduct(entry.Count, unit);
    if (bytes <= 4) {
      entry.ValueAt = at + 8;
    } else {
      if (!in.U32(field)) Damaged("directory cut short");
      entry.ValueAt = field;
    }
    uint32_t value = 0;
    const auto first = [&](uint32_t& out) {
      if (!ReadFirstValue(in, entry, out)) Damaged("bad value of tag " + std::to_string(tag));
    };
    switch (tag) {
      case 256: first(fields.Width); break;
      case 257: first(fields.Height); break;
      case 258: first(value), fields.Bits = static_cast<uint16_t>(value); break;
      case 259: first(value), fields.Compression = static_cast<uint16_t>(value); break;
      case 262: first(value), fields.Photometric = static_cast<uint16_t>(value); break;
      case 277: first(value), fields.Samples = static_cast<uint16_t>(value); break;
      case 278: first(fields.RowsPerStrip); break;
      case 284: first(value), fields.Planar = static_cast<uint16_t>(value); break;
      case 273: offsets = entry, haveOffsets = true; break;
      case 279: counts = entry, haveCounts = true; break;
      case 324: offsets = entry, haveOffsets = true, fields.Tiled = true; break;
      case 325: counts = entry, haveCounts = true; break;
      default: break;
    }
  }
  if (!haveOffsets || !haveCounts) Damaged("no strips or tiles");
  if (!ReadValues(in, offsets, fields.Offsets) || !ReadValues(in, counts, fields.ByteCounts))
    Damaged("the strip or tile table lies beyond the data");
  if (fields.Bits < 1 || fields.Bits > 32 || fields.Samples < 1 || fields.Samples > 16)
    Damaged("bad bits or samples per pixel");
  return fields;
}

// The most decoded bytes that one stored byte gives under the compression.
// A fax code may close a whole row of `rowBytes` in a single bit; the other
// bounds are those of the coders (a run of PackBits gives 128 bytes from 2,
// an LZW code of at least 9 bits at most 4096 bytes, deflate at most 1032
// bytes a byte). Coders without a known bound (JPEG and others) get a
// generous one.
uint64_t MostBytesPerStoredByte(uint16_t compression, uint64_t rowBytes) {
  switch (compression) {
    case CompressionNone: return 1;
    case CompressionPackBits: return 64;
    case CompressionLzw: return 4096;
    case CompressionDeflate:
    case CompressionAdobeDeflate: return 1032;
    case CompressionFaxRle:
    case CompressionFaxRleWord:
    case CompressionFax3:
    case CompressionFax4: return SaturatingProduct(8, rowBytes);
    default: return 32768;
  }
}

// The most bytes that the image's strips or tiles can decode to: each
// gives at most its stored bytes (as far as they lie within the data) times
// the compression's bound.
uint64_t MostDecodedBytes(const TTiffFields& fields, uint64_t dataSize, uint64_t rowBytes) {
  const uint64_t perByte = MostBytesPerStoredByte(fields.Compression, rowBytes);
  const size_t count = std::min(fields.Offsets.size(), fields.ByteCounts.size());
  uint64_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint64_t offset = fields.Offsets[i];
    const uint64_t within = offset < dataSize ? std::min(fields.ByteCounts[i], dataSize - offset) : 0;
    const uint64_t decoded = SaturatingProduct(within, perByte);
    total = decoded > UINT64_MAX - total ? UINT64_MAX : total + decoded;
  }
  return total;
}

}  // namespace

void TTiffImage::LoadFromMemory(const void* data, size_t size) {
  if (!data) Damaged("no data");
  const TTiffFields fields = ReadFields(static_cast<const uint8_t*>(data), size);
  const uint32_t width = fields.Width, height = fields.Height;
  if (!ImageSizeAllowed(width, height))
    throw ETiffError("Invalid TIFF image size " + std::to_string(width) + " x " + std::to_string(height),
                     TTiffErrorKind::TooLarge);
  // The decoded rows of the image (every sample of a pixel, or one row a
  // plane for planes stored apart; chroma subsampling makes at most a third
  // of that). When the stored strips or tiles cannot give that much, the size
  // is a lie of the header, and no pixel memory is asked for.
  const bool separate = fields.Planar == PlanarSeparate;
  uint64_t rowBytes = (uint64_t(width) * fields.Bits * (separate ? 1 : fields.Samples) + 7) / 8;
  if (fields.Photometric == PhotometricYCbCr) rowBytes = std::max<uint64_t>(1, rowBytes / 3);
  const uint64_t rows = uint64_t(height) * (separate ? fields.Samples : 1);
  if (MostDecodedBytes(fields, size, rowBytes) < SaturatingProduct(rowBytes, rows))
    throw ETiffError("TIFF data too short for an image of " + std::to_string(width) + " x " + std::to_string(height),
                     TTiffErrorKind::TooLarge);
  std::vector<uint32_t> raster;
  try {
    raster.resize(static_cast<size_t>(width) * height);
  } catch (const std::bad_alloc&) {
    throw ETiffError("Not enough memory for the TIFF image", TTiffErrorKind::OutOfMemory);
  }

  TWicImaging imaging;
  const auto failed = [](const char* what, HRESULT result) {
    throw ETiffError(InvalidPrefix + what + " (" + HResultText(result) + ")");
  };
  if (!imaging.Ready()) failed("the imaging component is not available", imaging.Status());
  TComRef<IWICBitmapDecoder> decoder;
  HRESULT result = imaging.OpenDecoder(WicGuids::ContainerTiff, data, size, decoder);
  if (FAILED(result)) failed("the image cannot be decoded", result);
  TComRef<IWICBitmapFrameDecode> frame;
  result = decoder->GetFrame(0, frame.Out());
  UINT frameWidth = 0, frameHeight = 0;
  if (SUCCEEDED(result)) result = frame->GetSize(&frameWidth, &frameHeight);
  if (FAILED(result)) failed("the image cannot be decoded", result);
  if (frameWidth != width || frameHeight != height) Damaged("unexpected image size from the decoder");
  // Colour premultiplied by alpha, as the pixels of a picture with alpha
  // are drawn.
  TComRef<IWICFormatConverter> converter;
  result = imaging.Factory()->CreateFormatConverter(converter.Out());
  if (SUCCEEDED(result))
    result = converter->Initialize(frame.Get(), WicGuids::Pbgra32, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
  if (FAILED(result)) failed("the pixels cannot be converted", result);
  try {
    result = TWicImaging::CopyInBands(converter.Get(), static_cast<int>(width), static_cast<int>(height),
                                      size_t(width) * 4, BandRows, [&](const uint8_t* band, int first, int count) {
                                        // Blue, green, red, alpha to red, green, blue, alpha.
                                        for (size_t i = 0; i < size_t(width) * count; ++i) {
                                          const uint8_t* p = band + 4 * i;
                                          raster[size_t(first) * width + i] = uint32_t(p[2]) | uint32_t(p[1]) << 8 |
                                                                              uint32_t(p[0]) << 16 | uint32_t(p[3]) << 24;
                                        }
                                        return true;
                                      });
  } catch (const std::bad_alloc&) {
    throw ETiffError("Not enough memory for the TIFF image", TTiffErrorKind::OutOfMemory);
  }
  if (FAILED(result)) failed("the pixels cannot be decoded", result);

  const bool grey = fields.Samples == 1 &&
                    (fields.Photometric == PhotometricMinIsBlack || fields.Photometric == PhotometricMinIsWhite);
  FKind = !grey                ? TTiffPixelKind::Colour
          : fields.Bits == 1   ? TTiffPixelKind::BlackWhite
          : fields.Bits == 4   ? TTiffPixelKind::Grey4
          : fields.Bits == 8   ? TTiffPixelKind::Grey8
                               : TTiffPixelKind::Colour;
  FWidth = static_cast<int>(width);
  FHeight = static_cast<int>(height);
  FPixels = std::move(raster);
}

void TTiffImage::LoadFromFile(const std::u16string& path) {
  TMemoryStream stream;
  if (!LoadFileToStream(path, stream)) throw ETiffError("Cannot read the TIFF file " + WideToAnsi(path));
  LoadFromMemory(stream.Memory(), static_cast<size_t>(stream.Size()));
}
