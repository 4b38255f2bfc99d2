// Compressed blocks between the two deflate implementations: blocks written
// by the ODB stream (libdeflate) inflate with zlib, blocks deflated by zlib
// (as older packs and other writers made them) read through the ODB stream;
// sizes are exact, announced sizes beyond deflate's ratio reserve nothing,
// and the growing stream's real allocation follows its rule.
#include <windows.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "VeltrimTest.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "odb/TGrowingMemoryStream.h"
#include "odb/TODB.h"

namespace {

const std::string Damaged = "Dane w nieznanym formacie lub uszkodzone."_cp;

struct TSample {
  const char* Name;
  std::string Data;
};

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

// Words and runs: compresses well, with long matches and every block type.
std::string TextLike(size_t size) {
  static const char* words[] = {"pack", "folder ", "veltrim\r\n", "stream", "    ", "0000000000"};
  std::mt19937 random(7);
  std::string data;
  data.reserve(size);
  while (data.size() < size) data += words[random() % 6];
  data.resize(size);
  return data;
}

std::vector<TSample> Samples() {
  return {
      {"empty", std::string()},
      {"one byte", std::string(1, 'x')},
      {"tiny", "abcabcabc"},
      {"incompressible 1 MiB", RandomBytes(1 << 20, 1)},
      {"zeros 3 MiB (near the ratio limit)", std::string(3 << 20, '\0')},
      {"text 24 MiB", TextLike(24 << 20)},
  };
}

std::string ZlibDeflate(const std::string& data, int level) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Inflates with zlib; false when the data does not end exactly at rawSize.
bool ZlibInflate(const char* data, size_t size, size_t rawSize, std::string& out) {
  out.assign(rawSize + 1, '\0');
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&z, Z_FINISH);
  const size_t produced = z.total_out;
  inflateEnd(&z);
  out.resize(produced);
  return result == Z_STREAM_END && produced == rawSize;
}

// A compressed block as it is stored: Integer C, Integer R, C bytes.
std::string Block(const std::string& deflated, int32_t rawSize) {
  std::string block(8, '\0');
  const int32_t compressed = static_cast<int32_t>(deflated.size());
  std::memcpy(&block[0], &compressed, 4);
  std::memcpy(&block[4], &rawSize, 4);
  return block + deflated;
}

// Reads one compressed block from the bytes through the ODB stream.
// Returns the error text, empty on success.
std::string ReadBlock(const std::string& bytes, TMemoryStream& target) {
  TMemoryStream input;
  input.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  input.SetPosition(0);
  TODB odb("1");
  odb.AttachStream(&input, false);
  try {
    odb.ReadCompressed(target);
  } catch (const EODBError& e) {
    EXPECT_EQ(odb.LastError(), e.Message());
    return e.Message();
  }
  return std::string();
}

std::string Contents(TMemoryStream& stream) {
  return std::string(stream.Memory() ? stream.Memory() : "", static_cast<size_t>(stream.Size()));
}

TEST(DeflateRoundTrips, BlocksWrittenByTheStreamInflateWithZlib) {
  for (const TSample& sample : Samples()) {
    SCOPED_TRACE(sample.Name);
    TMemoryStream source, output;
    source.WriteBuffer(sample.Data.data(), static_cast<int64_t>(sample.Data.size()));
    source.SetPosition(0);
    TODB odb("1");
    odb.AttachStream(&output, true);
    odb.WriteCompressed(source);
    ASSERT_GE(output.Size(), 8);
    int32_t compressed = 0, raw = 0;
    std::memcpy(&compressed, output.Memory(), 4);
    std::memcpy(&raw, output.Memory() + 4, 4);
    EXPECT_EQ(raw, static_cast<int32_t>(sample.Data.size()));
    ASSERT_EQ(output.Size(), 8 + static_cast<int64_t>(compressed));
    EXPECT_GT(compressed, 0);  // even empty content is a deflate stream
    std::string inflated;
    ASSERT_TRUE(ZlibInflate(output.Memory() + 8, static_cast<size_t>(compressed), static_cast<size_t>(raw), inflated));
    EXPECT_TRUE(inflated == sample.Data);
    // And back through the stream itself.
    TMemoryStream target;
    EXPECT_EQ(ReadBlock(Contents(output), target), "");
    EXPECT_TRUE(Contents(target) == sample.Data);
  }
}

TEST(DeflateRoundTrips, BlocksDeflatedByZlibReadThroughTheStream) {
  // Level 0 gives stored blocks, 1 fixed and fast ones, 9 the slowest search.
  for (const int level : {0, 1, Z_DEFAULT_COMPRESSION, 9}) {
    for (const TSample& sample : Samples()) {
      SCOPED_TRACE(std::string(sample.Name) + ", zlib level " + std::to_string(level));
      const std::string deflated = ZlibDeflate(sample.Data, level);
      TMemoryStream target;
      EXPECT_EQ(ReadBlock(Block(deflated, static_cast<int32_t>(sample.Data.size())), target), "");
      EXPECT_TRUE(Contents(target) == sample.Data);
      EXPECT_EQ(target.Position(), target.Size());
    }
  }
}

TEST(DeflateRoundTrips, NonMemorySourceDeflatesFromItsPosition) {
  // A source that is not a memory stream is read from its position to its end.
  class TPlainStream : public TStream {
  public:
    explicit TPlainStream(const std::string& data) { FData.WriteBuffer(data.data(), static_cast<int64_t>(data.size())); }
    int64_t Read(void* buffer, int64_t count) override { return FData.Read(buffer, count); }
    int64_t Write(const void* buffer, int64_t count) override { return FData.Write(buffer, count); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return FData.Seek(offset, origin); }
    void SetSize(int64_t size) override { FData.SetSize(size); }

  private:
    TMemoryStream FData;
  };
  const std::string data = TextLike(3 << 20);
  TPlainStream source("skip" + data);
  source.SetPosition(4);
  TMemoryStream output, target;
  TODB odb("1");
  odb.AttachStream(&output, true);
  odb.WriteCompressed(source);
  EXPECT_EQ(source.Position(), source.Size());
  EXPECT_EQ(ReadBlock(Contents(output), target), "");
  EXPECT_TRUE(Contents(target) == data);
}

TEST(DeflateBlocks, SizesMustMatchAndAnnouncedSizesAreBounded) {
  const std::string data = "a short text, a short text, a short text";
  const std::string deflated = ZlibDeflate(data, 6);
  const int32_t size = static_cast<int32_t>(data.size());
  const int32_t bound = static_cast<int32_t>(deflated.size()) * 1032;
  struct TCase {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"one byte fewer than the data", Block(deflated, size - 1)},
      {"one byte more than the data", Block(deflated, size + 1)},
      {"negative size", Block(deflated, -1)},
      {"within the ratio, not the data", Block(deflated, bound)},
      {"beyond deflate's ratio", Block(deflated, bound + 1)},
      {"huge announcement", Block(deflated, 0x7FFFFFFF)},
      {"content cut short", Block(deflated, size).substr(0, 8 + deflated.size() - 1)},
      {"no deflate stream at all", Block(std::string(64, '\x07'), 64)},
      {"sizes without data", Block(std::string(), 10)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TGrowingMemoryStream target;
    target.WriteBuffer("kept", 4);
    EXPECT_EQ(ReadBlock(c.Bytes, target), Damaged);
    // What the target held stays, and nothing beyond the ratio is reserved.
    EXPECT_EQ(Contents(target), "kept");
    EXPECT_LE(target.Capacity(), std::max<int64_t>(4, bound) + 4 + TGrowingMemoryStream::Headroom);
  }
}

TEST(DeflateBlocks, GrowingTargetAllocatesTheRequestPlusOneMebibyte) {
  const std::string big = TextLike(5 << 20), smaller = TextLike(1 << 20);
  TGrowingMemoryStream target;
  EXPECT_EQ(ReadBlock(Block(ZlibDeflate(big, 6), static_cast<int32_t>(big.size())), target), "");
  EXPECT_EQ(target.Capacity(), static_cast<int64_t>(big.size()) + TGrowingMemoryStream::Headroom);
  // A smaller block after emptying the stream reuses the buffer as it is.
  const char* buffer = target.Memory();
  target.Clear();
  EXPECT_EQ(ReadBlock(Block(ZlibDeflate(smaller, 6), static_cast<int32_t>(smaller.size())), target), "");
  EXPECT_EQ(target.Capacity(), static_cast<int64_t>(big.size()) + TGrowingMemoryStream::Headroom);
  EXPECT_EQ(target.Memory(), buffer);
  EXPECT_TRUE(Contents(target) == smaller);
  // Growing past the capacity takes exactly the new request plus the headroom.
  const int64_t request = target.Capacity() + 10;
  target.SetSize(request);
  EXPECT_EQ(target.Capacity(), request + TGrowingMemoryStream::Headroom);
}

}  // namespace
