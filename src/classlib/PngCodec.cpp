/*
 * Reads PNG bytes into held pixel rows and writes held rows back as PNG, with the Windows Imaging
 * Component doing the pixel coding. DecodePng first walks and checks the chunks itself, refuses
 * sizes the data cannot hold, and inflates the image data once to prove it whole. It then gives
 * the component a copy holding only the header, palette, image data and end chunks. The samples
 * come back in bands, and HoldRow turns each row into the held layout, applying tRNS itself since
 * that chunk is not in the copy. EncodePng picks the component format for a held layout and
 * commits into a string.
 */
#include "PngCodec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "TWicImaging.h"
#include "common/Files.h"
#include "common/Win32Text.h"
#include "core/ImageSize.h"
#include "core/TMemoryStream.h"

namespace {

// Deflate makes at most 1032 bytes of one byte of input (a 258-byte match
// coded in two bits): image data larger than that many times the compressed
// bytes cannot be in the file, and no memory is asked for it.
constexpr uint64_t MaxInflateRatio = 1032;
// The longest chunk the format allows.
constexpr uint32_t MaxChunkLength = 0x7FFFFFFF;
// Rows copied out of the imaging component at a time.
constexpr int BandRows = 64;

// ComponentFailed compares a prefix with ReadErrorPrefix to tell reading from writing, so the two
// prefixes must stay distinct.
const std::string ReadErrorPrefix = "Invalid PNG image: ";
const std::string WriteErrorPrefix = "Cannot write the PNG image: ";
// DecodePng compares these with the input's first eight bytes, and ReadChunks starts Clean with
// them.
const std::string Signature("\x89PNG\r\n\x1a\n", 8);

// Chunk lengths, CRCs and IHDR fields are big-endian, so the bytes 00 00 00 0D read as 13.
uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Big16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

struct TReadError {
  TPngErrorKind Kind = TPngErrorKind::Damaged;
  std::string Message;
};

// What the chunks say, as far as they could be read.
struct TPngFile {
  // Set once a valid IHDR has been read. Every later chunk is judged against its fields.
  bool HasHeader = false;
  uint32_t Width = 0, Height = 0;
  int BitDepth = 0, ColorType = 0, Interlace = 0;
  // Filled only for colour type 3, from a PLTE of 1 to 256 entries.
  std::vector<TPngRgb> Palette;
  // From a valid tRNS chunk: the alpha of the first palette entries, or the
  // transparent grey or colour in the file's sample units.
  bool Transparency = false;
  std::vector<uint8_t> PaletteAlpha;
  // A grey key uses Key[0] only; a colour key uses all three, in red, green, blue order.
  uint16_t Key[3] = {};
  uint64_t DataBytes = 0;  // of the image data chunks, as far as they lie within the data
  // Set by the first IDAT header even before its length and CRC are checked, so a fault in that
  // chunk counts as lying in the data.
  bool DataBegan = false;
  std::vector<std::pair<size_t, size_t>> DataChunks;  // offset and length of each image data chunk's contents
  // The first fault, and whether it lies after the image data began: a
  // fault there is reported after the checks of the size, as a reader going
  // through the file in order would.
  bool Failed = false;
  bool FailedInData = false;
  TReadError Error;
  // The chunks the imaging component gets: header, palette, image data, end.
  std::string Clean;
};

// Lists the allowed bit depths for each colour type. An unknown colour type fails, and so does
// colour type 2 at depth 4.
bool ValidDepth(int colorType, int depth) {
  switch (colorType) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

// Gives the samples per pixel: 3 for RGB, 2 for grey with alpha, 4 for RGBA, and 1 for grey or
// palette indices.
int Channels(int colorType) {
  switch (colorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

// Copies the chunk as it stands: 4 length bytes, 4 type bytes, the contents and the 4-byte CRC,
// hence length + 12.
void AppendChunk(std::string& out, const uint8_t* chunk, size_t length) {
  out.append(reinterpret_cast<const char*>(chunk), length + 12);
}

// Walks the chunks up to the end chunk, stopping at the first fault.
TPngFile ReadChunks(const uint8_t* data, size_t size) {
  TPngFile file;
  // Records the fault. The returns below use a comma expression, so fail runs first and then file
  // is returned.
  const auto fail = [&file](TPngErrorKind kind, std::string message) {
    file.Failed = true;
    file.FailedInData = file.DataBegan;
    file.Error = {kind, std::move(message)};
  };
  file.Clean = Signature;
  // DecodePng has checked that there are at least 8 bytes, so size - position cannot wrap here.
  size_t position = 8;
  bool sawPalette = false, dataEnded = false;
  for (;;) {
    if (size - position < 8) return fail(TPngErrorKind::Truncated, "the data ends before the image"), file;
    const uint8_t* chunk = data + position;
    const uint32_t length = Big32(chunk);
    const std::string type(reinterpret_cast<const char*>(chunk + 4), 4);
    if (length > MaxChunkLength) return fail(TPngErrorKind::Damaged, "chunk length out of range"), file;
    // Example: an IDAT claiming 5000 bytes with only 1200 left after its header adds 1200 to
    // DataBytes. The truncation found next then counts as a fault in the data.
    if (type == "IDAT") {
      // What lies within the data counts towards what the image can hold.
      file.DataBytes += std::min<uint64_t>(length, size - position - 8);
      file.DataBegan = true;
    }
    // Compared in 64 bits so that length + 4 cannot overflow. The contents and the CRC must both
    // lie within the data.
    if (size - position - 8 < uint64_t(length) + 4)
      return fail(TPngErrorKind::Truncated, "the data ends before the image"), file;
    const uint8_t* contents = chunk + 8;
    const uLong crc = crc32(0, chunk + 4, length + 4);
    // A clear bit 5 in the first type byte marks a critical chunk.
    const bool critical = (chunk[4] & 0x20) == 0;
    // Advanced before the CRC test, so a skipped ancillary chunk resumes at the next chunk.
    position += size_t(length) + 12;
    if (crc != Big32(contents + length)) {
      // A damaged ancillary chunk is left out, as readers do.
      if (!critical) continue;
      return fail(TPngErrorKind::Damaged, type + ": CRC error"), file;
    }
    if (!file.HasHeader) {
      if (type != "IHDR") return fail(TPngErrorKind::Damaged, "missing IHDR"), file;
      if (length != 13) return fail(TPngErrorKind::Damaged, "invalid IHDR length"), file;
      file.Width = Big32(contents);
      file.Height = Big32(contents + 4);
      file.BitDepth = contents[8];
      file.ColorType = contents[9];
      file.Interlace = contents[12];
      if (file.Width == 0) return fail(TPngErrorKind::Damaged, "Image width is zero in IHDR"), file;
      if (file.Height == 0) return fail(TPngErrorKind::Damaged, "Image height is zero in IHDR"), file;
      if (file.Width > MaxChunkLength || file.Height > MaxChunkLength)
        return fail(TPngErrorKind::Damaged, "Invalid image size in IHDR"), file;
      if (!ValidDepth(file.ColorType, file.BitDepth))
        return fail(TPngErrorKind::Damaged, "Invalid bit depth or color type in IHDR"), file;
      // The compression and filter methods must both be 0, and interlace must be 0 or 1.
      if (contents[10] != 0 || contents[11] != 0 || file.Interlace > 1)
        return fail(TPngErrorKind::Damaged, "Unknown compression, filter or interlace method in IHDR"), file;
      file.HasHeader = true;
      AppendChunk(file.Clean, chunk, length);
      continue;
    }
    if (type == "IDAT") {
      // IDAT chunks must be consecutive; dataEnded is set by the first other chunk after them.
      if (dataEnded) return fail(TPngErrorKind::Damaged, "image data after other chunks"), file;
      if (file.ColorType == 3 && !sawPalette) return fail(TPngErrorKind::Damaged, "missing palette"), file;
      // Only the offset into the input is kept, and CheckImageData reads the contents from there.
      file.DataChunks.push_back({static_cast<size_t>(contents - data), length});
      AppendChunk(file.Clean, chunk, length);
      continue;
    }
    if (!file.DataChunks.empty()) dataEnded = true;
    if (type == "IEND") {
      // Reaching the end chunk with no IDAT before it is a fault. Otherwise Clean is finished and
      // the walk ends.
      if (file.DataChunks.empty()) return fail(TPngErrorKind::Damaged, "missing image data"), file;
      AppendChunk(file.Clean, chunk, length);
      return file;
    }
    if (type == "IHDR") return fail(TPngErrorKind::Damaged, "second IHDR"), file;
    if (type == "PLTE") {
      if (!file.DataChunks.empty() || sawPalette) return fail(TPngErrorKind::Damaged, "misplaced PLTE"), file;
      // Marked as seen even when the chunk is ignored below, so a second PLTE fails for every
      // colour type. A non-palette image's PLTE never reaches Clean.
      sawPalette = true;
      // A suggested palette of a colour image, or one in a grey image, is
      // not needed for the pixels.
      if (file.ColorType != 3) continue;
      // The length must be a whole number of 3-byte entries, 1 to 256 of them.
      if (length == 0 || length % 3 != 0 || length > 3 * 256) return fail(TPngErrorKind::Damaged, "invalid palette"), file;
      for (uint32_t i = 0; i < length; i += 3) file.Palette.push_back({contents[i], contents[i + 1], contents[i + 2]});
      AppendChunk(file.Clean, chunk, length);
      continue;
    }
    if (type == "tRNS") {
      // One that does not fit the image is left out, as readers do.
      if (!file.DataChunks.empty() || file.Transparency) continue;
      // Palette entries after the last given alpha stay opaque in HoldRow. A grey key takes 2
      // bytes and a colour key 6; images with an alpha channel take no key.
      if (file.ColorType == 3 && sawPalette && length >= 1 && length <= file.Palette.size()) {
        file.PaletteAlpha.assign(contents, contents + length);
        file.Transparency = true;
      } else if (file.ColorType == 0 && length == 2) {
        file.Key[0] = Big16(contents);
        file.Transparency = true;
      } else if (file.ColorType == 2 && length == 6) {
        for (int i = 0; i < 3; ++i) file.Key[i] = Big16(contents + 2 * i);
        file.Transparency = true;
      }
      continue;
    }
    // Unknown ancillary chunks, and known ones not handled above, fall through and are left out of
    // Clean.
    if (critical) return fail(TPngErrorKind::Damaged, type + ": unknown critical chunk"), file;
  }
}

// The bytes of the filtered rows of the image: a filter byte and the packed
// samples a row, pass after pass for an interlaced image.
uint64_t FilteredBytes(const TPngFile& file) {
  // Each row is one filter byte plus its packed samples rounded up to whole bytes. A 10 x 3 RGB
  // image at depth 8 has 24 bits per pixel, rows of 1 + 30 bytes, and 93 bytes in all. An empty
  // pass adds nothing, not even filter bytes.
  const uint64_t bitsPerPixel = uint64_t(Channels(file.ColorType)) * file.BitDepth;
  const auto passBytes = [bitsPerPixel](uint64_t width, uint64_t height) {
    return width == 0 || height == 0 ? 0 : height * (1 + (width * bitsPerPixel + 7) / 8);
  };
  if (file.Interlace == 0) return passBytes(file.Width, file.Height);
  // The seven interlace passes, each given as starting column, starting row, column step and row
  // step.
  static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  uint64_t total = 0;
  for (const auto& p : passes) {
    // Counts the columns in the pass, rounded up: width 5 in the pass starting at column 4 with
    // step 8 gives (5 - 4 + 7) / 8 = 1.
    const uint64_t w = file.Width > uint32_t(p[0]) ? (file.Width - p[0] + p[2] - 1) / p[2] : 0;
    const uint64_t h = file.Height > uint32_t(p[1]) ? (file.Height - p[1] + p[3] - 1) / p[3] : 0;
    total += passBytes(w, h);
  }
  return total;
}

// Inflates the image data without keeping it: the compressed stream must be
// whole and give at least the filtered rows. Stops as soon as it has.
void CheckImageData(const uint8_t* data, const TPngFile& file) {
  // This is a minimum, not an exact count: bytes beyond it are never inflated, and trailing data
  // goes unchecked.
  const uint64_t expected = FilteredBytes(file);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw std::bad_alloc();
  // Ends the inflate stream on every way out, including the throws below.
  struct TEnd {
    z_stream& Stream;
    ~TEnd() { inflateEnd(&Stream); }
  } end{stream};
  // Only the count of bytes matters, so each round overwrites this buffer.
  uint8_t buffer[16384];
  uint64_t produced = 0;
  int result = Z_OK;
  for (const auto& [offset, length] : file.DataChunks) {
    stream.next_in = const_cast<Bytef*>(data + offset);
    stream.avail_in = static_cast<uInt>(length);
    // Each chunk is fed until its input is used up, the stream ends or fails, or enough bytes have
    // come out.
    while (stream.avail_in > 0 && result == Z_OK && produced < expected) {
      stream.next_out = buffer;
      stream.avail_out = sizeof buffer;
      result = inflate(&stream, Z_NO_FLUSH);
      produced += sizeof buffer - stream.avail_out;
      if (result == Z_BUF_ERROR) result = Z_OK;  // no progress possible without more input
    }
    if (result != Z_OK || produced >= expected) break;
  }
  // Z_STREAM_END is not a fault here; a stream that ends early is caught by the size test below.
  if (result != Z_OK && result != Z_STREAM_END)
    throw EPngError(TPngErrorKind::Damaged,
                    ReadErrorPrefix + "damaged image data (" + (stream.msg ? stream.msg : "inflate error") + ")");
  if (produced < expected)
    throw EPngError(TPngErrorKind::Truncated, ReadErrorPrefix + "the image data ends before the image");
}

// The held layout for an image of the file's kind.
void ChooseHeldLayout(const TPngFile& file, TPngReadAs readAs, TPngColorType& type, int& depth) {
  // Held keeps palette indices at the file's depth and grey at up to 8 bits, but only when there
  // is no tRNS. Anything else is held as 8-bit BGR, or as BGRA when Bgra is asked for, tRNS is
  // present or the file has alpha. So 16-bit grey without tRNS is held as 8-bit grey, and a
  // palette image with tRNS as BGRA.
  if (readAs == TPngReadAs::Held && !file.Transparency && file.ColorType == 3) {
    type = COLOR_PALETTE;
    depth = file.BitDepth;
  } else if (readAs == TPngReadAs::Held && !file.Transparency && file.ColorType == 0) {
    type = COLOR_GRAYSCALE;
    depth = file.BitDepth == 16 ? 8 : file.BitDepth;
  } else {
    const bool alpha = readAs == TPngReadAs::Bgra || file.Transparency || file.ColorType == 4 || file.ColorType == 6;
    type = alpha ? COLOR_RGBALPHA : COLOR_RGB;
    depth = 8;
  }
}

// How the imaging component gives the samples of a frame.
struct TNativeLayout {
  // Packed covers grey and indices of 1 to 8 bits, one value per pixel, most significant bits
  // first.
  enum TKind { Packed, Grey16, Bgr24, Rgb24, Rgb48, Bgra32, Bgrx32, Rgba64 } Kind = Packed;
  int Bits = 0;  // bits of one pixel
};

// Looks the component's pixel format up in a fixed table. false means DecodePng must convert to
// Bgra32.
bool NativeLayoutOf(const GUID& format, TNativeLayout& layout) {
  using namespace WicGuids;
  struct {
    const GUID* Format;
    TNativeLayout Layout;
  } static const table[] = {
      {&BlackWhite, {TNativeLayout::Packed, 1}}, {&Gray2, {TNativeLayout::Packed, 2}},
      {&Gray4, {TNativeLayout::Packed, 4}},      {&Gray8, {TNativeLayout::Packed, 8}},
      {&Indexed1, {TNativeLayout::Packed, 1}},   {&Indexed2, {TNativeLayout::Packed, 2}},
      {&Indexed4, {TNativeLayout::Packed, 4}},   {&Indexed8, {TNativeLayout::Packed, 8}},
      {&Gray16, {TNativeLayout::Grey16, 16}},    {&Bgr24, {TNativeLayout::Bgr24, 24}},
      {&Rgb24, {TNativeLayout::Rgb24, 24}},      {&Rgb48, {TNativeLayout::Rgb48, 48}},
      {&Bgra32, {TNativeLayout::Bgra32, 32}},    {&Bgr32, {TNativeLayout::Bgrx32, 32}},
      {&Rgba64, {TNativeLayout::Rgba64, 64}},
  };
  for (const auto& entry : table)
    if (IsEqualGUID(*entry.Format, format)) {
      layout = entry.Layout;
      return true;
    }
  return false;
}

// One pixel's samples as the component gives them, each with its own number
// of bits (the file's for packed values and 16-bit samples, else 8).
struct TSamples {
  uint16_t V[4] = {0, 0, 0, 0};  // red or grey or index, green, blue, alpha
  int Bits = 8;
  bool HasAlpha = false;
};

uint16_t Little16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

TSamples NativeSamples(const TNativeLayout& layout, const uint8_t* row, int x) {
  TSamples s;
  switch (layout.Kind) {
    case TNativeLayout::Packed: {
      const int bits = layout.Bits;
      const size_t bit = size_t(x) * bits;
      // Packed values run from the high bits of each byte. At 2 bits, x = 5 is bit 10, so the
      // value is byte 1 shifted right by 8 - 2 - 2 = 4 and masked with 3.
      s.V[0] = static_cast<uint16_t>((row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1));
      s.Bits = bits;
      break;
    }
    case TNativeLayout::Grey16:
      s.V[0] = Little16(row + 2 * size_t(x));
      s.Bits = 16;
      break;
    case TNativeLayout::Bgr24:
    case TNativeLayout::Rgb24: {
      const uint8_t* p = row + 3 * size_t(x);
      const bool bgr = layout.Kind == TNativeLayout::Bgr24;
      s.V[0] = p[bgr ? 2 : 0], s.V[1] = p[1], s.V[2] = p[bgr ? 0 : 2];
      break;
    }
    case TNativeLayout::Bgra32:
    case TNativeLayout::Bgrx32: {
      const uint8_t* p = row + 4 * size_t(x);
      // The fourth byte is read for Bgrx32 too, but HasAlpha stays false, so it is never used.
      s.V[0] = p[2], s.V[1] = p[1], s.V[2] = p[0], s.V[3] = p[3];
      s.HasAlpha = layout.Kind == TNativeLayout::Bgra32;
      break;
    }
    case TNativeLayout::Rgb48:
    case TNativeLayout::Rgba64: {
      const int channels = layout.Kind == TNativeLayout::Rgb48 ? 3 : 4;
      const uint8_t* p = row + 2 * channels * size_t(x);
      for (int c = 0; c < channels; ++c) s.V[c] = Little16(p + 2 * c);
      s.Bits = 16;
      s.HasAlpha = channels == 4;
      break;
    }
  }
  return s;
}

// Scales a sample to 8 bits. A 16-bit sample keeps its high byte; lower depths stretch to the full
// range, so 2-bit 2 gives 2 * 255 / 3 = 170 and 1-bit 1 gives 255.
uint8_t To8(uint16_t value, int bits) {
  if (bits == 16) return static_cast<uint8_t>(value >> 8);
  if (bits == 8) return static_cast<uint8_t>(value);
  return static_cast<uint8_t>(value * 255 / ((1 << bits) - 1));
}

// ORs the value in, so the output row must start zeroed. DecodePng's resize of a fresh vector
// provides that.
void PutPacked(uint8_t* row, int x, int bits, unsigned value) {
  const size_t bit = size_t(x) * bits;
  row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | value << (8 - bits - bit % 8));
}

// Turns a row of the component's samples into a held row.
void HoldRow(const TPngFile& file, const TNativeLayout& native, const uint8_t* in, TPngColorType heldType,
             int heldDepth, uint8_t* out) {
  const bool grey = file.ColorType == 0 || file.ColorType == 4;
  for (int x = 0; x < static_cast<int>(file.Width); ++x) {
    const TSamples s = NativeSamples(native, in, x);
    if (heldType == COLOR_PALETTE || heldType == COLOR_GRAYSCALE) {
      // Indices and grey are copied when the depths match; 16-bit grey held at 8 bits keeps the
      // high byte.
      PutPacked(out, x, heldDepth, heldDepth == s.Bits ? s.V[0] : To8(s.V[0], s.Bits));
      continue;
    }
    uint8_t r, g, b, a = 255;
    if (file.ColorType == 3) {
      const unsigned index = s.V[0];
      // An index beyond the palette gives a value-initialised colour, and an index beyond
      // PaletteAlpha stays opaque.
      const TPngRgb c = index < file.Palette.size() ? file.Palette[index] : TPngRgb{};
      r = c.R, g = c.G, b = c.B;
      if (index < file.PaletteAlpha.size()) a = file.PaletteAlpha[index];
    } else {
      // Grey comes as one sample, packed or of 16 bits, or as colour.
      const bool single = native.Kind == TNativeLayout::Packed || native.Kind == TNativeLayout::Grey16;
      r = To8(s.V[0], s.Bits);
      g = single ? r : To8(s.V[1], s.Bits);
      b = single ? r : To8(s.V[2], s.Bits);
      if (s.HasAlpha) a = To8(s.V[3], s.Bits);
      // A key applies only when the component gave no alpha of its own.
      if (file.Transparency && !s.HasAlpha) {
        // The key in the units of the samples given.
        const auto key = [&](int c) -> uint16_t {
          // Samples at the file's own depth compare with the key as it stands. A 16-bit key
          // against 8-bit samples uses its high byte, and a 2-bit key against 8-bit samples is
          // scaled the same way the samples were.
          if (s.Bits == file.BitDepth) return file.Key[c];
          return file.BitDepth == 16 ? static_cast<uint16_t>(file.Key[c] >> 8) : To8(file.Key[c], file.BitDepth);
        };
        const bool keyed = grey ? s.V[0] == key(0) : s.V[0] == key(0) && s.V[1] == key(1) && s.V[2] == key(2);
        if (keyed) a = 0;
      }
    }
    // Held colour pixels are written blue, green, red, then alpha when held with it, 3 or 4 bytes
    // each.
    uint8_t* p = out + size_t(x) * (heldType == COLOR_RGBALPHA ? 4 : 3);
    p[0] = b, p[1] = g, p[2] = r;
    if (heldType == COLOR_RGBALPHA) p[3] = a;
  }
}

// The prefix picks the kind: reading faults are Damaged, anything else is CannotWrite. The HRESULT
// text is appended.
[[noreturn]] void ComponentFailed(const std::string& prefix, const char* what, HRESULT result) {
  throw EPngError(prefix == ReadErrorPrefix ? TPngErrorKind::Damaged : TPngErrorKind::CannotWrite,
                  prefix + what + " (" + HResultText(result) + ")");
}

}  // namespace

// 0 marks a layout that is never held: colour only at depth 8, grey and palette only at 1, 2, 4 or
// 8 bits.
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
  const auto* bytes = static_cast<const uint8_t*>(data);
  // A null pointer, fewer than 8 bytes, or any other start means the input is not PNG at all.
  if (!data || size < 8 || std::memcmp(bytes, Signature.data(), 8) != 0)
    throw EPngError(TPngErrorKind::NotPng, ReadErrorPrefix + "no PNG signature");
  TPngFile file = ReadChunks(bytes, size);
  // Faults before the image data are thrown now; faults within it wait until the size checks below
  // have run.
  if (file.Failed && !file.FailedInData) throw EPngError(file.Error.Kind, ReadErrorPrefix + file.Error.Message);

  TPngColorType heldType;
  int heldDepth;
  ChooseHeldLayout(file, readAs, heldType, heldDepth);
  // An empty result from ImageBytes is treated as a size beyond the limits.
  const auto heldBytes = ImageBytes(file.Width, file.Height, HeldBitsPerPixel(heldType, heldDepth));
  if (!heldBytes)
    throw EPngError(TPngErrorKind::SizeOutOfRange, ReadErrorPrefix + "size " + std::to_string(file.Width) + " x " +
                                                       std::to_string(file.Height) + " beyond the limits");
  // The sides are within the limits now: the products cannot overflow.
  if (FilteredBytes(file) > file.DataBytes * MaxInflateRatio)
    throw EPngError(TPngErrorKind::Truncated, ReadErrorPrefix + "the data is too short for an image of " +
                                                  std::to_string(file.Width) + " x " + std::to_string(file.Height));
  // The fault held back from the image data, thrown only after both size tests. The second test
  // lets 1000 bytes of image data stand for at most 1,032,000 filtered bytes.
  if (file.Failed) throw EPngError(file.Error.Kind, ReadErrorPrefix + file.Error.Message);
  // The image data must inflate far enough before the component sees it.
  CheckImageData(bytes, file);

  TWicImaging imaging;
  if (!imaging.Ready()) ComponentFailed(ReadErrorPrefix, "the imaging component is not available", imaging.Status());
  TComRef<IWICBitmapDecoder> decoder;
  // The component decodes Clean, not the input, so only the header, palette, image data and end
  // chunks reach it.
  HRESULT result = imaging.OpenDecoder(WicGuids::ContainerPng, file.Clean.data(), file.Clean.size(), decoder);
  if (FAILED(result)) ComponentFailed(ReadErrorPrefix, "the image cannot be decoded", result);
  TComRef<IWICBitmapFrameDecode> frame;
  result = decoder->GetFrame(0, frame.Out());
  UINT width = 0, height = 0;
  if (SUCCEEDED(result)) result = frame->GetSize(&width, &height);
  if (FAILED(result)) ComponentFailed(ReadErrorPrefix, "the image cannot be decoded", result);
  // The held rows are sized from the IHDR, so the component's size must equal it.
  if (width != file.Width || height != file.Height)
    throw EPngError(TPngErrorKind::Damaged, ReadErrorPrefix + "unexpected image size from the decoder");
  GUID format{};
  result = frame->GetPixelFormat(&format);
  if (FAILED(result)) ComponentFailed(ReadErrorPrefix, "the image cannot be decoded", result);

  // The component's own samples where it gives a layout known here; any
  // other is converted to 8-bit colour and alpha (which holds no indices).
  TNativeLayout native;
  TComRef<IWICFormatConverter> converter;
  IWICBitmapSource* source = frame.Get();
  // Converting to Bgra32 loses palette indices and grey levels, so a palette or grey held layout
  // needs a format from the table.
  if (!NativeLayoutOf(format, native)) {
    if (heldType == COLOR_PALETTE || heldType == COLOR_GRAYSCALE)
      throw EPngError(TPngErrorKind::Unsupported, ReadErrorPrefix + "unexpected pixel format from the decoder");
    result = imaging.Factory()->CreateFormatConverter(converter.Out());
    if (SUCCEEDED(result))
      result = converter->Initialize(frame.Get(), WicGuids::Bgra32, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom);
    if (FAILED(result)) ComponentFailed(ReadErrorPrefix, "the pixels cannot be converted", result);
    source = converter.Get();
    native = {TNativeLayout::Bgra32, 32};
  }
  // Palette indices and grey of up to 8 bits come packed as in the file.
  const bool packedNative = native.Kind == TNativeLayout::Packed;
  // The component must give indices and grey of up to 8 bits packed at the file's own depth, and
  // everything else unpacked. A 4-bit palette file given as Indexed8 is refused.
  const bool packedFile = file.ColorType == 3 || (file.ColorType == 0 && file.BitDepth <= 8);
  if (packedNative != packedFile || (packedNative && native.Bits != file.BitDepth))
    throw EPngError(TPngErrorKind::Unsupported, ReadErrorPrefix + "unexpected pixel format from the decoder");

  TPngPixels pixels;
  // Every held row takes an equal share of the held bytes.
  const size_t rowBytes = *heldBytes / file.Height;
  // The component's rows are packed with no padding: 10 pixels of 1 bit take (10 + 7) / 8 = 2
  // bytes.
  const size_t nativeRowBytes = (size_t(file.Width) * native.Bits + 7) / 8;
  pixels.Rows.resize(*heldBytes);
  // The callback gets count rows starting at row first and converts each into its place in
  // pixels.Rows. It returns true for every band.
  result = TWicImaging::CopyInBands(source, static_cast<int>(width), static_cast<int>(height), nativeRowBytes,
                                    BandRows, [&](const uint8_t* rows, int first, int count) {
                                      for (int i = 0; i < count; ++i)
                                        HoldRow(file, native, rows + nativeRowBytes * i, heldType, heldDepth,
                                                pixels.Rows.data() + rowBytes * size_t(first + i));
                                      return true;
                                    });
  if (FAILED(result)) ComponentFailed(ReadErrorPrefix, "the pixels cannot be decoded", result);
  pixels.Width = static_cast<int>(file.Width);
  pixels.Height = static_cast<int>(file.Height);
  pixels.ColorType = heldType;
  pixels.BitDepth = heldDepth;
  pixels.RowBytes = rowBytes;
  // Only a palette held image carries the palette; for every other layout HoldRow has already
  // applied it.
  if (heldType == COLOR_PALETTE) pixels.Palette = file.Palette;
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
  // Layouts for which HeldBitsPerPixel gives 0 are refused before anything is written.
  if (bits == 0) throw EPngError(TPngErrorKind::Unsupported, WriteErrorPrefix + "unsupported pixel layout");
  const auto bytes = ImageBytes(pixels.Width, pixels.Height, bits);
  // A zero side gives EmptyImage; any other refused size gives SizeOutOfRange.
  if (!bytes)
    throw EPngError(pixels.Width == 0 || pixels.Height == 0 ? TPngErrorKind::EmptyImage : TPngErrorKind::SizeOutOfRange,
                    WriteErrorPrefix + "size " + std::to_string(pixels.Width) + " x " + std::to_string(pixels.Height));
  // RowBytes and the length of Rows must match the size exactly, since the narrow rows go to the
  // component as they stand.
  if (pixels.RowBytes != *bytes / static_cast<size_t>(pixels.Height) || pixels.Rows.size() != *bytes)
    throw EPngError(TPngErrorKind::Damaged, WriteErrorPrefix + "the rows do not match the size");

  using namespace WicGuids;
  const bool colour = pixels.ColorType == COLOR_RGB || pixels.ColorType == COLOR_RGBALPHA;
  // sixteenBits applies to colour only; grey and palette images are written at their held depth.
  const bool wide = colour && sixteenBits;
  const bool alpha = pixels.ColorType == COLOR_RGBALPHA;
  GUID format;
  if (colour) {
    format = wide ? (alpha ? Rgba64 : Rgb48) : (alpha ? Bgra32 : Bgr24);
  } else {
    static const GUID grey[] = {BlackWhite, Gray2, Gray4, Gray8}, indexed[] = {Indexed1, Indexed2, Indexed4, Indexed8};
    // HeldBitsPerPixel has limited the depth to 1, 2, 4 or 8, so only depth 8 falls through to
    // index 3.
    const int at = pixels.BitDepth == 1 ? 0 : pixels.BitDepth == 2 ? 1 : pixels.BitDepth == 4 ? 2 : 3;
    format = pixels.ColorType == COLOR_GRAYSCALE ? grey[at] : indexed[at];
  }

  TWicImaging imaging;
  if (!imaging.Ready()) ComponentFailed(WriteErrorPrefix, "the imaging component is not available", imaging.Status());
  std::string out;
  TComRef<IStream> stream;
  *stream.Out() = NewStringStream(out);
  TComRef<IWICBitmapEncoder> encoder;
  TComRef<IWICBitmapFrameEncode> frame;
  TComRef<IPropertyBag2> options;
  HRESULT result = imaging.Factory()->CreateEncoder(ContainerPng, nullptr, encoder.Out());
  if (SUCCEEDED(result)) result = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
  if (SUCCEEDED(result)) result = encoder->CreateNewFrame(frame.Out(), options.Out());
  if (SUCCEEDED(result)) result = frame->Initialize(options.Get());
  if (SUCCEEDED(result)) result = frame->SetSize(static_cast<UINT>(pixels.Width), static_cast<UINT>(pixels.Height));
  // SetPixelFormat may change the format it is given to one the encoder takes. Any change is
  // refused, since the rows would no longer match.
  GUID chosen = format;
  if (SUCCEEDED(result)) result = frame->SetPixelFormat(&chosen);
  if (FAILED(result)) ComponentFailed(WriteErrorPrefix, "the encoder cannot be set up", result);
  if (!IsEqualGUID(chosen, format))
    throw EPngError(TPngErrorKind::Unsupported, WriteErrorPrefix + "the encoder does not take the pixel layout");
  if (pixels.ColorType == COLOR_PALETTE) {
    // A palette image needs a palette in the file even when none was set.
    std::vector<WICColor> colours;
    for (const TPngRgb& c : pixels.Palette) colours.push_back(0xFF000000u | uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | c.B);
    // With no palette, one opaque black entry is written; more than 256 entries are cut to 256.
    if (colours.empty()) colours.push_back(0xFF000000u);
    if (colours.size() > 256) colours.resize(256);
    TComRef<IWICPalette> palette;
    result = imaging.Factory()->CreatePalette(palette.Out());
    if (SUCCEEDED(result)) result = palette->InitializeCustom(colours.data(), static_cast<UINT>(colours.size()));
    if (SUCCEEDED(result)) result = frame->SetPalette(palette.Get());
    if (FAILED(result)) ComponentFailed(WriteErrorPrefix, "the palette cannot be set", result);
  }
  if (!wide) {
    // The held rows are the component's layout as they stand.
    result = frame->WritePixels(static_cast<UINT>(pixels.Height), static_cast<UINT>(pixels.RowBytes),
                                static_cast<UINT>(pixels.Rows.size()), const_cast<BYTE*>(pixels.Rows.data()));
  } else {
    // Sixteen bits a sample, each byte v as v * 257, a band of rows at a time.
    const int channels = alpha ? 4 : 3;
    const size_t wideRow = size_t(pixels.Width) * channels * 2;
    std::vector<uint8_t> band(wideRow * BandRows);
    // Rows go in bands of up to 64, so 150 rows go as 64, 64 and 22. A failed write stops the
    // loop.
    for (int first = 0; first < pixels.Height && SUCCEEDED(result); first += BandRows) {
      const int count = std::min(BandRows, pixels.Height - first);
      for (int i = 0; i < count; ++i) {
        const uint8_t* in = pixels.Rows.data() + pixels.RowBytes * size_t(first + i);
        uint8_t* out = band.data() + wideRow * i;
        for (int x = 0; x < pixels.Width; ++x, in += channels) {
          // Held blue, green, red and alpha bytes are reordered to red, green, blue and alpha; the
          // fourth sample is used only for Rgba64.
          const uint8_t samples[4] = {in[2], in[1], in[0], alpha ? in[3] : uint8_t(255)};
          // Each byte is written twice, so 0x80 becomes 0x8080, which is 128 * 257 in either byte
          // order.
          for (int c = 0; c < channels; ++c) *out++ = samples[c], *out++ = samples[c];
        }
      }
      result = frame->WritePixels(static_cast<UINT>(count), static_cast<UINT>(wideRow),
                                  static_cast<UINT>(wideRow * count), band.data());
    }
  }
  // The frame is committed before the encoder, and only after every write has succeeded.
  if (SUCCEEDED(result)) result = frame->Commit();
  if (SUCCEEDED(result)) result = encoder->Commit();
  if (FAILED(result)) ComponentFailed(WriteErrorPrefix, "encoding failed", result);
  return out;
}

void SavePngFile(const std::string& bytes, const std::u16string& path) {
  TMemoryStream stream;
  // The bytes are copied into a memory stream and written to the file in one step.
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  if (!SaveStreamToFile(stream, path))
    throw EPngError(TPngErrorKind::CannotWrite, "Cannot write the PNG file " + WideToAnsi(path));
}
