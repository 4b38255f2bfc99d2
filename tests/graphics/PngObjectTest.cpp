// The PNG image types: round trips through the codec, every kind of image
// read alike by the graphics' TPngObject and the class library's TPngImage,
// and damaged, truncated or oversized input refused by both with the same
// error.
#include <cstring>
#include <functional>
#include <optional>

#include "GraphicsTestSupport.h"
#include "PngFixtures.h"
#include "TestSupport.h"
#include "classlib/TPngImage.h"
#include "common/Win32Text.h"
#include "graphics/TPngObject.h"

namespace {

TPngObject Filled(TPngColorType type, int bits, int width, int height) {
  TPngObject png(type, bits, width, height);
  for (int y = 0; y < height; ++y) {
    for (size_t i = 0; i < png.RowBytes(); ++i) png.Scanline(y)[i] = static_cast<uint8_t>(i * 37 + y * 11);
    // Packed rows: the bits after the last pixel stay 0.
    const int pixelBits = png.HasColorRows() ? 24 : png.BitDepth();
    const int unused = static_cast<int>(png.RowBytes() * 8 - static_cast<size_t>(width) * pixelBits);
    if (unused > 0) png.Scanline(y)[png.RowBytes() - 1] &= static_cast<uint8_t>(0xFF << unused);
    if (png.HasAlpha())
      for (int x = 0; x < width; ++x) png.AlphaScanline(y)[x] = static_cast<uint8_t>(x * 50 + y);
  }
  return png;
}

// A valid PNG whose header says width x height, with the header's CRC made
// right again so that only the size is wrong.
std::string WithHeaderSize(std::string data, uint32_t width, uint32_t height) {
  PutBig32(data, 16, width);
  PutBig32(data, 20, height);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(data.data() + 12), 17);
  PutBig32(data, 29, static_cast<uint32_t>(crc));
  return data;
}

// An 8-bit colour image of width x height whose pixel (x, y) is
// pixel(x, y) = {red, green, blue}, Adam7-interlaced when asked: each pass
// is a small image of its own, rows with filter byte 0, and a pass with no
// pixels has no rows at all.
std::string RgbPng(int width, int height, bool interlaced, const std::function<TPngRgb(int, int)>& pixel) {
  struct TPass {
    int X0, Y0, Dx, Dy;
  };
  const std::vector<TPass> passes = interlaced ? std::vector<TPass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                               : std::vector<TPass>{{0, 0, 1, 1}};
  std::string raw;
  for (const TPass& pass : passes) {
    if (pass.X0 >= width || pass.Y0 >= height) continue;
    for (int y = pass.Y0; y < height; y += pass.Dy) {
      raw += '\0';
      for (int x = pass.X0; x < width; x += pass.Dx) {
        const TPngRgb c = pixel(x, y);
        raw += {char(c.R), char(c.G), char(c.B)};
      }
    }
  }
  return PngSignature + Header(width, height, 8, 2, interlaced ? 1 : 0) + Chunk("IDAT", Deflated(raw)) + Chunk("IEND", "");
}

// A 2-bit palette image of four entries, entry 1 half and entry 2 fully
// transparent; pixel (x, y) is entry (x + y) % 4.
std::string TransparentPalettePng(int width, int height) {
  std::string raw;
  for (int y = 0; y < height; ++y) {
    raw += '\0';
    std::string row((width * 2 + 7) / 8, '\0');
    for (int x = 0; x < width; ++x) row[x / 4] = char(row[x / 4] | ((x + y) % 4) << (6 - 2 * (x % 4)));
    raw += row;
  }
  const std::string palette("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xa0\xb0\xc0", 12);
  return PngSignature + Header(width, height, 2, 3) + Chunk("PLTE", palette) + Chunk("tRNS", std::string("\xff\x80\x00", 3)) +
         Chunk("IDAT", Deflated(raw)) + Chunk("IEND", "");
}

// The pixel of a TPngObject as blue, green, red, alpha.
TBgra ObjectPixel(const TPngObject& png, int x, int y) {
  const uint32_t rgb = png.PixelRgb(x, y);
  return {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), png.HasAlpha() ? png.AlphaScanline(y)[x] : uint8_t(255)};
}

// The error each type raises for the data, none when it loads.
std::optional<EPngError> ObjectError(const std::string& data) {
  try {
    TPngObject png;
    png.LoadFromMemory(data.data(), data.size());
  } catch (const EPngError& e) {
    return e;
  }
  return std::nullopt;
}

std::optional<EPngError> ImageError(const std::string& data) {
  try {
    TPngImage image;
    image.LoadFromBytes(data);
  } catch (const EPngError& e) {
    return e;
  }
  return std::nullopt;
}

}  // namespace

TEST(PngObjectTest, RoundTripsOfEveryKind) {
  const struct {
    TPngColorType Type;
    int Bits;
  } kinds[] = {{COLOR_RGB, 8}, {COLOR_RGBALPHA, 8}, {COLOR_GRAYSCALE, 1}, {COLOR_GRAYSCALE, 4},
               {COLOR_GRAYSCALE, 8}, {COLOR_PALETTE, 2}, {COLOR_PALETTE, 8}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(std::to_string(kind.Type) + "/" + std::to_string(kind.Bits));
    const TPngObject original = Filled(kind.Type, kind.Bits, 13, 7);
    TPngObject loaded;
    loaded.LoadFromMemory(original.SaveToMemory().data(), original.SaveToMemory().size());
    EXPECT_EQ(original, loaded);
  }
}

TEST(PngObjectTest, SixteenBitImagesAreHeldAtEightBits) {
  TPngObject wide = Filled(COLOR_RGBALPHA, 16, 5, 3);
  const std::string data = wide.SaveToMemory();
  EXPECT_EQ(16, data[24]);  // the header's bit depth
  TPngObject loaded;
  loaded.LoadFromMemory(data.data(), data.size());
  EXPECT_EQ(8, loaded.BitDepth());
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(0, std::memcmp(wide.Scanline(y), loaded.Scanline(y), wide.RowBytes()));
    EXPECT_EQ(0, std::memcmp(wide.AlphaScanline(y), loaded.AlphaScanline(y), 5));
  }
}

TEST(PngObjectTest, FilesAndColourOrder) {
  TTestFolder folder;
  TPngObject png(COLOR_RGB, 8, 1, 1);
  png.Scanline(0)[0] = 1;  // blue
  png.Scanline(0)[2] = 3;  // red
  png.SaveToFile(folder / "a.png");
  // In the file the samples are red, green, blue: the IDAT holds filter byte
  // 0 and then 3, 0, 1; the decoded image has them back in memory order.
  TPngObject loaded;
  loaded.LoadFromFile(folder / "a.png");
  EXPECT_EQ(0x030001u, loaded.PixelRgb(0, 0));
  EXPECT_EQ(png, loaded);
  EXPECT_THROW(loaded.LoadFromFile(folder / "missing.png"), EPngError);
  // A missing file is its own kind of error, the same for both types.
  for (const auto& load : std::vector<std::function<void()>>{
           [&] { TPngObject().LoadFromFile(folder / "missing.png"); },
           [&] { TPngImage().LoadFromFile(WideToAnsi(folder / "missing.png")); }}) {
    try {
      load();
      ADD_FAILURE() << "no error";
    } catch (const EPngError& e) {
      EXPECT_EQ(TPngErrorKind::CannotRead, e.Kind()) << e.Message();
    }
  }
}

// Each case through both types: the same kind and message, and the image
// loaded before stays as it was.
TEST(PngObjectTest, DamagedDataRaisesAClearError) {
  const std::string good = Filled(COLOR_RGBALPHA, 8, 40, 30).SaveToMemory();
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x55;  // inside the image data: CRC or inflate fails
  std::string badHeaderCrc = good;
  badHeaderCrc[29] ^= 1;
  const std::string pixelRow = Deflated(std::string("\0\0\0\0", 4));
  using K = TPngErrorKind;
  const struct {
    const char* Name;
    std::string Data;
    TPngErrorKind Kind;
    const char* Detail = "";
  } cases[] = {
      {"empty", "", K::NotPng},
      {"text", "not a png at all", K::NotPng},
      {"signature only", good.substr(0, 8), K::Truncated},
      {"half a header", good.substr(0, 20), K::Truncated},
      {"header only", good.substr(0, 40), K::Truncated},
      {"half the file", good.substr(0, good.size() / 2), K::Truncated},
      {"no last byte", good.substr(0, good.size() - 1), K::Truncated},
      {"flipped image byte", flipped, K::Damaged},
      {"header checksum", badHeaderCrc, K::Damaged},
      {"zero width", WithHeaderSize(good, 0, 30), K::Damaged},
      {"beyond the side limit", WithHeaderSize(good, 100000, 100000), K::SizeOutOfRange},
      {"one beyond the side limit", WithHeaderSize(good, 32769, 1), K::SizeOutOfRange},
      {"too many pixels", WithHeaderSize(good, 30000, 30000), K::SizeOutOfRange},
      // Within the limits, but 256 MB of pixels cannot come out of a few
      // thousand bytes: refused before any pixel memory is asked for.
      {"huge size, little data", WithHeaderSize(good, 32768, 2048), K::Truncated, "too short for an image of 32768 x 2048"},
      {"more rows than the data holds", WithHeaderSize(good, 40, 3000), K::Truncated},
      {"colour with 4 bits", PngSignature + Header(1, 1, 4, 2) + Chunk("IDAT", pixelRow) + Chunk("IEND", ""), K::Damaged},
      {"palette image without palette", PngSignature + Header(1, 1, 8, 3) + Chunk("IDAT", pixelRow) + Chunk("IEND", ""),
       K::Damaged},
      {"chunk that claims 2 GB", PngSignature + Header(1, 1, 8, 2) + Big32(0x7FFFFFF0) + "tEXtabc", K::Truncated},
      {"no image data", PngSignature + Header(1, 1, 8, 2) + Chunk("IEND", ""), K::Damaged},
      // Right checksums over data that is not a zlib stream.
      {"broken compressed data", PngSignature + Header(4, 4, 8, 2) + Chunk("IDAT", std::string("\x78\x9c\xff\xfe\x00\x01", 6)) +
                                     Chunk("IEND", ""), K::Damaged},
      // A whole zlib stream that holds two of the four rows.
      {"compressed rows end early", PngSignature + Header(4, 4, 8, 0) + Chunk("IDAT", Deflated(std::string(10, '\x40'))) +
                                        Chunk("IEND", ""), K::Truncated, "image data ends"},
      {"unknown critical chunk", PngSignature + Header(1, 1, 8, 2) + Chunk("ABCD", "x") + Chunk("IDAT", pixelRow) + Chunk("IEND", ""),
       K::Damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TPngObject png = Filled(COLOR_RGB, 8, 2, 2);
    const TPngObject before = png;
    TPngImage image;
    image.LoadFromBytes(before.SaveToMemory());
    try {
      png.LoadFromMemory(c.Data.data(), c.Data.size());
      ADD_FAILURE() << "TPngObject: no error";
    } catch (const EPngError& e) {
      EXPECT_EQ(c.Kind, e.Kind()) << e.Message();
      EXPECT_EQ(0u, e.Message().find("Invalid PNG image")) << e.Message();
      EXPECT_NE(std::string::npos, e.Message().find(c.Detail)) << e.Message();
      try {
        image.LoadFromBytes(c.Data);
        ADD_FAILURE() << "TPngImage: no error";
      } catch (const EPngError& imageError) {
        EXPECT_EQ(e.Kind(), imageError.Kind());
        EXPECT_EQ(e.Message(), imageError.Message());
      }
    }
    EXPECT_EQ(before, png);  // a failed load keeps the image
    ASSERT_EQ(2, image.Width());
    EXPECT_EQ(ObjectPixel(before, 1, 1), PixelAt(image.Bitmap(), 1, 1));
  }
}

// Both types take images up to the side limit, which the class library's
// picture once refused above 16384.
TEST(PngObjectTest, ImagesUpToTheLimitsLoadInBothTypes) {
  const std::string wide = Filled(COLOR_GRAYSCALE, 1, 32768, 1).SaveToMemory();
  EXPECT_FALSE(ObjectError(wide));
  EXPECT_FALSE(ImageError(wide));
  TPngImage image;
  image.LoadFromBytes(wide);
  EXPECT_EQ(32768, image.Width());
}

// Every kind of image gives the same pixels through both types: TPngObject
// holds grey and palette images as they are and TPngImage as 32-bit pixels.
TEST(PngObjectTest, EveryKindReadsAlikeThroughBothTypes) {
  const auto pattern = [](int x, int y) { return TPngRgb{uint8_t(x * 40), uint8_t(y * 30), uint8_t(x * y * 7)}; };
  const struct {
    const char* Name;
    std::string Data;
  } cases[] = {
      {"colour", Filled(COLOR_RGB, 8, 9, 5).SaveToMemory()},
      {"colour and alpha", Filled(COLOR_RGBALPHA, 8, 9, 5).SaveToMemory()},
      {"16-bit colour and alpha", Filled(COLOR_RGBALPHA, 16, 9, 5).SaveToMemory()},
      {"1-bit grey", Filled(COLOR_GRAYSCALE, 1, 9, 5).SaveToMemory()},
      {"4-bit grey", Filled(COLOR_GRAYSCALE, 4, 9, 5).SaveToMemory()},
      {"8-bit grey", Filled(COLOR_GRAYSCALE, 8, 9, 5).SaveToMemory()},
      {"2-bit palette", Filled(COLOR_PALETTE, 2, 9, 5).SaveToMemory()},
      {"8-bit palette", Filled(COLOR_PALETTE, 8, 9, 5).SaveToMemory()},
      {"palette with transparency", TransparentPalettePng(9, 5)},
      {"interlaced", RgbPng(9, 5, true, pattern)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TPngObject png;
    png.LoadFromMemory(c.Data.data(), c.Data.size());
    TPngImage image;
    image.LoadFromBytes(c.Data);
    ASSERT_EQ(png.Width(), image.Width());
    ASSERT_EQ(png.Height(), image.Height());
    for (int y = 0; y < png.Height(); ++y)
      for (int x = 0; x < png.Width(); ++x) ASSERT_EQ(ObjectPixel(png, x, y), PixelAt(image.Bitmap(), x, y)) << x << "," << y;
  }
  // The fixtures themselves: the interlaced image's passes land where they
  // belong, and the palette's transparency becomes alpha.
  const std::string interlaced = RgbPng(9, 5, true, pattern);
  TPngObject png;
  png.LoadFromMemory(interlaced.data(), interlaced.size());
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) {
      const TPngRgb c = pattern(x, y);
      EXPECT_EQ((TBgra{c.B, c.G, c.R, 255}), ObjectPixel(png, x, y)) << x << "," << y;
    }
  const std::string transparent = TransparentPalettePng(4, 1);
  png.LoadFromMemory(transparent.data(), transparent.size());
  EXPECT_EQ(COLOR_RGBALPHA, png.ColorType());
  EXPECT_EQ((TBgra{0x30, 0x20, 0x10, 255}), ObjectPixel(png, 0, 0));
  EXPECT_EQ((TBgra{0x60, 0x50, 0x40, 128}), ObjectPixel(png, 1, 0));
  EXPECT_EQ((TBgra{0x90, 0x80, 0x70, 0}), ObjectPixel(png, 2, 0));
  EXPECT_EQ((TBgra{0xc0, 0xb0, 0xa0, 255}), ObjectPixel(png, 3, 0));
}

// Sixteen-bit samples keep their high byte, a transparent grey or colour of
// the file becomes alpha, and a damaged ancillary chunk is left out: the
// same through both types.
TEST(PngObjectTest, SamplesAndTransparencyAsTheFileHasThem) {
  // Two pixels a row of 16-bit grey: 0x12AB and 0xFE01.
  const std::string grey16 = PngSignature + Header(2, 1, 16, 0) +
                             Chunk("IDAT", Deflated(std::string("\0\x12\xab\xfe\x01", 5))) + Chunk("IEND", "");
  TPngObject png;
  png.LoadFromMemory(grey16.data(), grey16.size());
  EXPECT_EQ(COLOR_GRAYSCALE, png.ColorType());
  EXPECT_EQ(8, png.BitDepth());
  EXPECT_EQ(0x12, png.Scanline(0)[0]);
  EXPECT_EQ(0xFE, png.Scanline(0)[1]);

  const std::string rgb16Row("\0\x10\x01\x20\x02\x30\x03\x10\x01\x20\x02\x30\x04", 13);
  const struct {
    const char* Name;
    std::string Data;
    TBgra First, Second;
  } cases[] = {
      {"16-bit colour, the first pixel transparent",
       PngSignature + Header(2, 1, 16, 2) + Chunk("tRNS", std::string("\x10\x01\x20\x02\x30\x03", 6)) +
           Chunk("IDAT", Deflated(rgb16Row)) + Chunk("IEND", ""),
       {0x30, 0x20, 0x10, 0}, {0x30, 0x20, 0x10, 255}},
      {"8-bit grey, the second pixel transparent",
       PngSignature + Header(2, 1, 8, 0) + Chunk("tRNS", std::string("\0\x80", 2)) +
           Chunk("IDAT", Deflated(std::string("\0\x7f\x80", 3))) + Chunk("IEND", ""),
       {0x7f, 0x7f, 0x7f, 255}, {0x80, 0x80, 0x80, 0}},
      {"4-bit grey, the first pixel transparent",
       PngSignature + Header(2, 1, 4, 0) + Chunk("tRNS", std::string("\0\x03", 2)) +
           Chunk("IDAT", Deflated(std::string("\0\x3c", 2))) + Chunk("IEND", ""),
       {0x33, 0x33, 0x33, 0}, {0xcc, 0xcc, 0xcc, 255}},
      {"a text chunk with a wrong checksum",
       [] {
         std::string text = Chunk("tEXt", "a\0b");
         text.back() ^= 1;
         return PngSignature + Header(2, 1, 8, 0) + text + Chunk("IDAT", Deflated(std::string("\0\x7f\x80", 3))) +
                Chunk("IEND", "");
       }(),
       {0x7f, 0x7f, 0x7f, 255}, {0x80, 0x80, 0x80, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TPngObject object;
    object.LoadFromMemory(c.Data.data(), c.Data.size());
    TPngImage image;
    image.LoadFromBytes(c.Data);
    ASSERT_EQ(2, object.Width());
    ASSERT_EQ(2, image.Width());
    EXPECT_EQ(c.First, ObjectPixel(object, 0, 0));
    EXPECT_EQ(c.Second, ObjectPixel(object, 1, 0));
    EXPECT_EQ(c.First, PixelAt(image.Bitmap(), 0, 0));
    EXPECT_EQ(c.Second, PixelAt(image.Bitmap(), 1, 0));
  }
}

TEST(PngObjectTest, AbsurdOrZeroSizesAreRefused) {
  TPngObject png;
  EXPECT_THROW(png.CreateBlank(COLOR_RGB, 8, 0, 5), EPngError);
  EXPECT_THROW(png.CreateBlank(COLOR_RGB, 8, 5, -1), EPngError);
  EXPECT_THROW(png.CreateBlank(COLOR_RGBALPHA, 8, 40000, 2), EPngError);
  EXPECT_THROW(png.CreateBlank(COLOR_RGBALPHA, 8, 20000, 20000), EPngError);
  EXPECT_THROW(png.CreateBlank(COLOR_GRAYSCALEALPHA, 8, 2, 2), EPngError);
  EXPECT_THROW(png.CreateBlank(COLOR_RGB, 4, 2, 2), EPngError);
  EXPECT_TRUE(png.Empty());
  EXPECT_THROW(png.SaveToMemory(), EPngError);
  EXPECT_THROW(png.Scanline(0), EPngError);
}
