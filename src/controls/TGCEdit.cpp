/*
 * Hosts a system EDIT window inside a toolkit control and keeps the two in step. CreateInner makes
 * the inner window once the control's window exists, subclasses it with GCInnerEditProc and stores
 * the owner and the previous procedure as window properties. Messages of the inner window reach
 * InnerWndProc, and its notifications and colour requests reach the control's WndProc. Text,
 * password character and read-only state live in fields while no inner window exists and are
 * handed to it when it is created. DestroyWnd and the inner WM_DESTROY save the text so that a
 * recreated window shows it again.
 */
#include "TGCEdit.h"

#include <algorithm>
#include <memory>

#include "GCApplyColors.h"
#include "GCColors.h"
#include "common/CaughtErrors.h"
#include "classlib/TForm.h"
#include "common/Win32Text.h"
#include "core/Exception.h"
#include "graphics/drawables/TRectangle.h"

namespace {

// Window property names: they tie an inner EDIT window to its owning control and to the procedure
// it had before subclassing.
const wchar_t* const InnerOwnerProperty = L"VeltrimGCEdit";
const wchar_t* const InnerPreviousProperty = L"VeltrimGCEditPrevious";

// Edit boxes and combo boxes: the frame's pen and the inner window's
// colours by the enabled and hover state.
bool EditRule(TControl& control, bool hover, bool& changed) {
  // Returns false for other controls so that the colour machinery can try another rule on them.
  auto* edit = dynamic_cast<TGCEdit*>(&control);
  if (!edit) return false;
  const bool enabled = edit->EffectivelyEnabled();
  // Disabled takes precedence over hover, so a disabled edit under the pointer still gets the
  // disabled edge.
  const TColor edge = !enabled ? GCColors[crEditDisabledEdge] : hover ? GCColors[crHoverEdge] : GCColors[crEditEdge];
  // StoreGCPen comes before the || so it runs even when an earlier step already reported a change.
  changed = StoreGCPen(&edit->FrameRect(), edge) || changed;
  changed = edit->SetInnerColors(GCColors[enabled ? crEditFill : crEditDisabledFill],
                                 GCColors[enabled ? crLabelText : crLabelDisabledText]) ||
            changed;
  return true;
}

}  // namespace

VELTRIM_CLASS_INFO_IMPL(TGCEdit, TGCControl, [](TPublisher<TGCEdit>& p) {
  // The setter keeps only the low 16 bits so that any streamed integer fits a char16_t.
  p.Int("PasswordChar", [](TGCEdit& e) { return static_cast<int>(e.PasswordChar()); },
        [](TGCEdit& e, int64_t v) { e.SetPasswordChar(static_cast<char16_t>(v & 0xFFFF)); }, 0);
  p.Bool("ReadOnly", [](TGCEdit& e) { return e.ReadOnly(); }, [](TGCEdit& e, int64_t v) { e.SetReadOnly(v != 0); },
         false);
  // The selection properties are published but never streamed, since their Stored callbacks return
  // false.
  p.Int("SelStart", [](TGCEdit& e) { return e.SelStart(); },
        [](TGCEdit& e, int64_t v) { e.SetSelStart(static_cast<int>(v)); })
      .Stored = [](TObject*) { return false; };
  p.Int("SelLength", [](TGCEdit& e) { return e.SelLength(); },
        [](TGCEdit& e, int64_t v) { e.SetSelLength(static_cast<int>(v)); })
      .Stored = [](TObject*) { return false; };
  p.WideString("SelText", [](TGCEdit& e) { return e.SelText(); },
               [](TGCEdit& e, const std::u16string& v) { e.SetSelText(v); })
      .Stored = [](TObject*) { return false; };
  p.WideString("Text", [](TGCEdit& e) { return e.Text(); },
               [](TGCEdit& e, const std::u16string& v) { e.SetText(v); });
  p.Bool("TabStop", [](TGCEdit& e) { return e.TabStop(); }, [](TGCEdit& e, int64_t v) { e.SetTabStop(v != 0); },
         true);
  p.Event("OnChange", &TGCEdit::OnChange);
})

LRESULT CALLBACK GCInnerEditProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The owner is found through the window property rather than a member, because a window
  // procedure only receives the HWND.
  auto* edit = static_cast<TGCEdit*>(GetPropW(window, InnerOwnerProperty));
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(window, InnerPreviousProperty));
  // No owner, or an owner that no longer points at this window (it was replaced or cleared), means
  // the message only goes to the previous or default procedure.
  if (!edit || edit->FInner != window) {
    if (msg == WM_NCDESTROY) {
      RemovePropW(window, InnerOwnerProperty);
      RemovePropW(window, InnerPreviousProperty);
    }
    return previous ? CallWindowProcW(previous, window, msg, wParam, lParam) : DefWindowProcW(window, msg, wParam, lParam);
  }
  LRESULT result = 0;
  // An exception must not unwind through the system's message dispatch.
  try {
    result = edit->InnerWndProc(msg, wParam, lParam);
  } catch (...) {
    // Catches all (a window procedure): the error goes to the application's handler.
    ReportCaughtError("Edit box");
  }
  // Properties are removed on WM_NCDESTROY, the last message a window gets, and the owner forgets
  // the window so that no later call uses a dead handle.
  if (msg == WM_NCDESTROY) {
    RemovePropW(window, InnerOwnerProperty);
    RemovePropW(window, InnerPreviousProperty);
    if (edit->FInner == window) {
      edit->FInner = nullptr;
      edit->FInnerPrevious = nullptr;
    }
  }
  return result;
}

TGCEdit::TGCEdit(TComponent* owner) : TGCControl(owner) {
  // A function-local static registers the colour rule only once per process, on the first
  // construction.
  static const bool rule = (RegisterGCColorRule(gcoEdits, EditRule, true), true);
  (void)rule;
  SetWideTexts(true);
  SetTabStop(true);
  auto frame = std::make_unique<TRectangle>();
  frame->SetPenWidth(1);
  frame->SetFillColor(GCColorNone);
  FFrame = frame.get();
  AddDrawable(frame.release());
}

TGCEdit::~TGCEdit() {
  // The inner window goes first: its procedure must not reach this object
  // once it is half destroyed.
  if (FInner) {
    HWND inner = FInner;
    // The text is read before DestroyWindow, while the inner window still holds it.
    FText = Text();
    DestroyWindow(inner);
    FInner = nullptr;
  }
  // The brush is created lazily in WndProc and is owned by this object.
  if (FInnerBrush) DeleteObject(FInnerBrush);
}

// ---- The inner window.

void TGCEdit::CreateHandleDone() {
  TGCControl::CreateHandleDone();
  CreateInner();
}

void TGCEdit::CreateInner() {
  // Does nothing if the inner window already exists or if the control has no window to be its
  // parent.
  if (FInner || !FHandle) return;
  DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_LEFT;
  if (FReadOnly) style |= ES_READONLY;
  if (FPasswordChar) style |= ES_PASSWORD;
  const int innerHeight = InnerHeightForFont();
  // The inner window sits at (1,1) and is 2 pixels narrower than the control, leaving a one-pixel
  // frame on each side. For example, with a 16-pixel font the window is 22 high and the control
  // 24.
  HWND inner = CreateWindowExW(0, L"EDIT", W(FText), style, 1, 1, std::max(0, Width() - 2), innerHeight, FHandle,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!inner) throw EOutOfResources("Error creating the inner edit window of '" + Name() + "'");
  // The owner property is set before subclassing, and FInner only afterwards, so messages that
  // arrive in between pass straight through GCInnerEditProc to the system procedure.
  SetPropW(inner, InnerOwnerProperty, this);
  auto previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(inner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GCInnerEditProc)));
  // The previous procedure is stored twice: in the property, for GCInnerEditProc, and in the
  // member, for CallInnerDefault.
  SetPropW(inner, InnerPreviousProperty, reinterpret_cast<HANDLE>(previous));
  FInnerPrevious = previous;
  FInner = inner;
  SendMessageW(inner, WM_SETFONT, reinterpret_cast<WPARAM>(Font().Handle()), FALSE);
  SendMessageW(inner, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(2, 2));
  if (FPasswordChar) SendMessageW(inner, EM_SETPASSWORDCHAR, FPasswordChar, 0);
  if (!Enabled()) EnableWindow(inner, FALSE);
  // The control's height follows the font; it is not a free property.
  if (Height() != innerHeight + 2) SetBounds(Left(), Top(), Width(), innerHeight + 2);
}

void TGCEdit::DestroyWnd() {
  // The inner window is a child and is destroyed along with the control's window, so its text is
  // saved first for the next CreateInner.
  if (FInner) FText = Text();
  TGCControl::DestroyWnd();
  FInner = nullptr;
  FInnerPrevious = nullptr;
}

LRESULT TGCEdit::CallInnerDefault(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Without an inner window, every message is answered with 0.
  if (!FInner) return 0;
  return FInnerPrevious ? CallWindowProcW(FInnerPrevious, FInner, msg, wParam, lParam)
                        : DefWindowProcW(FInner, msg, wParam, lParam);
}

int TGCEdit::InnerHeightForFont() {
  HDC dc = GetDC(nullptr);
  TEXTMETRICW metrics{};
  // The font is measured on a screen DC, and the old object is put back before the DC is released.
  HGDIOBJ old = SelectObject(dc, Font().Handle());
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return static_cast<int>(metrics.tmHeight) + 6;
}

bool TGCEdit::OwnsWindow(HWND window) const {
  // A null window never counts as owned, so focus coming from or going to no window counts as
  // entering or leaving.
  return window && (window == FHandle || window == FInner);
}

void TGCEdit::InnerKeyDown(uint16_t& key, TShiftState shift) { OnKeyDown(this, key, shift); }

LRESULT TGCEdit::InnerWndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETDLGCODE:
      // Arrows, Tab and characters (0x83).
      return DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS;
    case WM_KEYDOWN: {
      uint16_t key = static_cast<uint16_t>(wParam);
      const TShiftState shift = KeyboardShiftState();
      // Tab goes to the control's own KeyDown and never to the EDIT window.
      if (key == VK_TAB) {
        KeyDown(key, shift);
        return 0;
      }
      // Only Ctrl on its own counts; Ctrl+Shift+A reaches the EDIT window as usual.
      if (key == 'A' && (shift & (ssCtrl | ssShift | ssAlt)) == ssCtrl) {
        SelectAll();
        return 0;
      }
      InnerKeyDown(key, shift);
      // A handler can swallow the key by setting it to 0, or can destroy the inner window. The
      // key, possibly changed, is what gets passed on.
      if (key == 0 || !FInner) return 0;
      return CallInnerDefault(msg, key, lParam);
    }
    case WM_KEYUP: {
      uint16_t key = static_cast<uint16_t>(wParam);
      OnKeyUp(this, key, KeyboardShiftState());
      if (key == 0) return 0;
      return CallInnerDefault(msg, key, lParam);
    }
    case WM_CHAR: {
      char16_t ch = static_cast<char16_t>(wParam);
      // Tab moved the focus and Ctrl+A selected: their characters are not
      // typed.
      if (ch == u'\t' || (ch == 1 && (KeyboardShiftState() & ssCtrl))) return 0;
      OnKeyPress(this, ch);
      if (ch == 0 || !FInner) return 0;
      return CallInnerDefault(msg, ch, lParam);
    }
    case WM_MOUSEWHEEL:
      // The toolkit's wheel handling works from the control under the
      // pointer.
      if (FHandle) return SendMessageW(FHandle, msg, wParam, lParam);
      return 0;
    case WM_DESTROY: {
      // A window made again (RecreateWnd) keeps the text.
      const int length = GetWindowTextLengthW(FInner);
      // One extra element holds GetWindowTextW's terminator, and the resize then drops it and any
      // unused space.
      std::u16string text(static_cast<size_t>(std::max(0, length)) + 1, u'\0');
      const int got = GetWindowTextW(FInner, W(text.data()), length + 1);
      text.resize(static_cast<size_t>(std::max(0, got)));
      FText = text;
      return CallInnerDefault(msg, wParam, lParam);
    }
    default:
      break;
  }
  const LRESULT result = CallInnerDefault(msg, wParam, lParam);
  // No focus bookkeeping is done while the control is being destroyed.
  if (HasState(csDestroying)) return result;
  switch (msg) {
    case WM_SETFOCUS: {
      const HWND from = reinterpret_cast<HWND>(wParam);
      // For WM_SETFOCUS, wParam is the window that lost the focus.
      RecordSavedFocus(from);
      InnerFocusArrived(from);
      break;
    }
    case WM_KILLFOCUS: {
      const HWND to = reinterpret_cast<HWND>(wParam);
      // Colours are refreshed only when the focus leaves the pair of windows, not when it moves to
      // the control's own window.
      if (to != FHandle) {
        if (FNeedsBuild)
          ColorsChanged();
        else if (ApplyColors(false))
          RequestRepaint();
      }
      FocusLeft(to);
      break;
    }
    default:
      break;
  }
  return result;
}

void TGCEdit::FocusEntered() {
  // FEntered keeps DoEnter to one call while the focus moves between the two windows.
  if (FEntered) return;
  FEntered = true;
  if (auto* form = dynamic_cast<TForm*>(ParentForm())) form->SetFocusedControl(this);
  // The base class is called directly because this class overrides DoEnter and DoExit as empty.
  TGCControl::DoEnter();
}

void TGCEdit::InnerFocusArrived(HWND from) {
  if (FNeedsBuild)
    ColorsChanged();
  else if (ApplyColors(false))
    RequestRepaint();
  if (!OwnsWindow(from)) FocusEntered();
}

void TGCEdit::FocusLeft(HWND to) {
  // Focus moving to one of the control's own windows, or a second kill-focus, does not raise
  // DoExit.
  if (OwnsWindow(to) || !FEntered) return;
  FEntered = false;
  TGCControl::DoExit();
}

// ---- The control's window.

void TGCEdit::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_COMMAND:
      // The EDIT window sends EN_CHANGE to its parent, which is this window. FChangeAttached can
      // stop it from reaching DoChange.
      if (FInner && reinterpret_cast<HWND>(message.LParam) == FInner) {
        if (HIWORD(message.WParam) == EN_CHANGE && FChangeAttached) DoChange();
        message.Result = 0;
        return;
      }
      break;
    case WM_CTLCOLOREDIT:
    // The system asks with WM_CTLCOLORSTATIC instead for read-only or disabled EDIT windows, so
    // both messages get the same colours.
    case WM_CTLCOLORSTATIC:
      if (FInner && reinterpret_cast<HWND>(message.LParam) == FInner) {
        HDC dc = reinterpret_cast<HDC>(message.WParam);
        // The mask keeps only the COLORREF red, green and blue bytes.
        SetTextColor(dc, ResolveGCColor(FInnerText) & 0xFFFFFF);
        SetBkColor(dc, ResolveGCColor(FInnerFill) & 0xFFFFFF);
        // The brush is cached until the fill colour changes (SetInnerColors) or the control is
        // destroyed.
        if (!FInnerBrush) FInnerBrush = CreateSolidBrush(ResolveGCColor(FInnerFill) & 0xFFFFFF);
        message.Result = reinterpret_cast<LRESULT>(FInnerBrush);
        return;
      }
      break;
    default:
      break;
  }
  TGCControl::WndProc(message);
  if (HasState(csDestroying)) return;
  switch (message.Msg) {
    case WM_SETFOCUS: {
      const HWND from = reinterpret_cast<HWND>(message.WParam);
      if (!OwnsWindow(from)) FocusEntered();
      // The typing happens in the inner window.
      if (FInner && IsWindowVisible(FInner) && IsWindowEnabled(FInner)) ::SetFocus(FInner);
      break;
    }
    case WM_KILLFOCUS:
      FocusLeft(reinterpret_cast<HWND>(message.WParam));
      break;
    case CM_ENABLEDCHANGED:
      if (FInner) EnableWindow(FInner, Enabled());
      break;
    case CM_FONTCHANGED:
      if (FInner) SendMessageW(FInner, WM_SETFONT, reinterpret_cast<WPARAM>(Font().Handle()), FALSE);
      break;
    default:
      break;
  }
}

bool TGCEdit::HasFocus() const {
  const HWND focus = GetFocus();
  return focus && (focus == FHandle || (FInner && focus == FInner));
}

bool TGCEdit::SetInnerColors(TColor fill, TColor text) {
  const bool changed = fill != FInnerFill || text != FInnerText;
  if (!changed) return false;
  // A change of text colour alone keeps the brush; only a new fill needs a new one.
  if (fill != FInnerFill && FInnerBrush) {
    DeleteObject(FInnerBrush);
    FInnerBrush = nullptr;
  }
  FInnerFill = fill;
  FInnerText = text;
  if (FInner) InvalidateRect(FInner, nullptr, TRUE);
  return true;
}

// ---- Building.

void TGCEdit::BuildDrawables() {
  const int innerHeight = InnerHeightForFont();
  if (FInner) SendMessageW(FInner, WM_SETFONT, reinterpret_cast<WPARAM>(Font().Handle()), FALSE);
  // A font change alters the height the same way CreateInner does: the inner height plus 2.
  if (Height() != innerHeight + 2) SetBounds(Left(), Top(), Width(), innerHeight + 2);
  const double w = Width(), h = Height();
  FFrame->SetPenWidth(1);
  FFrame->SetCorners(0, 0, w, -h);
  FFrame->InvalidateBounds();
  if (FInner) MoveWindow(FInner, 1, 1, std::max(0, Width() - 2), innerHeight, TRUE);
}

// ---- Properties.

void TGCEdit::SetInnerStyle(LONG flag, bool on) {
  if (!FInner) return;
  const LONG style = GetWindowLongW(FInner, GWL_STYLE);
  SetWindowLongW(FInner, GWL_STYLE, on ? (style | flag) : (style & ~flag));
}

void TGCEdit::SetPasswordChar(char16_t value) {
  if (value == FPasswordChar) return;
  FPasswordChar = value;
  if (!FInner) return;
  // Both the style bit and the character are set, and a value of 0 turns masking off.
  SetInnerStyle(ES_PASSWORD, value != 0);
  SendMessageW(FInner, EM_SETPASSWORDCHAR, value, 0);
  InvalidateRect(FInner, nullptr, TRUE);
}

void TGCEdit::SetReadOnly(bool value) {
  if (value == FReadOnly) return;
  FReadOnly = value;
  // Without an inner window, the value is only stored; CreateInner applies it as ES_READONLY.
  if (FInner) SendMessageW(FInner, EM_SETREADONLY, value ? TRUE : FALSE, 0);
}

int TGCEdit::SelStart() const {
  if (!FInner) return 0;
  DWORD start = 0, end = 0;
  SendMessageW(FInner, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(start);
}

void TGCEdit::SetSelStart(int value) {
  // Start and end are the same, so the selection collapses to a caret. SetSelStart(3) gives 3..3.
  if (FInner) SendMessageW(FInner, EM_SETSEL, static_cast<WPARAM>(value), value);
}

int TGCEdit::SelLength() const {
  if (!FInner) return 0;
  DWORD start = 0, end = 0;
  SendMessageW(FInner, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return static_cast<int>(end) - static_cast<int>(start);
}

void TGCEdit::SetSelLength(int value) {
  if (!FInner) return;
  const int start = SelStart();
  // The selection keeps its start, and a negative length becomes 0. With a start of 2,
  // SetSelLength(5) selects 2..7.
  SendMessageW(FInner, EM_SETSEL, static_cast<WPARAM>(start), start + std::max(0, value));
}

std::u16string TGCEdit::SelText() const {
  if (!FInner) return {};
  const std::u16string text = Text();
  DWORD start = 0, end = 0;
  SendMessageW(FInner, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // An inconsistent range, or one past the end of the text, yields an empty string.
  if (start > end || end > text.size()) return {};
  return text.substr(start, end - start);
}

void TGCEdit::SetSelText(const std::u16string& value) {
  if (!FInner) {
    // Without a window there is no selection, so the value is appended to the stored text and no
    // change event is raised.
    FText += value;
    return;
  }
  // TRUE makes the replacement undoable in the EDIT window.
  SendMessageW(FInner, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(W(value)));
}

std::u16string TGCEdit::Text() const {
  if (!FInner) return FText;
  const int length = GetWindowTextLengthW(FInner);
  std::u16string text(static_cast<size_t>(std::max(0, length)) + 1, u'\0');
  const int got = GetWindowTextW(FInner, W(text.data()), length + 1);
  text.resize(static_cast<size_t>(std::max(0, got)));
  return text;
}

void TGCEdit::SetText(const std::u16string& value) {
  if (!FInner) {
    if (value == FText) return;
    FText = value;
    // The inner window does not exist yet to say so.
    if (FChangeAttached) DoChange();
    return;
  }
  // An identical text is not set again, so EN_CHANGE and OnChange do not fire.
  if (value == Text()) return;
  // The inner window reports the change (EN_CHANGE), which runs DoChange.
  SetWindowTextW(FInner, W(value));
}

void TGCEdit::SelectAll() {
  // A start of 0 and an end of -1 select the whole text.
  if (FInner) SendMessageW(FInner, EM_SETSEL, 0, -1);
}

void TGCEdit::DoChange() {
  // Text set while streaming does not raise OnChange.
  if (!Loading()) OnChange(this);
}
