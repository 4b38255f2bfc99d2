// The two translation hooks through which every user-visible text and every
// created window is translated. The localisation installs them at start-up;
// until then texts and windows pass unchanged.
#pragma once

#include <functional>
#include <string>

class TComponent;

using TTextTranslationHook = std::function<std::string(const std::string&)>;
using TControlTranslationHook = std::function<void(TComponent*)>;

void SetTextTranslationHook(TTextTranslationHook hook);
void SetControlTranslationHook(TControlTranslationHook hook);

// The text through the text hook, or unchanged without one.
std::string TranslateText(const std::string& text);
// A UTF-16 text (a toolkit control's caption or hint) through the text hook:
// converted to code page 1250, translated and converted back. A text with
// letters outside the code page cannot be a key of the translations and
// comes back unchanged, as does any text without a hook.
std::u16string TranslateWideText(const std::u16string& text);
// Hands a window (form or control) to the control hook, if any.
void TranslateControls(TComponent* control);

std::string UnknownErrorText();
// Callers append the library's file name.
std::string LibraryLoadErrorText();
std::string NoClipboardBitmapText();
