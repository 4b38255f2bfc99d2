// The combo box in real windows: when OnChange fires (items in another case,
// texts that are no item, cleared text, ItemIndex outside the list), the
// list's nodes kept and hidden, the size of the drop-down, its keys, the
// wheel and its private messages.
#include <cmath>
#include <string>
#include <vector>

#include "ToolkitFixture.h"
#include "common/Win32Text.h"
#include "VeltrimTest.h"
#include "controls/TGCArrowButton.h"
#include "controls/TGCComboBox.h"
#include "controls/TGCPopupForm.h"
#include "controls/TGCScrollBar.h"
#include "controls/TGCTreeView.h"

namespace {

void Type(HWND window, const std::u16string& text) {
  for (char16_t ch : text) SendMessageW(window, WM_CHAR, ch, 1);
}

struct TComboForm {
  explicit TComboForm(int width = 150) {
    Combo = F.Add<TGCComboBox>(nullptr, 20, 20, width, 24);
    Combo->SetItems({u"Polski", u"English", u"Deutsch", u"Čeština"});
    Combo->OnChange = [this](TObject*) { Changes.push_back(Combo->Text()); };
    Combo->OnClose = [this](TObject*) { ++Closes; };
    F.Show();
    PumpUntilPainted(*Combo);
  }
  ~TComboForm() { Combo->CloseDropDown(); }
  HWND Inner() { return Combo->InnerHandle(); }
  TToolkitForm F;
  TGCComboBox* Combo;
  std::vector<std::u16string> Changes;
  int Closes = 0;
};

}  // namespace

TEST(ComboBox, OnChangeFiresForItemsAndEmptyTextOnly) {
  TComboForm f;
  // Another case: the item's spelling is put in, and OnChange fires once.
  Type(f.Inner(), u"polsk");
  EXPECT_TRUE(f.Changes.empty()) << "no item yet";
  Type(f.Inner(), u"i");
  EXPECT_EQ(f.Combo->Text(), u"Polski");
  EXPECT_EQ(f.Changes, std::vector<std::u16string>{u"Polski"});
  EXPECT_EQ(f.Combo->ItemIndex(), 0);
  EXPECT_EQ(f.Combo->List().Selected(), f.Combo->List().Root()->Child(0));
  // Letters outside code page 1250 compare without case too.
  f.Changes.clear();
  f.Combo->SetText(u"čEŠTINA");
  EXPECT_EQ(f.Combo->Text(), u"Čeština");
  EXPECT_EQ(f.Changes, std::vector<std::u16string>{u"Čeština"});
  // No item: nothing; cleared: OnChange.
  f.Changes.clear();
  f.Combo->SetText(u"Klingon");
  EXPECT_TRUE(f.Changes.empty());
  EXPECT_EQ(f.Combo->ItemIndex(), -1);
  f.Combo->SetText(u"");
  EXPECT_EQ(f.Changes, std::vector<std::u16string>{u""});
}

TEST(ComboBox, ItemIndexSetsTheTextSilently) {
  TComboForm f;
  f.Combo->SetItemIndex(2);
  EXPECT_EQ(f.Combo->Text(), u"Deutsch");
  EXPECT_TRUE(f.Changes.empty());
  EXPECT_EQ(f.Combo->List().Selected(), nullptr) << "the list's selection is not moved";
  // One past the last item: empty text, nothing raised.
  f.Combo->SetItemIndex(4);
  EXPECT_EQ(f.Combo->Text(), u"");
  EXPECT_EQ(f.Combo->ItemIndex(), -1);
  EXPECT_TRUE(f.Changes.empty());
  // Typing still fires afterwards.
  Type(f.Inner(), u"English");
  EXPECT_EQ(f.Changes, std::vector<std::u16string>{u"English"});
}

TEST(ComboBox, SurplusNodesAreHiddenAndComeBack) {
  TComboForm f;
  TGCTreeNode* root = f.Combo->List().Root();
  ASSERT_EQ(root->ChildCount(), 4);
  TGCTreeNode* third = root->Child(2);
  f.Combo->SetItems({u"A", u"B"});
  EXPECT_EQ(root->ChildCount(), 4) << "kept";
  EXPECT_TRUE(root->Child(1)->NodeVisible());
  EXPECT_FALSE(root->Child(2)->NodeVisible());
  EXPECT_FALSE(root->Child(3)->NodeVisible());
  EXPECT_EQ(f.Combo->List().Rows().size(), 2u);
  f.Combo->SetItems({u"A", u"B", u"C", u"D", u"E"});
  EXPECT_EQ(root->ChildCount(), 5);
  EXPECT_EQ(root->Child(2), third) << "the same node";
  EXPECT_TRUE(third->NodeVisible());
  EXPECT_EQ(third->NodeText(0), u"C");
  EXPECT_EQ(f.Combo->List().Rows().size(), 5u);
}

TEST(ComboBox, TheDropDownTakesTheWidthAndAtMost300Pixels) {
  TComboForm f(53);
  f.Combo->DropDown();
  ASSERT_TRUE(f.Combo->DroppedDown());
  EXPECT_EQ(SendMessageW(f.Combo->Handle(), WM_GCISDROPPEDDOWN, 0, 0), 1);
  EXPECT_EQ(f.Combo->DropDownWindow().Width(), 53);
  EXPECT_EQ(f.Combo->DropDownWindow().Height(), static_cast<int>(std::ceil(f.Combo->List().ContentHeight())));
  EXPECT_EQ(GetFocus(), f.Inner()) << "the focus stays in the text";
  RECT combo{}, drop{};
  GetWindowRect(f.Combo->Handle(), &combo);
  GetWindowRect(f.Combo->DropDownWindow().Handle(), &drop);
  EXPECT_EQ(drop.left, combo.left);
  EXPECT_EQ(drop.top, combo.bottom);
  SendMessageW(f.Combo->ArrowButton().Handle(), WM_GCCLOSEDROPDOWN, 0, 0);
  EXPECT_FALSE(f.Combo->DroppedDown());
  EXPECT_EQ(f.Closes, 1);
  EXPECT_EQ(SendMessageW(f.Combo->Handle(), WM_GCISDROPPEDDOWN, 0, 0), 0);
  // A hundred items: 300 pixels, scrolled.
  std::vector<std::u16string> many;
  for (int i = 0; i < 100; ++i) many.push_back(u"Pozycja " + AnsiToWide(std::to_string(i)));
  f.Combo->SetItems(many);
  f.Combo->DropDown();
  PumpUntilPainted(f.Combo->List());
  EXPECT_GT(f.Combo->List().ContentHeight(), 300);
  EXPECT_EQ(f.Combo->DropDownWindow().Height(), 300);
  EXPECT_EQ(f.Combo->DropDownWindow().Width(), 53);
  ASSERT_NE(f.Combo->List().VerticalBar(), nullptr);
  EXPECT_TRUE(f.Combo->List().VerticalBar()->Visible());
}

TEST(ComboBox, KeysWheelAndHover) {
  TComboForm f;
  f.Combo->SetFocus();
  // Down opens and selects the first item, again the next; Up goes back.
  SendMessageW(f.Inner(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_TRUE(f.Combo->DroppedDown());
  EXPECT_EQ(f.Combo->Text(), u"Polski");
  SendMessageW(f.Inner(), WM_KEYDOWN, VK_DOWN, 0);
  SendMessageW(f.Inner(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(f.Combo->Text(), u"Deutsch");
  SendMessageW(f.Inner(), WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(f.Combo->Text(), u"English");
  EXPECT_EQ(f.Changes, (std::vector<std::u16string>{u"Polski", u"English", u"Deutsch", u"English"}));
  // Enter takes it, selected whole, and closes.
  SendMessageW(f.Inner(), WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_FALSE(f.Combo->DroppedDown());
  EXPECT_EQ(f.Closes, 1);
  EXPECT_EQ(f.Combo->SelLength(), 7);
  // Escape closes without changing the text.
  SendMessageW(f.Inner(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(f.Combo->Text(), u"Deutsch");
  SendMessageW(f.Inner(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(f.Combo->DroppedDown());
  EXPECT_EQ(f.Combo->Text(), u"Deutsch");
  // The wheel moves by one item within the list and fires OnChange.
  f.Changes.clear();
  EXPECT_TRUE(f.Combo->MouseWheelStep(true, true));
  EXPECT_EQ(f.Combo->Text(), u"Čeština");
  EXPECT_TRUE(f.Combo->MouseWheelStep(true, true));
  EXPECT_EQ(f.Combo->Text(), u"Čeština") << "the last item stays";
  EXPECT_TRUE(f.Combo->MouseWheelStep(false, true));
  EXPECT_EQ(f.Combo->Text(), u"Deutsch");
  EXPECT_EQ(f.Changes, (std::vector<std::u16string>{u"Čeština", u"Deutsch"}));
  // A point near the arrow button opens; far from both closes.
  RECT arrow{};
  GetWindowRect(f.Combo->ArrowButton().Handle(), &arrow);
  EXPECT_EQ(SendMessageW(f.Combo->ArrowButton().Handle(), WM_GCDROPDOWNHOVER, arrow.right + 10, arrow.top), 1);
  EXPECT_TRUE(f.Combo->DroppedDown());
  EXPECT_EQ(SendMessageW(f.Combo->ArrowButton().Handle(), WM_GCDROPDOWNHOVER, arrow.right + 10, arrow.bottom + 5), 1);
  EXPECT_EQ(SendMessageW(f.Combo->ArrowButton().Handle(), WM_GCDROPDOWNHOVER, arrow.right + 300, arrow.top + 400), 0);
  EXPECT_FALSE(f.Combo->DroppedDown());
}
