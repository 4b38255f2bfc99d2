// Component streaming: a form read from its "TPF0" resource with child
// components, properties and events, written back to the same bytes, and
// damaged or hostile streams.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "TestControls.h"
#include "VeltrimTest.h"
#include "classlib/FilerErrors.h"
#include "classlib/FormStreaming.h"
#include "classlib/TResourceStream.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "core/TPF0Format.h"

namespace {

std::string ResourceBytes(const char16_t* name) {
  TResourceStream stream(GetModuleHandleW(nullptr), name);
  return std::string(stream.Memory(), static_cast<size_t>(stream.Size()));
}

}  // namespace

TEST(FormStreaming, FormFromResourceHasChildrenPropertiesAndEvents) {
  std::unique_ptr<TStreamTestForm> form(TForm::Create<TStreamTestForm>(nullptr));
  EXPECT_EQ(form->Created, 1);
  EXPECT_EQ(form->Name(), "StreamTestForm");
  EXPECT_EQ(form->Caption(), "Okno testowe – zażółć"_cp);
  EXPECT_EQ(form->BorderStyle(), TFormBorderStyle::bsDialog);
  EXPECT_EQ(form->ClientWidth(), 300);
  EXPECT_EQ(form->ClientHeight(), 200);
  EXPECT_EQ(form->Font().Name(), "Liberation Sans");
  EXPECT_EQ(form->Font().Height(), -12);

  // Fields bound by name, children placed in their parents.
  ASSERT_NE(form->TopBox, nullptr);
  ASSERT_NE(form->InnerBox, nullptr);
  EXPECT_EQ(form->TopBox->Parent(), form.get());
  EXPECT_EQ(form->InnerBox->Parent(), form->ClientBox);
  EXPECT_EQ(form->InnerBox->Owner(), form.get());
  EXPECT_EQ(form->ActiveControl(), form->ClientBox);

  // Typed values.
  EXPECT_EQ(form->TopBox->Color(), clNavy);
  EXPECT_EQ(form->ClientBox->Color(), 0x00C0FFEE);
  EXPECT_EQ(form->TopBox->Hint(), "Górny pasek"_cp);
  EXPECT_TRUE(form->TopBox->ShowHint());
  EXPECT_EQ(form->TopBox->Label, u"Strzałka →");
  EXPECT_DOUBLE_EQ(form->TopBox->Ratio, 1.25);
  EXPECT_EQ(form->TopBox->Lines, (std::vector<std::string>{"pierwsza", "druga"}));
  EXPECT_EQ(form->InnerBox->Label, u"x\r\ny");
  EXPECT_EQ(form->InnerBox->Anchors(), akTop | akRight);
  EXPECT_EQ(form->InnerBox->Cursor(), crHandPoint);
  EXPECT_EQ(form->LeftBox->Font().Style(), fsBold | fsItalic);
  EXPECT_FALSE(form->LeftBox->ParentFont());
  EXPECT_TRUE(form->TopBox->ParentFont());
  EXPECT_EQ(form->TopBox->Font().Name(), "Liberation Sans");
  EXPECT_EQ(form->LeftBox->Margins().Left(), 5);
  EXPECT_EQ(form->LeftBox->Constraints().MinWidth(), 60);

  // Alignment after loading: top bar, left column with margins, client rest.
  EXPECT_EQ(form->TopBox->BoundsRect(), (TRect{0, 0, 300, 40}));
  EXPECT_EQ(form->LeftBox->BoundsRect(), (TRect{5, 43, 85, 200}));
  EXPECT_EQ(form->ClientBox->BoundsRect(), (TRect{88, 40, 300, 200}));

  // Non-visual components and their children.
  ASSERT_NE(form->BoxMenu, nullptr);
  EXPECT_EQ(form->TopBox->PopupMenu(), form->BoxMenu);
  ASSERT_EQ(form->BoxMenu->Items().Count(), 2);
  EXPECT_EQ(form->BoxMenu->Items().Items(0), form->OpenItem);
  EXPECT_EQ(form->OpenItem->Caption(), "Otwórz"_cp);
  EXPECT_EQ(form->CloseItem->Parent(), form->BoxMenu->Items().Items(1));
  EXPECT_FALSE(form->CloseItem->Enabled());
  EXPECT_EQ(form->Ticker->Interval(), 50u);
  EXPECT_FALSE(form->Ticker->Enabled());
  ASSERT_EQ(form->Actions->ActionCount(), 1);
  EXPECT_EQ(form->Actions->Actions(0), form->BrowseAction);
  EXPECT_EQ(form->BrowseAction->DialogCaption(), "Wybierz folder");
  ASSERT_EQ(form->Images->Count(), 1);
  EXPECT_EQ(form->Images->PngImages().Items(0)->Name, "checker");
  EXPECT_EQ(form->Images->PngImages().Items(0)->PngImage().Width(), 4);

  // Events bound to the form's methods.
  form->TopBox->Click();
  form->InnerBox->DblClick();
  form->OpenItem->Click();
  EXPECT_EQ(form->BoxClicks, 2);
  EXPECT_EQ(form->MenuClicks, 1);
  EXPECT_EQ(form->LastSender, form->OpenItem);
  EXPECT_EQ(form->TopBox->OnClick.MethodName(), "BoxClick");
}

TEST(FormStreaming, WritingGivesBackTheResourceBytes) {
  for (const char16_t* name : {u"TSTREAMTESTFORM", u"TSHOTFORM"}) {
    const std::string resource = ResourceBytes(name);
    ASSERT_EQ(resource.substr(0, 4), "TPF0");
    std::unique_ptr<TForm> form(name[1] == u'S' && name[2] == u'T' ? static_cast<TForm*>(TForm::Create<TStreamTestForm>(nullptr))
                                                                 : TForm::Create<TShotForm>(nullptr));
    EXPECT_EQ(Written(form.get()), resource) << "resource " << WideToUtf8(name);
  }
}

TEST(FormStreaming, ReadingWhatWasWrittenGivesTheSameForm) {
  std::unique_ptr<TStreamTestForm> first(TForm::Create<TStreamTestForm>(nullptr));
  const std::string bytes = Written(first.get());
  std::unique_ptr<TStreamTestForm> second(TForm::CreateNew<TStreamTestForm>(nullptr));
  ReadInto(second.get(), bytes);
  EXPECT_EQ(Written(second.get()), bytes);
  EXPECT_EQ(second->InnerBox->Parent(), second->ClientBox);
}

TEST(FormStreaming, DamagedStreamsRaiseErrorsWithoutCrashing) {
  const std::string good = ResourceBytes(u"TSTREAMTESTFORM");
  // Truncations of the stream are errors: every length in the header and
  // the first records, then every seventh.
  for (size_t length = 0; length < good.size(); length += length < 96 ? 1 : 7) {
    std::unique_ptr<TStreamTestForm> form(TForm::CreateNew<TStreamTestForm>(nullptr));
    EXPECT_THROW(ReadInto(form.get(), good.substr(0, length)), EStreamError) << "length " << length;
    EXPECT_FALSE(form->HasState(csLoading));
  }
  // Flipped bytes: an error or a form, never a crash.
  for (size_t at = 4; at < good.size(); at += 3) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0x5A);
    std::unique_ptr<TStreamTestForm> form(TForm::CreateNew<TStreamTestForm>(nullptr));
    try {
      ReadInto(form.get(), bad);
    } catch (const Exception&) {
    }
  }
}

TEST(FormStreaming, ClearErrorsForUnknownNamesAndWrongValues) {
  struct TCase {
    std::string From, To, Message;
  };
  const std::vector<TCase> cases = {
      {"\x05Ratio", "\x05Ratia", "Property Ratia does not exist"},
      {"\x08TTestBox\x07LeftBox", "\x08TNoSuchX\x07LeftBox", "Class TNoSuchX not found"},
      {"\x0A" "FormCreate", "\x0A" "FormCreat_", "Method FormCreat_ not found"},
      {"\x05" "alTop", "\x05" "alTip", "Invalid property value"},
      {"\x07\x07" "BoxMenu", "\x07\x07" "BoxMenX", "unresolved reference to 'BoxMenX'"},
  };
  const std::string good = ResourceBytes(u"TSTREAMTESTFORM");
  for (const TCase& c : cases) {
    std::string bad = good;
    const size_t at = bad.find(c.From);
    ASSERT_NE(at, std::string::npos) << c.From;
    bad.replace(at, c.From.size(), c.To);
    std::unique_ptr<TStreamTestForm> form(TForm::CreateNew<TStreamTestForm>(nullptr));
    try {
      ReadInto(form.get(), bad);
      ADD_FAILURE() << "no error for " << c.Message;
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
    }
  }
  std::unique_ptr<TStreamTestForm> form(TForm::CreateNew<TStreamTestForm>(nullptr));
  EXPECT_THROW(ReadInto(form.get(), "TPF1"), EReadError);
}

TEST(FormStreaming, FormClassWithoutResourceIsAnError) {
  class TNoResourceForm : public TForm {
  public:
    using TForm::TForm;
    const TClassInfo& ClassInfo() const override { return StaticClass(); }
    static TClassInfo& StaticClass() {
      static TClassInfo& info = DefineClass<TNoResourceForm, TForm>("TNoResourceForm", nullptr);
      return info;
    }
  };
  EXPECT_THROW(TForm::Create<TNoResourceForm>(nullptr), EResNotFound);
  std::unique_ptr<TForm> plain(TForm::Create<TForm>(nullptr));
  EXPECT_EQ(plain->ControlCount(), 0);
}

namespace {

// A menu item that counts the live ones and whose memory, once freed, stays
// filled with a pattern and is never handed out again: a later write into a
// freed item changes the pattern, so the test sees it without a checker.
class TProbeItem : public TMenuItem {
public:
  explicit TProbeItem(TComponent* owner) : TMenuItem(owner) { ++Live; }
  ~TProbeItem() override { --Live; }
  const TClassInfo& ClassInfo() const override { return StaticClass(); }
  static TClassInfo& StaticClass() {
    static TClassInfo& info = DefineClass<TProbeItem, TMenuItem>("TProbeItem", nullptr);
    return info;
  }

  static void* operator new(size_t size) {
    void* block = std::malloc(size);
    if (!block) throw std::bad_alloc();
    return block;
  }
  static void operator delete(void* block, size_t size) {
    std::memset(block, FreedByte, size);
    Freed.push_back({static_cast<unsigned char*>(block), size});
  }

  // True when no freed item was written into since it was freed; the
  // blocks are released.
  static bool FreedBlocksUntouched() {
    bool untouched = true;
    for (auto& [bytes, size] : Freed) {
      for (size_t i = 0; i < size; ++i) untouched = untouched && bytes[i] == FreedByte;
      std::free(bytes);
    }
    Freed.clear();
    return untouched;
  }

  static constexpr unsigned char FreedByte = 0xDD;
  static inline int Live = 0;
  static inline std::vector<std::pair<unsigned char*, size_t>> Freed;
};

// The record of one component in a "TPF0" stream: class, name, the
// properties' bytes, the child records.
std::string Record(const std::string& className, const std::string& name, const std::string& properties = {},
                   const std::string& children = {}) {
  std::string out;
  TPF0::PutShortString(out, className);
  TPF0::PutShortString(out, name);
  out += properties;
  TPF0::PutValueType(out, TValueType::vaNull);
  out += children;
  TPF0::PutValueType(out, TValueType::vaNull);
  return out;
}

std::string Stream(const std::string& rootRecord) { return std::string(FilerSignature, 4) + rootRecord; }

}  // namespace

// A damaged record frees the menu item it made, and the item frees the
// sub-items read into it: the reader must not touch them afterwards (it
// used to clear their loading state in freed memory).
TEST(FormStreaming, ItemsFreedWithTheirParentAreForgotten) {
  TProbeItem::StaticClass();
  std::string caption;
  TPF0::PutShortString(caption, "Caption");
  TPF0::PutAnsiString(caption, "b");
  const std::string inner = Record("TProbeItem", "B", caption, Record("TProbeItem", "B1"));
  std::string unknownProperty;
  TPF0::PutShortString(unknownProperty, "NoSuchProperty");
  TPF0::PutBoolean(unknownProperty, true);
  const std::string whole = Stream(Record("TComponent", "Root", {}, Record("TProbeItem", "A", {}, inner)));
  struct TCase {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      // The stream ends after the sub-item, inside its parent's record.
      {"truncated", whole.substr(0, whole.find(inner) + inner.size())},
      {"unknown class after", Stream(Record("TComponent", "Root", {}, Record("TProbeItem", "A", {}, inner + Record("TNoSuchItem", "C"))))},
      {"damaged sibling", Stream(Record("TComponent", "Root", {}, Record("TProbeItem", "A", {}, inner + Record("TProbeItem", "C", unknownProperty))))},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      TComponent root(nullptr);
      EXPECT_THROW(ReadInto(&root, c.Bytes), EStreamError);
      EXPECT_EQ(root.ComponentCount(), 0) << "everything the damaged record made is freed";
      EXPECT_EQ(TProbeItem::Live, 0);
      EXPECT_FALSE(root.HasState(csLoading));
    }
    EXPECT_TRUE(TProbeItem::FreedBlocksUntouched()) << "a freed item was written into";
    TProbeItem::Live = 0;
  }
}

// Records that place a menu item inside itself or inside one of its own
// sub-items are refused: the item would become its own ancestor, and
// freeing it would recurse without end.
TEST(FormStreaming, AnItemCannotBeReadIntoItsOwnSubItems) {
  TProbeItem::StaticClass();
  struct TCase {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"into itself", Stream(Record("TComponent", "Root", {}, Record("TProbeItem", "A", {}, Record("TProbeItem", "A"))))},
      {"into its sub-item",
       Stream(Record("TComponent", "Root", {}, Record("TProbeItem", "A", {}, Record("TProbeItem", "B", {}, Record("TProbeItem", "A")))))},
      {"into a deeper sub-item",
       Stream(Record("TComponent", "Root", {},
                     Record("TProbeItem", "A", {},
                            Record("TProbeItem", "B", {}, Record("TProbeItem", "C", {}, Record("TProbeItem", "A"))))))},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      TComponent root(nullptr);
      try {
        ReadInto(&root, c.Bytes);
        ADD_FAILURE() << "the stream was read";
      } catch (const EReadError& e) {
        EXPECT_NE(e.Message().find("Invalid stream format"), std::string::npos) << e.Message();
      }
      EXPECT_EQ(root.ComponentCount(), 0) << "everything the refused record made is freed";
      EXPECT_EQ(TProbeItem::Live, 0);
      // Without the refusal the items hold each other: the cycle is broken
      // here so that the failure shows instead of a crash.
      for (int i = 0; i < root.ComponentCount(); ++i)
        if (auto* item = dynamic_cast<TMenuItem*>(root.Components(i)))
          while (item->Count() > 0) item->Remove(item->Items(0));
    }
    EXPECT_TRUE(TProbeItem::FreedBlocksUntouched());
    TProbeItem::Live = 0;
  }
}
