// The edit box in a real window: the system's EDIT window inside, sized from
// the font; UTF-16 text both ways; OnChange from typing and from Text;
// keys re-raised with the edit box as sender; Tab, Shift+Tab and Ctrl+A in
// the inner window; one OnEnter/OnExit for the pair of windows; the inner
// window's colours from the roles.
#include <string>
#include <vector>

#include "ToolkitFixture.h"
#include "VeltrimTest.h"
#include "classlib/ControlHelpers.h"
#include "common/Win32Text.h"
#include "controls/GCApplyColors.h"
#include "controls/TGCButton.h"
#include "controls/TGCComboBox.h"
#include "controls/TGCEdit.h"
#include "graphics/drawables/TRectangle.h"

namespace {

// Holds the given modifier keys (VK_SHIFT, VK_CONTROL) while the message is
// sent to the window.
LRESULT SendWithKeys(HWND window, UINT msg, WPARAM wParam, std::vector<int> held = {}) {
  BYTE state[256];
  GetKeyboardState(state);
  for (int k : held) state[k] = 0x80;
  SetKeyboardState(state);
  const LRESULT result = SendMessageW(window, msg, wParam, 0);
  for (int k : held) state[k] = 0;
  SetKeyboardState(state);
  return result;
}

// Types the characters into the window as WM_CHAR messages.
void Type(HWND window, const std::u16string& text) {
  for (char16_t ch : text) SendMessageW(window, WM_CHAR, ch, 1);
}

std::u16string WindowText(HWND window) {
  char16_t buffer[256] = {};
  GetWindowTextW(window, W(buffer), 255);
  return buffer;
}

// Three controls in a row: a button, the edit box, a button.
struct TEditForm {
  TEditForm() {
    Before = F.Add<TGCButton>(nullptr, 10, 10, 80, 24);
    Edit = F.Add<TGCEdit>(nullptr, 100, 10, 150, 24);
    After = F.Add<TGCButton>(nullptr, 260, 10, 80, 24);
    Edit->SetName("Edit");
    SetTabOrderByPosition(F.Form);
    Edit->OnChange = [this](TObject* sender) {
      EXPECT_EQ(sender, Edit);
      Changes.push_back(Edit->Text());
    };
    Edit->OnEnter = [this](TObject*) { ++Enters; };
    Edit->OnExit = [this](TObject*) { ++Exits; };
    F.Show();
    PumpUntilPainted(*Edit);
  }
  TToolkitForm F;
  TGCButton* Before;
  TGCEdit* Edit;
  TGCButton* After;
  std::vector<std::u16string> Changes;
  int Enters = 0, Exits = 0;
};

}  // namespace

TEST(EditBox, TheInnerWindowIsTheSystemsEditSizedFromTheFont) {
  TEditForm f;
  HWND inner = f.Edit->InnerHandle();
  ASSERT_NE(inner, nullptr);
  char16_t className[32] = {};
  GetClassNameW(inner, W(className), 31);
  EXPECT_EQ(CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, W(className), -1, L"Edit", -1), CSTR_EQUAL);
  EXPECT_TRUE(IsWindowUnicode(inner));
  EXPECT_EQ(GetParent(inner), f.Edit->Handle());
  const LONG style = GetWindowLongW(inner, GWL_STYLE);
  EXPECT_FALSE(style & WS_BORDER);
  EXPECT_FALSE(style & ES_MULTILINE);
  EXPECT_FALSE(GetWindowLongW(inner, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  // Height: the font's text height + 6 inside a frame of one pixel.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, f.Edit->Font().Handle());
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  RECT r;
  GetWindowRect(inner, &r);
  MapWindowPoints(nullptr, f.Edit->Handle(), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.bottom - r.top, metrics.tmHeight + 6);
  EXPECT_EQ(f.Edit->Height(), metrics.tmHeight + 8);
  EXPECT_EQ(r.left, 1);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.right - r.left, 148);
  // The frame: pen 1 around the whole control.
  EXPECT_EQ(f.Edit->FrameRect().PenWidth(), 1);
  // A bigger font makes everything taller.
  const int before = f.Edit->Height();
  f.Edit->Font().SetSize(14);
  PumpUntilPainted(*f.Edit);
  EXPECT_GT(f.Edit->Height(), before);
  GetWindowRect(inner, &r);
  EXPECT_EQ(r.bottom - r.top, f.Edit->Height() - 2);
}

TEST(EditBox, TextIsUtf16BothWaysAndChangesFireOnChange) {
  TEditForm f;
  const std::u16string polish = u"Zażółć gęślą jaźń – ĄĘŁŻ";
  f.Edit->SetText(polish);
  EXPECT_EQ(WindowText(f.Edit->InnerHandle()), polish);
  EXPECT_EQ(f.Edit->Text(), polish);
  ASSERT_EQ(f.Changes.size(), 1u);
  EXPECT_EQ(f.Changes[0], polish);
  // The same text again changes nothing.
  f.Edit->SetText(polish);
  EXPECT_EQ(f.Changes.size(), 1u);
  // Typed characters reach the text one change each.
  f.Edit->SetText(u"");
  f.Changes.clear();
  Type(f.Edit->InnerHandle(), u"ąęłż");
  EXPECT_EQ(f.Edit->Text(), u"ąęłż");
  EXPECT_EQ(f.Changes, (std::vector<std::u16string>{u"ą", u"ąę", u"ąęł", u"ąęłż"}));
  // Selection forwarded.
  f.Edit->SetSelStart(1);
  f.Edit->SetSelLength(2);
  EXPECT_EQ(f.Edit->SelStart(), 1);
  EXPECT_EQ(f.Edit->SelLength(), 2);
  EXPECT_EQ(f.Edit->SelText(), u"ęł");
  f.Edit->SetSelText(u"Ó");
  EXPECT_EQ(f.Edit->Text(), u"ąÓż");
  // Read-only: typing changes nothing; the text can still be set.
  f.Edit->SetReadOnly(true);
  f.Changes.clear();
  Type(f.Edit->InnerHandle(), u"x");
  EXPECT_EQ(f.Edit->Text(), u"ąÓż");
  EXPECT_TRUE(f.Changes.empty());
  EXPECT_TRUE(GetWindowLongW(f.Edit->InnerHandle(), GWL_STYLE) & ES_READONLY);
  // A text set before the window exists is shown by it, and the window made
  // again keeps the text.
  TToolkitForm other;
  auto* early = new TGCEdit(other.Form);
  early->SetText(u"wcześniej");
  early->SetPasswordChar(u'*');
  early->SetParent(other.Form);
  early->SetBounds(10, 10, 100, 24);
  other.Show();
  ASSERT_NE(early->InnerHandle(), nullptr);
  EXPECT_EQ(WindowText(early->InnerHandle()), u"wcześniej");
  EXPECT_EQ(SendMessageW(early->InnerHandle(), EM_GETPASSWORDCHAR, 0, 0), u'*');
  early->RecreateWnd();
  EXPECT_EQ(early->Text(), u"wcześniej");
}

TEST(EditBox, KeysAreReRaisedWithTheEditBoxAsSender) {
  TEditForm f;
  std::vector<int> downs, ups;
  std::u16string pressed;
  f.Edit->OnKeyDown = [&](TObject* sender, uint16_t& key, TShiftState) {
    EXPECT_EQ(sender, f.Edit);
    downs.push_back(key);
    if (key == VK_F2) key = 0;  // consumed
  };
  f.Edit->OnKeyUp = [&](TObject* sender, uint16_t& key, TShiftState) {
    EXPECT_EQ(sender, f.Edit);
    ups.push_back(key);
  };
  f.Edit->OnKeyPress = [&](TObject* sender, char16_t& ch) {
    EXPECT_EQ(sender, f.Edit);
    pressed += ch;
    if (ch == u'q') ch = 0;  // swallowed
  };
  HWND inner = f.Edit->InnerHandle();
  SendMessageW(inner, WM_KEYDOWN, VK_F2, 0);
  SendMessageW(inner, WM_KEYUP, VK_F2, 0);
  Type(inner, u"aqż");
  EXPECT_EQ(downs, std::vector<int>{VK_F2});
  EXPECT_EQ(ups, std::vector<int>{VK_F2});
  EXPECT_EQ(pressed, u"aqż");
  EXPECT_EQ(f.Edit->Text(), u"aż");
  EXPECT_EQ(SendMessageW(inner, WM_GETDLGCODE, 0, 0), 0x83);
}

TEST(EditBox, TabShiftTabAndCtrlA) {
  TEditForm f;
  f.Edit->SetText(u"tekst do zaznaczenia");
  f.Edit->SetFocus();
  ASSERT_EQ(GetFocus(), f.Edit->InnerHandle()) << "the focus goes on to the inner window";
  EXPECT_TRUE(f.Edit->HasFocus());
  EXPECT_EQ(f.Enters, 1);
  EXPECT_EQ(f.Exits, 0);
  // Ctrl+A selects everything; Ctrl+Shift+A does not.
  SendMessageW(f.Edit->InnerHandle(), EM_SETSEL, 0, 0);
  SendWithKeys(f.Edit->InnerHandle(), WM_KEYDOWN, 'A', {VK_CONTROL, VK_SHIFT});
  EXPECT_EQ(f.Edit->SelLength(), 0);
  SendWithKeys(f.Edit->InnerHandle(), WM_KEYDOWN, 'A', {VK_CONTROL});
  EXPECT_EQ(f.Edit->SelStart(), 0);
  EXPECT_EQ(f.Edit->SelLength(), 20);
  EXPECT_EQ(f.Edit->Text(), u"tekst do zaznaczenia") << "nothing typed";
  // Tab to the next control, Shift+Tab back past the edit box.
  SendWithKeys(f.Edit->InnerHandle(), WM_KEYDOWN, VK_TAB);
  EXPECT_EQ(GetFocus(), f.After->Handle());
  EXPECT_EQ(f.Exits, 1);
  EXPECT_FALSE(f.Edit->HasFocus());
  SendWithKeys(GetFocus(), WM_KEYDOWN, VK_TAB, {VK_SHIFT});
  EXPECT_EQ(GetFocus(), f.Edit->InnerHandle());
  EXPECT_EQ(f.Enters, 2);
  SendWithKeys(f.Edit->InnerHandle(), WM_KEYDOWN, VK_TAB, {VK_SHIFT});
  EXPECT_EQ(GetFocus(), f.Before->Handle());
  EXPECT_EQ(f.Exits, 2);
  // The focus put straight into the inner window (a click) enters once and
  // records where it came from.
  ::SetFocus(f.Edit->InnerHandle());
  EXPECT_EQ(f.Enters, 3);
  EXPECT_EQ(f.Edit->SavedFocus().Window, f.Before->Handle());
  EXPECT_EQ(f.F.Form->ActiveControl(), f.Edit);
}

TEST(EditBox, ColoursComeFromTheRoles) {
  TEditForm f;
  const auto pen = [&] { return f.Edit->FrameRect().PenColor() & 0xFFFFFF; };
  EXPECT_EQ(pen(), StoredColour(GCColors[crEditEdge]) & 0xFFFFFF);
  EXPECT_EQ(f.Edit->InnerFill(), GCColors[crEditFill]);
  EXPECT_EQ(f.Edit->InnerTextColor(), GCColors[crLabelText]);
  // The inner window paints with them: WM_CTLCOLOREDIT on the edit box.
  HDC dc = GetDC(f.Edit->InnerHandle());
  const LRESULT brush =
      SendMessageW(f.Edit->Handle(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(f.Edit->InnerHandle()));
  EXPECT_NE(brush, 0);
  EXPECT_EQ(GetBkColor(dc), ResolveGCColor(GCColors[crEditFill]) & 0xFFFFFF);
  EXPECT_EQ(GetTextColor(dc), ResolveGCColor(GCColors[crLabelText]) & 0xFFFFFF);
  ReleaseDC(f.Edit->InnerHandle(), dc);
  // Focused: the hover edge; losing the focus: the plain edge again.
  f.Edit->SetFocus();
  PumpUntilPainted(*f.Edit);
  EXPECT_EQ(pen(), StoredColour(GCColors[crHoverEdge]) & 0xFFFFFF);
  f.After->SetFocus();
  PumpUntilPainted(*f.Edit);
  EXPECT_EQ(pen(), StoredColour(GCColors[crEditEdge]) & 0xFFFFFF);
  // Disabled: the disabled roles, and the inner window disabled too.
  f.Edit->SetEnabled(false);
  PumpUntilPainted(*f.Edit);
  EXPECT_EQ(pen(), StoredColour(GCColors[crEditDisabledEdge]) & 0xFFFFFF);
  EXPECT_EQ(f.Edit->InnerFill(), GCColors[crEditDisabledFill]);
  EXPECT_EQ(f.Edit->InnerTextColor(), GCColors[crLabelDisabledText]);
  EXPECT_FALSE(IsWindowEnabled(f.Edit->InnerHandle()));
  // The same state again changes nothing.
  EXPECT_FALSE(ApplyGCColors(*f.Edit, false));
}

TEST(EditBox, FormStreamsNameTheClass) {
  RegisterGCEditClasses();
  for (const char* name : {"TGCEdit", "TGCComboBox", "TGCPopupForm"}) EXPECT_NE(FindClass(name), nullptr) << name;
  TClassInfo* info = FindClass("TGCEdit");
  ASSERT_NE(info, nullptr);
  for (const char* name : {"Text", "PasswordChar", "ReadOnly", "OnChange", "TabStop"})
    EXPECT_NE(info->FindProperty(name), nullptr) << name;
}
