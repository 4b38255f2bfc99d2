/*
 * Searches a list of drawables for what lies under a point, walking from the last element to the
 * first. FindPointAt keeps the nearest grip that FindGrip reports, and HitDrawable weighs outline
 * hits (positive distance) against zero-distance hits from HitTest.
 */
#include "DrawableSearch.h"

#include <cmath>
#include <typeinfo>

#include "TDrawable.h"
#include "TLayout.h"

namespace {

// True when the drawable itself, or any drawable that CollectByClass gathers from it, casts to
// TDrawableConnector.
bool HoldsConnector(TDrawable& drawable) {
  std::vector<TDrawable*> all;
  drawable.CollectByClass(nullptr, all);
  for (TDrawable* d : all)
    if (dynamic_cast<TDrawableConnector*>(d)) return true;
  return dynamic_cast<TDrawableConnector*>(&drawable) != nullptr;
}

}  // namespace

TDrawable* FindPointAt(TLayout& view, const std::vector<TDrawable*>& list, TDrawable* except, int& index, double x,
                       double y, int exceptIndex) {
  TDrawable* found = nullptr;
  double kept = 0;
  for (auto at = list.rbegin(); at != list.rend(); ++at) {
    TDrawable* drawable = *at;
    if (!drawable) continue;
    int skip = -1;
    if (drawable == except) {
      if (exceptIndex < 0) continue;
      skip = exceptIndex;
    }
    int grip = -1;
    if (!drawable->FindGrip(view, skip, grip, x, y)) continue;
    const TDoublePoint p = drawable->GetPoint(grip);
    const double d = std::hypot(p.X - x, p.Y - y);
    // Equal distances keep the grip met first, which is later in the list. A kept grip on a
    // connector yields even to a farther one.
    if (!found || d < kept || HoldsConnector(*found)) {
      found = drawable;
      kept = d;
      index = grip;
    }
  }
  return found;
}

TDrawable* HitDrawable(TLayout& view, const std::vector<TDrawable*>& list, double x, double y) {
  const auto counts = [&](TDrawable* d) {
    if (!d || !d->Visible()) return false;
    TDoubleRect bounds;
    d->GetBounds(true, bounds);
    return view.IsVisibleIn(bounds);
  };
  const int n = static_cast<int>(list.size());
  int nearHit = -1, insideHit = -1;
  double nearest = 2147483647.0;
  for (int i = n - 1; i >= 0; --i) {
    if (!counts(list[i])) continue;
    double distance = 0;
    if (!list[i]->HitTest(view, 0, distance, x, y)) continue;
    if (distance > 0 && distance < nearest) {
      nearest = distance;
      nearHit = i;
    } else if (distance == 0 && insideHit < 0) {
      insideHit = i;
    }
  }
  if (nearHit < 0 && insideHit < 0) return nullptr;
  if (nearHit < 0) return list[insideHit];
  if (insideHit < 0) return list[nearHit];
  // A higher index lies later in the list and wins outright, so a zero-distance hit at 5 beats an
  // outline hit at 3.
  if (insideHit >= nearHit) return list[insideHit];
  double outline = 0;
  // Otherwise the lower zero-distance drawable still wins when its own HitTest with 1 gives a
  // smaller distance than the outline hit.
  if (list[insideHit]->HitTest(view, 1, outline, x, y) && outline < nearest) return list[insideHit];
  return list[nearHit];
}
