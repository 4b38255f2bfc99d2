/*
 * Builds the gallery window. The constructor sets the scheme and caption, loads the button icons,
 * and creates a root panel that fills the form. It then places the sample controls through Add,
 * which parents each one to the root, appends it to FControls and logs its focus. Event handlers
 * report through Log, which opens, appends to and closes the log file for each line. The two
 * switches do not change the window themselves: they pass OnRebuild a copy of the options with one
 * flag flipped.
 */
#include "GalleryForm.h"

#include <windows.h>

#include "classlib/ControlHelpers.h"
#include "classlib/TPngImageList.h"
#include "classlib/TPopupMenu.h"
#include "common/Files.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "controls/GCApplyColors.h"
#include "controls/TGCArrowButton.h"
#include "controls/TGCBorderControl.h"
#include "controls/TGCButton.h"
#include "controls/TGCCheckBox.h"
#include "controls/TGCLabel.h"
#include "controls/TGCRadioButton.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "graphics/drawables/TRectangle.h"
#include "localisation/GCLocalisation.h"
#include "localisation/TranslateWindow.h"

namespace {

// Converts the gallery's narrow captions to UTF-16 through AnsiToWide.
std::u16string Text(const std::string& cp1250) { return AnsiToWide(cp1250); }

// Shows a control as hovered whatever the pointer does (the gallery's
// "hovered" samples).
void ForceHover(TGCControl& control) {
  // Setting doDefault to false skips the control's usual colouring; the handler then colours it
  // with the hovered flag set to true.
  control.OnApplyColors = [](TGCControl* c, bool, bool& doDefault) {
    doDefault = false;
    ApplyGCColors(*c, true);
  };
}

// The window walk translates labels' captions through this; buttons
// translate theirs as controls with UTF-16 captions.
void RegisterLabelTranslator() {
  // The static initialiser registers the translator once per process, so a form rebuilt by a
  // switch does not register it again.
  static const bool done = [] {
    RegisterCaptionTranslator([](TComponent* c) {
      auto* label = dynamic_cast<TGCLabel*>(c);
      // Returns false for any component that is not a label, and true once a label's caption is
      // translated.
      if (!label) return false;
      label->SetCaption(TranslateWideText(label->Caption()));
      return true;
    });
    return true;
  }();
  (void)done;
}

// The order is the icon index that the button lambda takes: 0 save, 1 next, 2 folder, 3 close; -1
// means no icon.
const char* const IconNames[] = {"save", "next", "folder", "close"};

}  // namespace

void SetGalleryLanguage(bool english, const std::u16string& translationFile) {
  // An empty path selects Polish; ResetLocalisation then makes later captions read from the chosen
  // file or from none.
  SetTranslationFilePath(english ? translationFile : std::u16string());
  ResetLocalisation();
}

// Every control made through Add passes through here. FControls keeps creation order, which
// Controls() and LogLayout report, and a later OnEnter set by a caller replaces this focus logger.
void TGalleryForm::AddToRoot(TGCControl* control, int left, int top, int width, int height) {
  control->SetParent(FRoot);
  control->SetBounds(left, top, width, height);
  FControls.push_back(control);
  control->OnEnter = [this](TObject* sender) { Log("focus " + NameOf(sender)); };
}

void TGalleryForm::Header(const char* name, int left, int top, const std::string& caption) {
  auto* l = Add<TGCLabel>(name, left, top, 200, 20);
  // The translated caption is wrapped in <b> markup before conversion, so the label draws it bold.
  l->SetCaption(Text("<b>" + TranslateText(caption) + "</b>"));
}

std::string TGalleryForm::NameOf(TObject* sender) const {
  auto* c = dynamic_cast<TComponent*>(sender);
  return c ? c->Name() : std::string("?");
}

void TGalleryForm::Log(const std::string& line) {
  // Logging is off when no file is set. Failures to open the file are ignored, and the line is
  // lost.
  if (FOptions.LogFile.empty()) return;
  // The file is opened for each line and shared for reading and writing, so a test can follow it
  // while the gallery runs.
  HANDLE file = CreateFileW(W(FOptions.LogFile), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

void TGalleryForm::LogLayout() {
  // Logs the root first, then each control in creation order; each position is the control's
  // client origin in screen pixels.
  std::vector<TGCControl*> all{FRoot};
  all.insert(all.end(), FControls.begin(), FControls.end());
  for (TGCControl* c : all) {
    const TPoint at = c->ClientToScreen({0, 0});
    Log("layout " + c->Name() + " " + std::to_string(at.X) + " " + std::to_string(at.Y) + " " +
        std::to_string(c->Width()) + " " + std::to_string(c->Height()));
  }
  // A reader of the log takes the layout for whole only after this line:
  // the lines above are written one at a time.
  Log("layout-complete");
}

TGalleryForm::TGalleryForm(TComponent* owner, const TGalleryOptions& options) : TForm(owner), FOptions(options) {
  RegisterLabelTranslator();
  // Set before any colour is read, because the root fill below comes from GCColors.
  SetGCColorScheme(options.Light);
  SetCaption(TranslateText("Galeria kontrolek"_cp));
  SetBorderStyle(TFormBorderStyle::bsSingle);
  SetPosition(TPosition::poDesigned);
  Font().SetName("Liberation Sans");
  Font().SetHeight(-13);
  SetBounds(20, 20, 1240, 700);

  FIcons = new TPngImageCollection(this);
  FIcons->SetName("Icons");
  for (const char* name : IconNames) {
    TMemoryStream stream;
    // A missing file is skipped; such an icon then yields no image, so its button gets none.
    if (!LoadFileToStream(options.IconFolder + u"\\" + Text(name) + u".png", stream)) continue;
    try {
      FIcons->AddPng(std::string(stream.Memory(), static_cast<size_t>(stream.Size())), name);
    } catch (const std::exception&) {
      // A damaged icon file: the buttons show no icon.
    }
  }

  FRoot = new TGCBorderControl(this);
  FRoot->SetName("Root");
  FRoot->SetParent(this);
  FRoot->SetAlign(TAlign::alClient);
  // The window's own fill of the scheme behind every control.
  FRoot->SetColor(static_cast<TColor>(GCColors[crWindowFill]));

  auto header = [&](const char* name, int top, const std::string& caption) { Header(name, 10, top, caption); };
  auto button = [&](const char* name, int left, int top, const std::string& caption, int icon) {
    auto* b = Add<TGCButton>(name, left, top, 110, 28);
    b->SetWideCaption(Text(caption));
    // The icon is attached only when the collection yields an image for that name; an icon of -1
    // asks for none.
    if (icon >= 0 && FIcons->Image(FIcons->IndexOfName(IconNames[icon]))) {
      b->SetImagesPng(FIcons);
      b->SetImageIndex(FIcons->IndexOfName(IconNames[icon]));
      b->SetImageWidth(16);
      b->SetImageHeight(16);
    }
    b->OnClick = [this](TObject* s) { Log("click " + NameOf(s)); };
    return b;
  };

  // Buttons: normal, focused (it has the focus at the start), hovered,
  // pressed, disabled, split with a menu, toggles in a group, a separator.
  header("ButtonsHeader", 8, "Przyciski"_cp);
  button("ButtonNormal", 10, 32, "Zapisz"_cp, 0);
  button("ButtonFocused", 130, 32, "Dalej"_cp, 1);
  ForceHover(*button("ButtonHovered", 250, 32, "Otwórz"_cp, 2));
  button("ButtonDown", 370, 32, "Wciśnięty"_cp, -1)->SetDown(true);
  button("ButtonDisabled", 490, 32, "Niedostępny"_cp, 3)->SetEnabled(false);
  auto* menu = new TPopupMenu(this);
  menu->SetName("SplitMenu");
  TGCButton* split = button("ButtonSplit", 610, 32, "Więcej"_cp, -1);
  split->SetDropDownMenu(menu);
  split->SetSplitButton(true);
  // Both toggles share group index 1.
  button("ToggleLeft", 10, 68, "Lewo"_cp, -1)->SetGroupIndex(1);
  button("ToggleRight", 130, 68, "Prawo"_cp, -1)->SetGroupIndex(1);
  // A 4-pixel-wide button drawn as a separator.
  auto* sep = Add<TGCButton>("Separator", 250, 68, 4, 28);
  sep->SetSeparator(true);
  const TGCArrowKind kinds[] = {TGCArrowKind::akLeft, TGCArrowKind::akUp, TGCArrowKind::akRight, TGCArrowKind::akDown};
  const char* arrowNames[] = {"ArrowLeft", "ArrowUp", "ArrowRight", "ArrowDown"};
  for (int i = 0; i < 4; ++i) {
    auto* a = Add<TGCArrowButton>(arrowNames[i], 270 + i * 26, 72, 20, 20);
    a->SetKind(kinds[i]);
    a->OnClick = [this](TObject* s) { Log("click " + NameOf(s)); };
  }

  // Labels: plain, markup, link, disabled, with a shadow.
  header("LabelsHeader", 110, "Etykiety"_cp);
  Add<TGCLabel>("LabelPlain", 10, 136, 100, 20)->SetCaption(Text("Zwykła etykieta"_cp));
  Add<TGCLabel>("LabelMarkup", 150, 136, 100, 20)
      ->SetCaption(Text("<b>Pogrubiona</b>, <i>pochylona</i> i <u>podkreślona</u>"_cp));
  auto* link = Add<TGCLabel>("LabelLink", 440, 136, 100, 20);
  link->SetCaption(Text("Strona produktu"_cp));
  link->SetOnClick([this](TObject* s) { Log("link " + NameOf(s)); });
  auto* disabledLabel = Add<TGCLabel>("LabelDisabled", 580, 136, 100, 20);
  disabledLabel->SetCaption(Text("Niedostępna"_cp));
  disabledLabel->SetEnabled(false);
  Add<TGCLabel>("LabelShadow", 10, 164, 100, 20)->SetCaption(Text("Z cieniem"_cp));
  // FControls.back() is the label that Add has just made, LabelShadow.
  static_cast<TGCLabel*>(FControls.back())->SetShadowRadius(3);

  // Check boxes: unchecked, checked, hovered, disabled.
  header("ChecksHeader", 196, "Pola wyboru"_cp);
  auto check = [&](const char* name, int left, const std::string& caption, bool checked) {
    auto* c = Add<TGCCheckBox>(name, left, 222, 120, 20);
    c->SetCaption(Text(caption));
    c->SetChecked(checked);
    // Captures c so the log shows the state after the click, 1 for checked and 0 for unchecked.
    c->OnClick = [this, c](TObject*) { Log("check " + c->Name() + (c->Checked() ? " 1" : " 0")); };
    return c;
  };
  check("CheckPlain", 10, "Niezaznaczone"_cp, false);
  check("CheckChecked", 170, "Zaznaczone"_cp, true);
  ForceHover(*check("CheckHovered", 330, "Pod myszą"_cp, true));
  check("CheckDisabled", 490, "Niedostępne"_cp, false)->SetEnabled(false);

  // A group of radio buttons and a disabled one.
  header("RadiosHeader", 254, "Przełączniki"_cp);
  auto radio = [&](const char* name, int left, const std::string& caption, bool checked) {
    auto* r = Add<TGCRadioButton>(name, left, 280, 120, 20);
    r->SetGroupIndex(1);
    r->SetCaption(Text(caption));
    r->SetChecked(checked);
    r->OnClick = [this](TObject* s) { Log("radio " + NameOf(s)); };
    return r;
  };
  radio("RadioFirst", 10, "Pierwszy"_cp, true);
  radio("RadioSecond", 170, "Drugi"_cp, false);
  radio("RadioThird", 330, "Trzeci"_cp, false);
  radio("RadioDisabled", 490, "Niedostępny"_cp, false)->SetEnabled(false);

  // The switches.
  auto* scheme = button("SchemeSwitch", 10, 320, options.Light ? "Ciemny schemat"_cp : "Jasny schemat"_cp, -1);
  scheme->SetWidth(150);
  // Both switches leave this form as it is and hand OnRebuild options with one flag flipped;
  // without a handler the click is only logged.
  scheme->OnClick = [this](TObject*) {
    Log("click SchemeSwitch");
    TGalleryOptions next = FOptions;
    next.Light = !next.Light;
    if (OnRebuild) OnRebuild(next);
  };
  // These two captions are not CP1250 literals, so they stay the same in either language.
  auto* language = button("LanguageSwitch", 170, 320, options.English ? "Polski" : "English", -1);
  language->SetWidth(150);
  language->OnClick = [this](TObject*) {
    Log("click LanguageSwitch");
    TGalleryOptions next = FOptions;
    next.English = !next.English;
    if (OnRebuild) OnRebuild(next);
  };

  // Spare buttons up to the number asked for (the bench).
  for (int i = 0; static_cast<int>(FControls.size()) < options.MinControls; ++i) {
    const std::string name = "Spare" + std::to_string(i);
    auto* b = Add<TGCButton>(name.c_str(), 340 + (i % 4) * 100, 320 + (i / 4) * 30, 94, 26);
    b->SetWideCaption(Text("Zapas "_cp + std::to_string(i + 1)));
    if (340 + (i % 4) * 100 + 94 > 750 || 320 + (i / 4) * 30 + 26 > 400) b->SetVisible(false);
  }

  // The sections add their controls through Add after these.
  AddPanelSection(*this);
  AddTreeSection(*this);
  AddEditSection(*this);

  // Tab order and translation run last, so they also cover every section's controls.
  SetTabOrderByPosition(this);
  TranslateControls(this);
}

TGalleryForm::~TGalleryForm() = default;
