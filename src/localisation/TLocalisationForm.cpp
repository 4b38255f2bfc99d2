/*
 * Builds the translator's dialog in memory and runs it modally. ShowModal assembles a
 * TDialogTemplate titled with the application's title and passes itself as the creation parameter.
 * The dialog procedure then stores that pointer in the window, lays the controls out in pixels,
 * fills both label and memo with the Polish text, and calls the per-run hook and then the
 * process-wide hook. Only OK copies the memo back into FTranslated (code page 1250); any other
 * close leaves the Polish text the constructor put there.
 */
#include "TLocalisationForm.h"

#include <windows.h>

#include <vector>

#include "classlib/TApplication.h"
#include "common/CaughtErrors.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"

namespace {

// A function-local static, so a hook set once applies to every later dialog in the process until
// it is replaced or cleared.
std::function<void(HWND)>& CreatedHook() {
  static std::function<void(HWND)> hook;
  return hook;
}

// Client area and layout in pixels.
constexpr int ClientWidth = 451;
constexpr int ClientHeight = 305;

// An in-memory dialog template: the dialog and its four children. Sizes in
// dialog units are placeholders; WM_INITDIALOG lays the window out in pixels.
class TDialogTemplate {
public:
  TDialogTemplate(const std::u16string& title) {
    Align(2);
    // DS_SETFONT obliges the template to carry the point size and face name that follow the title.
    PushDword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    PushDword(0);           // extended style
    Push(4);                // children
    // Position and size of the dialog in dialog units; WM_INITDIALOG replaces them with a pixel
    // size.
    Push(0), Push(0), Push(300), Push(200);
    Push(0);                // no menu
    Push(0);                // default class
    PushText(title);
    Push(9);                // point size
    PushText(u"Segoe UI");
    // The memo first: it is first in the tab order.
    Item(TLocalisationForm::idTranslatedMemo, 0x0081,
         WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
         u"");
    Item(TLocalisationForm::idOKButton, 0x0080, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, u"OK");
    Item(TLocalisationForm::idButton1, 0x0080, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
         AnsiToWide("Zakończ na teraz"_cp));
    Item(TLocalisationForm::idPolishLabel, 0x0082, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, u"");
  }
  // The words are laid out contiguously, so their first word is the start of the DLGTEMPLATE that
  // DialogBoxIndirectParamW parses.
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(FWords.data()); }

private:
  void Push(WORD word) { FWords.push_back(word); }
  void PushDword(DWORD value) {
    Push(LOWORD(value));
    Push(HIWORD(value));
  }
  void PushText(const std::u16string& text) {
    for (char16_t ch : text) Push(ch);
    Push(0);
  }
  void Align(size_t words) {
    while (FWords.size() % words) Push(0);
  }
  void Item(int id, WORD atom, DWORD style, const std::u16string& text) {
    // Each item must start on a DWORD boundary, counted from the template's start; an odd word
    // count gets one zero word of padding.
    Align(2);  // DWORD alignment
    PushDword(style);
    PushDword(0);
    Push(0), Push(0), Push(10), Push(10);
    Push(static_cast<WORD>(id));
    // 0xFFFF says the next word is a class ordinal rather than a class name string.
    Push(0xFFFF);
    Push(atom);
    PushText(text);
    Push(0);  // no creation data
  }

  std::vector<WORD> FWords;
};

void Place(HWND dialog, int id, int left, int top, int width, int height) {
  SetWindowPos(GetDlgItem(dialog, id), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

struct TLocalisationFormDialog {
  static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
      switch (message) {
        case WM_INITDIALOG: {
          // lParam is the form pointer ShowModal passed; kept in DWLP_USER so WM_COMMAND can reach
          // the form again.
          auto* form = reinterpret_cast<TLocalisationForm*>(lParam);
          SetWindowLongPtrW(dialog, DWLP_USER, lParam);
          RECT frame{0, 0, ClientWidth, ClientHeight};
          // Turns the wanted 451x305 client area into the outer window size for the dialog's own
          // style and extended style, then centres that on the screen.
          AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
          const int width = frame.right - frame.left, height = frame.bottom - frame.top;
          SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                       (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
          Place(dialog, TLocalisationForm::idPolishLabel, 8, 8, ClientWidth - 16, 110);
          Place(dialog, TLocalisationForm::idTranslatedMemo, 8, 126, ClientWidth - 16, 128);
          // Buttons sit right-aligned with 8-pixel gaps: Button1 at x = 451-8-130 = 313, OK at x =
          // 313-8-100 = 205, both from y 266 to 294.
          Place(dialog, TLocalisationForm::idOKButton, ClientWidth - 8 - 130 - 8 - 100, 266, 100, 28);
          Place(dialog, TLocalisationForm::idButton1, ClientWidth - 8 - 130, 266, 130, 28);
          const std::u16string text = AnsiToWide(form->FPolish);
          SetDlgItemTextW(dialog, TLocalisationForm::idPolishLabel, W(text));
          SetDlgItemTextW(dialog, TLocalisationForm::idTranslatedMemo, W(text));
          HWND memo = GetDlgItem(dialog, TLocalisationForm::idTranslatedMemo);
          // Selecting all of the memo lets the translator overwrite the Polish copy by simply
          // typing.
          SendMessageW(memo, EM_SETSEL, 0, -1);
          SetFocus(memo);
          if (form->FOnShow) form->FOnShow(dialog);
          if (CreatedHook()) CreatedHook()(dialog);
          return FALSE;  // the focus is set
        }
        case WM_COMMAND: {
          const int id = LOWORD(wParam);
          // IDOK comes from the OK button or Enter; IDCANCEL from Button1, Esc or the close box.
          // Other commands fall through to the default handling.
          if (id != IDOK && id != IDCANCEL) break;
          auto* form = reinterpret_cast<TLocalisationForm*>(GetWindowLongPtrW(dialog, DWLP_USER));
          if (id == IDOK && form) {
            HWND memo = GetDlgItem(dialog, TLocalisationForm::idTranslatedMemo);
            // One extra character for the terminator GetWindowTextW writes; the string is then cut
            // to the count it reports.
            std::u16string text(static_cast<size_t>(GetWindowTextLengthW(memo)) + 1, u'\0');
            text.resize(static_cast<size_t>(GetWindowTextW(memo, W(text.data()), static_cast<int>(text.size()))));
            form->FTranslated = WideToAnsi(text);
          }
          // Closing through any route other than OK leaves FTranslated as the Polish text.
          EndDialog(dialog, id == IDOK ? TLocalisationForm::mrOK : TLocalisationForm::mrCancel);
          return TRUE;
        }
      }
    } catch (...) {
      // Catches all (a dialog procedure): the error is reported, the dialog closes as cancelled.
      ReportCaughtError("Translator's dialog");
      EndDialog(dialog, TLocalisationForm::mrCancel);
      return TRUE;
    }
    return FALSE;
  }
};

// The button ids double as the standard command ids, so pressing them reaches the IDOK/IDCANCEL
// branch without any extra mapping.
static_assert(TLocalisationForm::idOKButton == IDOK && TLocalisationForm::idButton1 == IDCANCEL,
              "the dialog's buttons close it through IDOK and IDCANCEL");

TLocalisationForm::TLocalisationForm(const std::string& polishText) : FPolish(polishText), FTranslated(polishText) {}

void TLocalisationForm::SetCreatedHook(std::function<void(HWND__*)> hook) { CreatedHook() = std::move(hook); }

// The per-run hook is stored only for the duration of the modal run and cleared afterwards.
TLocalisationForm::TModalResult TLocalisationForm::ShowModal(const std::function<void(HWND__*)>& onShow) {
  FOnShow = onShow;
  const TDialogTemplate dialogTemplate(AnsiToWide(Application().Title()));
  // The active window becomes the owner and stays disabled while the dialog runs.
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate.Get(), GetActiveWindow(),
                                                 &TLocalisationFormDialog::Proc, reinterpret_cast<LPARAM>(this));
  FOnShow = nullptr;
  // Anything other than mrOK, including -1 when the dialog could not be created, is reported as
  // mrCancel.
  return result == mrOK ? mrOK : mrCancel;
}
