// Hostile PNG and TIFF files whose headers or chunks announce huge sizes:
// the image types refuse them with the codec's error, and the process's
// memory stays small, because no pixel buffer is asked for before the data
// could fill it and no chunk is ever held at the size it claims.
// The suite runs alone in its process, and each test first checks that the
// peak working set is still near the current one, so that the growth of the
// peak measured is the test's own.
#include <functional>
#include <string>

#include "PngFixtures.h"
#include "TiffFixtures.h"
#include "ProcessMemory.h"
#include "VeltrimTest.h"
#include "classlib/TPngImage.h"
#include "graphics/TPngObject.h"
#include "graphics/TTiffImage.h"

namespace {

TEST(PngMemory, HugeAnnouncedSizesAreRefusedAndStaySmall) {
  const std::string rows = Deflated(std::string(4096, '\0'));
  const struct {
    const char* Name;
    std::string Data;
    TPngErrorKind Kind;
  } cases[] = {
      // Within the image limits: 256 MB of 32-bit pixels, from 4 KB of rows.
      {"a header of 32768 x 2048 colour and alpha pixels",
       PngSignature + Header(32768, 2048, 8, 6) + Chunk("IDAT", rows) + Chunk("IEND", ""), TPngErrorKind::Truncated},
      // A text chunk is read past, never held: its claim of 2 GB is
      // checked against the data first.
      {"a text chunk that claims 2 GB",
       PngSignature + Header(1, 1, 8, 2) + Big32(0x7FFFFFF0) + "tEXtabc", TPngErrorKind::Truncated},
  };
  const struct {
    const char* Name;
    std::function<void(const std::string&)> Load;
  } types[] = {
      {"TPngObject", [](const std::string& data) { TPngObject().LoadFromMemory(data.data(), data.size()); }},
      {"TPngImage", [](const std::string& data) { TPngImage().LoadFromBytes(data); }},
  };
  for (const auto& c : cases) {
    for (const auto& type : types) {
      SCOPED_TRACE(std::string(c.Name) + " through " + type.Name);
      const TMemory before = Memory();
      // The process is fresh: its peak so far is near its current size, so
      // growth of this load shows in the peak.
      ASSERT_LT(before.Peak, before.Current + 64 * MiB);
      try {
        type.Load(c.Data);
        ADD_FAILURE() << "no error";
      } catch (const EPngError& e) {
        EXPECT_EQ(c.Kind, e.Kind()) << e.Message();
      }
      const TMemory after = Memory();
      const uint64_t growth = after.Peak > before.Peak ? after.Peak - before.Peak : 0;
      EXPECT_LT(growth, 64 * MiB) << "peak working set grew by " << growth / MiB << " MiB";
    }
  }
}

TEST(TiffMemory, SizesBeyondWhatTheStripsCanGiveAreRefusedAndStaySmall) {
  // 8192 x 8192 grey pixels, 256 MB once made 32-bit, announced by files of
  // a few hundred bytes.
  const std::string strip(16, '\0');
  for (const uint16_t compression : {1, 8}) {
    SCOPED_TRACE(compression == 1 ? "uncompressed" : "deflate");
    const std::string file = TiffFile(8192, 8192, 8, compression, strip);
    const TMemory before = Memory();
    ASSERT_LT(before.Peak, before.Current + 64 * MiB);
    try {
      TTiffImage().LoadFromMemory(file.data(), file.size());
      ADD_FAILURE() << "no error";
    } catch (const ETiffError& e) {
      EXPECT_EQ(e.Kind(), TTiffErrorKind::TooLarge) << e.Message();
    }
    const TMemory after = Memory();
    const uint64_t growth = after.Peak > before.Peak ? after.Peak - before.Peak : 0;
    EXPECT_LT(growth, 64 * MiB) << "peak working set grew by " << growth / MiB << " MiB";
  }
}

}  // namespace
