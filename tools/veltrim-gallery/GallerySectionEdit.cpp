// The edit boxes, combo boxes and a popup: a plain edit box, a password, a
// read-only and a disabled one; "ComboLanguage" with eight items and
// "ComboMany" with a hundred (a list only); a button opening a popup window.
// Logs:
//   change NAME TEXT   (an edit box's or combo box's OnChange; UTF-8 text)
//   close NAME         (a combo box's drop-down closed)
#include <string>

#include "GalleryForm.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "controls/TGCButton.h"
#include "controls/TGCComboBox.h"
#include "controls/TGCEdit.h"
#include "controls/TGCLabel.h"
#include "controls/TGCPopupForm.h"
#include "core/Cp1250.h"

namespace {

void LogChanges(TGalleryForm& form, TGCEdit& edit) {
  edit.OnChange = [&form, &edit](TObject*) { form.Log("change " + edit.Name() + " " + WideToUtf8(edit.Text())); };
}

}  // namespace

void AddEditSection(TGalleryForm& form) {
  form.Header("EditHeader", 10, 420, "Pola tekstowe i listy"_cp);

  auto* plain = form.Add<TGCEdit>("EditPlain", 10, 446, 220, 22);
  LogChanges(form, *plain);
  auto* password = form.Add<TGCEdit>("EditPassword", 240, 446, 160, 22);
  password->SetPasswordChar(u'*');
  password->SetText(u"tajne");
  LogChanges(form, *password);
  auto* readOnly = form.Add<TGCEdit>("EditReadOnly", 410, 446, 160, 22);
  readOnly->SetText(AnsiToWide(TranslateText("Tylko do odczytu"_cp)));
  readOnly->SetReadOnly(true);
  auto* disabled = form.Add<TGCEdit>("EditDisabled", 580, 446, 160, 22);
  disabled->SetText(AnsiToWide(TranslateText("Niedostępne"_cp)));
  disabled->SetEnabled(false);

  auto* language = form.Add<TGCComboBox>("ComboLanguage", 10, 494, 220, 22);
  language->SetItems({u"Polski", u"English", u"Deutsch", u"Français", u"Čeština", u"Slovenčina", u"Magyar",
                      u"Română"});
  LogChanges(form, *language);
  language->OnClose = [&form, language](TObject*) { form.Log("close " + language->Name()); };

  auto* many = form.Add<TGCComboBox>("ComboMany", 240, 494, 160, 22);
  std::vector<std::u16string> items;
  for (int i = 1; i <= 100; ++i) items.push_back(AnsiToWide(TranslateText("Pozycja"_cp) + " " + std::to_string(i)));
  many->SetItems(items);
  many->SetStyle(TComboBoxStyle::csDropDownList);
  LogChanges(form, *many);
  many->OnClose = [&form, many](TObject*) { form.Log("close " + many->Name()); };

  auto* opener = form.Add<TGCButton>("PopupButton", 410, 494, 160, 24);
  opener->SetWideCaption(AnsiToWide(TranslateText("Okno wyskakujące"_cp)));
  TGCPopupForm* popup = TGCPopupForm::CreatePopup(&form);
  popup->SetName("SamplePopup");
  auto* note = new TGCLabel(popup);
  note->SetParent(popup);
  note->SetBounds(8, 8, 200, 20);
  note->SetCaption(AnsiToWide(TranslateText("Kliknij poza oknem, aby je zamknąć"_cp)));
  popup->OnClose = [&form](TObject*, TCloseAction&) { form.Log("close SamplePopup"); };
  opener->OnClick = [&form, opener, popup](TObject*) {
    form.Log("click " + opener->Name());
    popup->ShowPopupFor(opener, -1, -1, 40, 240);
  };
}
