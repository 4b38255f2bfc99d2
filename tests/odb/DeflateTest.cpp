// Compressed blocks between the ODB stream and other deflaters: blocks written
// by the stream inflate with a plain zlib inflater, blocks deflated by zlib
// at every level and by the deflater of earlier packs (kept as bytes) read
// through the stream;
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

std::string DeflateWithZlib(const std::string& data, int level) {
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
      const std::string deflated = DeflateWithZlib(sample.Data, level);
      TMemoryStream target;
      EXPECT_EQ(ReadBlock(Block(deflated, static_cast<int32_t>(sample.Data.size())), target), "");
      EXPECT_TRUE(Contents(target) == sample.Data);
      EXPECT_EQ(target.Position(), target.Size());
    }
  }
}

// The text the blocks below were deflated from: words picked by a fixed
// linear congruential sequence.
std::string LcgText(size_t size) {
  static const char* words[] = {"pack ", "folder ", "veltrim\r\n", "stream", "    ", "0000000000"};
  std::string data;
  uint32_t x = 1;
  while (data.size() < size) {
    x = x * 1103515245u + 12345u;
    data += words[(x >> 16) % 6];
  }
  data.resize(size);
  return data;
}

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

TEST(DeflateRoundTrips, BlocksOfTheEarlierDeflaterReadThroughTheStream) {
  // 3000 bytes of LcgText as the earlier deflater wrote them at the stream's level 6
  // and at its strongest level 12, the writer of earlier packs.
  struct TCase {
    const char* Name;
    const char* Hex;
  } cases[] = {
      {"level 6",
       "8d55d18ec240087cbfe4fe814fd85f3277bde4a246534dbfdfa4b6cb0c0c6b7930baccc22c0cb84c97e7fc7ffdfeba9f7ecef678ced3e98a"
       "9f7fb7cbef34dbb2c35ab7856e6e3877afa7e25a022aebf7ccccd648ee4376407a8b8b168eb69f70fabee9a1d77066e6bc8f95024202a390"
       "97de1412c4d7315515e08d135cdc3a9dddfa8ff50bb6ed4097a1e0855446b7b53c52e7c679e1ab00d659770b3437afe89865d5edc765e382"
       "2307e7141d2ef8335f73095168c7c7e210ba0953e190f0c0afc24569c471c8d35ceb428f1ad4c0a1b9846573f2e8bb2f343a37ae28273e15"
       "d0c4d9d18747443d5da049432e161659202bf43b5c200132eead1ccea20f2e95b2630ec1b4b15879d638aac733b1eed96bfc8f4119ca6117"
       "5b2256487a9b30ef5da10987f2266714e4af5651f219fe3bd4c369e51295dd2f148d7c3e4d2ce736315272a6a59adad0a0392e24f9ac83ab"
       "2113b6626854d15961a5b709c3574869e8250285ac6a2db948c28c148b0a8ac80502375360987cd858701ca058b0cedecf7007842a714682"
       "84268b204d582c09948372bd00"},
      {"level 12",
       "8d565b6ac3400cfc2ff40e3e42af145a174a135a9ce0f3270eeb8ca4190dd64762af5eb31a49789dcfb7e5e7f2fef67ffafc9daeb7653e5d"
       "e2eff7dff96b5ea67537fb78c99a3c871dd4dba97283210bc79e1ef28c045d44b78306d028388aaf381d9e05f34380fb582942c8800879b3"
       "9f48506f97a05200400716212f389bec2f7888b41d603914bc6915e74dac6be67c5e3c92a1cd3a64f8572d33861ae5625ae28a828323458a"
       "23f067bc68a171e06a194905c22a2a5c046cf42a5c6d8d3a0e3ccd9503ddffd9914cb9842d3934fab57a644afda997055b27ccb03e3c22ea"
       "ea7a31261bd9646eb3b5805acc9e5b1a4e4490c52577ae2eeca82a89138aaa67ca0c4459d53472edb097fb9618bd56810077ba27149dbcc4"
       "63fe6e154157c1aaecaa889a08394a1d779e7fce3d44af0aa96a67bc6b016a2479ad83ab8101f3d0f494a70eebb566bbb7ad016f9518c205"
       "955824e06c99122214d5ada837f154b93fdfc7d0f2a2745f9cf69b329a549229885b02f59db9bc03"},
  };
  const std::string text = LcgText(3000);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream target;
    EXPECT_EQ(ReadBlock(Block(FromHex(c.Hex), 3000), target), "");
    EXPECT_TRUE(Contents(target) == text);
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
  const std::string deflated = DeflateWithZlib(data, 6);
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
  EXPECT_EQ(ReadBlock(Block(DeflateWithZlib(big, 6), static_cast<int32_t>(big.size())), target), "");
  EXPECT_EQ(target.Capacity(), static_cast<int64_t>(big.size()) + TGrowingMemoryStream::Headroom);
  // A smaller block after emptying the stream reuses the buffer as it is.
  const char* buffer = target.Memory();
  target.Clear();
  EXPECT_EQ(ReadBlock(Block(DeflateWithZlib(smaller, 6), static_cast<int32_t>(smaller.size())), target), "");
  EXPECT_EQ(target.Capacity(), static_cast<int64_t>(big.size()) + TGrowingMemoryStream::Headroom);
  EXPECT_EQ(target.Memory(), buffer);
  EXPECT_TRUE(Contents(target) == smaller);
  // Growing past the capacity takes exactly the new request plus the headroom.
  const int64_t request = target.Capacity() + 10;
  target.SetSize(request);
  EXPECT_EQ(target.Capacity(), request + TGrowingMemoryStream::Headroom);
}

}  // namespace
