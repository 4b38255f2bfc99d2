/*
 * Turns picture data into 8-bit RGB PNG objects and names it by content. DetectPictureFormat sorts
 * data by its first bytes. BitmapBytesToPng decodes uncompressed Windows bitmaps itself,
 * validating every size and offset before it reads a pixel. TiffBytesToPng goes through the TIFF
 * reader. SystemPictureToPng first checks the header sizes of a JPEG, GIF, bitmap or icon, and
 * only then hands the data to the system's imaging component. PictureDigestName hashes the bytes
 * with the system's MD5. Every failure leaves as an exception whose kind tells the cause, mostly
 * through Fail.
 */
#include "PictureFormats.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "classlib/TWicImaging.h"
#include "core/ImageSize.h"
#include "core/TByteReader.h"
#include "graphics/ImageOperations.h"
#include "graphics/TTiffImage.h"

namespace {

// Reads four bytes in the machine's byte order, which on Windows matches the little-endian bitmap
// fields. The caller must make sure that at + 4 lies within the data.
uint32_t U32(const std::string& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
// The two-byte counterpart of U32, with the same bound left to the caller.
uint16_t U16(const std::string& b, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

// Every picture error of this file leaves through here, as an EPictureError carrying its kind.
[[noreturn]] void Fail(TPictureErrorKind kind, const char* message) { throw EPictureError(kind, message); }

// The shift and width of a bit-field mask, for widening its value to 8 bits.
struct TField {
  int Shift = 0, Bits = 0;
  // Shift counts the zero bits below the mask and Bits counts the run of ones above them. For
  // example, 0x7C00 gives Shift 10 and Bits 5, and a zero mask leaves both 0.
  explicit TField(uint32_t mask) {
    if (!mask) return;
    while (!(mask & 1)) mask >>= 1, ++Shift;
    while (mask & 1) mask >>= 1, ++Bits;
  }
  // Fields of 8 bits or more keep their top 8 bits. Narrower ones are scaled to the full range: a
  // 5-bit value of 31 gives 255 and 16 gives 16 * 255 / 31 = 131.
  uint8_t Of(uint32_t pixel) const {
    if (Bits == 0) return 0;
    const uint32_t v = (pixel >> Shift) & ((Bits >= 32 ? 0xFFFFFFFFu : (1u << Bits) - 1));
    if (Bits >= 8) return static_cast<uint8_t>(v >> (Bits - 8));
    return static_cast<uint8_t>(v * 255 / ((1u << Bits) - 1));
  }
};

}  // namespace

TPictureFormat DetectPictureFormat(const std::string& bytes) {
  // The tests run in order, so bytes starting "BM" are a bitmap before any other test is tried.
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return TPictureFormat::Bitmap;
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return TPictureFormat::Png;
  if (bytes.size() >= 4 && (std::memcmp(bytes.data(), "II*\0", 4) == 0 || std::memcmp(bytes.data(), "MM\0*", 4) == 0))
    return TPictureFormat::Tiff;
  // A metafile is recognised by a first dword of 1 together with a fixed value in the dword at
  // offset 40.
  if (bytes.size() >= 44 && U32(bytes, 0) == 1 && U32(bytes, 40) == 0x464D4520) return TPictureFormat::Metafile;
  return TPictureFormat::Unknown;
}

std::unique_ptr<TPngObject> BitmapBytesToPng(const std::string& bytes, bool packed) {
  // A file starts with a 14-byte file header whose dword at offset 10 gives the pixel offset. A
  // packed DIB starts directly with the information header, and its pixels follow the palette.
  size_t info = 0, bitsOffset = 0;
  if (!packed) {
    if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M') Fail(TPictureErrorKind::NotBitmap, "Not a bitmap");
    info = 14;
    bitsOffset = U32(bytes, 10);
  }
  if (bytes.size() < info + 40) Fail(TPictureErrorKind::Damaged, "Bitmap header cut short");
  const uint32_t headerSize = U32(bytes, info);
  // Comparing against size - info, rather than adding, cannot overflow. info + 40 <= size was
  // checked just above.
  if (headerSize < 40 || headerSize > bytes.size() - info) Fail(TPictureErrorKind::Damaged, "Bad bitmap header size");
  const int32_t width = static_cast<int32_t>(U32(bytes, info + 4));
  const int32_t rawHeight = static_cast<int32_t>(U32(bytes, info + 8));
  const uint16_t bitCount = U16(bytes, info + 14);
  const uint32_t compression = U32(bytes, info + 16);
  uint32_t used = U32(bytes, info + 32);
  // The negation below would overflow for INT32_MIN, so that height is rejected first.
  if (rawHeight == INT32_MIN) Fail(TPictureErrorKind::Damaged, "Bad bitmap height");
  const bool topDown = rawHeight < 0;
  // A negative height marks rows stored top-down. Its magnitude is the real height.
  const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
  if (!ImageSizeAllowed(width, height)) Fail(TPictureErrorKind::TooLarge, "Bitmap size out of range");
  const bool fields = compression == 3;  // BI_BITFIELDS
  if (compression != 0 && !fields) Fail(TPictureErrorKind::Unsupported, "Compressed bitmaps are not supported");
  if (fields ? (bitCount != 16 && bitCount != 32)
             : (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32))
    Fail(TPictureErrorKind::Unsupported, "Bitmap bit depth not supported");
  // Together with the header-size check, at never passes the end of the data.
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
    // At most 2^bitCount entries are used; a used count of 0 or more than that means all of them.
    // For example, 4 bits give 16 entries.
    const uint32_t most = 1u << bitCount;
    if (used == 0 || used > most) used = most;
    // Dividing the remaining bytes, rather than multiplying used, avoids overflow. Each entry
    // takes 4 bytes with blue first, which is why the push reverses their order.
    if ((bytes.size() - at) / 4 < used) Fail(TPictureErrorKind::Damaged, "Palette cut short");
    for (uint32_t i = 0; i < used; ++i, at += 4)
      palette.push_back({static_cast<uint8_t>(bytes[at + 2]), static_cast<uint8_t>(bytes[at + 1]),
                         static_cast<uint8_t>(bytes[at])});
  }
  // For a packed DIB the pixels begin right after the palette or the masks.
  if (packed) bitsOffset = at;
  // Rows are padded to whole dwords. For example, 3 pixels of 24 bits take 72 bits, rounded up to
  // 96 bits, so the stride is 12 bytes.
  const size_t stride = ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4;
  // The number of whole rows left after bitsOffset must be at least height. The division keeps
  // this test free of overflow.
  if (bitsOffset > bytes.size() || (bytes.size() - bitsOffset) / stride < static_cast<size_t>(height))
    Fail(TPictureErrorKind::Damaged, "Bitmap pixels cut short");
  std::unique_ptr<TPngObject> png;
  try {
    // A failed allocation for a large picture is turned into the OutOfMemory kind instead of
    // escaping as bad_alloc.
    png = std::make_unique<TPngObject>(COLOR_RGB, 8, width, static_cast<int>(height));
  } catch (const std::bad_alloc&) {
    Fail(TPictureErrorKind::OutOfMemory, "Not enough memory for the bitmap");
  }
  const TField red(masks[0]), green(masks[1]), blue(masks[2]);
  for (int y = 0; y < height; ++y) {
    // Bottom-up files store the last picture row first, so output row y reads stored row height -
    // 1 - y.
    const size_t row = bitsOffset + stride * static_cast<size_t>(topDown ? y : height - 1 - y);
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data() + row);
    uint8_t* out = png->Scanline(y);
    for (int x = 0; x < width; ++x, out += 3) {
      if (bitCount <= 8) {
        // Pixels are packed with the leftmost one in the high bits. At 4 bits, x = 2 reads in[1]
        // with shift 8 - 4 * 1 = 4 (high nibble), and x = 3 reads in[1] with shift 0 (low nibble).
        const int perByte = 8 / bitCount;
        const unsigned byte = in[x / perByte];
        const unsigned shift = 8 - bitCount * (x % perByte + 1);
        const unsigned index = (byte >> shift) & ((1u << bitCount) - 1);
        // An index beyond a shortened palette gives black rather than reading past the vector.
        const TPngRgb c = index < palette.size() ? palette[index] : TPngRgb{};
        out[0] = c.B, out[1] = c.G, out[2] = c.R;
      } else if (fields) {
        // 16-bit and 32-bit field pixels are assembled little-endian, byte by byte, and then split
        // by the three masks.
        const uint32_t pixel = bitCount == 16 ? static_cast<uint32_t>(in[2 * x] | in[2 * x + 1] << 8)
                                              : static_cast<uint32_t>(in[4 * x] | in[4 * x + 1] << 8 |
                                                                      in[4 * x + 2] << 16 | uint32_t(in[4 * x + 3]) << 24);
        out[0] = blue.Of(pixel), out[1] = green.Of(pixel), out[2] = red.Of(pixel);
      } else {
        // The scanline is filled blue first, the same order as the file's 24- and 32-bit pixels,
        // so their first three bytes are copied as they stand; the fourth byte of a 32-bit pixel
        // is dropped.
        const uint8_t* p = in + x * (bitCount / 8);
        out[0] = p[0], out[1] = p[1], out[2] = p[2];
      }
    }
  }
  return png;
}

std::unique_ptr<TPngObject> TiffBytesToPng(const std::string& bytes) {
  std::unique_ptr<TPngObject> png;
  // Errors of the TIFF reader and of GraphicToPng pass through unchanged. Only bad_alloc is turned
  // into a TIFF error of the OutOfMemory kind.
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

namespace {

// Reads a big-endian 16-bit value, as JPEG segments and PNG headers store them. The caller must
// make sure two bytes are there.
uint16_t Big16At(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1]));
}

// A JPEG's frame size from its start-of-frame segment, found by walking the
// segments from the start. Every block of 8 x 8 pixels costs at least one
// bit of Huffman code, so a file holds at most 512 pixels a byte: a frame
// larger than that is a lie of the header. Arithmetic coding, which has no
// such bound, is not taken.
void CheckJpeg(const std::string& bytes) {
  TByteReader in(bytes.data(), bytes.size());
  // The two skipped bytes are the start-of-image marker that SystemPictureToPng has already
  // matched.
  if (!in.Skip(2)) Fail(TPictureErrorKind::NoSystemDecoder, "JPEG cut short");
  for (;;) {
    uint8_t mark = 0, kind = 0;
    if (!in.ReadUInt8(mark) || !in.ReadUInt8(kind)) Fail(TPictureErrorKind::NoSystemDecoder, "JPEG without a frame header");
    if (mark != 0xFF) Fail(TPictureErrorKind::NoSystemDecoder, "Damaged JPEG segments");
    // For a 0xFF fill byte the reader steps back one byte, so that 0xFF is read as the next
    // marker's first byte. FF FF C0 therefore reads as the marker C0.
    if (kind == 0xFF || kind == 0x01 || (kind >= 0xD0 && kind <= 0xD7)) {
      // Fill bytes and markers without a length.
      if (kind == 0xFF && !in.Seek(in.Position() - 1)) Fail(TPictureErrorKind::NoSystemDecoder, "Damaged JPEG");
      continue;
    }
    // End of image or start of scan before any frame header means there is no size to check.
    if (kind == 0xD9 || kind == 0xDA) Fail(TPictureErrorKind::NoSystemDecoder, "JPEG without a frame header");
    const size_t at = in.Position();
    if (in.Remaining() < 2) Fail(TPictureErrorKind::NoSystemDecoder, "JPEG cut short");
    const uint16_t length = Big16At(bytes, at);
    // The length counts its own two bytes, so skipping length bytes from at lands on the next
    // marker.
    if (length < 2 || !in.Skip(length)) Fail(TPictureErrorKind::NoSystemDecoder, "JPEG segment cut short");
    // C0 to CF are frame headers except C4, C8 and CC, which are other segments in that range.
    const bool frame = kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC;
    if (!frame) continue;
    if (kind >= 0xC9) Fail(TPictureErrorKind::NoSystemDecoder, "Arithmetic-coded JPEG pictures are not read");
    if (length < 7) Fail(TPictureErrorKind::NoSystemDecoder, "JPEG frame header cut short");
    // The frame header has a precision byte at offset 2, then the height and the width.
    const int64_t height = Big16At(bytes, at + 3), width = Big16At(bytes, at + 5);
    if (!ImageSizeAllowed(width, height)) Fail(TPictureErrorKind::TooLarge, "Picture size out of range");
    // For example, a file of 1000 bytes may hold at most 512000 pixels, so a frame of 1000 x 1000
    // is refused.
    if (width * height > static_cast<int64_t>(bytes.size()) * 512)
      Fail(TPictureErrorKind::TooLarge, "JPEG data too short for its picture size");
    return;
  }
}

// A GIF's screen and first image, each within the limits; every code of at
// least 3 bits gives at most 4096 pixels, so a file holds at most 11000
// pixels a byte.
void CheckGif(const std::string& bytes) {
  TByteReader in(bytes.data(), bytes.size());
  uint16_t screenWidth = 0, screenHeight = 0;
  uint8_t flags = 0;
  // After the 6-byte signature come the screen size, a flags byte and two more bytes. A set top
  // flag bit adds a colour table of 3 << (n + 1) bytes, where n is the low three flag bits; n = 7
  // gives 768 bytes.
  if (!in.Skip(6) || !in.ReadUInt16(screenWidth) || !in.ReadUInt16(screenHeight) || !in.ReadUInt8(flags) ||
      !in.Skip(2) || !in.Skip(flags & 0x80 ? 3u << ((flags & 7) + 1) : 0))
    Fail(TPictureErrorKind::NoSystemDecoder, "GIF header cut short");
  if (!ImageSizeAllowed(screenWidth, screenHeight)) Fail(TPictureErrorKind::TooLarge, "Picture size out of range");
  for (;;) {
    uint8_t block = 0;
    if (!in.ReadUInt8(block)) Fail(TPictureErrorKind::NoSystemDecoder, "GIF without an image");
    if (block == 0x21) {
      // An extension: its label and sub-blocks up to the empty one.
      uint8_t length = 0;
      // The skipped byte is the extension's label. The loop then walks its length-prefixed
      // sub-blocks up to the one of length 0.
      if (!in.Skip(1)) Fail(TPictureErrorKind::NoSystemDecoder, "GIF cut short");
      do {
        if (!in.ReadUInt8(length) || !in.Skip(length)) Fail(TPictureErrorKind::NoSystemDecoder, "GIF cut short");
      } while (length != 0);
      continue;
    }
    // Any block other than an extension or an image descriptor, including the end of the file,
    // comes before an image and fails.
    if (block != 0x2C) Fail(TPictureErrorKind::NoSystemDecoder, "GIF without an image");
    uint16_t left = 0, top = 0, width = 0, height = 0;
    if (!in.ReadUInt16(left) || !in.ReadUInt16(top) || !in.ReadUInt16(width) || !in.ReadUInt16(height))
      Fail(TPictureErrorKind::NoSystemDecoder, "GIF cut short");
    if (!ImageSizeAllowed(width, height)) Fail(TPictureErrorKind::TooLarge, "Picture size out of range");
    const int64_t most = static_cast<int64_t>(bytes.size()) * 11000;
    // Both the screen and the first image must fit within what the data could code.
    if (int64_t(width) * height > most || int64_t(screenWidth) * screenHeight > most)
      Fail(TPictureErrorKind::TooLarge, "GIF data too short for its picture size");
    return;
  }
}

// A bitmap's size from its information header (the pixels may be run-length
// coded here, which the bitmap reader of this file does not take).
void CheckBitmap(const std::string& bytes) {
  TByteReader in(bytes.data(), bytes.size());
  uint32_t headerSize = 0;
  int32_t width = 0, height = 0;
  if (!in.Skip(14) || !in.ReadUInt32(headerSize)) Fail(TPictureErrorKind::NoSystemDecoder, "Bitmap header cut short");
  // A 12-byte header holds 16-bit sizes. Longer headers hold signed 32-bit sizes.
  if (headerSize == 12) {
    uint16_t w = 0, h = 0;
    if (!in.ReadUInt16(w) || !in.ReadUInt16(h)) Fail(TPictureErrorKind::NoSystemDecoder, "Bitmap header cut short");
    width = w, height = h;
  } else if (!in.ReadInt32(width) || !in.ReadInt32(height)) {
    Fail(TPictureErrorKind::NoSystemDecoder, "Bitmap header cut short");
  }
  // A negative height means top-down rows, so only its magnitude is checked.
  if (!ImageSizeAllowed(width, height < 0 ? -int64_t(height) : height))
    Fail(TPictureErrorKind::TooLarge, "Picture size out of range");
}

// An icon's entries lie within the data, and one holding a PNG image is at
// most 256 pixels a side as its entry says.
void CheckIcon(const std::string& bytes) {
  TByteReader in(bytes.data(), bytes.size());
  uint16_t count = 0;
  // The directory needs count entries of 16 bytes each after the 6-byte start, and at least one
  // entry.
  if (!in.Skip(4) || !in.ReadUInt16(count) || count == 0 || !in.FitsCount(count, 16))
    Fail(TPictureErrorKind::NoSystemDecoder, "Icon directory cut short");
  for (uint16_t i = 0; i < count; ++i) {
    uint32_t size = 0, offset = 0;
    // The first 8 bytes of an entry are skipped; its size and offset follow them.
    if (!in.Skip(8) || !in.ReadUInt32(size) || !in.ReadUInt32(offset))
      Fail(TPictureErrorKind::NoSystemDecoder, "Icon directory cut short");
    // Written with a subtraction so that offset + size cannot overflow.
    if (offset > bytes.size() || size > bytes.size() - offset) Fail(TPictureErrorKind::NoSystemDecoder, "Icon image cut short");
    // A size of at least 24 keeps the PNG header's width (offset 16) and height (offset 20) within
    // the entry. Each is a big-endian 32-bit value read as two halves.
    if (size >= 24 && bytes.compare(offset, 8, "\x89PNG\r\n\x1a\n", 8) == 0) {
      const int64_t w = int64_t(Big16At(bytes, offset + 16)) << 16 | Big16At(bytes, offset + 18);
      const int64_t h = int64_t(Big16At(bytes, offset + 20)) << 16 | Big16At(bytes, offset + 22);
      if (w < 1 || h < 1 || w > 256 || h > 256) Fail(TPictureErrorKind::TooLarge, "Icon image size out of range");
    }
  }
}

}  // namespace

std::unique_ptr<TPngObject> SystemPictureToPng(const std::string& bytes) {
  // Empty data and data over 64 MiB are refused before any parsing.
  if (bytes.empty() || bytes.size() > (64u << 20)) Fail(TPictureErrorKind::NoSystemDecoder, "No picture");
  // Only formats whose sizes are checked here first: the system's decoders
  // decode a whole frame as soon as it is asked for.
  if (bytes.compare(0, 2, "\xFF\xD8", 2) == 0)
    CheckJpeg(bytes);
  else if (bytes.compare(0, 6, "GIF87a", 6) == 0 || bytes.compare(0, 6, "GIF89a", 6) == 0)
    CheckGif(bytes);
  else if (bytes.compare(0, 2, "BM", 2) == 0)
    CheckBitmap(bytes);
  else if (bytes.compare(0, 4, std::string("\0\0\1\0", 4)) == 0)
    CheckIcon(bytes);
  else
    Fail(TPictureErrorKind::NoSystemDecoder, "The system cannot read the picture");
  // Every step from here on needs the imaging component. When it is not ready, the picture counts
  // as one the system cannot read.
  TWicImaging imaging;
  if (!imaging.Ready()) Fail(TPictureErrorKind::NoSystemDecoder, "The system's imaging component is not available");
  // Whatever decoder the system has for the data: JPEG, GIF, bitmaps, icons.
  TComRef<IWICStream> stream;
  TComRef<IWICBitmapDecoder> decoder;
  // The stream reads the caller's bytes in place, which stay alive through this call. Each step
  // runs only if all earlier ones succeeded, and one check at the end covers the whole chain.
  HRESULT result = imaging.Factory()->CreateStream(stream.Out());
  if (SUCCEEDED(result))
    result = stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                          static_cast<DWORD>(bytes.size()));
  if (SUCCEEDED(result))
    result = imaging.Factory()->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                        decoder.Out());
  TComRef<IWICBitmapFrameDecode> frame;
  if (SUCCEEDED(result)) result = decoder->GetFrame(0, frame.Out());
  UINT width = 0, height = 0;
  if (SUCCEEDED(result)) result = frame->GetSize(&width, &height);
  if (FAILED(result)) Fail(TPictureErrorKind::NoSystemDecoder, "The system cannot read the picture");
  // The decoder's own size is checked again, since it may differ from the header size checked
  // above.
  if (!ImageSizeAllowed(width, height)) Fail(TPictureErrorKind::TooLarge, "Picture size out of range");
  TComRef<IWICFormatConverter> converter;
  result = imaging.Factory()->CreateFormatConverter(converter.Out());
  if (SUCCEEDED(result))
    result = converter->Initialize(frame.Get(), WicGuids::Pbgra32, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
  if (FAILED(result)) Fail(TPictureErrorKind::NoSystemDecoder, "The system cannot convert the picture");
  std::unique_ptr<TPngObject> png;
  try {
    png = std::make_unique<TPngObject>(COLOR_RGB, 8, static_cast<int>(width), static_cast<int>(height));
    // Drawn over white: premultiplied colour plus white for what is
    // transparent.
    result = TWicImaging::CopyInBands(converter.Get(), static_cast<int>(width), static_cast<int>(height),
                                      size_t(width) * 4, 64, [&](const uint8_t* band, int first, int count) {
                                        for (int y = 0; y < count; ++y) {
                                          const uint8_t* in = band + size_t(width) * 4 * y;
                                          uint8_t* out = png->Scanline(first + y);
                                          for (UINT x = 0; x < width; ++x, in += 4, out += 3) {
                                            // With premultiplied colour, drawing over white adds
                                            // 255 - alpha to each channel. A half-transparent red
                                            // (B 0, G 0, R 128, A 128) becomes 127, 127, 255. The
                                            // min guards against rounding past 255.
                                            const int clear = 255 - in[3];
                                            for (int c = 0; c < 3; ++c)
                                              out[c] = static_cast<uint8_t>(std::min(255, in[c] + clear));
                                          }
                                        }
                                        // Returning true asks for the next band.
                                        return true;
                                      });
  } catch (const std::bad_alloc&) {
    Fail(TPictureErrorKind::OutOfMemory, "Not enough memory for the picture");
  }
  // A failure during the copy is reported only after the copy ends, with the PNG object discarded.
  if (FAILED(result)) Fail(TPictureErrorKind::NoSystemDecoder, "The system cannot decode the picture");
  return png;
}

std::u16string PictureDigestName(const std::string& bytes) {
  // MD5 through the system's cryptography; it has MD5 wherever it runs.
  unsigned char digest[16] = {};
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // The provider and the hash object are opened in turn, and each later step runs only while
  // status is still a success.
  NTSTATUS status = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0);
  if (BCRYPT_SUCCESS(status)) status = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
  // Fed in pieces that each fit the call's 32-bit length.
  for (size_t done = 0; BCRYPT_SUCCESS(status) && done < bytes.size();) {
    // Pieces are at most 2^30 bytes each. Empty data skips the loop and still gets the digest of
    // no bytes.
    const ULONG piece = static_cast<ULONG>(std::min<size_t>(bytes.size() - done, 1u << 30));
    status = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + done)), piece, 0);
    done += piece;
  }
  if (BCRYPT_SUCCESS(status)) status = BCryptFinishHash(hash, digest, sizeof digest, 0);
  // Both handles are released whether or not hashing succeeded, before any exception is thrown.
  if (hash) BCryptDestroyHash(hash);
  if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!BCRYPT_SUCCESS(status)) throw Exception("The MD5 digest cannot be made");
  static const char hex[] = "0123456789ABCDEF";
  std::u16string name;
  // Each byte gives its high nibble first, so 0x3A becomes "3A". The 16 bytes make 32 digits.
  for (const unsigned char byte : digest) {
    name.push_back(static_cast<char16_t>(hex[byte >> 4]));
    name.push_back(static_cast<char16_t>(hex[byte & 15]));
  }
  return name;
}
