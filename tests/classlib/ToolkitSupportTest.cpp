// What the custom-drawn controls need from the class library: UTF-16
// captions and hints (streamed and translated without losing letters), the
// notice before a container's list of children changes, the z-order hook,
// hint windows that show after the pointer rests and go when it leaves, and
// PNG collections that forms stream and controls name.
#include <memory>

#include "TestControls.h"
#include "VeltrimTest.h"
#include "classlib/FilerErrors.h"
#include "classlib/FormStreaming.h"
#include "classlib/TApplication.h"
#include "classlib/THintWindow.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "localisation/TranslateWindow.h"

namespace {

std::unique_ptr<TForm> NewForm(int width = 400, int height = 300) {
  std::unique_ptr<TForm> form(TForm::CreateNew<TForm>(nullptr));
  form->SetBorderStyle(TFormBorderStyle::bsNone);
  form->SetPosition(TPosition::poDesigned);
  form->SetBounds(40, 40, width, height);
  return form;
}

template <class T>
T* Child(TForm* owner, TWinControl* parent, TRect bounds) {
  auto* box = new T(owner);
  box->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
  box->SetParent(parent);
  return box;
}

// A translation table of a few entries; other texts come back unchanged.
struct TTableHook {
  std::vector<std::string> Asked;
  TTableHook() {
    SetTextTranslationHook([this](const std::string& text) {
      Asked.push_back(text);
      static const std::pair<std::string, std::string> table[] = {
          {"Zapisz", "Save"}, {"Zapisuje plik", "Saves the file"}, {"Góra"_cp, "Top"}, {"Wyjście"_cp, "Exit"}};
      for (auto& [pl, en] : table)
        if (pl == text) return en;
      return text;
    });
  }
  ~TTableHook() { SetTextTranslationHook(nullptr); }
};

}  // namespace

TEST(WideTexts, TranslationKeepsLettersOutsideTheCodePage) {
  TTableHook hook;
  struct Case {
    std::u16string Text, Expected;
  } cases[] = {
      {u"Zapisz", u"Save"},
      {u"Góra", u"Top"},
      {u"Wyjście", u"Exit"},
      {u"Nieznany tekst", u"Nieznany tekst"},
      // Not a key of any code page 1250 table: unchanged, and never asked
      // for as a text with "?" in place of its letters.
      {u"Zapisz Ω", u"Zapisz Ω"},
      {u"日本", u"日本"},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(TranslateWideText(c.Text), c.Expected) << WideToAnsi(c.Text);
  for (const std::string& asked : hook.Asked) EXPECT_EQ(asked.find('?'), std::string::npos) << asked;
}

TEST(WideTexts, WalkTranslatesCaptionsAndHintsOfBothKinds) {
  auto form = NewForm();
  auto* wide = Child<TIconBox>(form.get(), form.get(), {0, 0, 50, 20});
  auto* foreign = Child<TIconBox>(form.get(), form.get(), {0, 30, 50, 20});
  auto* narrow = Child<TTestBox>(form.get(), form.get(), {0, 60, 50, 20});
  wide->SetWideCaption(u"Zapisz");
  wide->SetWideHint(u"Zapisuje plik");
  foreign->SetWideCaption(u"Wyjście Ω");
  foreign->SetWideHint(u"Góra");
  narrow->SetCaption("Zapisz");
  narrow->SetHint("Wyjście"_cp);
  {
    TTableHook hook;
    TranslateWindowTexts(form.get());
  }
  EXPECT_EQ(wide->WideCaption(), u"Save");
  EXPECT_EQ(wide->WideHint(), u"Saves the file");
  EXPECT_EQ(foreign->WideCaption(), u"Wyjście Ω");
  EXPECT_EQ(foreign->WideHint(), u"Top");
  // A control of the class library keeps its caption (not a label), but
  // its hint is translated.
  EXPECT_EQ(narrow->Caption(), "Zapisz");
  EXPECT_EQ(narrow->Hint(), "Exit");
}

TEST(WideTexts, UTF16TextsSurviveAStreamAndNarrowOnesStayNarrow) {
  auto form = NewForm();
  form->SetName("Form");
  auto* box = Child<TIconBox>(form.get(), form.get(), {0, 0, 50, 20});
  box->SetName("Box");
  box->SetWideCaption(u"Zażółć Ω");
  box->SetWideHint(u"Wskazówka|długa");
  auto* plain = Child<TTestBox>(form.get(), form.get(), {0, 30, 50, 20});
  plain->SetName("Plain");
  plain->SetCaption("Pole"_cp);
  // The ANSI view of a UTF-16 caption marks what the code page lacks.
  EXPECT_EQ(box->Caption(), "Zażółć ?"_cp);
  const std::string bytes = Written(form.get());
  // Only the text with a letter outside the code page is written as UTF-16.
  const std::u16string omega = u"Ω";
  EXPECT_NE(bytes.find(std::string(reinterpret_cast<const char*>(omega.data()), 2)), std::string::npos);
  EXPECT_NE(bytes.find("Wskaz"), std::string::npos);

  auto copy = NewForm();
  auto* readBox = Child<TIconBox>(copy.get(), copy.get(), {0, 0, 1, 1});
  readBox->SetName("Box");
  auto* readPlain = Child<TTestBox>(copy.get(), copy.get(), {0, 0, 1, 1});
  readPlain->SetName("Plain");
  ReadInto(copy.get(), bytes);
  EXPECT_EQ(readBox->WideCaption(), u"Zażółć Ω");
  EXPECT_EQ(readBox->WideHint(), u"Wskazówka|długa");
  EXPECT_EQ(readPlain->Caption(), "Pole"_cp);
  EXPECT_EQ(ShortHint(readBox->WideHint()), u"Wskazówka");
}

namespace {

// Records the list notices with what the list held when each arrived.
class TListWatcher : public TTestBox {
public:
  using TTestBox::TTestBox;
  struct TNote {
    TControl* Control;
    TWinControl* Parent;
    bool Inserting;
    bool AlreadyInList;
  };
  std::vector<TNote> Changing;
  void WndProc(TMessage& m) override {
    if (m.Msg == CM_CONTROLLISTCHANGING) {
      auto* change = reinterpret_cast<TControlListChanging*>(m.WParam);
      Changing.push_back({change->Control, change->Parent, change->Inserting, change->Parent->ContainsControl(change->Control)});
    }
    TTestBox::WndProc(m);
  }
};

}  // namespace

TEST(ControlList, ContainersHearBeforeTheirListsChange) {
  auto form = NewForm();
  auto* outer = Child<TListWatcher>(form.get(), form.get(), {0, 0, 200, 200});
  auto* inner = Child<TListWatcher>(form.get(), outer, {10, 10, 100, 100});
  outer->Changing.clear();
  auto* box = Child<TTestBox>(form.get(), inner, {0, 0, 10, 10});
  // Both the container and the one above it hear, before the insertion.
  for (TListWatcher* w : {inner, outer}) {
    ASSERT_EQ(w->Changing.size(), 1u);
    EXPECT_EQ(w->Changing[0].Control, box);
    EXPECT_EQ(w->Changing[0].Parent, inner);
    EXPECT_TRUE(w->Changing[0].Inserting);
    EXPECT_FALSE(w->Changing[0].AlreadyInList);
  }
  box->SetParent(nullptr);
  for (TListWatcher* w : {inner, outer}) {
    ASSERT_EQ(w->Changing.size(), 2u);
    EXPECT_FALSE(w->Changing[1].Inserting);
    EXPECT_TRUE(w->Changing[1].AlreadyInList);  // still there when told
  }
  delete box;
}

TEST(ZOrder, BringToFrontAndSendToBackGoThroughTheOverridableHook) {
  auto form = NewForm();
  auto* a = Child<TIconBox>(form.get(), form.get(), {0, 0, 50, 50});
  auto* b = Child<TIconBox>(form.get(), form.get(), {20, 20, 50, 50});
  form->HandleNeeded();
  a->BringToFront();
  EXPECT_EQ(a->ZOrderMoves, std::vector<bool>{true});
  EXPECT_EQ(form->Controls(form->ControlCount() - 1), a);
  EXPECT_EQ(GetWindow(form->Handle(), GW_CHILD), a->Handle());  // top of the windows
  a->SendToBack();
  EXPECT_EQ((a->ZOrderMoves), (std::vector<bool>{true, false}));
  EXPECT_EQ(form->Controls(0), a);
  EXPECT_EQ(GetWindow(form->Handle(), GW_CHILD), b->Handle());
  EXPECT_TRUE(b->ZOrderMoves.empty());
}

TEST(Hints, AHintShowsAfterThePauseAndGoesOnLeave) {
  const unsigned pause = Application().HintPause;
  Application().HintPause = 150;
  auto form = NewForm();
  auto* box = Child<TIconBox>(form.get(), form.get(), {20, 20, 120, 80});
  box->SetShowHint(true);
  box->SetWideHint(u"Zapisuje plik – Ω|a longer text");
  auto* silent = Child<TTestBox>(form.get(), form.get(), {200, 20, 120, 80});
  form->Show();
  PumpMessages();
  const TPoint outside = form->ClientToScreen({380, 280});
  SetCursorPos(outside.X, outside.Y);
  PumpUntil([&] { return !box->MouseInClient(); });

  const TPoint inside = box->ClientToScreen({40, 30});
  SetCursorPos(inside.X, inside.Y);
  ASSERT_TRUE(PumpUntil([&] { return box->MouseInClient(); }));
  const DWORD entered = GetTickCount();
  ASSERT_TRUE(PumpUntil([] { return HintManager().Window().Showing(); }));
  // Timers never fire early; the tick count has a coarse step.
  EXPECT_GE(GetTickCount() - entered + 20, 150u);
  THintWindow& hint = HintManager().Window();
  EXPECT_EQ(hint.Text(), u"Zapisuje plik – Ω");
  RECT r;
  GetWindowRect(hint.Handle(), &r);
  EXPECT_GT(r.right - r.left, 20);
  EXPECT_GE(r.top, inside.Y);  // below the pointer
  EXPECT_LT(r.top, inside.Y + 60);
  EXPECT_NE(GetForegroundWindow(), hint.Handle());

  // Leaving hides it; a control without a hint shows none.
  const TPoint other = silent->ClientToScreen({40, 30});
  SetCursorPos(other.X, other.Y);
  EXPECT_TRUE(PumpUntil([] { return !HintManager().Window().Showing(); }));
  EXPECT_EQ(HintManager().HintControl(), nullptr);

  // Back on the control, a press hides the hint before it shows.
  SetCursorPos(inside.X, inside.Y);
  ASSERT_TRUE(PumpUntil([&] { return HintManager().HintControl() == box; }));
  SendMessageW(box->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30));
  SendMessageW(box->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(40, 30));
  EXPECT_EQ(HintManager().HintControl(), nullptr);
  EXPECT_FALSE(HintManager().Window().Showing());
  SetCursorPos(outside.X, outside.Y);
  PumpMessages();
  Application().HintPause = pause;
}

TEST(Hints, ADestroyedControlTakesItsPendingHintWithIt) {
  const unsigned pause = Application().HintPause;
  Application().HintPause = 100;
  auto form = NewForm();
  auto* box = Child<TIconBox>(form.get(), form.get(), {20, 20, 120, 80});
  box->SetShowHint(true);
  box->SetWideHint(u"Znika");
  form->Show();
  PumpMessages();
  const TPoint inside = box->ClientToScreen({40, 30});
  SetCursorPos(inside.X, inside.Y);
  ASSERT_TRUE(PumpUntil([&] { return HintManager().HintControl() == box; }));
  delete box;
  EXPECT_EQ(HintManager().HintControl(), nullptr);
  // The pause passes with nothing to show.
  const DWORD start = GetTickCount();
  PumpUntil([&] { return GetTickCount() - start > 300; });
  EXPECT_FALSE(HintManager().Window().Showing());
  Application().HintPause = pause;
}

TEST(PngCollections, AFormStreamsItsCollectionAndControlsNameIt) {
  std::unique_ptr<TImagesTestForm> form(TForm::Create<TImagesTestForm>(nullptr));
  ASSERT_NE(form->Icons, nullptr);
  // Named before the collection in the stream: bound once both are read.
  EXPECT_EQ(form->IconBox->ImagesPng(), form->Icons);
  EXPECT_EQ(form->IconBox->WideCaption(), u"Zapisz");
  const TPngImageCollection& icons = *form->Icons;
  ASSERT_EQ(icons.Count(), 2);
  EXPECT_EQ(icons.IndexOfName("HOLES"), 1);
  EXPECT_EQ(icons.IndexOfName("none"), -1);
  EXPECT_EQ(icons.Image(2), nullptr);
  EXPECT_EQ(icons.Image(-1), nullptr);
  const TPngImage* accent = icons.Image(0);
  ASSERT_NE(accent, nullptr);
  EXPECT_EQ(accent->Width(), 2);
  const auto* px = reinterpret_cast<const uint8_t*>(accent->Bitmap().ScanLine(1));
  EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}), (std::vector<int>{0x0B, 0x69, 0xF4, 255}));
  const auto* holes = reinterpret_cast<const uint8_t*>(icons.Image(1)->Bitmap().ScanLine(0));
  EXPECT_EQ(holes[4 + 3], 0);  // the middle pixel is transparent

  // Written and read again: same pictures, same reference.
  const std::string bytes = Written(form.get());
  std::unique_ptr<TImagesTestForm> copy(TForm::CreateNew<TImagesTestForm>(nullptr));
  ReadInto(copy.get(), bytes);
  ASSERT_NE(copy->Icons, nullptr);
  EXPECT_EQ(copy->IconBox->ImagesPng(), copy->Icons);
  EXPECT_EQ(copy->Icons->Items().Items(1)->Data(), icons.Items().Items(1)->Data());

  // The collection goes first: the control forgets it.
  delete form->Icons;
  EXPECT_EQ(form->IconBox->ImagesPng(), nullptr);
}

TEST(PngCollections, ADamagedPictureInAStreamIsAnErrorAndAddsNothing) {
  std::unique_ptr<TImagesTestForm> form(TForm::Create<TImagesTestForm>(nullptr));
  std::string bytes = Written(form.get());
  // Break the second picture's header chunk.
  const size_t first = bytes.find("IHDR");
  const size_t second = bytes.find("IHDR", first + 4);
  ASSERT_NE(second, std::string::npos);
  bytes[second + 5] = '\x7F';
  std::unique_ptr<TImagesTestForm> copy(TForm::CreateNew<TImagesTestForm>(nullptr));
  EXPECT_ANY_THROW(ReadInto(copy.get(), bytes));
  // Direct adds of bad bytes leave the collection as it was.
  TPngImageCollection images(nullptr);
  EXPECT_ANY_THROW(images.AddPng("not a picture"));
  EXPECT_ANY_THROW(images.AddPng(std::string("\x89PNG\r\n\x1a\n", 8)));
  EXPECT_EQ(images.Count(), 0);
}
