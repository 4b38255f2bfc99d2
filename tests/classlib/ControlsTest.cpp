// Controls and forms on real windows: alignment and anchors, tab order and
// focus, notifications of enabled, visible and font changes, mouse enter and
// leave, modal results, popup menus and timers.
#include <functional>
#include <memory>
#include <stdexcept>

#include "TestControls.h"
#include "VeltrimTest.h"
#include "classlib/ControlHelpers.h"
#include "classlib/TApplication.h"
#include "classlib/TOpenDialog.h"
#include "classlib/TPageControl.h"
#include "common/CaughtErrors.h"
#include "common/Win32Text.h"
#include "core/TStringList.h"

namespace {

// Returns an ownerless form that the caller's unique_ptr frees, together with every control it
// owns. Without a border, a 400 x 300 form gives its children a 400 x 300 area, which the expected
// rectangles rely on.
std::unique_ptr<TForm> NewForm(int width = 400, int height = 300) {
  std::unique_ptr<TForm> form(TForm::CreateNew<TForm>(nullptr));
  form->SetBorderStyle(TFormBorderStyle::bsNone);
  form->SetPosition(TPosition::poDesigned);
  form->SetBounds(50, 50, width, height);
  return form;
}

// Bounds are set before the alignment, so an aligned box keeps the dimension its alignment does
// not set, such as the 30-pixel height of an alTop box. The form owns and frees the box.
TTestBox* Box(TForm* owner, TWinControl* parent, TRect bounds, TAlign align = TAlign::alNone) {
  auto* box = new TTestBox(owner);
  box->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
  box->SetAlign(align);
  box->SetParent(parent);
  return box;
}

}  // namespace

TEST(Controls, AlignmentAndAnchorsFollowTheParentsSize) {
  auto form = NewForm(400, 300);
  TTestBox* top = Box(form.get(), form.get(), {0, 0, 10, 30}, TAlign::alTop);
  TTestBox* bottom = Box(form.get(), form.get(), {0, 0, 10, 20}, TAlign::alBottom);
  TTestBox* right = Box(form.get(), form.get(), {0, 0, 50, 10}, TAlign::alRight);
  TTestBox* client = Box(form.get(), form.get(), {0, 0, 10, 10}, TAlign::alClient);
  // The client box is switched from alClient to anchors on all four sides, so it stretches by
  // however much the form grows.
  client->SetAlign(TAlign::alNone);
  client->SetBounds(10, 40, 100, 100);
  client->SetAnchors(akLeft | akTop | akRight | akBottom);
  TTestBox* corner = Box(form.get(), form.get(), {300, 200, 340, 230});
  corner->SetAnchors(akRight | akBottom);
  // Real windows, not shown: hiding a shown window costs seconds under Xvfb.
  form->HandleNeeded();
  // The alRight box fills the height left between the top strip (30) and the bottom strip
  // (starting at 280), giving 350..400 by 30..280.
  EXPECT_EQ(top->BoundsRect(), (TRect{0, 0, 400, 30}));
  EXPECT_EQ(bottom->BoundsRect(), (TRect{0, 280, 400, 300}));
  EXPECT_EQ(right->BoundsRect(), (TRect{350, 30, 400, 280}));

  form->SetBounds(50, 50, 500, 350);
  // Messages are pumped so any realignment that follows the window's resize has run before
  // checking.
  PumpMessages();
  EXPECT_EQ(top->BoundsRect(), (TRect{0, 0, 500, 30}));
  EXPECT_EQ(bottom->BoundsRect(), (TRect{0, 330, 500, 350}));
  EXPECT_EQ(right->BoundsRect(), (TRect{450, 30, 500, 330}));
  // The form grew by 100 x 50: the client box at 10,40 to 110,140 becomes 210,190, and the corner
  // box, anchored right and bottom, moves by the same amounts.
  EXPECT_EQ(client->BoundsRect(), (TRect{10, 40, 210, 190}));
  EXPECT_EQ(corner->BoundsRect(), (TRect{400, 250, 440, 280}));
  // The real windows are where the controls say.
  RECT r;
  GetWindowRect(corner->Handle(), &r);
  // Converts the screen rectangle into form client coordinates, treating the RECT as two POINTs.
  MapWindowPoints(nullptr, form->Handle(), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 400);
  EXPECT_EQ(r.top, 250);

  // Constraints limit the size the alignment gives; margins keep distance.
  right->Constraints().SetMaxHeight(100);
  // The alignment would give the right box 300 pixels of height; the constraint caps it at 100.
  EXPECT_EQ(right->Height(), 100);
  top->SetAlignWithMargins(true);
  // A margin of 3 on every side shrinks the 500-wide strip to 3..497 and shifts it down by 3,
  // keeping its height of 30.
  EXPECT_EQ(top->BoundsRect(), (TRect{3, 3, 497, 33}));
  // A hidden control takes no room.
  top->Hide();
  EXPECT_EQ(right->Top(), 0);
}

TEST(Controls, TabOrderByPositionInReadingOrderAndPerPage) {
  auto form = NewForm();
  // Two rows: the second box starts lower than the first but inside its
  // height, so they share a row and go left to right.
  TTestBox* b = Box(form.get(), form.get(), {200, 10, 260, 40});
  TTestBox* a = Box(form.get(), form.get(), {10, 20, 60, 50});
  TTestBox* d = Box(form.get(), form.get(), {150, 100, 200, 130});
  TTestBox* c = Box(form.get(), form.get(), {10, 100, 60, 130});
  auto* pages = new TPageControl(form.get());
  pages->SetBounds(10, 150, 300, 140);
  pages->SetParent(form.get());
  auto* page1 = new TTabSheet(form.get());
  page1->SetCaption("Jeden");
  page1->SetPageControl(pages);
  auto* page2 = new TTabSheet(form.get());
  page2->SetPageControl(pages);
  TTestBox* p1b = Box(form.get(), page1, {100, 10, 150, 40});
  TTestBox* p1a = Box(form.get(), page1, {10, 10, 50, 40});
  TTestBox* p2b = Box(form.get(), page2, {10, 60, 50, 90});
  TTestBox* p2a = Box(form.get(), page2, {10, 10, 50, 40});
  SetTabOrderByPosition(form.get());
  // a starts at 20, inside b's 10..40, so they share a row and a (left 10) comes before b (left
  // 200). c and d form the next row, and the page control comes after them.
  EXPECT_EQ(a->TabOrder(), 0);
  EXPECT_EQ(b->TabOrder(), 1);
  EXPECT_EQ(c->TabOrder(), 2);
  EXPECT_EQ(d->TabOrder(), 3);
  EXPECT_EQ(pages->TabOrder(), 4);
  EXPECT_EQ(page1->TabOrder(), 0);  // pages keep their own order
  EXPECT_EQ(page2->TabOrder(), 1);
  // Each tab sheet numbers its own children from 0. On page 2, p2b at 60 lies below p2a's 10..40,
  // so it comes second.
  EXPECT_EQ(p1a->TabOrder(), 0);
  EXPECT_EQ(p1b->TabOrder(), 1);
  EXPECT_EQ(p2a->TabOrder(), 0);
  EXPECT_EQ(p2b->TabOrder(), 1);
  // ParentForm climbs through the tab sheet and the page control to the form; given null, it
  // returns null.
  EXPECT_EQ(ParentForm(p2b), form.get());
  EXPECT_EQ(ParentForm(nullptr), nullptr);
}

TEST(Controls, TabMovesTheFocusInTabOrder) {
  auto form = NewForm();
  TTestBox* first = Box(form.get(), form.get(), {10, 10, 60, 40});
  TTestBox* skipped = Box(form.get(), form.get(), {70, 10, 120, 40});
  TTestBox* second = Box(form.get(), form.get(), {130, 10, 180, 40});
  TTestBox* disabled = Box(form.get(), form.get(), {190, 10, 240, 40});
  // skipped gets no tab stop and disabled cannot take focus, so only first and second take part in
  // tabbing.
  for (TTestBox* box : {first, second, disabled}) box->SetTabStop(true);
  disabled->SetEnabled(false);
  int entered = 0;
  second->OnEnter = [&](TObject*) { ++entered; };
  form->Show();
  PumpMessages();
  EXPECT_TRUE(first->Focused());
  EXPECT_EQ(form->ActiveControl(), first);
  // Tab is sent as a key-down to the focused control, moving focus forward and firing second's
  // OnEnter once.
  SendMessageW(first->Handle(), WM_KEYDOWN, VK_TAB, 0);
  EXPECT_TRUE(second->Focused());
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(form->ActiveControl(), second);
  SendMessageW(second->Handle(), WM_KEYDOWN, VK_TAB, 0);  // wraps past the disabled one
  EXPECT_TRUE(first->Focused());
  // With only first and second focusable, stepping away from first lands on second, not on the
  // skipped box.
  form->SelectNext(first, false, true);
  EXPECT_TRUE(second->Focused());
  EXPECT_FALSE(skipped->Focused());
  // With KeyPreview the form sees the key first and can take it.
  form->SetKeyPreview(true);
  // Setting the key to 0 in the previewing handler swallows it, so focus stays on second.
  form->OnKeyDown = [](TObject*, uint16_t& key, TShiftState) {
    if (key == VK_TAB) key = 0;
  };
  SendMessageW(second->Handle(), WM_KEYDOWN, VK_TAB, 0);
  EXPECT_TRUE(second->Focused());
}

TEST(Controls, TheFormOfNestedControlsRecordsTheirFocusAndPreviewsTheirKeys) {
  auto form = NewForm();
  TTestBox* panel = Box(form.get(), form.get(), {10, 10, 200, 200});
  TTestBox* inner = Box(form.get(), panel, {10, 10, 60, 40});
  TTestBox* loose = Box(form.get(), nullptr, {0, 0, 10, 10});
  inner->SetTabStop(true);
  EXPECT_EQ(inner->ParentForm(), form.get());
  EXPECT_EQ(panel->ParentForm(), form.get());
  // The member ParentForm of a form is null, while the free ParentForm function returns the form
  // itself.
  EXPECT_EQ(form->ParentForm(), nullptr);
  EXPECT_EQ(loose->ParentForm(), nullptr);
  EXPECT_EQ(ParentForm(form.get()), form.get());
  EXPECT_EQ(ParentForm(loose), nullptr);

  int panelEntered = 0, innerEntered = 0;
  panel->OnEnter = [&](TObject*) { ++panelEntered; };
  inner->OnEnter = [&](TObject*) { ++innerEntered; };
  form->Show();
  PumpMessages();
  EXPECT_TRUE(inner->Focused());
  // The first focus goes to the tab-stop box inside the panel; the panel itself is never entered.
  EXPECT_EQ(form->ActiveControl(), inner);  // found past the panel
  EXPECT_EQ(innerEntered, 1);
  EXPECT_EQ(panelEntered, 0);

  std::u16string formChars, innerChars;
  int formKeyDowns = 0;
  // The previewing form can replace a character or drop it before the control sees it. Traced:
  // with preview on, 'a' becomes 'b' for the inner box, and 'x' becomes 0 and never arrives. That
  // gives "ax" for the form and "ab" for the inner box.
  form->OnKeyPress = [&](TObject*, char16_t& ch) {
    formChars += ch;
    if (ch == u'x') ch = 0;
    if (ch == u'a') ch = u'b';
  };
  form->OnKeyDown = [&](TObject*, uint16_t&, TShiftState) { ++formKeyDowns; };
  inner->OnKeyPress = [&](TObject*, char16_t& ch) { innerChars += ch; };
  SendMessageW(inner->Handle(), WM_CHAR, u'a', 0);
  EXPECT_EQ(formChars, u"");  // no preview without KeyPreview
  EXPECT_EQ(innerChars, u"a");
  form->SetKeyPreview(true);
  SendMessageW(inner->Handle(), WM_CHAR, u'a', 0);
  SendMessageW(inner->Handle(), WM_CHAR, u'x', 0);  // taken by the form
  EXPECT_EQ(formChars, u"ax");
  EXPECT_EQ(innerChars, u"ab");
  SendMessageW(inner->Handle(), WM_KEYDOWN, 'Q', 0);
  // A key sent to the nested box reaches the form's OnKeyDown once, through the preview.
  EXPECT_EQ(formKeyDowns, 1);
  // The form's own keys reach it once, not once more as a preview.
  SendMessageW(form->Handle(), WM_KEYDOWN, 'Q', 0);
  EXPECT_EQ(formKeyDowns, 2);
}

TEST(Controls, EnabledVisibleAndFontChangesReachChildren) {
  auto form = NewForm();
  TTestBox* panel = Box(form.get(), form.get(), {10, 10, 200, 200});
  TTestBox* child = Box(form.get(), panel, {10, 10, 50, 50});
  TTestBox* own = Box(form.get(), panel, {60, 10, 100, 50});
  own->Font().SetName("Liberation Serif");
  form->HandleNeeded();
  // Notes left from creating the windows are cleared, so the counts below come only from the
  // changes made here.
  child->Notes.clear();
  own->Notes.clear();

  form->Font().SetHeight(-20);
  EXPECT_EQ(panel->Font().Height(), -20);
  EXPECT_EQ(child->Font().Height(), -20);
  EXPECT_TRUE(child->ParentFont());
  EXPECT_EQ(child->CountOf(CM_PARENTFONTCHANGED), 1);
  EXPECT_EQ(child->CountOf(CM_FONTCHANGED), 1);
  // The box with its own font name no longer follows its parent, so it keeps its height of -11 and
  // gets no font notification.
  EXPECT_EQ(own->Font().Height(), -11);  // a font of its own stays
  EXPECT_EQ(own->CountOf(CM_FONTCHANGED), 0);

  form->SetColor(clYellow);
  EXPECT_EQ(child->Color(), clYellow);
  EXPECT_EQ(child->CountOf(CM_PARENTCOLORCHANGED), 1);

  panel->SetEnabled(false);
  EXPECT_EQ(child->CountOf(CM_ENABLEDCHANGED), 1);
  EXPECT_FALSE(IsWindowEnabled(panel->Handle()));
  // Disabling the panel disables its window, but the child's own Enabled stays true. It still
  // cannot take focus, because an ancestor is disabled.
  EXPECT_TRUE(child->Enabled());
  EXPECT_FALSE(child->CanFocus());

  panel->Hide();
  EXPECT_EQ(child->CountOf(CM_SHOWINGCHANGED), 1);
  EXPECT_FALSE(GetWindowLongW(panel->Handle(), GWL_STYLE) & WS_VISIBLE);
  panel->Show();
  // Each hide and show of the panel notifies the child once, so the count goes from 1 to 2.
  EXPECT_EQ(child->CountOf(CM_SHOWINGCHANGED), 2);
  EXPECT_TRUE(GetWindowLongW(panel->Handle(), GWL_STYLE) & WS_VISIBLE);
  child->Hide();
  EXPECT_EQ(child->CountOf(CM_VISIBLECHANGED), 1);
}

TEST(Controls, MouseEnterAndLeave) {
  auto form = NewForm();
  TTestBox* box = Box(form.get(), form.get(), {20, 20, 120, 120});
  int enters = 0, leaves = 0;
  box->OnMouseEnter = [&](TObject*) { ++enters; };
  box->OnMouseLeave = [&](TObject*) { ++leaves; };
  form->Show();
  PumpMessages();
  TPoint inside = box->ClientToScreen({50, 50});
  // The point (300,250) in the form lies outside the box's 20..120 square.
  TPoint outside = form->ClientToScreen({300, 250});
  // The real cursor is moved, and enter and leave arrive through the message loop, so the test
  // pumps until the counters change.
  SetCursorPos(inside.X, inside.Y);
  EXPECT_TRUE(PumpUntil([&] { return enters == 1; }));
  EXPECT_TRUE(box->MouseInClient());
  EXPECT_EQ(box->CountOf(CM_MOUSEENTER), 1);
  SetCursorPos(outside.X, outside.Y);
  EXPECT_TRUE(PumpUntil([&] { return leaves == 1; }));
  EXPECT_FALSE(box->MouseInClient());
  EXPECT_EQ(enters, 1);
}

TEST(Controls, MouseCaptureAndClick) {
  auto form = NewForm();
  TTestBox* box = Box(form.get(), form.get(), {20, 20, 120, 120});
  int clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  form->HandleNeeded();
  SendMessageW(box->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  // Pressing the button inside the box captures the mouse; releasing it ends the capture and
  // clicks.
  EXPECT_TRUE(box->MouseCapture());
  SendMessageW(box->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  EXPECT_FALSE(box->MouseCapture());
  EXPECT_EQ(clicks, 1);
  // Released outside: no click.
  SendMessageW(box->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  // x = 500 lies outside the 100-pixel-wide box, so the release gives no click.
  SendMessageW(box->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(500, 10));
  EXPECT_EQ(clicks, 1);
}

TEST(Controls, ModalFormsReturnTheirResult) {
  auto owner = NewForm();
  owner->HandleNeeded();
  // The owner is shown without activation, so the test can check that the modal loop disables it
  // and enables it again afterwards.
  ShowWindow(owner->Handle(), SW_SHOWNA);
  // A result set by a handler ends the loop with that result.
  {
    auto dialog = NewForm(200, 100);
    int shown = 0;
    dialog->OnShow = [&](TObject*) { ++shown; };
    TTimer timer(nullptr);
    timer.SetInterval(20);
    // The timer fires inside ShowModal's own loop. It disables itself first so the result is set
    // only once.
    timer.OnTimer = [&](TObject*) {
      timer.SetEnabled(false);
      EXPECT_FALSE(IsWindowEnabled(owner->Handle()));
      dialog->SetModalResult(mrOk);
    };
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(dialog->Visible());
    EXPECT_TRUE(IsWindowEnabled(owner->Handle()));
  }
  // Closing the window gives mrCancel once OnCloseQuery allows it.
  {
    auto dialog = NewForm(200, 100);
    int asked = 0;
    // canClose is true only from the second request. The first WM_CLOSE is refused, the
    // still-running timer posts another, and that one ends the loop, so the count is 2.
    dialog->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = ++asked > 1; };
    TTimer timer(nullptr);
    timer.SetInterval(20);
    timer.OnTimer = [&](TObject*) { PostMessageW(dialog->Handle(), WM_CLOSE, 0, 0); };
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
    EXPECT_EQ(asked, 2);
  }
}

TEST(Controls, MainFormClosingEndsTheMessageLoop) {
  auto form = NewForm();
  Application().SetMainForm(form.get());
  TTimer timer(nullptr);
  timer.SetInterval(20);
  timer.OnTimer = [&](TObject*) { form->Close(); };
  Application().Run();
  EXPECT_TRUE(Application().Terminated());
  // Terminated is reset and the main form cleared, so later tests that run the loop do not stop at
  // once or refer to this freed form.
  Application().ResetTerminated();
  Application().SetMainForm(nullptr);
}

namespace {
// Chooses the first item of the open popup menu with the keyboard.
void CALLBACK ChooseFirstMenuItem(HWND, UINT, UINT_PTR id, DWORD) {
  // While no window of that class exists yet, it returns and waits for the next tick. The timer is
  // killed only once the menu is found, and Down then Enter choose the first item.
  HWND menu = FindWindowW(L"#32768", nullptr);
  if (!menu) return;
  KillTimer(nullptr, id);
  PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
}
}  // namespace

TEST(Controls, PopupMenuItemClick) {
  std::unique_ptr<TStreamTestForm> form(TForm::Create<TStreamTestForm>(nullptr));
  form->Show();
  PumpMessages();
  // The timer is set before the request because the popup menu runs its own loop inside
  // SendMessageW, and the thread timer's callback fires within that loop.
  SetTimer(nullptr, 0, 30, ChooseFirstMenuItem);
  // The context menu request of the control opens its popup menu.
  const TPoint at = form->TopBox->ClientToScreen({10, 10});
  SendMessageW(form->TopBox->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(form->TopBox->Handle()), MAKELPARAM(at.X, at.Y));
  EXPECT_EQ(form->Popups, 1);
  EXPECT_EQ(form->MenuClicks, 1);
  EXPECT_EQ(form->LastSender, form->OpenItem);
  // The menu records which control opened it.
  EXPECT_EQ(form->BoxMenu->PopupComponent(), form->TopBox);
}

TEST(Controls, TimerFires) {
  std::unique_ptr<TStreamTestForm> form(TForm::Create<TStreamTestForm>(nullptr));
  form->Ticker->SetEnabled(true);
  EXPECT_TRUE(PumpUntil([&] { return form->Ticks >= 2; }));
  form->Ticker->SetEnabled(false);
  // The count is taken once the timer is off. After waiting well past the interval with messages
  // pumped, it must not have grown.
  const int ticks = form->Ticks;
  PumpMessages();
  Sleep(120);
  PumpMessages();
  EXPECT_EQ(form->Ticks, ticks);
}

TEST(Controls, ExceptionsStayInsideTheWindowProcedure) {
  auto form = NewForm();
  TTestBox* box = Box(form.get(), form.get(), {0, 0, 50, 50});
  // The handler throws a standard exception with a Polish message; the click must come back
  // through SendMessageW with the error handed to OnException instead.
  box->OnClick = [](TObject*) { throw Exception("Błąd w obsłudze"); };
  std::string reported;
  Application().OnException = [&](const std::exception& e) { reported = e.what(); };
  form->HandleNeeded();
  SendMessageW(box->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageW(box->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  // The handler captures a local by reference, so it is cleared before the test ends and no later
  // error writes to a freed string.
  Application().OnException = nullptr;
  EXPECT_EQ(reported, "Błąd w obsłudze");
}

// Errors stop at the window procedure and at the timer's callback: the
// application's handler gets each one (an error that is no standard
// exception as an unknown error), and the debug log a line with its text.
TEST(Controls, BoundariesReportWhatTheyCatch) {
  struct TCase {
    const char* Name;
    std::function<void()> Fail;
    std::string Text;
  };
  const TCase cases[] = {
      {"the system's error", [] { throw EConvertError("Not a number"); }, "Not a number"},
      {"a standard error", [] { throw std::runtime_error("runtime"); }, "runtime"},
      {"no standard exception", [] { throw 42; }, "Unknown error"},
  };
  std::string reported;
  Application().OnException = [&](const std::exception& e) { reported = e.what(); };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto form = NewForm();
    TTestBox* box = Box(form.get(), form.get(), {0, 0, 50, 50});
    box->OnClick = [&](TObject*) { c.Fail(); };
    form->HandleNeeded();
    reported.clear();
    // The count is taken before each failure, so exactly one new log line must follow it.
    int logged = CaughtErrorCount();
    SendMessageW(box->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(box->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(reported, c.Text);
    EXPECT_EQ(CaughtErrorCount(), logged + 1);
    // The log line is prefixed with the boundary that caught the error.
    EXPECT_EQ(LastCaughtErrorLine(), "Window procedure: " + c.Text);

    TTimer timer(nullptr);
    timer.SetInterval(1);
    // The timer disables itself before failing, so each case logs a single timer error.
    timer.OnTimer = [&](TObject*) {
      timer.SetEnabled(false);
      c.Fail();
    };
    reported.clear();
    logged = CaughtErrorCount();
    timer.SetEnabled(true);
    EXPECT_TRUE(PumpUntil([&] { return !reported.empty(); }));
    EXPECT_EQ(reported, c.Text);
    EXPECT_EQ(CaughtErrorCount(), logged + 1);
    EXPECT_EQ(LastCaughtErrorLine(), "Timer: " + c.Text);
  }
  // Cleared for the same reason as above: the handler refers to this test's local string.
  Application().OnException = nullptr;
}

namespace {
// The callbacks get no context, so the test passes the expected answer and reads back the title
// through these globals.
std::string DialogTitle;
WPARAM DialogAnswer = IDCANCEL;

// An EnumThreadWindows callback that skips windows of other classes and hidden ones by returning
// TRUE. For the first match it posts the answer as a WM_COMMAND, as if that button were pressed,
// and returns FALSE, which stops the enumeration and makes it return FALSE.
BOOL CALLBACK AnswerDialog(HWND window, LPARAM) {
  char16_t name[64] = {};
  GetClassNameW(window, W(name), 64);
  if (std::u16string(name) != u"#32770" || !IsWindowVisible(window)) return TRUE;
  char16_t title[256] = {};
  GetWindowTextW(window, W(title), 256);
  DialogTitle = WideToAnsi(title);
  PostMessageW(window, WM_COMMAND, DialogAnswer, 0);
  return FALSE;
}

// Answers the first dialog box of the thread that shows up.
void CALLBACK AnswerDialogSoon(HWND, UINT, UINT_PTR id, DWORD) {
  // While no dialog has shown up, the enumeration runs to the end and returns TRUE, and the timer
  // keeps trying.
  if (!EnumThreadWindows(GetCurrentThreadId(), AnswerDialog, 0)) KillTimer(nullptr, id);
}
}  // namespace

TEST(Controls, FolderBrowseActionAndOpenDialog) {
  std::unique_ptr<TStreamTestForm> form(TForm::Create<TStreamTestForm>(nullptr));
  int accepted = 0, cancelled = 0;
  form->BrowseAction->OnAccept = [&](TObject*) { ++accepted; };
  form->BrowseAction->OnCancel = [&](TObject*) { ++cancelled; };
  // Each dialog costs seconds under Xvfb: the browser is accepted, the
  // file dialog cancelled.
  form->BrowseAction->SetFolder("C:\\windows");
  DialogAnswer = IDOK;
  SetTimer(nullptr, 0, 50, AnswerDialogSoon);
  // Execute blocks in the dialog's own loop, where the thread timer answers it.
  EXPECT_TRUE(form->BrowseAction->Execute());
  EXPECT_EQ(accepted, 1);
  EXPECT_EQ(cancelled, 0);
  // Compared ignoring case, since the folder returned may differ in case from the one set.
  EXPECT_EQ(CompareTextIgnoringCase(form->BrowseAction->Folder(), "C:\\windows"), 0);

  TOpenDialog dialog(nullptr);
  dialog.Title = "Wybierz pakiet";
  dialog.Filter = "Pakiety|*.veltrimpack|Wszystkie|*.*";
  DialogAnswer = IDCANCEL;
  // Cleared so the title checked below can only come from this dialog.
  DialogTitle.clear();
  SetTimer(nullptr, 0, 50, AnswerDialogSoon);
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(DialogTitle, "Wybierz pakiet");
  // A cancelled dialog leaves no files chosen.
  EXPECT_TRUE(dialog.Files.empty());
}
