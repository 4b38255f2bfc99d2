// The window walk of the localisation: translates the texts of a newly
// created window and of everything in it once (captions of forms, menu items
// and toolkit controls, hints of controls and menu items) through
// TranslateText.
#pragma once

#include <functional>

class TComponent;

// The walk itself: the window's own caption, then each component it owns
// and each of its child controls.
void TranslateWindowTexts(TComponent* window);
// Whether the walk has already translated the component.
bool WindowWalkVisited(const TComponent* component);

// Captions: a control whose TranslatesCaption is true (the toolkit's labels
// and buttons) has its caption translated, UTF-16 captions through
// TranslateWideText; hints of every control likewise by their kind.
// A registered translator handles the caption of a component of its own
// kinds instead (returning true); the walk tries every registered translator
// on each component before it treats the component as a control.
using TCaptionTranslator = std::function<bool(TComponent*)>;
void RegisterCaptionTranslator(TCaptionTranslator translator);
