/*
 * Walks a window's component tree once, translating captions and hints through the translation
 * hooks. TranslateWindowTexts translates a form's caption and then lets Walk recurse through owned
 * components and child controls. A process-wide visited list stops a component reached both as
 * owned and as child from being translated twice. Free notifications drop destroyed components
 * from the list again.
 */
#include "TranslateWindow.h"

#include <algorithm>
#include <vector>

#include "classlib/TForm.h"
#include "classlib/TPopupMenu.h"
#include "common/Translation.h"

namespace {

// The components already translated. A component leaves the list when it
// is destroyed, so that a new component at the same address is translated.
class TVisitedList : public TComponent {
public:
  TVisitedList() : TComponent(nullptr) {}
  bool Contains(const TComponent* c) const { return std::find(FItems.begin(), FItems.end(), c) != FItems.end(); }
  void Add(TComponent* c) {
    FItems.push_back(c);
    // Makes the component call Notification on this list when it is destroyed, which removes its
    // address.
    FreeNotification(c);
  }

protected:
  void Notification(TComponent* component, TOperation operation) override {
    if (operation == TOperation::opRemove) FItems.erase(std::remove(FItems.begin(), FItems.end(), component), FItems.end());
  }

private:
  std::vector<TComponent*> FItems;
};

TVisitedList& Visited() {
  static TVisitedList* list = new TVisitedList();  // lives as long as the process
  return *list;
}

std::vector<TCaptionTranslator>& CaptionTranslators() {
  static std::vector<TCaptionTranslator> translators;
  return translators;
}

void Walk(TComponent* component);

// Texts of controls of both kinds: UTF-16 texts through the UTF-16
// translation (which keeps letters outside the code page), the others as
// they are kept.
void TranslateCaption(TControl& control) {
  if (control.WideTexts())
    control.SetWideCaption(TranslateWideText(control.WideCaption()));
  else
    control.SetCaption(TranslateText(control.Caption()));
}

void TranslateHint(TControl& control) {
  if (control.WideTexts())
    control.SetWideHint(TranslateWideText(control.WideHint()));
  else
    control.SetHint(TranslateText(control.Hint()));
}

void WalkOwnedAndChildren(TComponent* component) {
  for (int i = 0; i < component->ComponentCount(); ++i) Walk(component->Components(i));
  if (auto* win = dynamic_cast<TWinControl*>(component))
    for (int i = 0; i < win->ControlCount(); ++i) Walk(win->Controls(i));
}

void Walk(TComponent* component) {
  // The component is marked before its subtree is walked, so reaching it again through its own
  // children stops at once.
  if (!component || Visited().Contains(component)) return;
  Visited().Add(component);
  // The popup menu itself has no caption; only its items are walked.
  if (auto* menu = dynamic_cast<TPopupMenu*>(component)) {
    for (int i = 0; i < menu->Items().Count(); ++i) Walk(menu->Items().Items(i));
    return;
  }
  // Menu items always use the 8-bit translation, and only their sub-items are walked, not
  // components they own.
  if (auto* item = dynamic_cast<TMenuItem*>(component)) {
    item->SetCaption(TranslateText(item->Caption()));
    item->SetHint(TranslateText(item->Hint()));
    for (int i = 0; i < item->Count(); ++i) Walk(item->Items(i));
    return;
  }
  bool captionDone = false;
  // The first translator returning true ends the search. A control handled this way still gets its
  // hint translated below.
  for (const TCaptionTranslator& translator : CaptionTranslators())
    if (translator(component)) {
      captionDone = true;
      break;
    }
  auto* control = dynamic_cast<TControl*>(component);
  if (!control) return;
  if (!captionDone && control->TranslatesCaption()) TranslateCaption(*control);
  TranslateHint(*control);
  // A windowed control walks both owned components and child controls; a plain control walks only
  // what it owns.
  if (auto* win = dynamic_cast<TWinControl*>(control))
    WalkOwnedAndChildren(win);
  else
    for (int i = 0; i < control->ComponentCount(); ++i) Walk(control->Components(i));
}

}  // namespace

void TranslateWindowTexts(TComponent* window) {
  if (!window) return;
  // The window itself is never added to the visited list; only what it owns and contains is.
  if (auto* form = dynamic_cast<TForm*>(window)) form->SetCaption(TranslateText(form->Caption()));
  WalkOwnedAndChildren(window);
}

bool WindowWalkVisited(const TComponent* component) { return Visited().Contains(component); }

void RegisterCaptionTranslator(TCaptionTranslator translator) { CaptionTranslators().push_back(std::move(translator)); }
