/*
 * Keeps the two translation hooks in function-local statics and routes texts and windows through
 * them. The wide variant narrows a text to code page 1250 so that the one narrow hook also serves
 * UTF-16 captions.
 */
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

std::u16string TranslateWideText(const std::u16string& text) {
  if (!TextHook() || text.empty()) return text;
  std::string narrow;
  narrow.reserve(text.size());
  for (char16_t ch : text) {
    bool ok = false;
    const char byte = Char16ToCp1250(ch, &ok);
    // A character the code page lacks, or one that maps to a zero byte, means the text cannot be a
    // translation key, so it is returned untouched.
    if (!ok || (byte == '\0' && ch != u'\0')) return text;
    narrow.push_back(byte);
  }
  const std::string translated = TextHook()(narrow);
  // When nothing was translated, the original is returned, which keeps its exact UTF-16 form.
  if (translated == narrow) return text;
  std::u16string wide;
  wide.reserve(translated.size());
  for (char byte : translated) {
    const char16_t ch = Cp1250ToChar16(static_cast<unsigned char>(byte));
    // A byte with no UTF-16 character comes back as "?".
    wide.push_back(ch == u'\0' && byte != '\0' ? u'?' : ch);
  }
  return wide;
}

void TranslateControls(TComponent* control) {
  if (ControlHook()) ControlHook()(control);
}

std::string UnknownErrorText() { return TranslateText("Błąd nieznany."_cp); }
std::string LibraryLoadErrorText() { return TranslateText("Nie powiodło się wczytanie biblioteki "_cp); }
std::string NoClipboardBitmapText() { return TranslateText("Brak obrazu BMP w schowku."); }
