// A damaged setup pack whose blocks announce huge sizes: the extractor fails
// with the damaged-pack message, extracts nothing, and its memory stays
// small, because sizes are bounded by the compressed bytes present and no
// buffer is cleared before the data fills it. The suite runs alone in its
// process so that the peak working set measured is this test's own.
#include <windows.h>

#include <string>
#include <vector>

#include "ProcessMemory.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Files.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "odb/TExtractor.h"
#include "odb/TODB.h"

namespace {

const std::string Damaged = "Wskazany pakiet instalacyjny jest uszkodzony."_cp;

// A pack of entries whose blocks announce `announced` bytes each and carry
// `compressed` bytes that are no deflate stream (a block of the reserved
// type): the data disproves the size at its first byte.
std::string DamagedPack(int entries, int32_t compressed, int32_t announced) {
  TMemoryStream stream;
  TODB odb("1");
  odb.AttachStream(&stream, true);
  odb.WriteInteger(entries);
  const std::string garbage(static_cast<size_t>(compressed), '\x07');
  for (int i = 0; i < entries; ++i) {
    odb.WriteString("big" + std::to_string(i) + ".bin");
    odb.WriteDouble(45000.5);
    odb.WriteInteger(compressed);
    odb.WriteInteger(announced);
    stream.WriteBuffer(garbage.data(), compressed);
  }
  return std::string(stream.Memory(), static_cast<size_t>(stream.Size()));
}

bool FolderIsEmpty(const std::u16string& folder) {
  WIN32_FIND_DATAW data;
  const TFindHandle find(FindFirstFileW(W(folder + u"\\*"), &data));
  if (!find) return true;
  bool empty = true;
  do {
    const std::u16string name = FromW(data.cFileName);
    if (name != u"." && name != u"..") empty = false;
  } while (FindNextFileW(find.Get(), &data));
  return empty;
}

TEST(DamagedPackMemory, HugeAnnouncedSizesExtractNothingAndStaySmall) {
  // 2 MiB of compressed bytes may inflate to 2 GiB at deflate's ratio of
  // 1032:1, so the first case is within the bound and fails only on the data;
  // the second announces more than its bytes could ever inflate to.
  struct TCase {
    const char* Name;
    int Entries;
    int32_t Compressed;
    int32_t Announced;
  } cases[] = {
      {"three blocks of 2 MiB announcing 2,000,000,000 bytes each", 3, 2 << 20, 2000000000},
      {"a 4 KiB block announcing the largest size", 1, 4096, 0x7FFFFFFF},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestFolder folder("dpm");
    const std::u16string pack = WriteTestFile(folder / "VeltrimSetupPack.odb", DamagedPack(c.Entries, c.Compressed, c.Announced));
    const std::u16string destination = folder / "out";
    ASSERT_TRUE(CreateDirectoryW(W(destination), nullptr));

    const TMemory before = Memory();
    // The process is fresh: its peak so far is near its current size, so
    // growth of this extraction shows in the peak.
    ASSERT_LT(before.Peak, before.Current + 64 * MiB);
    TExtractor extractor;
    int progress = 0;
    extractor.OnProgress = [&](TExtractor*, int32_t, int32_t) { ++progress; };
    std::u16string error;
    extractor.Extract(pack, destination, error, false);
    const TMemory after = Memory();

    EXPECT_EQ(Utf8(error), Utf8(AnsiToWide(Damaged)));
    EXPECT_EQ(progress, 0);
    EXPECT_TRUE(FolderIsEmpty(destination));
    const uint64_t growth = after.Peak > before.Peak ? after.Peak - before.Peak : 0;
    EXPECT_LT(growth, 64 * MiB) << "peak working set grew by " << growth / MiB << " MiB";
  }
}

}  // namespace
