// The translator's dialog: shows a Polish text and asks for its translation.
// A plain dialog box of the system (no window chrome, no translation of its
// own texts): PolishLabel, TranslatedMemo (first in the tab order, all of
// its text selected), OKButton "OK" and Button1 "Zakończ na teraz" (cancel).
#pragma once

#include <functional>
#include <string>

// A window handle without <windows.h>.
struct HWND__;

class TLocalisationForm {
public:
  // Control ids of the dialog's children.
  enum : int { idOKButton = 1, idButton1 = 2, idTranslatedMemo = 100, idPolishLabel = 101 };
  // What ShowModal returns.
  enum TModalResult : int { mrOK = 1, mrCancel = 2 };

  // Both the label and the memo start with the text (8-bit, code page 1250).
  explicit TLocalisationForm(const std::string& polishText);

  // Runs the dialog modally. `onShow` is called with the dialog's window
  // before it is shown (the window-stack library registers it there).
  TModalResult ShowModal(const std::function<void(HWND__*)>& onShow = {});
  // The memo's text when the dialog closed (8-bit, code page 1250).
  const std::string& TranslatedText() const { return FTranslated; }

  // Called with every dialog window right after its creation; tests use it
  // to type into the memo and press a button through real window messages.
  static void SetCreatedHook(std::function<void(HWND__*)> hook);

private:
  friend struct TLocalisationFormDialog;

  std::string FPolish;
  std::string FTranslated;
  std::function<void(HWND__*)> FOnShow;
};
