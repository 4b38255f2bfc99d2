// The ODB stream: values through files and attached streams, the stored
// bytes, damaged and truncated input, the temporary file and Commit, the lock,
// counting pass and progress.
#include <windows.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/SystemErrors.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "odb/TGrowingMemoryStream.h"
#include "odb/TIntegerList.h"
#include "odb/TODB.h"

namespace {

// Message that every damaged, truncated or malformed input is expected to raise; tests compare
// both the thrown message and LastError against it.
const std::string Damaged = "Dane w nieznanym formacie lub uszkodzone."_cp;

// Gives tests the format version that a class-version header would set.
class TTestODB : public TODB {
public:
  // Every stream object in these tests passes "1" here; the object-record tests show it is the
  // version name written into the header.
  TTestODB() : TODB("1") {}
  using TODB::SetFormatVersion;
};

// Takes the whole content from byte 0 to Size, whatever the current position is, so tests can
// compare the stored bytes after writing.
std::string Bytes(TMemoryStream& stream) { return std::string(stream.Memory(), static_cast<size_t>(stream.Size())); }

// Replaces the content and rewinds, so a stream object attached for reading starts at the first
// byte.
void SetBytes(TMemoryStream& stream, const std::string& bytes) {
  stream.Clear();
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
}

// memcpy keeps the host's byte order; on little-endian x86 and x64, Le32(2) is 02 00 00 00.
std::string Le32(int32_t value) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &value, 4);
  return s;
}

// One value of every kind, written and read in the same order.
struct TSample {
  // Text and Wide hold characters beyond ASCII, and Wide ends in a surrogate pair; Binary needs
  // its explicit length 8 because it contains a zero byte.
  std::string Text = "Zażółć gęślą jaźń"_cp;
  std::u16string Wide = u"Ελληνικά – 日本語 \U0001F600";
  std::string Binary = std::string("\0\x01\xff\x80 end", 8);
  // 70004 bytes, nearly all one letter, so its deflated form is far shorter than its raw size.
  std::string Content = std::string(70000, 'x') + "tail";

  // Read must mirror this order exactly; the round-trip and truncation tests both rely on the two
  // staying in step.
  void Write(TODB& odb) const {
    odb.WriteInteger(std::numeric_limits<int32_t>::min());
    odb.WriteInteger(-1);
    odb.WriteInteger(0x12345678);
    odb.WriteByte(0xFE);
    odb.WriteBoolean(true);
    odb.WriteBoolean(false);
    odb.WriteDouble(45678.75);
    odb.WriteDouble(-0.0);
    odb.WriteString(Text);
    odb.WriteString("");
    odb.WriteString(Binary);
    odb.WriteWideString(Wide);
    odb.WriteWideString(u"");
    // The empty entry checks that a zero-length item inside a list survives, not only the whole
    // empty list written below.
    TStringList list;
    list.Add("a");
    list.Add("");
    list.Add(Text);
    odb.WriteStrings(list);
    TWideStringList wide;
    wide.Add(Wide);
    wide.Add(u"b");
    odb.WriteWideStrings(wide);
    odb.WriteStrings(TStringList());
    TMemoryStream block;
    SetBytes(block, Binary);
    block.SetPosition(3);  // a block is always taken whole
    odb.WriteBlock(block);
    TMemoryStream content;
    SetBytes(content, Content);
    odb.WriteCompressed(content);
    // An empty source still writes a compressed record, which ReadCompressed must turn back into
    // zero bytes.
    TMemoryStream empty;
    odb.WriteCompressed(empty);
    // A last integer after all the variable-length values shows that every earlier reader consumed
    // exactly its own bytes.
    odb.WriteInteger(77);
  }

  void Read(TODB& odb) const {
    EXPECT_EQ(odb.ReadInteger(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(odb.ReadInteger(), -1);
    EXPECT_EQ(odb.ReadInteger(), 0x12345678);
    EXPECT_EQ(odb.ReadByte(), 0xFE);
    EXPECT_TRUE(odb.ReadBoolean());
    EXPECT_FALSE(odb.ReadBoolean());
    EXPECT_EQ(odb.ReadDouble(), 45678.75);
    // -0.0 compares equal to 0, so only signbit proves that the sign was stored.
    const double zero = odb.ReadDouble();
    EXPECT_TRUE(zero == 0 && std::signbit(zero));
    EXPECT_EQ(odb.ReadString(), Text);
    EXPECT_EQ(odb.ReadString(), "");
    EXPECT_EQ(odb.ReadString(), Binary);
    EXPECT_EQ(odb.ReadWideString(), Wide);
    EXPECT_EQ(odb.ReadWideString(), u"");
    TStringList list;
    odb.ReadStrings(list);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], "a");
    EXPECT_EQ(list[1], "");
    EXPECT_EQ(list[2], Text);
    TWideStringList wide;
    odb.ReadWideStrings(wide);
    ASSERT_EQ(wide.Count(), 2);
    EXPECT_EQ(wide[0], Wide);
    EXPECT_EQ(wide[1], u"b");
    TStringList none;
    odb.ReadStrings(none);
    EXPECT_EQ(none.Count(), 0);
    TMemoryStream block;
    odb.ReadBlock(block);
    EXPECT_EQ(Bytes(block), Binary);
    TMemoryStream content;
    odb.ReadCompressed(content);
    // ReadCompressed is expected to leave the target positioned after the inflated data, not
    // rewound.
    EXPECT_EQ(content.Position(), static_cast<int64_t>(Content.size()));
    EXPECT_EQ(Bytes(content), Content);
    TMemoryStream empty;
    odb.ReadCompressed(empty);
    EXPECT_EQ(empty.Size(), 0);
    EXPECT_EQ(odb.ReadInteger(), 77);
  }
};

// The ODB error of a call, or "" when it succeeded.
template <class Call>
std::string ErrorOf(Call call) {
  // Only EODBError is caught; any other exception leaves the helper and fails the test as
  // unexpected.
  try {
    call();
  } catch (const EODBError& e) {
    return e.Message();
  }
  return "";
}

// Names of the files in a folder (hidden ones too).
std::vector<std::u16string> FilesIn(const std::u16string& folder) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW data;
  // An invalid handle, as for a missing folder, gives an empty list.
  const TFindHandle find(FindFirstFileW(W(LongPath(folder + u"\\*")), &data));
  if (!find) return names;
  do {
    const std::u16string name = FromW(data.cFileName);
    // The "." and ".." entries are skipped, so sizes count real files only.
    if (name != u"." && name != u"..") names.push_back(name);
  } while (FindNextFileW(find.Get(), &data));
  return names;
}

}  // namespace

TEST(ODBValues, RoundTripThroughFileAndAttachedStream) {
  const TSample sample;
  // A folder name outside code page 1250 reaches the file calls whole.
  TTestFolder folder(u"Дизайн", ShortPath(TempFolder()));
  // Both the folder and the file name hold characters outside code page 1250, so the path must
  // reach the wide file functions unchanged.
  const std::u16string path = folder / u"values Ørsted.odb";
  {
    TODB odb("1");
    odb.OpenFile(path, true);
    sample.Write(odb);
    // Commit moves the written data into path; FileName must still be the exact name that was
    // passed in.
    odb.Commit();
    EXPECT_EQ(odb.FileName(), path);
  }
  {
    TODB odb("1");
    odb.OpenFile(path, false);
    EXPECT_FALSE(odb.WriteDenied());
    sample.Read(odb);
    EXPECT_EQ(ErrorOf([&] { odb.ReadByte(); }), Damaged);  // nothing follows
    EXPECT_EQ(odb.LastError(), Damaged);
  }

  TMemoryStream memory;
  SetBytes(memory, "prefix");
  // Writes land after the six "prefix" bytes, which is why the comparison below skips six bytes.
  memory.Seek(0, TSeekOrigin::soEnd);
  {
    TODB odb("1");
    // Attaching for writing does not move the stream: the data starts where the position already
    // was.
    odb.AttachStream(&memory, true);
    EXPECT_FALSE(odb.IsFile());
    sample.Write(odb);
  }
  // The file and the stream hold the same bytes behind the stream's start.
  EXPECT_EQ(Bytes(memory).substr(6), ReadTestFile(path));
  // Reading starts at byte 6, the first one the stream object wrote, and must end exactly at the
  // stream's end.
  memory.SetPosition(6);
  TODB odb("1");
  odb.AttachStream(&memory, false);
  sample.Read(odb);
  EXPECT_EQ(memory.Position(), memory.Size());
}

TEST(ODBValues, StoredBytes) {
  // The scramble is a one-to-one mapping that is its own inverse.
  std::vector<bool> seen(256);
  // The round trip must give each of the 256 bytes back, and the seen flags catch any two inputs
  // with the same result.
  for (int b = 0; b < 256; ++b) {
    const unsigned char s = ScrambleByte(static_cast<unsigned char>(b));
    EXPECT_EQ(ScrambleByte(s), b);
    EXPECT_FALSE(seen[s]);
    seen[s] = true;
  }
  // The units include 0, 0xFFFF and a lone high surrogate, values that a text conversion might
  // treat specially.
  for (char16_t u : {u'\0', u'a', u'\x0105', u'\xFFFF', u'\xD83D'}) EXPECT_EQ(ScrambleUnit(ScrambleUnit(u)), u);

  TMemoryStream memory;
  TODB odb("1");
  odb.AttachStream(&memory, true);
  odb.WriteString("");
  odb.WriteString("Ab");
  odb.WriteWideString(u"\x0105");
  odb.WriteInteger(-2);
  odb.WriteBoolean(true);
  odb.WriteDouble(1.5);
  const std::string a = std::string(1, static_cast<char>(ScrambleByte('A')));
  const std::string b = std::string(1, static_cast<char>(ScrambleByte('b')));
  const char16_t unit = ScrambleUnit(u'\x0105');
  // "" is only a zero length; "Ab" is length 2 followed by its two scrambled bytes; the wide
  // string is length 1, counted in units, followed by one scrambled unit, low byte first.
  std::string expected = std::string("\0\0\0\0", 4) + Le32(2) + a + b + Le32(1);
  expected += static_cast<char>(unit & 0xFF);
  expected += static_cast<char>(unit >> 8);
  // Then -2 as four bytes, true as the single byte 01, and 1.5 as the IEEE double
  // 0x3FF8000000000000 stored low byte first.
  expected += Le32(-2) + "\x01" + std::string("\0\0\0\0\0\0\xf8\x3f", 8);
  EXPECT_EQ(Bytes(memory), expected);
}

TEST(ODBValues, FormatVersionGovernsReading) {
  TMemoryStream memory;
  TMemoryStream content;
  SetBytes(content, "compressed content");
  {
    TODB odb("1");
    odb.AttachStream(&memory, true);
    odb.WriteString("Ab");
    odb.WriteWideString(u"c");
    // Written at the current format, so the strings go out scrambled and the content deflated.
    odb.WriteCompressed(content);
  }
  // Version 3: strings are read as they are stored; compressed blocks inflate.
  memory.SetPosition(0);
  TTestODB v3;
  v3.SetFormatVersion(3);
  v3.AttachStream(&memory, false);
  const std::string scrambled{static_cast<char>(ScrambleByte('A')), static_cast<char>(ScrambleByte('b'))};
  // A version-3 reader returns the stored bytes unchanged, and those are the scrambled ones.
  EXPECT_EQ(v3.ReadString(), scrambled);
  EXPECT_EQ(v3.ReadWideString(), std::u16string(1, ScrambleUnit(u'c')));
  TMemoryStream inflated;
  v3.ReadCompressed(inflated);
  EXPECT_EQ(Bytes(inflated), "compressed content");
  EXPECT_EQ(v3.FormatVersion(), 3);

  // Version 2: a compressed block is a plain block; a reset keeps the version.
  TMemoryStream old;
  // "plain" as a five-byte block, then "xyz" as an unscrambled string of length 3.
  SetBytes(old, Le32(5) + "plain" + Le32(3) + "xyz");
  TTestODB v2;
  v2.SetFormatVersion(2);
  v2.AttachStream(&old, false);
  TMemoryStream plain;
  v2.ReadCompressed(plain);
  EXPECT_EQ(Bytes(plain), "plain");
  // Attaching again keeps both the stream position, 9 after the block, and the format version set
  // before.
  v2.AttachStream(&old, false);
  EXPECT_EQ(v2.FormatVersion(), 2);
  EXPECT_EQ(v2.ReadString(), "xyz");

  // A version above 4 reads like 4.
  memory.SetPosition(0);
  TTestODB v9;
  v9.SetFormatVersion(9);
  // Version 9 unscrambles "Ab" as version 4 does.
  v9.AttachStream(&memory, false);
  EXPECT_EQ(v9.ReadString(), "Ab");
}

TEST(ODBValues, ListReadersAppend) {
  TMemoryStream memory;
  TODB odb("1");
  odb.AttachStream(&memory, true);
  TStringList list;
  // The name has letters outside ASCII, so ReadStringsWide below must convert from code page 1250
  // to give u"Łódź".
  list.Add("Łódź"_cp);
  odb.WriteStrings(list);
  odb.WriteStrings(list);
  TWideStringList wide;
  wide.Add(u"x");
  odb.WriteWideStrings(wide);
  memory.SetPosition(0);
  // Rewound and attached for reading; the three lists come back in the order they were written.
  odb.AttachStream(&memory, false);
  TStringList into;
  into.Add("old");
  // ReadStrings keeps "old" and appends the one stored item, giving two entries.
  odb.ReadStrings(into);
  ASSERT_EQ(into.Count(), 2);
  EXPECT_EQ(into[0], "old");
  TWideStringList converted;
  converted.Add(u"old");
  // The second narrow list is read into a wide list: "old" stays, and the converted name is
  // appended at index 1.
  odb.ReadStringsWide(converted);
  ASSERT_EQ(converted.Count(), 2);
  EXPECT_EQ(converted[1], u"Łódź");
  odb.ReadWideStrings(converted);
  // The stored wide list adds u"x" as a third entry.
  EXPECT_EQ(converted.Count(), 3);
}

TEST(ODBValues, TruncatedInputAtEveryByte) {
  const TSample sample;
  TMemoryStream full;
  {
    TODB odb("1");
    odb.AttachStream(&full, true);
    // The scope closes before the bytes are taken, so the stream object is gone by then.
    sample.Write(odb);
  }
  // The loop below steps one byte at a time while the cut is under 400 or within 400 of the end,
  // and by 997 otherwise.
  const std::string bytes = Bytes(full);
  // Every cut, value boundaries included, ends in the damaged-data error.
  for (size_t cut = 0; cut < bytes.size(); cut += (cut < 400 || bytes.size() - cut < 400) ? 1 : 997) {
    TMemoryStream part;
    SetBytes(part, bytes.substr(0, cut));
    TODB odb("1");
    odb.AttachStream(&part, false);
    testing::ScopedTrace trace(__FILE__, __LINE__, "cut at " + std::to_string(cut));
    // Reading what is there succeeds; the first incomplete value fails.
    const std::string error = ErrorOf([&] { sample.Read(odb); });
    // The last value is the integer 77 and the full length is never used, so every cut leaves at
    // least one value incomplete.
    ASSERT_EQ(error, Damaged) << "cut at " << cut;
    // LastError keeps the same message after the exception has left the stream object.
    EXPECT_EQ(odb.LastError(), Damaged);
  }
}

TEST(ODBValues, LengthsAreNeverTrusted) {
  // 64 bytes of room for the deflated 1000 'a's; if that were too little, deflate would not return
  // Z_STREAM_END and the assert below would fail.
  std::string deflated(64, '\0');
  {
    const std::string raw(1000, 'a');
    z_stream z{};
    // windowBits -15 gives raw deflate data with no zlib header or checksum.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(deflated.data());
    z.avail_out = static_cast<uInt>(deflated.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Trimmed to what deflate produced; c below is that length, the compressed size that each case
    // states correctly or wrongly.
    deflated.resize(z.total_out);
    deflateEnd(&z);
  }
  const int32_t c = static_cast<int32_t>(deflated.size());
  struct TCase {
    const char* What;
    std::string Input;
    int Kind;  // 0 string, 1 wide string, 2 block, 3 compressed
  };
  // Compressed cases give the compressed size, then the raw size, then the data. The raw sizes
  // 999, 1001 and 0x7FFFFFF0 all miss the true 1000. A wide length of 0x40000000 units would be
  // 2^31 bytes, one past the largest int32. "Odd bytes" asks for 2 units, which is 4 bytes, but
  // gives 3.
  const TCase cases[] = {
      {"negative string length", Le32(-1) + "abc", 0},
      {"string longer than the input", Le32(4) + "abc", 0},
      {"huge string length", Le32(0x7FFFFFFF) + "abc", 0},
      {"negative wide length", Le32(-5) + "abcd", 1},
      {"odd bytes for a wide string", Le32(2) + "abc", 1},
      {"huge wide length", Le32(0x40000000) + "abcd", 1},
      {"negative block size", Le32(-3) + "abc", 2},
      {"block beyond the input", Le32(10) + "abc", 2},
      {"negative compressed size", Le32(-1) + Le32(0), 3},
      {"negative raw size", Le32(c) + Le32(-1000) + deflated, 3},
      {"raw size too small", Le32(c) + Le32(999) + deflated, 3},
      {"raw size too large", Le32(c) + Le32(1001) + deflated, 3},
      {"absurd raw size", Le32(c) + Le32(0x7FFFFFF0) + deflated, 3},
      {"compressed size beyond the input", Le32(c + 1) + Le32(1000) + deflated, 3},
      {"no data for a raw size", Le32(0) + Le32(10), 3},
      {"not deflate data", Le32(4) + Le32(10) + "\xff\xff\xff\xff", 3},
      {"deflate cut short", Le32(c - 2) + Le32(1000) + deflated.substr(0, c - 2), 3},
  };
  for (const TCase& test : cases) {
    TMemoryStream input;
    SetBytes(input, test.Input);
    TODB odb("1");
    // A fresh stream object for each case, so an earlier error cannot affect the next case.
    odb.AttachStream(&input, false);
    TMemoryStream target;
    const std::string error = ErrorOf([&] {
      switch (test.Kind) {
        case 0: odb.ReadString(); break;
        case 1: odb.ReadWideString(); break;
        case 2: odb.ReadBlock(target); break;
        default: odb.ReadCompressed(target); break;
      }
    });
    EXPECT_EQ(error, Damaged) << test.What;
  }
  // The exact block still reads.
  TMemoryStream input;
  // The same layout with the true sizes must still inflate, which shows that the checks above
  // reject only wrong lengths.
  SetBytes(input, Le32(c) + Le32(1000) + deflated);
  TODB odb("1");
  odb.AttachStream(&input, false);
  TMemoryStream target;
  odb.ReadCompressed(target);
  EXPECT_EQ(Bytes(target), std::string(1000, 'a'));
}

namespace {

// A stream read value by value whose reads fail with the error a case gives.
class TFailingReadStream : public TStream {
public:
  // FFail runs on every read; each case gives one that throws, so the very first value read fails.
  explicit TFailingReadStream(std::function<void()> fail) : FFail(std::move(fail)) {}
  int64_t Read(void*, int64_t) override {
    FFail();
    return 0;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
  void SetSize(int64_t) override {}
  // Reports 64 bytes, yet Read never delivers any; the failure always comes from FFail.
  int64_t Size() override { return 64; }

private:
  std::function<void()> FFail;
};

// A memory stream that cannot take more bytes: its writes fail likewise.
class TFailingTarget : public TMemoryStream {
public:
  explicit TFailingTarget(std::function<void()> fail) : FFail(std::move(fail)) {}
  // Every write throws through FFail, so ReadBlock fails while copying into this target.
  int64_t Write(const void*, int64_t) override {
    FFail();
    return 0;
  }

private:
  std::function<void()> FFail;
};

}  // namespace

// A stream or memory error that a reader meets becomes the reader's error,
// damaged data with its kind; any other error is no damage and passes on as
// it is.
TEST(ODBValues, ReaderErrorsKeepTheirKind) {
  struct TCase {
    const char* Name;
    std::function<void()> Fail;
    // Whether the failure should come out as the damaged-data EODBError; false means the original
    // exception must pass through.
    bool Damaged;
  };
  const TCase cases[] = {
      {"a short read", [] { throw EReadError("Stream read error"); }, true},
      {"no memory", [] { throw std::bad_alloc(); }, true},
      {"a length beyond any string", [] { throw std::length_error("basic_string::_M_create"); }, true},
      {"no system resources", [] { throw EOutOfResources("Out of memory"); }, true},
      {"a fault of the program", [] { throw std::logic_error("program fault"); }, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFailingReadStream input(c.Fail);
    TMemoryStream block;
    // A valid four-byte block, so the target's write is the only thing that can fail.
    SetBytes(block, Le32(4) + "data");
    TFailingTarget target(c.Fail);
    // An integer from a stream read value by value; a block into a target
    // that cannot take it.
    const std::function<void(TODB&)> reads[] = {
        [&](TODB& odb) {
          odb.AttachStream(&input, false);
          odb.ReadInteger();
        },
        [&](TODB& odb) {
          odb.AttachStream(&block, false);
          odb.ReadBlock(target);
        },
    };
    for (const auto& read : reads) {
      TODB odb("1");
      if (!c.Damaged) {
        // The logic_error must arrive unchanged, not wrapped in EODBError.
        EXPECT_THROW(read(odb), std::logic_error);
        continue;
      }
      // Each failing read must end in an EODBError of kind Damaged that carries the damaged-data
      // message.
      try {
        read(odb);
        ADD_FAILURE() << "no error";
      } catch (const EODBError& e) {
        EXPECT_EQ(e.Kind(), TODBErrorKind::Damaged);
        EXPECT_EQ(e.Message(), Damaged);
        EXPECT_EQ(odb.LastError(), Damaged);
      }
    }
  }
}

TEST(ODBFile, OpenForWritingCommitAndReopen) {
  // The second name lies outside code page 1250, and so does the temporary
  // file's name made from it.
  for (const std::u16string name : {u"doc.veltrim", u"Дизайн.veltrim"}) {
    // The trace names the current file name in UTF-8 so that failure output shows which of the two
    // names failed.
    SCOPED_TRACE(Utf8(name));
    TTestFolder folder;
    const std::u16string path = folder / name;
    {
      TODB odb("1");
      // Opening for writing creates the missing destination before any write.
      odb.OpenFile(path, true);
      // A missing file is created empty at once; Commit without writes keeps it so.
      EXPECT_TRUE(TestFileExists(path));
      odb.Commit();
      EXPECT_EQ(ReadTestFile(path), "");
      // A Commit with no writes leaves no temporary file behind.
      EXPECT_EQ(FilesIn(folder.Path()).size(), 1u);

      // The first write makes a hidden temporary file beside the destination.
      odb.WriteInteger(1);
      const auto files = FilesIn(folder.Path());
      ASSERT_EQ(files.size(), 2u);
      // Two entries, the destination and the temporary file, in whichever order FindNextFileW
      // returns them.
      const std::u16string temp = files[0] == name ? files[1] : files[0];
      // rfind with position 0 checks that the temporary name starts with the first three
      // characters of the destination name.
      EXPECT_EQ(temp.rfind(name.substr(0, 3), 0), 0u) << Utf8(temp);
      // (Wine keeps the hidden attribute but not the temporary one.)
      EXPECT_NE(GetFileAttributesW(W(folder / temp)) & FILE_ATTRIBUTE_HIDDEN, 0u);
      // Until Commit, writes go only to the temporary file, and the destination stays empty.
      EXPECT_EQ(ReadTestFile(path), "");
      odb.Commit();
      // After Commit the destination holds the four bytes of 1, and the temporary file is gone.
      EXPECT_EQ(ReadTestFile(path), Le32(1));
      EXPECT_EQ(FilesIn(folder.Path()).size(), 1u);
      // The destination does not take on the temporary file's hidden attribute.
      EXPECT_EQ(GetFileAttributesW(W(path)) & FILE_ATTRIBUTE_HIDDEN, 0u);

      // Open for writing again: a second round replaces the file again.
      odb.WriteInteger(2);
      // After a Commit the next write starts a new temporary file, so the result is 2 and 3
      // without the earlier 1.
      odb.WriteInteger(3);
      odb.Commit();
      EXPECT_EQ(ReadTestFile(path), Le32(2) + Le32(3));

      // Destruction deletes an uncommitted temporary file.
      odb.WriteInteger(4);
      // The write of 4 created another temporary file.
      EXPECT_EQ(FilesIn(folder.Path()).size(), 2u);
    }
    // Only the destination remains, still holding 2 and 3; the uncommitted 4 is lost.
    EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::u16string>{name});
    EXPECT_EQ(ReadTestFile(path), Le32(2) + Le32(3));
  }
}

TEST(ODBFile, ErrorBeforeCommitKeepsTheOldContent) {
  TTestFolder folder;
  const std::u16string path = WriteTestFile(folder / "doc.odb", "old content");
  TODB odb("1");
  odb.OpenFile(path, true);
  // Starts a temporary file that holds only "new".
  odb.WriteString("new");
  // Reading at the end of the temporary file is an error: the stream resets.
  EXPECT_EQ(ErrorOf([&] { odb.ReadInteger(); }), Damaged);
  // The reset removed the temporary file and left the destination untouched.
  EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::u16string>{u"doc.odb"});
  EXPECT_EQ(ReadTestFile(path), "old content");
  // The reset left no file open: a Commit has nothing to do and another
  // program can write the file.
  EXPECT_EQ(ErrorOf([&] { odb.Commit(); }), "");
  EXPECT_EQ(ReadTestFile(path), "old content");
  // This write is expected to go through now that the stream object holds no handle to the file.
  WriteTestFile(path, "other");
}

TEST(ODBFile, LockAndWriteDenied) {
  TTestFolder folder;
  const std::u16string path = WriteTestFile(folder / "locked.odb", Le32(5));
  {
    TODB reader("1");
    // A file opened for reading lets other programs read it, but not write to it.
    reader.OpenFile(path, false);
    // Others may read the file but not write it while it is open.
    EXPECT_EQ(ReadTestFile(path), Le32(5));
    // Sharing both read and write does not help: the reader's own share mode refuses writers, so
    // this handle is invalid.
    TKernelHandle writer(
        CreateFileW(W(path), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer);
    EXPECT_EQ(reader.ReadInteger(), 5);
    // Commit is refused for a file that was opened for reading.
    EXPECT_EQ(ErrorOf([&] { reader.Commit(); }), "Źródło jest przeznaczone do odczytu."_cp);
  }
  // Another program holds the file open for writing.
  TKernelHandle other(CreateFileW(W(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  // With another handle writing, OpenFile for writing does not throw; it only records WriteDenied,
  // and writes into the temporary file still work.
  ASSERT_TRUE(other);
  TODB odb("1");
  odb.OpenFile(path, true);
  EXPECT_TRUE(odb.WriteDenied());
  odb.WriteInteger(6);
  const std::string error = ErrorOf([&] { odb.Commit(); });
  // The failure is reported at Commit, with the system's text for a sharing violation, and
  // LastError holds the same text.
  EXPECT_EQ(error, SystemErrorText(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(odb.LastError(), error);
  other.Reset();
  // The destination keeps its old content, and the temporary file has been removed.
  EXPECT_EQ(ReadTestFile(path), Le32(5));
  EXPECT_EQ(FilesIn(folder.Path()).size(), 1u);
  // A file that can be read even though it is being written elsewhere.
  other.Reset(CreateFileW(W(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr));
  // Opening for reading still succeeds while the other handle writes; WriteDenied is set here too.
  TODB reader("1");
  reader.OpenFile(path, false);
  EXPECT_TRUE(reader.WriteDenied());
  EXPECT_EQ(reader.ReadInteger(), 5);
  other.Reset();
}

TEST(ODBFile, OpenAndCommitErrors) {
  TTestFolder folder;
  TODB odb("1");
  const std::string missing = ErrorOf([&] { odb.OpenFile(folder / "missing.odb", false); });
  // The system's own file-not-found text; a failed open for reading does not create the file.
  EXPECT_EQ(missing, SystemErrorText(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(odb.LastError(), missing);
  EXPECT_FALSE(TestFileExists(folder / "missing.odb"));

  TMemoryStream memory;
  odb.AttachStream(&memory, true);
  // Commit needs a file, so an attached memory stream gives this error.
  EXPECT_EQ(ErrorOf([&] { odb.Commit(); }), "Źródło nie jest plikiem."_cp);
  // The attached stream stays attached after the error.
  odb.WriteInteger(9);
  // The error did not detach the stream: the next write still lands in memory.
  EXPECT_EQ(Bytes(memory), Le32(9));

  // A folder that does not exist: the temporary file cannot be made.
  TODB nowhere("1");
  // Opening for writing in a missing folder does not throw; WriteDenied is set, and the first
  // write fails because the temporary file cannot be created.
  nowhere.OpenFile(folder / "no\\such\\folder\\x.odb", true);
  EXPECT_TRUE(nowhere.WriteDenied());
  EXPECT_NE(ErrorOf([&] { nowhere.WriteInteger(1); }), "");
}

TEST(ODBFile, CommitNoticesVirtualStoreRedirection) {
  TTestFolder folder;
  const std::u16string path = folder / "redirected.odb";
  // A file of the same name under the virtual-store counterpart of the test folder.
  const std::u16string shadow = VirtualStorePath(folder.Path()) + u"\\redirected.odb";
  ASSERT_TRUE(ForceFolder(VirtualStorePath(folder.Path())));
  WriteTestFile(shadow, "shadow");
  TODB odb("1");
  odb.OpenFile(path, true);
  odb.WriteInteger(1);
  // Commit sees the same-named file in the virtual store and refuses with this message instead of
  // reporting success.
  EXPECT_EQ(ErrorOf([&] { odb.Commit(); }), "The file has been moved to the VirtualStore directory.");
  // Removes the shadow file and its folder, which lie outside the test folder.
  DeleteFileW(W(shadow));
  RemoveDirectoryW(W(VirtualStorePath(folder.Path())));
}

TEST(ODBFile, CountingPassAndWriteProgress) {
  TTestFolder folder;
  const std::u16string path = folder / "counted.odb";
  struct TCall {
    int32_t Position, Total;
  };
  // Two sizes, 250 and 30 items; both must give at least 30 progress calls.
  for (int items : {250, 30}) {
    // Restores the destination each round, so the checks below show that counting does not touch
    // it.
    WriteTestFile(path, "before");
    std::vector<TCall> calls;
    TODB odb("1");
    // The handler checks that it is called with this stream object and records each position and
    // total.
    odb.OnProgress = [&](TODB* sender, int32_t position, int32_t total) {
      EXPECT_EQ(sender, &odb);
      calls.push_back({position, total});
    };
    odb.OpenFile(path, true);
    const auto save = [&] {
      for (int i = 0; i < items; ++i) odb.WriteInteger(i);
    };
    // In test mode writes are only counted, here one per WriteInteger call.
    odb.SetTestMode(true);
    save();
    // Counting writes nothing, yet the temporary file exists already.
    EXPECT_EQ(odb.CountedTotal(), items);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(FilesIn(folder.Path()).size(), 2u);
    EXPECT_EQ(ReadTestFile(path), "before");
    // The real pass reports its progress against the total from the counting pass.
    odb.SetTestMode(false);
    save();
    odb.Commit();
    // Four bytes per integer: 250 items give 1000 bytes, 30 give 120.
    EXPECT_EQ(ReadTestFile(path).size(), static_cast<size_t>(items) * 4);
    ASSERT_FALSE(calls.empty());
    for (const TCall& call : calls) {
      EXPECT_LE(call.Position, call.Total);
      // For writing, the total is the number of values, not bytes.
      EXPECT_EQ(call.Total, items);
    }
    // The last report is the full count; with 30 items, at least 30 calls means one report per
    // value.
    EXPECT_EQ(calls.back().Position, items);
    EXPECT_GE(calls.size(), 30u);
  }
  // A save without counting pass reports nothing.
  TODB odb("1");
  // Without a counting pass in test mode first, OnProgress is never called.
  int calls = 0;
  odb.OnProgress = [&](TODB*, int32_t, int32_t) { ++calls; };
  odb.OpenFile(path, true);
  odb.WriteInteger(1);
  odb.Commit();
  EXPECT_EQ(calls, 0);
}

TEST(ODBFile, ReadProgress) {
  for (int values : {1000, 5}) {
    TMemoryStream memory;
    TODB odb("1");
    odb.AttachStream(&memory, true);
    for (int i = 0; i < values; ++i) odb.WriteInteger(i);
    memory.SetPosition(0);
    odb.AttachStream(&memory, false);
    std::vector<int32_t> positions;
    // For reading, positions and total are in bytes: 1000 integers give 4000.
    odb.OnProgress = [&](TODB*, int32_t position, int32_t total) {
      EXPECT_EQ(total, values * 4);
      positions.push_back(position);
    };
    for (int i = 0; i < values; ++i) odb.ReadInteger();
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back(), values * 4);
    // Positions strictly rise, so no position is reported twice.
    for (size_t i = 1; i < positions.size(); ++i) EXPECT_GT(positions[i], positions[i - 1]);
    // Even 1000 values produce at most 100 reports, and the last one is the full byte count.
    EXPECT_LE(positions.size(), 100u);
  }
}

TEST(ODBParts, GrowingMemoryStreamAndIntegerList) {
  TGrowingMemoryStream stream;
  // Size 0 on a fresh stream reserves nothing.
  stream.SetSize(0);
  EXPECT_EQ(stream.Capacity(), 0);
  stream.SetSize(10);
  // Growing reserves Headroom bytes beyond the size asked for.
  EXPECT_EQ(stream.Capacity(), 10 + TGrowingMemoryStream::Headroom);
  stream.SetSize(1000);
  stream.SetSize(0);
  EXPECT_EQ(stream.Capacity(), 10 + TGrowingMemoryStream::Headroom);
  // Headroom + 11 is one byte more than the 10 + Headroom reserved, so the stream grows to that
  // size plus Headroom: 2 * Headroom + 11.
  stream.SetSize(TGrowingMemoryStream::Headroom + 11);
  EXPECT_EQ(stream.Capacity(), 2 * TGrowingMemoryStream::Headroom + 11);

  TIntegerList list;
  // Add returns the new item's index; duplicates are kept, so the second 5 gets index 2.
  EXPECT_EQ(list.Add(5), 0);
  EXPECT_EQ(list.Add(-7), 1);
  EXPECT_EQ(list.Add(5), 2);
  EXPECT_EQ(list.Items(1), -7);
  // IndexOf gives the first match, 0, and -1 when the value is absent.
  EXPECT_EQ(list.IndexOf(5), 0);
  EXPECT_EQ(list.IndexOf(6), -1);
  // Index 3 is one past the last of three items.
  EXPECT_THROW(list.Items(3), EListError);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

// What went wrong is told by the error's kind, beside the message.
TEST(ODBFile, ErrorsCarryTheirKind) {
  TTestFolder folder;
  const std::u16string existing = WriteTestFile(folder / "existing.odb", Le32(5));
  TMemoryStream memory;
  struct TCase {
    const char* Name;
    TODBErrorKind Kind;
    std::function<void(TODB&)> Fail;
  };
  // Used by the locked case, and reset after each case so that the next one finds the file free.
  TKernelHandle holder;
  const TCase cases[] = {
      {"a missing file", TODBErrorKind::NotFound, [&](TODB& odb) { odb.OpenFile(folder / "missing.odb", false); }},
      {"a missing folder", TODBErrorKind::NotFound,
       [&](TODB& odb) { odb.OpenFile(folder / "no\\such\\x.odb", false); }},
      {"reading past the end", TODBErrorKind::Damaged,
       [&](TODB& odb) {
         odb.OpenFile(existing, false);
         odb.ReadInteger();
         odb.ReadInteger();
       }},
      {"Commit of an attached stream", TODBErrorKind::NotAFile,
       [&](TODB& odb) {
         odb.AttachStream(&memory, true);
         odb.Commit();
       }},
      {"Commit of a file opened for reading", TODBErrorKind::OpenedForReading,
       [&](TODB& odb) {
         odb.OpenFile(existing, false);
         odb.Commit();
       }},
      {"Commit of a file another program writes", TODBErrorKind::Locked,
       [&](TODB& odb) {
         // Holds the file open for writing before the stream object opens it, as
         // LockAndWriteDenied does.
         holder.Reset(CreateFileW(W(existing), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
         odb.OpenFile(existing, true);
         odb.WriteInteger(1);
         odb.Commit();
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TODB odb("1");
    try {
      c.Fail(odb);
      ADD_FAILURE() << "no error";
    } catch (const EODBError& e) {
      EXPECT_EQ(e.Kind(), c.Kind);
      // The thrown message is also the one LastError records.
      EXPECT_EQ(e.Message(), odb.LastError());
    }
    holder.Reset();
  }
  // No case changed the file; even the locked Commit left it at 5.
  EXPECT_EQ(ReadTestFile(existing), Le32(5));
}
