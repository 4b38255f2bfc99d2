#include "VeltrimTest.h"

#include <cstdint>
#include <limits>
#include <string>

#include "core/TByteReader.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

}  // namespace

TEST(TByteReader, ReadsLittleEndianValuesInOrder) {
  std::string data;
  TByteWriter out(data);
  out.WriteUInt8(0xAB);
  out.WriteUInt16(0x1234);
  out.WriteInt32(-2);
  out.WriteUInt32(0x89ABCDEF);
  out.WriteInt64(std::numeric_limits<int64_t>::min());
  out.WriteDouble(-1.5);
  out.WriteFloat(0.25f);
  ASSERT_EQ(data.size(), 1u + 2 + 4 + 4 + 8 + 8 + 4);
  // The bytes are little-endian whatever the machine.
  EXPECT_EQ(data.substr(1, 2), Bytes({0x34, 0x12}));
  EXPECT_EQ(data.substr(3, 4), Bytes({0xFE, 0xFF, 0xFF, 0xFF}));

  TByteReader in(data.data(), data.size());
  uint8_t u8 = 0;
  uint16_t u16 = 0;
  int32_t i32 = 0;
  uint32_t u32 = 0;
  int64_t i64 = 0;
  double d = 0;
  float f = 0;
  ASSERT_TRUE(in.ReadUInt8(u8));
  ASSERT_TRUE(in.ReadUInt16(u16));
  ASSERT_TRUE(in.ReadInt32(i32));
  ASSERT_TRUE(in.ReadUInt32(u32));
  ASSERT_TRUE(in.ReadInt64(i64));
  ASSERT_TRUE(in.ReadDouble(d));
  ASSERT_TRUE(in.ReadFloat(f));
  EXPECT_EQ(u8, 0xAB);
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(i32, -2);
  EXPECT_EQ(u32, 0x89ABCDEFu);
  EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(d, -1.5);
  EXPECT_EQ(f, 0.25f);
  EXPECT_TRUE(in.AtEnd());
  EXPECT_FALSE(in.ReadUInt8(u8));
}

// Every read that does not fit fails and leaves the cursor and the value as
// they were, so that the caller can report the place of the damage.
TEST(TByteReader, ReadsThatDoNotFitFailWithoutMoving) {
  const std::string data = Bytes({1, 2, 3});
  struct TCase {
    const char* Name;
    size_t Start;
    bool (*Read)(TByteReader&);
  };
  const TCase cases[] = {
      {"int32 from 3 bytes", 0, [](TByteReader& r) { int32_t v = 7; return r.ReadInt32(v) || v != 7; }},
      {"uint16 from 1 byte", 2, [](TByteReader& r) { uint16_t v = 7; return r.ReadUInt16(v) || v != 7; }},
      {"uint8 at the end", 3, [](TByteReader& r) { uint8_t v = 7; return r.ReadUInt8(v) || v != 7; }},
      {"double from 3 bytes", 0, [](TByteReader& r) { double v = 7; return r.ReadDouble(v) || v != 7; }},
      {"int64 from 3 bytes", 0, [](TByteReader& r) { int64_t v = 7; return r.ReadInt64(v) || v != 7; }},
      {"4 bytes from 3", 0, [](TByteReader& r) { char b[4]; return r.ReadBytes(b, 4); }},
      {"string past the end", 1, [](TByteReader& r) { std::string s = "x"; return r.ReadString(s, 3) || s != "x"; }},
      {"view past the end", 2, [](TByteReader& r) { const char* v = nullptr; return r.ReadView(v, 2) || v; }},
      {"skip past the end", 1, [](TByteReader& r) { return r.Skip(3); }},
      {"largest skip", 1, [](TByteReader& r) { return r.Skip(std::numeric_limits<size_t>::max()); }},
      {"seek past the end", 0, [](TByteReader& r) { return r.Seek(4); }},
  };
  for (const TCase& c : cases) {
    TByteReader in(data.data(), data.size());
    ASSERT_TRUE(in.Seek(c.Start)) << c.Name;
    EXPECT_FALSE(c.Read(in)) << c.Name;
    EXPECT_EQ(in.Position(), c.Start) << c.Name;
  }
  // Reads that fit exactly succeed and reach the end.
  TByteReader in(data.data(), data.size());
  std::string all;
  ASSERT_TRUE(in.ReadString(all, 3));
  EXPECT_EQ(all, data);
  EXPECT_TRUE(in.AtEnd());
  EXPECT_TRUE(in.Skip(0));
  TByteReader empty;
  EXPECT_EQ(empty.Remaining(), 0u);
  EXPECT_TRUE(empty.ReadBytes(nullptr, 0));
}

// Counts read from damaged data are checked against the bytes left without
// forming count * size, which would overflow for the largest counts.
TEST(TByteReader, CountsAreCheckedBeforeTheyAreMultiplied) {
  const std::string data(16, '\0');
  struct TCase {
    int64_t Count;
    size_t ElementSize;
    bool Fits;
  };
  const TCase cases[] = {
      {0, 8, true},
      {2, 8, true},
      {3, 8, false},
      {16, 1, true},
      {17, 1, false},
      {-1, 1, false},
      {std::numeric_limits<int32_t>::min(), 2, false},
      {std::numeric_limits<int32_t>::max(), 2, false},
      {std::numeric_limits<int64_t>::max(), 2, false},
      // 2^61 elements of 8 bytes wrap to 0 in 64 bits.
      {int64_t{1} << 61, 8, false},
      {int64_t{1} << 62, 4, false},
      {5, 0, true},
  };
  for (const TCase& c : cases) {
    TByteReader in(data.data(), data.size());
    EXPECT_EQ(in.FitsCount(c.Count, c.ElementSize), c.Fits) << c.Count << " x " << c.ElementSize;
  }
  // What fits depends on what is left, not on the whole size.
  TByteReader in(data.data(), data.size());
  ASSERT_TRUE(in.Skip(9));
  EXPECT_TRUE(in.FitsCount(7, 1));
  EXPECT_FALSE(in.FitsCount(1, 8));
}
