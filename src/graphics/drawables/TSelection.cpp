/*
 * Keeps the selected drawables in List and the grab state (Grabbed, ActiveIndex, SegmentIndex,
 * SegmentDrawable) consistent as drawables are selected, deselected and cleared; dropping the
 * grabbed drawable also drops its active point. The three transforms go through Transform, which
 * walks a copy of List, skips what its filter refuses, and opens one captioned update of the
 * control before the first accepted drawable. CloseUpdate then reroutes connectors, ends the
 * update, redraws and calls Refresh, but only when an update was opened. Permission is asked of
 * the On handlers with allow preset to true. GrabPoint takes the grip found by FindPointAt and
 * turns a neighbouring grab into a segment.
 */
#include "TSelection.h"

#include <algorithm>
#include <cstdlib>

#include "DrawableSearch.h"
#include "TDrawable.h"
#include "common/Translation.h"
#include "core/Cp1250.h"

// A handler may only turn allow off; an empty handler leaves it true, so nothing set means
// allowed.
bool TSelection::Ask(const std::function<void(bool&)>& handler) {
  bool allow = true;
  if (handler) handler(allow);
  return allow;
}

// Null returns false without a change; the linear search keeps List free of duplicates.
bool TSelection::Select(TDrawable* drawable, bool toggle) {
  if (!drawable) return false;
  if (std::find(List.begin(), List.end(), drawable) == List.end()) {
    List.push_back(drawable);
    drawable->Selected(this);
    return true;
  }
  // An already selected drawable is removed only with toggle, and then the result is Deselect's,
  // which is true because it is in the list.
  return toggle && Deselect(drawable);
}

bool TSelection::Deselect(TDrawable* drawable) {
  const auto at = std::find(List.begin(), List.end(), drawable);
  if (at == List.end()) return false;
  List.erase(at);
  if (drawable == Grabbed) {
    Grabbed = nullptr;
    ActiveIndex = -1;
  }
  return true;
}

bool TSelection::Clear() {
  const bool any = !List.empty();
  List.clear();
  Grabbed = nullptr;
  ActiveIndex = -1;
  return any;
}

// Returns false with no control or when OnCanSelect refuses; changed only records whether some
// Select added a drawable.
bool TSelection::SelectInside(const TDoubleRect& rect) {
  if (!Control || !CanSelect()) return false;
  bool changed = false;
  // A copy: a drawable told that it is selected may change the control's list.
  const std::vector<TDrawable*> drawables = Control->Drawables();
  for (TDrawable* drawable : drawables)
    if (drawable && drawable->InsideRect(rect)) changed = Select(drawable, false) || changed;
  return changed;
}

void TSelection::Bounds(bool full, TDoubleRect& rect) const { UnionBounds(List, 0, full, rect, false); }

// The midpoint of the plain bounds, e.g. X 0 to 10 and Y 2 to 6 give (5, 4).
TDoublePoint TSelection::Centre() const {
  TDoubleRect rect;
  Bounds(false, rect);
  return {(rect.X0 + rect.X1) / 2, (rect.Y0 + rect.Y1) / 2};
}

// Only the first of the control's drawables, and only when its class name is TGraphPage; without a
// control nothing is protected. The emptiness test comes first because front() may not be called
// on an empty list.
bool TSelection::IsProtectedPage(TDrawable* drawable) const {
  return Control && !Control->Drawables().empty() && Control->Drawables().front() == drawable &&
         drawable->ClassName() == "TGraphPage";
}

bool TSelection::Transform(bool openUpdate, const std::string& caption, const std::function<bool(TDrawable&)>& take,
                           const std::function<void(TDrawable&)>& transform) {
  bool opened = false;
  // A copy: transforms may reach the control, which may change the selection.
  const std::vector<TDrawable*> selected = List;
  for (TDrawable* drawable : selected) {
    if (!drawable || !take(*drawable)) continue;
    // The update is opened at the first accepted drawable, not before the loop, so a selection
    // whose drawables are all refused leaves no empty update; without a control none is opened
    // even when asked.
    if (openUpdate && !opened && Control) {
      Control->BeginUpdate(TranslateText(caption));
      opened = true;
    }
    transform(*drawable);
  }
  return opened;
}

// Control is used without a test because opened can only be true when Transform found a control.
void TSelection::CloseUpdate(bool opened) {
  if (!opened) return;
  Control->RerouteConnectors();
  Control->EndUpdate();
  Control->Redraw();
  Refresh();
}

void TSelection::MoveSelection(bool openUpdate, double dx, double dy) {
  if (List.empty() || !CanMove()) return;
  const bool opened = Transform(
      openUpdate, "Przesuń"_cp, [&](TDrawable& d) { return !IsProtectedPage(&d); },
      [&](TDrawable& d) { d.MoveBy(dx, dy); });
  CloseUpdate(opened);
}

void TSelection::RotateSelection(TDoublePoint centre, TDoublePoint to, bool openUpdate, TDoublePoint from) {
  if (List.empty() || !CanTransform()) return;
  const bool opened = Transform(
      openUpdate, "Obróć"_cp, [&](TDrawable& d) { return !IsProtectedPage(&d); },
      [&](TDrawable& d) { d.RotateByDrag(centre, to, from); });
  CloseUpdate(opened);
}

void TSelection::ScaleSelection(TDoublePoint anchor, TDoublePoint to, bool openUpdate, TDoublePoint from) {
  if (List.empty() || !CanTransform()) return;
  // Scaling takes only drawables directly in the control's list and outside any group, and refuses
  // every TGraphPage, not just the first one.
  const auto topLevel = [&](TDrawable& d) {
    if (!Control || d.Group() || d.ClassName() == "TGraphPage") return false;
    const std::vector<TDrawable*>& list = Control->Drawables();
    return std::find(list.begin(), list.end(), &d) != list.end();
  };
  const bool opened = Transform(openUpdate, "Skaluj"_cp, topLevel, [&](TDrawable& d) {
    TDoublePoint factors;
    d.ScaleByDrag(anchor, to, factors, from);
  });
  // Connectors follow scaled drawables even outside an update.
  if (!opened && Control) Control->RerouteConnectors();
  CloseUpdate(opened);
}

void TSelection::Refresh() {
  if (Control) Control->CloseTextEditor();
  if (Grabbed) {
    // Indexes past the grabbed drawable's points become -1, e.g. with 4 points an ActiveIndex of 4
    // left by a removed point.
    if (ActiveIndex >= Grabbed->PointCount()) ActiveIndex = -1;
    if (SegmentIndex >= Grabbed->PointCount()) SegmentIndex = -1;
  }
  if (Control) {
    Control->PointGrabbed();
    Control->UpdateStatus();
  }
  if (OnChange) OnChange();
}

bool TSelection::SegmentSelected() const {
  if (!CanSelect() || !Grabbed || SegmentDrawable != Grabbed) return false;
  std::string kind;
  Grabbed->GetKindName(kind);
  // rfind from position 0 can only match at the start, so both tests are prefix tests on the kind
  // name.
  if (kind.rfind("Polilinia", 0) != 0 && kind.rfind("Dowolny", 0) != 0) return false;
  const int count = Grabbed->PointCount();
  // Example: ActiveIndex 3 and SegmentIndex 2 on a 5-point polyline pass when neither is a control
  // point.
  if (ActiveIndex < 0 || ActiveIndex >= count || SegmentIndex < 0 || SegmentIndex >= count) return false;
  return std::abs(ActiveIndex - SegmentIndex) == 1 && !Grabbed->IsControlPoint(ActiveIndex) &&
         !Grabbed->IsControlPoint(SegmentIndex);
}

TDrawable* TSelection::GrabPoint(double x, double y) {
  TLayout* view = Control ? Control->ViewLayout() : nullptr;
  if (!view) return nullptr;
  int index = -1;
  TDrawable* found = FindPointAt(*view, List, nullptr, index, x, y, -1);
  // Nothing under the pointer returns null and leaves the grab and both indexes as they were.
  if (!found) return nullptr;
  if (found == Grabbed) {
    const int count = found->PointCount();
    const int last = count - 1;
    // On a closed outline of 5 points (last is 4, equal to point 0): active 4 and picking 1 makes
    // active 0; picking 4 while 1 is active is read as 0; picking 3 while 0 is active makes active
    // 4, so each pair differs by one.
    if (count > 2 && found->GetPoint(0) == found->GetPoint(last)) {
      if (index == 1 && ActiveIndex == last)
        ActiveIndex = 0;
      else if (index == last && ActiveIndex == 1)
        index = 0;
      else if (index == last - 1 && ActiveIndex == 0)
        ActiveIndex = last;
    }
    // The previously active point becomes the segment's other point; a non-neighbour leaves the
    // segment as it was.
    if (std::abs(index - ActiveIndex) == 1) {
      SegmentIndex = ActiveIndex;
      SegmentDrawable = found;
    }
  } else {
    // A different drawable starts with no segment.
    SegmentDrawable = nullptr;
    SegmentIndex = -1;
  }
  Grabbed = found;
  ActiveIndex = index;
  return found;
}
