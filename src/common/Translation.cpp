#include "Translation.h"

#include "core/Cp1250.h"

namespace {

TTextTranslationHook& TextHook() {
  static TTextTranslationHook hook;
  return hook;
}

TControlTranslationHook& ControlHook() {
  static TControlTranslationHook hook;
  return hook;
}

}  // namespace

void SetTextTranslationHook(TTextTranslationHook hook) { TextHook() = std::move(hook); }
void SetControlTranslationHook(TControlTranslationHook hook) { ControlHook() = std::move(hook); }

std::string TranslateText(const std::string& text) { return TextHook() ? TextHook()(text) : text; }

void TranslateControls(TComponent* control) {
  if (ControlHook()) ControlHook()(control);
}

std::string UnknownErrorText() { return TranslateText("Błąd nieznany."_cp); }
std::string LibraryLoadErrorText() { return TranslateText("Nie powiodło się wczytanie biblioteki "_cp); }
std::string NoClipboardBitmapText() { return TranslateText("Brak obrazu BMP w schowku."); }
