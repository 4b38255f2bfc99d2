// ZIP archives written in memory and read back, alone or after other bytes;
// an archive made by Info-ZIP's zip; damaged and hostile archives give the
// one clear error, of the right kind, and nothing else.
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "VeltrimTest.h"
#include "core/Cp1250.h"
#include "odb/TZipReader.h"
#include "odb/ZipWriter.h"

namespace {

// The message that Outcome expects every EZipError to carry, whatever its kind.
const std::string Damaged = "Dane w nieznanym formacie lub uszkodzone."_cp;

// Draws from mt19937 with a fixed seed, so the same seed always gives the same bytes. Each char
// keeps the low 8 bits of a 32-bit draw, so the data does not compress, and the writer stores it
// (Method 0 below).
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

// Repetitive numbered text with CRLF endings that deflates well; Lines(1) is "Instalacja
// 1=Installation 1\r\n".
std::string Lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += "Instalacja " + std::to_string(i) + "=Installation " + std::to_string(i) + "\r\n";
  return text;
}

// A writer failure fails the test through EXPECT_TRUE and yields an empty string, so the case goes
// on with empty input instead of stopping. offsetBase is the value the cases pass when the
// recorded offsets must count from the start of a prefixed file.
std::string Archive(const std::vector<TZipWriterEntry>& entries, uint64_t offsetBase = 0,
                    const std::string& comment = {}) {
  const std::optional<std::string> archive = MakeZipArchive(entries, offsetBase, comment);
  EXPECT_TRUE(archive);
  return archive.value_or("");
}

// Opens the bytes and reads every entry: the kind of the first error, none
// when all went well. The error's message is always the one the user reads.
std::optional<TZipErrorKind> Outcome(const std::string& bytes) {
  // The reader is built inside the try, so errors from opening the directory and errors from
  // reading an entry are both caught. The first throw ends the run.
  TZipMemorySource source(bytes.data(), bytes.size());
  try {
    TZipReader reader(source);
    // Reading every entry makes data errors such as a bad CRC or bad deflate data show up, not
    // just directory errors.
    for (size_t i = 0; i < reader.Entries().size(); ++i) reader.Read(i);
  } catch (const EZipError& e) {
    // A wrong message is recorded as a failure, but the kind is still returned, so the case's own
    // check also runs.
    EXPECT_EQ(e.Message(), Damaged);
    return e.Kind();
  }
  return std::nullopt;
}

// Writes little-endian, as ZIP fields are stored: 0x1234 becomes 0x34 then 0x12. The caller must
// keep at + 1 inside the string.
void Put16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

// The same for four bytes: 0x11223344 becomes 44 33 22 11.
void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The file comes from the VELTRIM_ODB_TEST_DATA folder. A missing file gives an empty string after
// a failed expectation.
std::string ReadFixture(const char* name) {
  std::ifstream in(std::string(VELTRIM_ODB_TEST_DATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(ZipArchive, RoundTripAloneAndAfterOtherBytes) {
  const std::vector<TZipWriterEntry> entries = {
      {"VeltrimRS_EN", Lines(500)},
      {"empty", ""},
      {"random.bin", RandomBytes(100000, 3)},
      {"folder/inner.txt", "Zażółć gęślą jaźń"_cp},
  };
  const std::string prefix = "MZ" + RandomBytes(70000, 4);  // longer than the end record's search
  // The ways an archive can lie in the bytes: alone, after a prefix with offsets either counted
  // from the file or from the archive, after an older archive (whose records stay in the bytes, so
  // only the last end record may be used), and with a trailing comment.
  struct TCase {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"alone", Archive(entries)},
      {"offsets from the file's start", prefix + Archive(entries, prefix.size())},
      {"offsets from the archive's start", prefix + Archive(entries)},
      {"appended twice, the last one read", prefix + Archive({{"VeltrimRS_EN", "old"}}) + Archive(entries)},
      {"with a comment after the end record", prefix + Archive(entries, prefix.size(), "Veltrim translations")},
  };
  // Each case runs every check below, and SCOPED_TRACE names the case in any failure.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TZipMemorySource source(c.Bytes.data(), c.Bytes.size());
    TZipReader reader(source);
    ASSERT_EQ(reader.Entries().size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(reader.Entries()[i].Name, entries[i].Name);
      // A plain == keeps a failure from printing 100000 bytes of contents, which EXPECT_EQ would
      // do.
      EXPECT_TRUE(reader.Read(i) == entries[i].Content) << entries[i].Name;
    }
    // Text is deflated, random bytes are stored.
    EXPECT_EQ(reader.Entries()[0].Method, 8);
    // Lines(500) repeats one pattern, so deflate shrinks it to well under a quarter of its size.
    EXPECT_LT(reader.Entries()[0].CompressedSize, entries[0].Content.size() / 4);
    EXPECT_EQ(reader.Entries()[2].Method, 0);
    // Find ignores case but matches the whole name, so the prefix "VeltrimRS_E" is not found.
    EXPECT_EQ(reader.Find("veltrimrs_en"), std::optional<size_t>(0));
    EXPECT_EQ(reader.Find("FOLDER/INNER.TXT"), std::optional<size_t>(3));
    EXPECT_EQ(reader.Find("VeltrimRS_DE"), std::nullopt);
    EXPECT_EQ(reader.Find("VeltrimRS_E"), std::nullopt);
  }
}

TEST(ZipArchive, ReadsAnArchiveMadeByInfoZip) {
  // zip -9 of VeltrimRS_EN, docs/ and docs/a.txt, then zip -0 of tiny.txt:
  // a deflated entry, a folder, stored entries, Info-ZIP's extra fields.
  const std::string fixture = ReadFixture("infozip.zip");
  // Stops here if the fixture could not be read, before the checks that depend on it.
  ASSERT_FALSE(fixture.empty());
  const std::string text = Lines(40);
  // The fixture's offsets count from its own start, so after 5005 prefix bytes the reader has to
  // work from the archive's start.
  for (const std::string& bytes : {fixture, "MZ" + RandomBytes(5000, 5) + fixture}) {
    TZipMemorySource source(bytes.data(), bytes.size());
    TZipReader reader(source);
    // VeltrimRS_EN, docs/, docs/a.txt and tiny.txt.
    ASSERT_EQ(reader.Entries().size(), 4u);
    const std::optional<size_t> english = reader.Find("VELTRIMRS_EN");
    ASSERT_TRUE(english);
    EXPECT_EQ(reader.Entries()[*english].Method, 8);
    EXPECT_TRUE(reader.Read(*english) == text);
    // A folder entry reads as empty content.
    EXPECT_EQ(reader.Read(*reader.Find("docs/")), "");
    EXPECT_EQ(reader.Read(*reader.Find("docs/a.txt")), "Plik w folderze.\n");
    EXPECT_EQ(reader.Read(*reader.Find("tiny.txt")), "ok");
  }
}

TEST(ZipArchive, DamagedAndHostileArchivesGiveTheClearError) {
  // One deflated entry; its layout: local header at 0 (30 bytes, the name,
  // the data), the directory record at L (46 bytes, the name), the end
  // record at E.
  const std::string name = "VeltrimRS_EN", text = Lines(100);
  const std::string good = Archive({{name, text}});
  ASSERT_EQ(Outcome(good), std::nullopt);
  uint32_t dataSize = 0;
  // The compressed size in the local header, at offset 18.
  std::memcpy(&dataSize, good.data() + 18, 4);
  // With the 12-byte name, L = 42 + dataSize and E = L + 58. The end record is 22 bytes, so with
  // no extra fields, no data descriptor and no comment the file is exactly E + 22, which the next
  // line checks.
  const size_t L = 30 + name.size() + dataSize, E = L + 46 + name.size();
  ASSERT_EQ(good.size(), E + 22);
  // Each case works on its own copy of the good archive, with only the one change its name gives.
  auto changed = [&](auto change) {
    std::string bytes = good;
    change(bytes);
    return bytes;
  };
  // 300 random bytes are stored, so both sizes in its directory record are 300 until the case
  // below changes one.
  const std::string bigStored = Archive({{name, RandomBytes(300, 6)}});
  using K = TZipErrorKind;
  struct TCase {
    const char* Name;
    std::string Bytes;
    TZipErrorKind Kind;
  } cases[] = {
      {"nothing", "", K::NoArchive},
      {"no archive at all", RandomBytes(100000, 7), K::NoArchive},
      {"the end record cut short", good.substr(0, good.size() - 1), K::NoArchive},
      {"a comment longer than what follows", changed([&](std::string& b) { Put16(b, E + 20, 5); }), K::NoArchive},
      {"the directory's offset past the end", changed([&](std::string& b) { Put32(b, E + 16, 0x7FFFFFF0); }),
       K::Damaged},
      {"the directory larger than the file", changed([&](std::string& b) { Put32(b, E + 12, 0x100000); }),
       K::Damaged},
      {"the directory above the cap", changed([&](std::string& b) { Put32(b, E + 12, 0x7FFFFFF0); }), K::TooLarge},
      {"more entries than records", changed([&](std::string& b) { Put16(b, E + 8, 2), Put16(b, E + 10, 2); }),
       K::Damaged},
      {"a record's signature", changed([&](std::string& b) { b[L] = 'X'; }), K::Damaged},
      {"a name past the directory", changed([&](std::string& b) { Put16(b, L + 28, 200); }), K::Damaged},
      {"the local header past the end", changed([&](std::string& b) { Put32(b, L + 42, 0x7FFFFFF0); }), K::Damaged},
      {"the local header in the directory itself", changed([&](std::string& b) { Put32(b, L + 42, L); }), K::Damaged},
      {"the data running into the directory",
       changed([&](std::string& b) { Put32(b, L + 42, 4), Put32(b, L + 20, dataSize + 1); }), K::Damaged},
      {"a huge declared size", changed([&](std::string& b) { Put32(b, L + 24, 0x7FFFFFF0); }), K::TooLarge},
      {"a size beyond deflate's ratio", changed([&](std::string& b) { Put32(b, L + 24, dataSize * 1033); }),
       K::Damaged},
      {"a size one byte longer than the data, the CRC to match", changed([&](std::string& b) {
         // The CRC is recomputed for the text plus one zero byte. Only the mismatch remains:
         // inflation yields text.size() bytes, one fewer than declared.
         const std::string longer = text + '\0';
         Put32(b, L + 24, longer.size());
         Put32(b, L + 16, crc32(0, reinterpret_cast<const Bytef*>(longer.data()), longer.size()));
       }),
       K::Damaged},
      {"a size one byte shorter than the data", changed([&](std::string& b) { Put32(b, L + 24, text.size() - 1); }),
       K::Damaged},
      {"ZIP64 markers", changed([&](std::string& b) { Put32(b, L + 24, 0xFFFFFFFF); }), K::Unsupported},
      {"a bad CRC", changed([&](std::string& b) { b[L + 16] ^= 1; }), K::Damaged},
      {"damaged deflate data", changed([&](std::string& b) { b[30 + name.size()] = '\xff'; }), K::Damaged},
      {"the local header's signature", changed([&](std::string& b) { b[0] = 'X'; }), K::Damaged},
      {"the local header's name", changed([&](std::string& b) { b[30] = 'X'; }), K::Damaged},
      {"the local header's method", changed([&](std::string& b) { Put16(b, 8, 0); }), K::Damaged},
      {"encrypted", changed([&](std::string& b) { Put16(b, L + 8, 1); }), K::Unsupported},
      {"an unknown method", changed([&](std::string& b) { Put16(b, L + 10, 12), Put16(b, 8, 12); }),
       K::Unsupported},
      {"stored with two sizes", [&] {
         std::string b = bigStored;
         // The directory record's offset in bigStored: a 30-byte header, the 12-byte name and the
         // 300 stored bytes.
         const size_t l = 30 + name.size() + 300;
         // The uncompressed size becomes 299 while the compressed size stays 300; a stored entry
         // cannot have two different sizes.
         Put32(b, l + 24, 299);
         return b;
       }(), K::Damaged},
      {"several disks", changed([&](std::string& b) { Put16(b, E + 4, 1); }), K::Unsupported},
  };
  // Each case must fail with exactly its kind; nullopt (no error) also counts as a mismatch.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Outcome(c.Bytes), std::optional<TZipErrorKind>(c.Kind));
  }
}

// Names with parent steps in either slash, drive prefixes, absolute paths, an empty name and a
// control character. Each comes second, after a good entry, so the refusal must come from the
// later entry and covers the whole archive.
TEST(ZipArchive, NamesThatLeaveTheirFolderAreRefused) {
  for (const char* name : {"../VeltrimRS_EN", "a/../../b", "..", "a\\..\\..\\b", "C:VeltrimRS_EN", "C:\\x",
                           "/etc/passwd", "\\x", "", "a\x01"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Outcome(Archive({{"fine", "x"}, {name, "x"}})), std::optional<TZipErrorKind>(TZipErrorKind::BadName));
  }
  // Names that only contain ".." inside a part, not as a whole part, are read normally.
  for (const char* name : {"a..b", "..a", "folder/file..txt", "VeltrimRS_EN"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Outcome(Archive({{name, "x"}})), std::nullopt);
  }
}
