// Pictures whose headers do not fit their data: bitmap headers of every
// length around the bit-field masks, TIFF files announcing more pixels than
// their strips can give, and memory running out inside the readers, which
// must end in the format's error and never as an exception of another kind.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "TiffFixtures.h"
#include "VeltrimTest.h"
#include "core/TMemoryStream.h"
#include "graphics/TTiffImage.h"
#include "graphics/drawables/PictureFormats.h"
#include "graphics/drawables/TDBitmap.h"

// ---- Running out of memory on purpose.
//
// The allocation functions of this test program refuse any single request
// above the ceiling a test sets (none by default), as a system short of
// memory would. They allocate as the library's own do (malloc), so memory
// may pass between the two freely.

namespace {
std::atomic<size_t> AllocationCeiling{SIZE_MAX};
}  // namespace

void* operator new(size_t size) {
  if (size > AllocationCeiling.load()) throw std::bad_alloc();
  if (void* memory = std::malloc(size ? size : 1)) return memory;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return ::operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }

namespace {

// Allocations above `bytes` fail while it lives.
class TAllocationCeiling {
public:
  explicit TAllocationCeiling(size_t bytes) { AllocationCeiling = bytes; }
  ~TAllocationCeiling() { AllocationCeiling = SIZE_MAX; }
  TAllocationCeiling(const TAllocationCeiling&) = delete;
  TAllocationCeiling& operator=(const TAllocationCeiling&) = delete;
};

void Put32(std::string& s, size_t at, uint32_t v) { std::memcpy(&s[at], &v, 4); }

// A 2 x 2 bitmap of 32-bit pixels (each the bytes 10, 20, 30, 0) whose
// information header is `headerSize` bytes long. With bit fields the masks
// take red from the first byte and blue from the third: after a header of
// 40 bytes they follow it, in a longer header they stand at its offsets 40
// to 51, as far as it reaches (a shorter header is cut off inside them).
std::string Bitmap(uint32_t headerSize, bool fields) {
  const uint32_t masks[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
  std::string maskBytes(12, '\0');
  std::memcpy(&maskBytes[0], masks, 12);
  std::string info(headerSize, '\0');
  Put32(info, 0, headerSize);
  Put32(info, 4, 2);
  Put32(info, 8, 2);
  info[12] = 1;
  info[14] = 32;
  Put32(info, 16, fields ? 3 : 0);
  if (fields && headerSize > 40) info.replace(40, std::min<size_t>(12, headerSize - 40), maskBytes, 0, headerSize - 40);
  std::string file = std::string("BM") + std::string(12, '\0') + info;
  if (fields && headerSize == 40) file += maskBytes;
  Put32(file, 10, static_cast<uint32_t>(file.size()));
  for (int i = 0; i < 4; ++i) file += std::string("\x0A\x14\x1E\x00", 4);
  Put32(file, 2, static_cast<uint32_t>(file.size()));
  return file;
}

bool LoadPicture(TDBitmap& bitmap, const std::string& bytes, int type) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  return bitmap.LoadPictureStream(stream, type);
}

// A grey TIFF of 256 x 256 stored without compression.
std::string GreyTiff() {
  std::string strip(256 * 256, '\0');
  for (size_t i = 0; i < strip.size(); ++i) strip[i] = static_cast<char>(i % 251);
  return TiffFile(256, 256, 8, 1, strip);
}

}  // namespace

TEST(HostilePictures, BitmapHeadersOfEveryLengthAroundTheBitFields) {
  for (uint32_t headerSize = 40; headerSize <= 56; ++headerSize) {
    for (const bool fields : {false, true}) {
      SCOPED_TRACE("header of " + std::to_string(headerSize) + (fields ? " bytes with bit fields" : " bytes"));
      const std::string file = Bitmap(headerSize, fields);
      // The masks lie after a header of 40 bytes or within one of 52 and
      // more; a header in between cannot hold them.
      const bool readable = !fields || headerSize == 40 || headerSize >= 52;
      try {
        const auto png = BitmapBytesToPng(file);
        ASSERT_TRUE(readable) << "taken";
        ASSERT_EQ(png->Width(), 2);
        const uint8_t* bgr = png->Scanline(1) + 3;
        // Plain pixels are blue, green, red; the masks turn the bytes round.
        const uint8_t expected[3] = {uint8_t(fields ? 30 : 10), 20, uint8_t(fields ? 10 : 30)};
        EXPECT_EQ(std::memcmp(bgr, expected, 3), 0)
            << int(bgr[0]) << ", " << int(bgr[1]) << ", " << int(bgr[2]);
      } catch (const EPictureError& e) {
        EXPECT_FALSE(readable) << e.Message();
        EXPECT_EQ(e.Kind(), TPictureErrorKind::Damaged) << e.Message();
      }
    }
  }
  // The shortest such file: the file header and a header of 41 bytes with
  // bit fields, nothing after it.
  std::string cut = Bitmap(41, true).substr(0, 55);
  Put32(cut, 10, 55);
  try {
    BitmapBytesToPng(cut);
    ADD_FAILURE() << "taken";
  } catch (const EPictureError& e) {
    EXPECT_EQ(e.Kind(), TPictureErrorKind::Damaged) << e.Message();
  }
}

TEST(HostilePictures, TiffSizesBeyondWhatTheStripsCanGiveAreRefused) {
  // 8192 x 8192 grey pixels (within the image limits) from a strip of 16
  // bytes, stored as they stand or deflated; each compression's bound
  // leaves far fewer pixels than announced.
  const std::string strip(16, '\0');
  const struct {
    const char* Name;
    uint16_t Compression;
  } cases[] = {{"uncompressed", 1}, {"deflate", 8}, {"LZW", 5}, {"PackBits", 32773}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = TiffFile(8192, 8192, 8, c.Compression, strip);
    // No allocation of the pixels' size is even asked for.
    const TAllocationCeiling ceiling(16 << 20);
    try {
      TTiffImage().LoadFromMemory(file.data(), file.size());
      ADD_FAILURE() << "taken";
    } catch (const ETiffError& e) {
      EXPECT_EQ(e.Kind(), TTiffErrorKind::TooLarge) << e.Message();
    }
    TDBitmap bitmap;
    EXPECT_FALSE(LoadPicture(bitmap, file, 3));
  }
  // The same header over data that can fill it is read.
  const std::string grey = GreyTiff();
  TTiffImage tiff;
  tiff.LoadFromMemory(grey.data(), grey.size());
  EXPECT_EQ(tiff.Width(), 256);
  EXPECT_EQ(tiff.Pixel(7, 1)[0], (256 + 7) % 251);
}

TEST(HostilePictures, RunningOutOfMemoryIsTheFormatsError) {
  // The grey TIFF needs 256 KB for its pixels; with nothing above 128 KB to
  // be had, the reader ends in its error and the drawable refuses the
  // picture without an exception.
  const std::string grey = GreyTiff();
  {
    const TAllocationCeiling ceiling(128 << 10);
    try {
      TTiffImage().LoadFromMemory(grey.data(), grey.size());
      ADD_FAILURE() << "taken";
    } catch (const ETiffError& e) {
      EXPECT_EQ(e.Kind(), TTiffErrorKind::OutOfMemory) << e.Message();
    }
    try {
      TiffBytesToPng(grey);
      ADD_FAILURE() << "taken";
    } catch (const ETiffError& e) {
      EXPECT_EQ(e.Kind(), TTiffErrorKind::OutOfMemory) << e.Message();
    }
  }
  {
    TDBitmap bitmap;
    TMemoryStream stream;
    stream.WriteBuffer(grey.data(), static_cast<int64_t>(grey.size()));
    stream.SetPosition(0);
    const TAllocationCeiling ceiling(128 << 10);
    bool taken = true;
    EXPECT_NO_THROW(taken = bitmap.LoadPictureStream(stream, 3));
    EXPECT_FALSE(taken);
    EXPECT_EQ(bitmap.PictureKind(), PictureKindFill);
  }
  // A bitmap of 256 x 256 whose pixels need 192 KB.
  std::string info(40, '\0');
  Put32(info, 0, 40);
  Put32(info, 4, 256);
  Put32(info, 8, 256);
  info[12] = 1;
  info[14] = 24;
  std::string bmp = std::string("BM") + std::string(12, '\0') + info + std::string(256 * 256 * 3, '\x40');
  Put32(bmp, 10, 54);
  const TAllocationCeiling ceiling(128 << 10);
  try {
    BitmapBytesToPng(bmp);
    ADD_FAILURE() << "taken";
  } catch (const EPictureError& e) {
    EXPECT_EQ(e.Kind(), TPictureErrorKind::OutOfMemory) << e.Message();
  }
}
