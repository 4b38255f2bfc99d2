// The window walk of the localisation: form caption, hints and menu items
// are translated once each, toolkit captions through registered translators.
#include <algorithm>
#include <memory>

#include "TestControls.h"
#include "VeltrimTest.h"
#include "common/Translation.h"
#include "core/Cp1250.h"
#include "localisation/GCLocalisation.h"
#include "localisation/TranslateWindow.h"

TEST(TranslateWindow, WalkTranslatesCaptionsHintsAndMenusOnce) {
  int calls = 0;
  SetTextTranslationHook([&](const std::string& text) {
    ++calls;
    return text.empty() ? text : "[" + text + "]";
  });
  std::unique_ptr<TStreamTestForm> form(TForm::Create<TStreamTestForm>(nullptr));
  // The same control met twice (owned by the form and child of a panel).
  // The translator stays registered after the test: it keeps its own list.
  auto seenList = std::make_shared<std::vector<TComponent*>>();
  RegisterCaptionTranslator([seenList](TComponent* c) {
    seenList->push_back(c);
    return false;
  });
  const std::vector<TComponent*>& seen = *seenList;
  TranslateWindowTexts(form.get());
  SetTextTranslationHook(nullptr);
  EXPECT_EQ(form->Caption().substr(0, 6), "[Okno ");
  EXPECT_EQ(form->TopBox->Hint(), "[Górny pasek]"_cp);
  EXPECT_EQ(form->OpenItem->Caption(), "[Otwórz]"_cp);
  EXPECT_EQ(form->OpenItem->Hint(), "[Otwiera plik]");
  EXPECT_EQ(form->CloseItem->Caption(), "[Zamknij]");
  EXPECT_EQ(form->InnerBox->Hint(), "");
  EXPECT_EQ(std::count(seen.begin(), seen.end(), form->InnerBox), 1);
  EXPECT_TRUE(WindowWalkVisited(form->InnerBox));
  // A second walk changes nothing.
  TranslateWindowTexts(form.get());
  EXPECT_EQ(form->OpenItem->Caption(), "[Otwórz]"_cp);
  EXPECT_GT(calls, 0);
  // A destroyed component leaves the visited list.
  TTestBox* inner = form->InnerBox;
  delete inner;
  EXPECT_FALSE(WindowWalkVisited(inner));
}

TEST(TranslateWindow, NothingWithoutATranslationFile) {
  SetTextTranslationHook([](const std::string& text) { return "[" + text + "]"; });
  std::unique_ptr<TStreamTestForm> form(TForm::Create<TStreamTestForm>(nullptr));
  TranslateWindow(form.get());
  SetTextTranslationHook(nullptr);
  EXPECT_EQ(form->TopBox->Hint(), "Górny pasek"_cp);
}
