// Enhanced metafiles: recording through a canvas, playing back, the stored
// bytes and what damaged bytes give.
#include <windows.h>

#include <cstring>
#include <random>
#include <string>

#include "VeltrimTest.h"
#include "classlib/TBitmap.h"
#include "classlib/TCanvas.h"
#include "classlib/TMetafile.h"
#include "core/TMemoryStream.h"

namespace {

// A 40 x 30 picture: white background, a red filled rectangle inset by 10.
void RecordPicture(TMetafile& picture) {
  picture.SetSize(40, 30);
  TCanvas& c = picture.Canvas();
  c.Brush().SetColor(clWhite);
  c.FillRect({0, 0, 40, 30});
  c.Pen().SetColor(clRed);
  c.Brush().SetColor(clRed);
  c.Rectangle(10, 10, 30, 20);
  picture.CloseCanvas();
}

std::string Bytes(TMetafile& picture) {
  TMemoryStream stream;
  picture.SaveToStream(stream);
  return std::string(stream.Memory(), static_cast<size_t>(stream.Size()));
}

TMemoryStream StreamOf(const std::string& bytes) {
  TMemoryStream stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  return stream;
}

// The colour of a pixel of the picture played into a bitmap twice its size.
COLORREF PlayedPixel(TMetafile& picture, int x, int y) {
  TBitmap target(80, 60);
  target.Canvas().Brush().SetColor(clBlack);
  target.Canvas().FillRect({0, 0, 80, 60});
  picture.Draw(target.Canvas(), {0, 0, 80, 60});
  return GetPixel(target.Canvas().Handle(), x, y) & 0xFFFFFF;
}

void Put32(std::string& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }

}  // namespace

TEST(Metafiles, RecordingPlaysBackStretchedToTheRectangle) {
  TMetafile picture;
  EXPECT_TRUE(picture.Empty());
  RecordPicture(picture);
  EXPECT_FALSE(picture.Recording());
  ASSERT_NE(picture.Handle(), nullptr);
  EXPECT_EQ(picture.Width(), 40);
  EXPECT_EQ(picture.Height(), 30);
  EXPECT_EQ(PlayedPixel(picture, 40, 30), RGB(255, 0, 0));   // the rectangle, doubled
  EXPECT_EQ(PlayedPixel(picture, 10, 10), RGB(255, 255, 255));
  // A new recording replaces the picture only when it is closed.
  picture.NewCanvas().Brush().SetColor(clBlue);
  picture.Canvas().FillRect({0, 0, 40, 30});
  EXPECT_TRUE(picture.Recording());
  EXPECT_EQ(PlayedPixel(picture, 10, 10), RGB(0, 0, 255));
  EXPECT_FALSE(picture.Recording());
  picture.Clear();
  EXPECT_TRUE(picture.Empty());
  EXPECT_EQ(PlayedPixel(picture, 10, 10), RGB(0, 0, 0)) << "no picture draws nothing";
}

TEST(Metafiles, StoredBytesRoundTripAndLeaveTheStreamBehindThePicture) {
  TMetafile picture;
  RecordPicture(picture);
  const std::string bytes = Bytes(picture);
  TMemoryStream stream = StreamOf(bytes + "tail");
  TMetafile loaded;
  loaded.LoadFromStream(stream);
  EXPECT_EQ(stream.Position(), static_cast<int64_t>(bytes.size()));
  EXPECT_TRUE(Bytes(loaded) == bytes);
  EXPECT_NEAR(loaded.Width(), 40, 1);
  EXPECT_NEAR(loaded.Height(), 30, 1);
  EXPECT_EQ(PlayedPixel(loaded, 40, 30), RGB(255, 0, 0));

  TMetafile copy;
  copy.Assign(loaded);
  loaded.Clear();
  EXPECT_TRUE(Bytes(copy) == bytes) << "the copy is independent";
  EXPECT_EQ(copy.Width(), loaded.Width());

  TMetafile empty;
  try {
    Bytes(empty);
    ADD_FAILURE() << "an empty metafile was written";
  } catch (const EMetafileError& e) {
    EXPECT_EQ(e.Kind(), TMetafileErrorKind::Empty);
  }
}

// Damaged data gives its kind, the stream's bytes are all that is read, and
// the picture held before is kept.
TEST(Metafiles, DamagedDataGivesItsKindAndKeepsThePicture) {
  TMetafile source;
  RecordPicture(source);
  const std::string good = Bytes(source);
  ASSERT_GT(good.size(), 120u);
  const size_t nBytesAt = offsetof(ENHMETAHEADER, nBytes), nRecordsAt = offsetof(ENHMETAHEADER, nRecords);
  const size_t firstRecord = *reinterpret_cast<const uint32_t*>(&good[4]);
  struct Case {
    const char* name;
    std::string bytes;
    TMetafileErrorKind kind;
  };
  std::vector<Case> cases = {
      {"empty", "", TMetafileErrorKind::Truncated},
      {"text", std::string(200, 'x'), TMetafileErrorKind::NotMetafile},
      {"cut in the header", good.substr(0, 40), TMetafileErrorKind::Truncated},
      {"cut in the records", good.substr(0, good.size() - 20), TMetafileErrorKind::Truncated},
  };
  {
    std::string b = good;
    Put32(b, nBytesAt, TMetafile::MaxBytes + 1);
    cases.push_back({"huge size", b, TMetafileErrorKind::TooLarge});
  }
  {
    std::string b = good;
    Put32(b, firstRecord + 4, 0);
    cases.push_back({"record of size 0", b, TMetafileErrorKind::Damaged});
  }
  {
    std::string b = good;
    Put32(b, firstRecord + 4, 0x7FFFFFF0);
    cases.push_back({"record beyond the end", b, TMetafileErrorKind::Damaged});
  }
  {
    std::string b = good;
    Put32(b, b.size() - 20, EMR_SAVEDC);  // the end record's type
    cases.push_back({"no end record", b, TMetafileErrorKind::Damaged});
  }
  {
    std::string b = good;
    Put32(b, nRecordsAt, 1000);
    cases.push_back({"record count", b, TMetafileErrorKind::Damaged});
  }
  {
    std::string b = good;
    Put32(b, 4, 6);  // header size below its fields
    cases.push_back({"header size", b, TMetafileErrorKind::Damaged});
  }
  for (const Case& c : cases) {
    TMetafile target;
    RecordPicture(target);
    const std::string before = Bytes(target);
    TMemoryStream stream = StreamOf(c.bytes);
    try {
      target.LoadFromStream(stream);
      ADD_FAILURE() << c.name << ": read";
    } catch (const EMetafileError& e) {
      EXPECT_EQ(e.Kind(), c.kind) << c.name << ": " << e.Message();
      EXPECT_EQ(e.Message().rfind("Cannot read the metafile: ", 0), 0u) << c.name;
    }
    EXPECT_TRUE(Bytes(target) == before) << c.name << ": the picture held changed";
  }
}

// Seeded random damage: every result is a picture that plays or
// EMetafileError (the system's player trusts what it is given: an object
// index beyond the table or an absurd device size crashed or hung it).
TEST(Metafiles, RandomDamageNeverCrashes) {
  TMetafile source;
  RecordPicture(source);
  const std::string good = Bytes(source);
  std::mt19937 random(20261214);
  int refused = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string b = good;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) b[random() % b.size()] = static_cast<char>(random());
    if (random() % 4 == 0) b.resize(random() % b.size());
    TMetafile target;
    TMemoryStream stream = StreamOf(b);
    try {
      target.LoadFromStream(stream);
      PlayedPixel(target, 1, 1);
    } catch (const EMetafileError&) {
      ++refused;
    }
  }
  EXPECT_GT(refused, 0);
}
