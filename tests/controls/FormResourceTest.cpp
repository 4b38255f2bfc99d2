// Form layouts read from resources in both forms (a compressed block and a
// plain component stream), through the reader that the class library's form
// initialisation calls, and damaged compressed layouts that must fail with
// the stream's error and leave nothing behind.
#include <memory>
#include <random>
#include <string>

#include "VeltrimTest.h"
#include "classlib/FormStreaming.h"
#include "classlib/TForm.h"
#include "classlib/TTimer.h"
#include "common/Win32Text.h"
#include "controls/GCCommonForm.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "odb/ODBErrors.h"
#include "odb/TODB.h"

namespace {

// A form whose layout resource is compressed, one whose resource is plain,
// and a descendant of the first with no resource of its own.
class TPackedTestForm : public TForm {
public:
  explicit TPackedTestForm(TComponent* owner) : TForm(owner) {}
  VELTRIM_CLASS_INFO_DECL()
  TTimer* Ticker = nullptr;
};
VELTRIM_CLASS_INFO_IMPL(TPackedTestForm, TForm, [](TPublisher<TPackedTestForm>& p) {
  p.Field("Ticker", &TPackedTestForm::Ticker);
})

class TPlainTestForm : public TForm {
public:
  explicit TPlainTestForm(TComponent* owner) : TForm(owner) {}
  VELTRIM_CLASS_INFO_DECL()
  TTimer* Ticker = nullptr;
};
VELTRIM_CLASS_INFO_IMPL(TPlainTestForm, TForm, [](TPublisher<TPlainTestForm>& p) {
  p.Field("Ticker", &TPlainTestForm::Ticker);
})

class TInheritedTestForm : public TPackedTestForm {
public:
  explicit TInheritedTestForm(TComponent* owner) : TPackedTestForm(owner) {}
  VELTRIM_CLASS_INFO_DECL()
};
VELTRIM_CLASS_INFO_IMPL(TInheritedTestForm, TPackedTestForm, [](TPublisher<TInheritedTestForm>&) {})

// The reader installed for the time of a test.
struct TReaderInstalled {
  TReaderInstalled() { InstallFormResourceReader(); }
  ~TReaderInstalled() { RemoveFormResourceReader(); }
};

std::string ResourceBytes(const char* name) {
  HRSRC found = FindResourceW(GetModuleHandleW(nullptr), W(AnsiToWide(name)), MAKEINTRESOURCEW(10));
  if (!found) return {};
  HGLOBAL loaded = LoadResource(GetModuleHandleW(nullptr), found);
  return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(GetModuleHandleW(nullptr), found));
}

}  // namespace

TEST(FormResources, BothFormsOfResourceGiveTheirLayout) {
  const std::string packed = ResourceBytes("TPACKEDTESTFORM"), plain = ResourceBytes("TPLAINTESTFORM");
  ASSERT_FALSE(packed.empty());
  EXPECT_NE(packed.substr(0, 4), "TPF0") << "stored compressed";
  EXPECT_EQ(plain.substr(0, 4), "TPF0") << "stored plain";

  TReaderInstalled reader;
  std::unique_ptr<TPackedTestForm> a(TForm::Create<TPackedTestForm>(nullptr));
  EXPECT_EQ(a->Caption(), "Układ spakowany – zażółć"_cp);
  ASSERT_NE(a->Ticker, nullptr);
  EXPECT_EQ(a->Ticker->Interval(), 250u);
  std::unique_ptr<TPlainTestForm> b(TForm::Create<TPlainTestForm>(nullptr));
  ASSERT_NE(b->Ticker, nullptr);
  EXPECT_EQ(b->Ticker->Interval(), 500u);
  // A descendant without a resource of its own gets its parent's layout.
  std::unique_ptr<TInheritedTestForm> c(TForm::Create<TInheritedTestForm>(nullptr));
  ASSERT_NE(c->Ticker, nullptr);
  EXPECT_EQ(c->Ticker->Interval(), 250u);
  EXPECT_FALSE(ReadFormResource("TNOSUCHFORM", nullptr, c.get()));
}

TEST(FormResources, DamagedCompressedLayoutsFailWithTheStreamsError) {
  const std::string packed = ResourceBytes("TPACKEDTESTFORM");
  ASSERT_GT(packed.size(), 12u);
  struct TCase {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"truncated", packed.substr(0, packed.size() / 2)},
      {"only the sizes", packed.substr(0, 8)},
      {"compressed size too large", [&] {
         std::string b = packed;
         b[0] = static_cast<char>(0x7F), b[1] = b[2] = static_cast<char>(0x7F);
         return b;
       }()},
      {"raw size too small", [&] {
         std::string b = packed;
         b[4] = 3, b[5] = b[6] = b[7] = 0;
         return b;
       }()},
      {"raw size absurd", [&] {
         std::string b = packed;
         b[4] = b[5] = b[6] = static_cast<char>(0xFF), b[7] = 0x7F;
         return b;
       }()},
      {"bad deflate", [&] {
         std::string b = packed;
         for (size_t i = 8; i < b.size(); ++i) b[i] = static_cast<char>(0xFF);
         return b;
       }()},
      {"empty", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream stream;
    stream.WriteBuffer(c.Bytes.data(), static_cast<int64_t>(c.Bytes.size()));
    stream.SetPosition(0);
    TForm form(nullptr);
    try {
      GCReadFormStream(stream, &form);
      ADD_FAILURE() << "read a damaged layout";
    } catch (const EODBError& e) {
      EXPECT_EQ(e.Kind(), TODBErrorKind::Damaged);
      EXPECT_EQ(e.Message(), "Dane w nieznanym formacie lub uszkodzone.");
    } catch (const Exception&) {
      // The inflated bytes are no component stream: the class library's
      // reading error.
    }
  }
  // A seeded mutation run: every damaged copy reads or raises, nothing else.
  std::mt19937 random(99);
  for (int round = 0; round < 400; ++round) {
    std::string bytes = packed;
    for (int i = 0, n = 1 + static_cast<int>(random() % 4); i < n; ++i)
      bytes[random() % bytes.size()] = static_cast<char>(random());
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    TForm form(nullptr);
    try {
      GCReadFormStream(stream, &form);
    } catch (const Exception&) {
    }
  }
}

TEST(FormResources, TheCompressedLayoutInflatesToItsComponentStream) {
  // The stored block is the stream's own compressed form: the ODB stream
  // inflates it to a component stream that the class library reads.
  const std::string packed = ResourceBytes("TPACKEDTESTFORM");
  TMemoryStream source, inflated;
  source.WriteBuffer(packed.data(), static_cast<int64_t>(packed.size()));
  source.SetPosition(0);
  TODB odb("1");
  odb.AttachStream(&source, false);
  odb.ReadCompressed(inflated);
  EXPECT_EQ(source.Position(), source.Size()) << "the block fills the resource";
  ASSERT_GT(inflated.Size(), 4);
  EXPECT_EQ(std::string(inflated.Memory(), 4), "TPF0");
  EXPECT_LT(static_cast<int64_t>(packed.size()), inflated.Size());
}
