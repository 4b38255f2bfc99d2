// Translation of the system's Polish texts into the language of the
// translation file unpacked at start-up, and the translator's mode.
//
// At initialisation the unit creates its table and installs Translate as the
// text-translation hook and the window walk as the control-translation hook
// (common/Translation.h); every user-visible text goes through them.
#pragma once

#include <string>

#include "TTranslationTable.h"

class TComponent;

// The translation of a Polish text (8-bit, code page 1250); the text itself
// when there is no translation file or no translation. Raises the ODB
// stream's error when the translation file is empty or damaged.
std::string Translate(const std::string& text);

// Writes the table to the translation file and, when the side file exists,
// to the side file. A failure stops the translator's dialog for the rest of
// the run and shows a warning.
void SaveTranslations();

// The path of the unpacked translation file; empty for Polish (nothing is
// translated then). Written by start-up.
const std::u16string& TranslationFilePath();
void SetTranslationFilePath(const std::u16string& path);
// The translator's side file: the translation file path + ".txt".
std::u16string SideFilePath();
// The last two characters of TranslationFilePath when a file exists there,
// otherwise "PL".
std::string CurrentLanguageCode();

// The control-translation hook: nothing while no translation file is in use
// (TranslationFilePath empty), otherwise the window walk
// (TranslateWindowTexts).
void TranslateWindow(TComponent* window);

// The unit's state, for the window walk and for tests.
TTranslationTable& TranslationTable();
// True once the translator chose "Zakończ na teraz" or a save failed.
bool TranslatorStopped();
// Back to the state of initialisation: empty table, stop flag cleared, the
// hooks installed again.
void ResetLocalisation();
