// TIFF pictures (made by ImageMagick, 12 x 8) turned into PNG images.
#include "GraphicsTestSupport.h"
#include "TestSupport.h"
#include "TiffFixtures.h"
#include "common/Win32Text.h"
#include "graphics/ImageOperations.h"
#include "graphics/TTiffImage.h"

TEST(TiffImageTest, GraphicToPngFollowsThePixelKind) {
  const struct {
    const char* File;
    TTiffPixelKind Kind;
    TPngColorType Type;
    int Bits;
  } cases[] = {
      {"tiff-bw.tif", TTiffPixelKind::BlackWhite, COLOR_GRAYSCALE, 1},
      {"tiff-grey4.tif", TTiffPixelKind::Grey4, COLOR_GRAYSCALE, 4},
      {"tiff-grey8.tif", TTiffPixelKind::Grey8, COLOR_GRAYSCALE, 8},
      {"tiff-rgb.tif", TTiffPixelKind::Colour, COLOR_RGB, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TTiffImage tiff;
    tiff.LoadFromFile(AnsiToWide(ReferencePath(c.File)));
    ASSERT_EQ(12, tiff.Width());
    ASSERT_EQ(8, tiff.Height());
    EXPECT_EQ(c.Kind, tiff.PixelKind());
    const auto png = GraphicToPng(tiff);
    ASSERT_TRUE(png);
    EXPECT_EQ(c.Type, png->ColorType());
    EXPECT_EQ(c.Bits, png->BitDepth());
    // Grey levels of 1, 4 and 8 bits come back exactly (4 bits: steps of 17).
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 12; ++x) {
        const uint8_t* p = tiff.Pixel(x, y);
        const uint32_t rgb = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        ASSERT_EQ(rgb, png->PixelRgb(x, y)) << x << ", " << y;
      }
  }
  // The bright square at (2, 2)-(4, 4) on a gradient running from white to black.
  TTiffImage grey;
  grey.LoadFromFile(AnsiToWide(ReferencePath("tiff-grey8.tif")));
  EXPECT_EQ(255, grey.Pixel(3, 3)[0]);
  EXPECT_EQ(255, grey.Pixel(0, 0)[0]);
  EXPECT_EQ(0, grey.Pixel(11, 7)[0]);
  // The colour picture runs from red in the top row towards blue: red,
  // green, blue, alpha in that order.
  TTiffImage colour;
  colour.LoadFromFile(AnsiToWide(ReferencePath("tiff-rgb.tif")));
  const uint8_t* top = colour.Pixel(5, 0);
  EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), (std::vector<int>{top[0], top[1], top[2], top[3]}));
  const uint8_t* second = colour.Pixel(5, 1);
  EXPECT_EQ((std::vector<int>{218, 0, 36, 255}), (std::vector<int>{second[0], second[1], second[2], second[3]}));
}

TEST(TiffImageTest, DamagedDataRaisesAClearError) {
  const std::string good = ReadTestFile(ReferencePath("tiff-rgb.tif"));
  ASSERT_GT(good.size(), 100u);
  std::string badOffset = good;
  badOffset[4] = '\xF0';  // the first directory far beyond the end
  for (const std::string& data : {std::string(), std::string("II*\0", 4), std::string("not a tiff at all"),
                                  good.substr(0, 60), badOffset}) {
    SCOPED_TRACE(data.size());
    TTiffImage tiff;
    EXPECT_THROW(tiff.LoadFromMemory(data.data(), data.size()), ETiffError);
    EXPECT_TRUE(tiff.Empty());
  }
}

// Files made byte by byte: the pixels of a plain strip, and the checks of the
// directory and the strips before the system's decoder gets the data, which
// then refuses what it cannot decode with the same error.
TEST(TiffImageTest, FilesMadeByteByByte) {
  std::string strip;
  for (int i = 0; i < 12; ++i) strip += static_cast<char>(i * 20);
  const std::string grey = TiffFile(4, 3, 8, 1, strip);
  TTiffImage tiff;
  tiff.LoadFromMemory(grey.data(), grey.size());
  ASSERT_EQ(4, tiff.Width());
  ASSERT_EQ(3, tiff.Height());
  EXPECT_EQ(TTiffPixelKind::Grey8, tiff.PixelKind());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t* p = tiff.Pixel(x, y);
      const int level = (y * 4 + x) * 20;
      EXPECT_EQ(level, p[0]) << x << ", " << y;
      EXPECT_EQ(level, p[2]) << x << ", " << y;
      EXPECT_EQ(255, p[3]) << x << ", " << y;
    }

  std::string directoryCut = grey;
  directoryCut[8] = '\x40';  // 64 entries in a directory of 9
  using K = TTiffErrorKind;
  const struct {
    const char* Name;
    std::string Data;
    TTiffErrorKind Kind;
  } cases[] = {
      {"the strip cut short", grey.substr(0, grey.size() - 3), K::TooLarge},
      {"the directory cut short", grey.substr(0, 60), K::Damaged},
      {"more entries than the data holds", directoryCut, K::Damaged},
      {"a side of 100000", TiffFile(100000, 100000, 8, 1, strip), K::TooLarge},
      {"a zero width", TiffFile(0, 3, 8, 1, strip), K::TooLarge},
      // Enough stored bytes for the size, but no deflate stream in them.
      {"a deflate strip that is not a zlib stream", TiffFile(4, 3, 8, 8, std::string(12, '\xff')), K::Damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTiffImage image;
    try {
      image.LoadFromMemory(c.Data.data(), c.Data.size());
      ADD_FAILURE() << "taken";
    } catch (const ETiffError& e) {
      EXPECT_EQ(c.Kind, e.Kind()) << e.Message();
    }
    EXPECT_TRUE(image.Empty());
  }
}
