// TIFF pictures (made by ImageMagick, 12 x 8) turned into PNG images.
#include "GraphicsTestSupport.h"
#include "TestSupport.h"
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
