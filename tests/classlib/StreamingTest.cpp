// Component streaming: a form read from its "TPF0" resource with child
// components, properties and events, written back to the same bytes, and
// damaged streams.
#include <memory>

#include "TestControls.h"
#include "VeltrimTest.h"
#include "classlib/FilerErrors.h"
#include "classlib/FormStreaming.h"
#include "classlib/TResourceStream.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"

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
