// The PNG image type: round trips through libpng and damaged input.
#include <zlib.h>

#include <cstring>

#include "GraphicsTestSupport.h"
#include "TestSupport.h"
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

void PutBig32(std::string& data, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>(value >> (24 - 8 * i));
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
}

TEST(PngObjectTest, DamagedDataRaisesAClearError) {
  const std::string good = Filled(COLOR_RGBALPHA, 8, 40, 30).SaveToMemory();
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x55;  // inside the image data: CRC or inflate fails
  std::string badHeaderCrc = good;
  badHeaderCrc[29] ^= 1;
  const std::string cases[] = {
      "",
      "not a png at all",
      good.substr(0, 8),
      good.substr(0, 20),
      good.substr(0, 40),
      good.substr(0, good.size() / 2),
      good.substr(0, good.size() - 1),
      flipped,
      badHeaderCrc,
      WithHeaderSize(good, 0, 30),
      WithHeaderSize(good, 100000, 100000),  // beyond the side limit
      WithHeaderSize(good, 30000, 30000),    // within it, but too many pixels
      WithHeaderSize(good, 40, 3000),        // more rows than the data holds
  };
  for (const std::string& data : cases) {
    SCOPED_TRACE(data.size());
    TPngObject png = Filled(COLOR_RGB, 8, 2, 2);
    const TPngObject before = png;
    try {
      png.LoadFromMemory(data.data(), data.size());
      ADD_FAILURE() << "no error";
    } catch (const EPngError& e) {
      EXPECT_EQ(0u, e.Message().find("Invalid PNG image")) << e.Message();
    }
    EXPECT_EQ(before, png);  // a failed load keeps the image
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
