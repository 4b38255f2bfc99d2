#include "ControlHelpers.h"

#include <algorithm>
#include <vector>

#include "TForm.h"
#include "TPageControl.h"

TForm* ParentForm(TControl* control) {
  if (!control) return nullptr;
  if (auto* form = dynamic_cast<TForm*>(control)) return form;
  return dynamic_cast<TForm*>(control->ParentForm());
}

void StartWindowDrag(TControl* control) {
  TWinControl* window = dynamic_cast<TWinControl*>(control);
  if (!window && control) window = control->Parent();
  ReleaseCapture();
  if (window) SendMessageW(window->Handle(), WM_SYSCOMMAND, 61458, 0);
}

// Reading order: the same row when the top of one lies at or below the top
// of the other and above that other's bottom; in a row by left edge;
// otherwise by top, then by left.
bool ReadsBefore(const TControl* a, const TControl* b) {
  const bool sameRow = (a->Top() >= b->Top() && a->Top() < b->Top() + b->Height()) ||
                       (b->Top() >= a->Top() && b->Top() < a->Top() + a->Height());
  if (sameRow) return a->Left() < b->Left();
  if (a->Top() != b->Top()) return a->Top() < b->Top();
  return a->Left() < b->Left();
}

void SetTabOrderByPosition(TWinControl* control) {
  if (!control) return;
  if (auto* pages = dynamic_cast<TPageControl*>(control)) {
    for (int i = 0; i < pages->PageCount(); ++i) SetTabOrderByPosition(pages->Pages(i));
    return;
  }
  std::vector<TWinControl*> children;
  for (int i = 0; i < control->ControlCount(); ++i)
    if (auto* win = dynamic_cast<TWinControl*>(control->Controls(i))) children.push_back(win);
  // Insertion sort with the pairwise rule (it is not a strict weak order in
  // every layout, which std::sort would require).
  for (size_t i = 1; i < children.size(); ++i)
    for (size_t j = i; j > 0 && ReadsBefore(children[j], children[j - 1]); --j) std::swap(children[j], children[j - 1]);
  for (size_t i = 0; i < children.size(); ++i) {
    SetTabOrderByPosition(children[i]);
    children[i]->SetTabOrder(static_cast<int>(i));
  }
}
