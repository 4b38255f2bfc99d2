// The popup window in real windows: its placement beside a control (the
// table of the screen's edges), showing without taking the focus, its
// window styles, Escape giving the focus back, and the thread's mouse hook
// closing popups on presses outside them, nested popups from the newest.
#include <string>

#include "ToolkitFixture.h"
#include "VeltrimTest.h"
#include "classlib/TApplication.h"
#include "controls/TGCButton.h"
#include "controls/TGCComboBox.h"
#include "controls/TGCPopupForm.h"

namespace {

int ScreenW() { return GetSystemMetrics(SM_CXSCREEN); }
int ScreenH() { return GetSystemMetrics(SM_CYSCREEN); }

RECT WindowRect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// A real left press and release at a screen point (through the system's
// input queue, so the thread's mouse hook sees it).
void ClickAt(int x, int y) {
  SetCursorPos(x, y);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof(INPUT));
}

struct TPopupFixture {
  TPopupFixture() {
    Popup = TGCPopupForm::CreatePopup(F.Form);
  }
  TToolkitForm F;
  TGCPopupForm* Popup;
};

}  // namespace

TEST(PopupForm, ItsLayoutAndWindowStyles) {
  TPopupFixture f;
  EXPECT_EQ(f.Popup->BorderStyle(), TFormBorderStyle::bsNone);
  EXPECT_TRUE(f.Popup->KeyPreview());
  EXPECT_EQ(f.Popup->Position(), TPosition::poDesigned);
  EXPECT_EQ(f.Popup->Font().Name(), "Segoe UI");
  EXPECT_TRUE(GetClassLongW(f.Popup->Handle(), GCL_STYLE) & CS_DROPSHADOW);
  EXPECT_TRUE(GetWindowLongW(f.Popup->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_TRUE(GetWindowLongW(f.Popup->Handle(), GWL_STYLE) & WS_POPUP);
}

TEST(PopupForm, PlacementKeepsItOnTheScreen) {
  const int sw = ScreenW(), sh = ScreenH();
  struct Case {
    const char* What;
    int Left, Top, Width, Height;  // the control, on the screen
    int PopupW, PopupH;            // asked (0: the control's size)
    int ExpectLeft, ExpectTop, ExpectW, ExpectH;
  } cases[] = {
      {"below a wide control", 50, 60, 100, 20, 120, 80, 50, 80, 120, 80},
      {"right of a narrow control", 50, 60, 20, 100, 120, 80, 70, 60, 120, 80},
      {"the control's size", 50, 60, 100, 20, 0, 0, 50, 80, 100, 20},
      {"a narrow control's size turned", 50, 60, 20, 100, 0, 50, 70, 60, 100, 20},
      {"near the bottom: up to the bottom, right by the control's width", 50, sh - 30, 100, 20, 120, 80, 150,
       sh - 80, 120, 80},
      {"near the right edge: back onto the screen", sw - 60, 60, 100, 20, 120, 80, sw - 120, 80, 120, 80},
      {"in the bottom-right corner: up, then left by its width", sw - 100, sh - 30, 90, 20, 120, 80, sw - 100 + 90 - 120,
       sh - 80, 120, 80},
  };
  for (const Case& c : cases) {
    TPopupFixture f;
    f.F.Form->SetBounds(c.Left, c.Top, c.Width, c.Height);
    f.F.Show();
    // As the combo box does: once to size it, once to place it.
    f.Popup->PlacePopup(f.F.Form, -1, -1, c.PopupH, c.PopupW);
    f.Popup->PlacePopup(f.F.Form, -1, -1, c.PopupH, c.PopupW);
    EXPECT_EQ(f.Popup->Left(), c.ExpectLeft) << c.What;
    EXPECT_EQ(f.Popup->Top(), c.ExpectTop) << c.What;
    EXPECT_EQ(f.Popup->Width(), c.ExpectW) << c.What;
    EXPECT_EQ(f.Popup->Height(), c.ExpectH) << c.What;
    EXPECT_EQ(f.Popup->Color(), GCColors[crMenuFill]);
  }
}

TEST(PopupForm, ShowsWithoutTakingTheFocusAndEscapeGivesItBack) {
  TPopupFixture f;
  auto* owner = f.F.Add<TGCButton>(nullptr, 10, 10, 80, 24);
  auto* inside = new TGCButton(f.Popup);
  inside->SetParent(f.Popup);
  inside->SetBounds(5, 5, 60, 24);
  f.F.Show();
  owner->SetFocus();
  ASSERT_EQ(GetFocus(), owner->Handle());
  f.Popup->ShowPopupFor(owner, -1, -1, 60, 100);
  EXPECT_TRUE(IsWindowVisible(f.Popup->Handle()));
  EXPECT_TRUE(GetWindowLongW(f.Popup->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(GetFocus(), owner->Handle()) << "the focus stays";
  EXPECT_EQ(f.Popup->FocusReturnWindow(), owner->Handle());
  ASSERT_EQ(GCOpenPopups().size(), 1u);
  EXPECT_TRUE(GCPopupMouseHookInstalled());
  EXPECT_EQ(SendMessageW(f.Popup->Handle(), WM_GCGETOWNERWINDOW, 0, 0), reinterpret_cast<LRESULT>(owner->Handle()));
  const RECT r = WindowRect(f.Popup->Handle());
  const RECT o = WindowRect(owner->Handle());
  EXPECT_EQ(r.left, o.left);
  EXPECT_EQ(r.top, o.bottom);
  // The focus inside the popup; Escape closes it and the focus goes back.
  inside->SetFocus();
  ASSERT_EQ(GetFocus(), inside->Handle());
  SendMessageW(inside->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(IsWindowVisible(f.Popup->Handle()));
  EXPECT_TRUE(GCOpenPopups().empty());
  EXPECT_FALSE(GCPopupMouseHookInstalled());
  EXPECT_EQ(GetFocus(), owner->Handle());
  // A popup for no control answers 0.
  f.Popup->ShowPopupFor(nullptr, 300, 200, 50, 50);
  EXPECT_EQ(SendMessageW(f.Popup->Handle(), WM_GCGETOWNERWINDOW, 0, 0), 0);
  EXPECT_EQ(f.Popup->Left(), 300);
  f.Popup->Close();
  EXPECT_TRUE(GCOpenPopups().empty());
}

TEST(PopupForm, PressesOutsideCloseFromTheNewest) {
  TPopupFixture f;
  f.F.Form->SetBounds(10, 10, 400, 300);
  auto* owner = f.F.Add<TGCButton>(nullptr, 10, 10, 80, 24);
  auto* elsewhere = f.F.Add<TGCButton>(nullptr, 10, 200, 80, 24);
  // A button on the older popup, and one on the newer popup opened for it.
  auto* inner = new TGCButton(f.Popup);
  inner->SetParent(f.Popup);
  inner->SetBounds(10, 10, 60, 24);
  TGCPopupForm* nested = TGCPopupForm::CreatePopup(f.F.Form);
  auto* nestedButton = new TGCButton(nested);
  nestedButton->SetParent(nested);
  nestedButton->SetBounds(5, 5, 60, 24);
  std::string clicks, closed;
  for (TGCButton* b : {owner, elsewhere, inner, nestedButton})
    b->OnClick = [&clicks, b, owner, inner, nestedButton](TObject*) {
      clicks += b == owner ? "o" : b == inner ? "i" : b == nestedButton ? "n" : "e";
    };
  f.F.Show();
  PumpUntilPainted(*owner);
  f.Popup->OnClose = [&](TObject*, TCloseAction&) { closed += "A"; };
  nested->OnClose = [&](TObject*, TCloseAction&) { closed += "B"; };
  const auto clickOn = [&](TGCButton* b, const std::string& expected) {
    const RECT r = WindowRect(b->Handle());
    ClickAt(r.left + 5, r.top + 5);
    return PumpUntil([&] { return clicks == expected; });
  };
  f.Popup->ShowPopupFor(owner, -1, -1, 150, 200);
  nested->ShowPopupFor(inner, -1, -1, 40, 100);
  PumpUntilPainted(*nestedButton);
  ASSERT_EQ(GCOpenPopups().size(), 2u);
  // Inside the newer popup: nothing closes.
  ASSERT_TRUE(clickOn(nestedButton, "n")) << clicks;
  EXPECT_EQ(closed, "");
  // On the newer popup's control (inside the older popup): nothing closes.
  ASSERT_TRUE(clickOn(inner, "ni")) << clicks;
  EXPECT_EQ(closed, "");
  // On the older popup's own control: the newer one closes, the older one
  // stays open.
  ASSERT_TRUE(clickOn(owner, "nio")) << clicks;
  EXPECT_EQ(closed, "B");
  EXPECT_TRUE(IsWindowVisible(f.Popup->Handle()));
  // Elsewhere: it closes, and the hook goes with the last popup.
  ASSERT_TRUE(clickOn(elsewhere, "nioe")) << clicks;
  EXPECT_EQ(closed, "BA");
  EXPECT_FALSE(IsWindowVisible(f.Popup->Handle()));
  EXPECT_TRUE(PumpUntil([] { return !GCPopupMouseHookInstalled(); }));
  // Both open again: a press outside both closes the newer, then the older.
  f.Popup->ShowPopupFor(owner, -1, -1, 150, 200);
  nested->ShowPopupFor(inner, -1, -1, 40, 100);
  closed.clear();
  ASSERT_TRUE(GCPopupMouseHookInstalled());
  ASSERT_EQ(GCOpenPopups().size(), 2u);
  ASSERT_TRUE(clickOn(elsewhere, "nioee")) << clicks;
  EXPECT_EQ(closed, "BA");
  EXPECT_TRUE(GCOpenPopups().empty());
  EXPECT_TRUE(PumpUntil([] { return !GCPopupMouseHookInstalled(); }));
  delete nested;
}

TEST(PopupForm, TheFocusGoesBackWhereTheControlSays) {
  struct Case {
    const char* What;
    bool Combo, TabStop, FocusInside, ToPrevious;
    bool BackToSaved;  // else to the window that had the focus
  } cases[] = {
      {"a tab stop keeps the focus", false, true, true, false, false},
      {"a control that is no tab stop gives it to the saved window", false, false, true, false, true},
      {"... unless the focus is elsewhere", false, false, false, false, false},
      {"a combo box keeps it", true, true, true, false, false},
      {"a combo box with FocusToPrevious gives it to the saved window", true, true, true, true, true},
      {"... unless the focus is elsewhere", true, true, false, true, false},
  };
  for (const Case& c : cases) {
    TPopupFixture f;
    auto* before = f.F.Add<TGCButton>(nullptr, 10, 100, 80, 24);
    TGCControl* control;
    if (c.Combo) {
      auto* combo = f.F.Add<TGCComboBox>(nullptr, 10, 10, 120, 24);
      combo->SetFocusToPrevious(c.ToPrevious);
      control = combo;
    } else {
      control = f.F.Add<TGCButton>(nullptr, 10, 10, 80, 24);
    }
    control->SetTabStop(c.TabStop);
    f.F.Show();
    if (c.FocusInside)
      control->SetFocus();
    else
      before->SetFocus();
    const HWND focus = GetFocus();
    ASSERT_NE(focus, nullptr) << c.What;
    TGCSavedFocus saved;
    saved.Window = before->Handle();
    control->SetSavedFocus(saved);
    f.Popup->ShowPopupFor(control, -1, -1, 60, 100);
    EXPECT_EQ(f.Popup->FocusReturnWindow(), c.BackToSaved ? before->Handle() : focus) << c.What;
    f.Popup->Close();
  }
}

TEST(PopupForm, TransparentControlsOnItStandOnTheMenuFill) {
  TPopupFixture f;
  auto* onPopup = new TGCButton(f.Popup);
  onPopup->SetParent(f.Popup);
  onPopup->SetTransparent(true);
  auto* onForm = f.F.Add<TGCButton>(nullptr, 10, 10, 80, 24);
  onForm->SetTransparent(true);
  EXPECT_EQ(static_cast<TGCColor>(onPopup->RootBackground()), GCColors[crMenuFill]);
  EXPECT_EQ(static_cast<TGCColor>(onForm->RootBackground()), GCColors[crWindowFill]);
  // Opaque ones keep their own colour.
  onPopup->SetTransparent(false);
  onPopup->SetColor(0x00123456);
  EXPECT_EQ(onPopup->RootBackground(), 0x00123456);
}
