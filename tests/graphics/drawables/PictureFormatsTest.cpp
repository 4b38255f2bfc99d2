// Pictures read through the system's imaging component (bitmaps, GIF, JPEG)
// and the content names of picture data.
#include <cstring>
#include <string>

#include "GraphicsTestSupport.h"
#include "TestSupport.h"
#include "graphics/drawables/PictureFormats.h"

namespace {

// The bytes of the first JPEG start-of-frame segment: where its height and
// width stand.
size_t FrameSizeAt(const std::string& jpeg) {
  for (size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == '\xFF' && jpeg[i + 1] == '\xC0') return i + 5;
  return std::string::npos;
}

}  // namespace

TEST(PictureFormats, ContentNamesAreMd5Digests) {
  EXPECT_EQ(u"D41D8CD98F00B204E9800998ECF8427E", PictureDigestName(""));
  EXPECT_EQ(u"900150983CD24FB0D6963F7D28E17F72", PictureDigestName("abc"));
  EXPECT_EQ(u"9E107D9D372BB6826BD81D3542A419D6", PictureDigestName("The quick brown fox jumps over the lazy dog"));
}

TEST(PictureFormats, SystemPicturesBecomeColourOverWhite) {
  // A bitmap of 2 x 1 pixels, bottom-up, 24 bits: blue, green, red bytes.
  std::string bmp("BM", 2);
  bmp += std::string(12, '\0');
  std::string info(40, '\0');
  info[0] = 40, info[4] = 2, info[8] = 1, info[12] = 1, info[14] = 24;
  bmp += info + std::string("\x10\x20\x30\x40\x50\x60\0\0", 8);
  bmp[10] = 54;
  bmp[2] = static_cast<char>(bmp.size());
  // A GIF of one pixel whose colour (palette entry 0, black) is transparent.
  const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                        "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                        43);
  const auto png = SystemPictureToPng(bmp);
  ASSERT_EQ(2, png->Width());
  ASSERT_EQ(1, png->Height());
  EXPECT_EQ(0x302010u, png->PixelRgb(0, 0));
  EXPECT_EQ(0x605040u, png->PixelRgb(1, 0));
  const auto clear = SystemPictureToPng(gif);
  ASSERT_EQ(1, clear->Width());
  EXPECT_EQ(0xFFFFFFu, clear->PixelRgb(0, 0)) << "a transparent pixel is white";

  const std::string jpeg = ReadTestFile(ReferencePath("picture.jpg"));
  const auto photo = SystemPictureToPng(jpeg);
  ASSERT_EQ(16, photo->Width());
  // Red on the left, blue on the right (a photograph: near, not exact).
  const uint32_t left = photo->PixelRgb(2, 4), right = photo->PixelRgb(13, 4);
  EXPECT_GT(left >> 16 & 0xFF, 200u);
  EXPECT_LT(left & 0xFF, 60u);
  EXPECT_GT(right & 0xFF, 200u);
  EXPECT_LT(right >> 16 & 0xFF, 60u);
}

TEST(PictureFormats, SystemPicturesThatCannotBeReadRaiseTheirError) {
  const std::string jpeg = ReadTestFile(ReferencePath("picture.jpg"));
  const size_t frame = FrameSizeAt(jpeg);
  ASSERT_NE(std::string::npos, frame);
  // A frame of 30000 x 30000 pixels announced by a file of a few hundred
  // bytes: refused by its size before the system decodes anything.
  std::string huge = jpeg;
  huge.replace(frame, 4, std::string("\x75\x30\x75\x30", 4));
  // 4096 x 4096, within the limits, but more than the file's bytes can code.
  std::string large = jpeg;
  large.replace(frame, 4, std::string("\x10\x00\x10\x00", 4));
  // A GIF whose screen is 30000 x 30000 pixels, and one whose first image
  // is 8000 x 8000 (within the limits) from a few bytes.
  const std::string gifStart("GIF89a", 6);
  const std::string gifTail("\x80\x00\x00\x00\x00\x00\xff\xff\xff,\x00\x00\x00\x00", 14);
  const std::string gifHuge = gifStart + std::string("\x30\x75\x30\x75", 4) + gifTail +
                              std::string("\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 11);
  const std::string gifLarge = gifStart + std::string("\x01\x00\x01\x00", 4) + gifTail +
                               std::string("\x40\x1f\x40\x1f\x00\x02\x02\x44\x01\x00;", 11);
  // An icon whose one image is a PNG of 100000 x 100000 pixels.
  const std::string pngHeader = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) +
                                std::string("\0\x01\x86\xa0\0\x01\x86\xa0\x08\x06\0\0\0", 13) + std::string(4, '\0');
  std::string icon("\0\0\1\0\1\0", 6);
  icon += std::string("\0\0\0\0\1\0\x20\0", 8) + std::string(1, char(pngHeader.size())) + std::string(3, '\0') +
          std::string("\x16\0\0\0", 4) + pngHeader;
  // A run-length bitmap of 40000 x 1 pixels.
  std::string bmp("BM", 2);
  bmp += std::string(12, '\0');
  std::string info(40, '\0');
  info[0] = 40, info[4] = '\x40', info[5] = '\x9c', info[8] = 1, info[12] = 1, info[14] = 8, info[16] = 1;
  bmp += info + std::string(1024, '\0') + std::string("\0\1", 2);
  const struct {
    const char* Name;
    std::string Data;
    TPictureErrorKind Kind;
    const char* Detail = "";
  } cases[] = {
      {"nothing", "", TPictureErrorKind::NoSystemDecoder},
      {"text", "not a picture at all", TPictureErrorKind::NoSystemDecoder},
      {"a JPEG header alone", jpeg.substr(0, 20), TPictureErrorKind::NoSystemDecoder},
      {"a JPEG of 30000 x 30000", huge, TPictureErrorKind::TooLarge, "out of range"},
      {"a JPEG of 4096 x 4096 in a few hundred bytes", large, TPictureErrorKind::TooLarge},
      {"a GIF screen of 30000 x 30000", gifHuge, TPictureErrorKind::TooLarge, "out of range"},
      {"a GIF image of 8000 x 8000 in a few bytes", gifLarge, TPictureErrorKind::TooLarge},
      {"a GIF cut in its palette", gifHuge.substr(0, 16), TPictureErrorKind::NoSystemDecoder},
      {"an icon holding a PNG of 100000 x 100000", icon, TPictureErrorKind::TooLarge},
      {"an icon directory cut short", icon.substr(0, 14), TPictureErrorKind::NoSystemDecoder},
      {"a run-length bitmap of 40000 x 1", bmp, TPictureErrorKind::TooLarge},
      {"a format not taken", std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), TPictureErrorKind::NoSystemDecoder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      SystemPictureToPng(c.Data);
      ADD_FAILURE() << "taken";
    } catch (const EPictureError& e) {
      EXPECT_EQ(c.Kind, e.Kind()) << e.Message();
      EXPECT_NE(std::string::npos, e.Message().find(c.Detail)) << e.Message();
    }
  }
}
