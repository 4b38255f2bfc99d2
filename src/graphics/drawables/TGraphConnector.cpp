/*
 * Keeps an orthogonal line tied to the drawables at its ends and edits its points so that every
 * segment stays horizontal or vertical. Each change runs between BeginChange and EndChange; when
 * the host keeps a history, the end fields and the drawables' connector lists are changed through
 * TUndoRedo records instead of direct writes, so undo restores both sides together. SetPoint picks
 * how the neighbouring points follow from the index's parity, PlaceHandles then puts every odd
 * point back in the middle of its segment, and Reattach and Reroute bring the end points back onto
 * ports. Aligned compares coordinates within one view pixel.
 */
#include "TGraphConnector.h"

#include "DrawableSearch.h"

#include <algorithm>
#include <cmath>

#include "TLayout.h"
#include "graphics/PlaneGeometry.h"
#include "odb/TODB.h"
#include "odb/TUndoRedo.h"

namespace {

// Removes every occurrence, so a drawable that listed the connector twice keeps no entry for it.
void EraseAll(std::vector<TDrawable*>& list, TDrawable* item) { std::erase(list, item); }

}  // namespace

// The second erase is skipped when both ends hold one drawable, because the first already took
// every entry out of that drawable's list.
TGraphConnector::~TGraphConnector() {
  if (FStartDrawable) EraseAll(FStartDrawable->ConnectorList(), this);
  if (FEndDrawable && FEndDrawable != FStartDrawable) EraseAll(FEndDrawable->ConnectorList(), this);
  FStartDrawable = FEndDrawable = nullptr;
}

// Example: a start port at (0,0) and an end port at (10,-4) give the corner (10,0) and the points
// (0,0), (5,0), (10,0), (10,-2), (10,-4). A missing drawable or a port out of range falls back:
// the start to the origin, the end to the start point.
std::unique_ptr<TGraphConnector> TGraphConnector::CreateConnector(TDrawable* start, TDrawable* end,
                                                                  int32_t startPort, int32_t endPort) {
  auto connector = std::make_unique<TGraphConnector>();
  if (start) connector->AttachStart(start, startPort);
  if (end) connector->AttachEnd(end, endPort);
  const auto portPoint = [](TDrawable* drawable, int32_t port, TDoublePoint fallback) {
    return drawable && port >= 0 && port < drawable->PointCount() ? drawable->GetPoint(port) : fallback;
  };
  const TDoublePoint a = portPoint(start, startPort, {0, 0});
  const TDoublePoint b = portPoint(end, endPort, a);
  // The corner shares y with the start and x with the end.
  connector->SetPointCount(5);
  const TDoublePoint corner{b.X, a.Y};
  const TDoublePoint points[5] = {a, MidPoint(a.X, a.Y, corner.X, corner.Y), corner,
                                  MidPoint(corner.X, corner.Y, b.X, b.Y), b};
  // The points are written directly rather than through SetPoint, which would also move
  // neighbouring vertices and re-attach the ends.
  for (int i = 0; i < 5; ++i) connector->SetPointRaw(i, points[i].X, points[i].Y);
  return connector;
}

// ---- Ends.

void TGraphConnector::AttachAt(bool atStart, TDrawable* drawable, int32_t port) {
  // Detaching first takes the connector out of the old drawable's list and clears the old end, so
  // no drawable is left listing a connector that no longer names it.
  TDrawableHost* recorder = BeginChange();
  if (atStart)
    DetachStart();
  else
    DetachEnd();
  TDrawable*& end = atStart ? FStartDrawable : FEndDrawable;
  if (TUndoRedo* history = HistoryOf(recorder))
    history->RecordObject<TDrawable>(end, drawable, false, end);
  else
    end = drawable;
  Assign(recorder, atStart ? FStartPort : FEndPort, port);
  if (drawable) {
    std::vector<TDrawable*>& list = drawable->ConnectorList();
    // The search keeps the list free of duplicates when both ends attach to the same drawable.
    if (std::find(list.begin(), list.end(), this) == list.end()) {
      if (TUndoRedo* history = HistoryOf(recorder))
        history->RecordInsert<TDrawable>(list, this, false, static_cast<int>(list.size()));
      else
        list.push_back(this);
    }
  }
  EndChange(recorder);
}

void TGraphConnector::AttachStart(TDrawable* drawable, int32_t port) { AttachAt(true, drawable, port); }
void TGraphConnector::AttachEnd(TDrawable* drawable, int32_t port) { AttachAt(false, drawable, port); }

// The search starts again after each removal because removing invalidates the iterator; the loop
// ends only once the list no longer holds the connector, so duplicates go as well.
void TGraphConnector::DetachFrom(TDrawable& drawable) {
  TDrawableHost* recorder = BeginChange();
  TUndoRedo* history = HistoryOf(recorder);
  std::vector<TDrawable*>& list = drawable.ConnectorList();
  for (auto at = std::find(list.begin(), list.end(), this); at != list.end();
       at = std::find(list.begin(), list.end(), this)) {
    if (history)
      history->RecordRemove<TDrawable>(list, static_cast<int>(at - list.begin()), false);
    else
      list.erase(at);
  }
  // An end is never left pointing at a drawable whose list lost the connector.
  for (TDrawable** end : {&FStartDrawable, &FEndDrawable}) {
    // Both ends are checked, so a connector whose start and end share the drawable loses both.
    if (*end != &drawable) continue;
    if (history)
      history->RecordObject<TDrawable>(*end, nullptr, false, *end);
    else
      *end = nullptr;
  }
  EndChange(recorder);
}

void TGraphConnector::DetachStart() {
  if (FStartDrawable) DetachFrom(*FStartDrawable);
}

void TGraphConnector::DetachEnd() {
  if (FEndDrawable) DetachFrom(*FEndDrawable);
}

void TGraphConnector::DetachConnectors() {
  // The base class's connectors go first, then this connector's own two ends.
  TLine::DetachConnectors();
  DetachStart();
  DetachEnd();
}

void TGraphConnector::SetControl(TDrawableHost* control) {
  // Moving to another host detaches both ends first; setting the first host, or the same host
  // again, keeps them.
  if (Control() && control != Control()) {
    DetachStart();
    DetachEnd();
  }
  // Inside a group the whole group moves.
  if (Group()) {
    TDrawable* root = GetRoot();
    if (root != this) {
      // The root is not this connector, so the call does not come back here.
      root->SetControl(control);
      return;
    }
  }
  TLine::SetControl(control);
}

// ---- Routing.

bool TGraphConnector::Aligned(double a, double b) const {
  double sx = 1;
  if (TDrawableHost* control = GetControl())
    if (TLayout* view = control->ViewLayout()) sx = view->Sx();
  return std::fabs(a - b) <= sx;
}

// Only a coordinate that differs is written, so an unchanged point adds nothing to the change.
void TGraphConnector::SetXY(TDrawableHost* recorder, int index, TDoublePoint point) {
  const TDoublePoint old = GetPoint(index);
  if (old.X != point.X) SetPointX(recorder, index, point.X);
  if (old.Y != point.Y) SetPointY(recorder, index, point.Y);
}

// Example: vertices (0,0) and (10,0) put handle 1 at (5,0). A point count of 0 or 1 leaves nothing
// to place.
void TGraphConnector::PlaceHandles(TDrawableHost* recorder) {
  for (int k = 1; k + 1 < PointCount(); k += 2) {
    const TDoublePoint a = GetPoint(k - 1), b = GetPoint(k + 1);
    SetXY(recorder, k, MidPoint(a.X, a.Y, b.X, b.Y));
  }
}

// A free end tries to attach; an end whose port its drawable no longer has is detached rather than
// moved to another port.
void TGraphConnector::Reroute(bool simplify) {
  TDrawableHost* recorder = BeginChange();
  for (const bool atStart : {true, false}) {
    TDrawable* end = atStart ? FStartDrawable : FEndDrawable;
    const int32_t port = atStart ? FStartPort : FEndPort;
    if (!end) {
      Reattach(atStart);
      continue;
    }
    if (port < 0 || port >= end->PointCount()) {
      DetachFrom(*end);
      continue;
    }
    if (PointCount() == 0) continue;
    const int index = atStart ? 0 : PointCount() - 1;
    const TDoublePoint target = end->GetPoint(port);
    // SetPoint is called only when the point differs, since it also slides the neighbouring vertex
    // and re-attaches the end.
    if (GetPoint(index) != target) SetPoint(index, target);
  }
  if (simplify) Simplify();
  EndChange(recorder);
}

void TGraphConnector::ReattachStart() { Reattach(true); }
void TGraphConnector::ReattachEnd() { Reattach(false); }

void TGraphConnector::Reattach(bool atStart) {
  TDrawableHost* recorder = BeginChange();
  TLayout* view = recorder ? recorder->ViewLayout() : nullptr;
  // Without a recording host, a view or any point, nothing changes.
  if (!HistoryOf(recorder) || !view || PointCount() == 0) {
    EndChange(recorder);
    return;
  }
  TDrawable* root = GetRoot();
  // An end attached to the connector's own root is dropped first, so the end never attaches to the
  // drawing that holds the connector.
  if ((atStart ? FStartDrawable : FEndDrawable) == root) atStart ? DetachStart() : DetachEnd();
  const TDoublePoint p = GetPoint(atStart ? 0 : PointCount() - 1);
  // The end point is turned by the connector's rotation about its origin, and grips are searched
  // at that turned position.
  const TDoublePoint q = RotatePoint(p, Origin(), RotationAngle());
  if (TDrawable* end = atStart ? FStartDrawable : FEndDrawable) {
    int port = -1;
    if (end->FindGrip(*view, -1, port, q.X, q.Y))
      Assign(recorder, atStart ? FStartPort : FEndPort, static_cast<int32_t>(port));
    else
      DetachFrom(*end);
  }
  if (!(atStart ? FStartDrawable : FEndDrawable)) {
    // The nearest grip of the host's top-level drawables, the connector's
    // own root left out.
    int foundPort = -1;
    TDrawable* found = FindPointAt(*view, recorder->Drawables(), root, foundPort, q.X, q.Y, -1);
    if (found) AttachAt(atStart, found, foundPort);
  }
  EndChange(recorder);
}

void TGraphConnector::SetPoint(int index, TDoublePoint point) {
  const int count = PointCount();
  if (index < 0) return;
  TDrawableHost* recorder = BeginChange();
  // A connector of fewer than five points is still being created: all points move to the position
  // and more are appended up to five, so later drags pull five coincident points apart.
  if (count <= 4) {
    for (int i = 0; i < count; ++i) SetXY(recorder, i, point);
    while (PointCount() < 5) AddPoint(point.X, point.Y);
    EndChange(recorder);
    return;
  }
  if (index >= count) {
    EndChange(recorder);
    return;
  }
  const int last = count - 1;
  if (index == 0 || index == last) {
    // Point 2 or last - 2 is the vertex next to the end, with a handle between them.
    const int neighbour = index == 0 ? 2 : last - 2;
    const TDoublePoint end = GetPoint(index);
    TDoublePoint v = GetPoint(neighbour);
    // The neighbouring vertex slides along the axis it shares with the end.
    if (Aligned(end.X, v.X))
      v.X = point.X;
    else if (Aligned(end.Y, v.Y))
      v.Y = point.Y;
    // Example: end (0,0), neighbour (10,0), pointer (0,3): the y values agree, so the neighbour
    // becomes (10,3), then the end (0,3), and the handle between them (5,3).
    SetXY(recorder, neighbour, v);
    SetXY(recorder, index, point);
    PlaceHandles(recorder);
    // An index of 0 re-attaches the start, the last index re-attaches the end.
    Reattach(index == 0);
  } else if (index % 2 == 1) {
    const int a = index - 1;
    // Handle a + 1 belongs to an end segment when a is the first vertex or a + 2 the last.
    if (a == 0 || a + 2 >= last) {
      // Moving a segment at an end would pull the end off its port: the
      // middle piece of the split segment moves instead.
      SplitSegment(a);
      // After the split, a + 2, a + 4 and a + 6, a + 8 are the new vertices (at 2/6 and 4/6), so
      // handle a + 5 lies in the middle piece from a + 4 to a + 6; making it the active point lets
      // the same drag go on with it.
      MoveSegment(recorder, a + 5, point);
      if (TDrawableHost* control = GetControl()) control->SetActivePoint(*this, a + 5);
    } else {
      MoveSegment(recorder, index, point);
    }
  } else {
    const TDoublePoint v = GetPoint(index);
    TDoublePoint prev = GetPoint(index - 2), next = GetPoint(index + 2);
    // For each axis the neighbour that shared it with the vertex; one that
    // shares both goes with the x axis and leaves y to the other.
    const bool prevX = Aligned(v.X, prev.X), nextX = !prevX && Aligned(v.X, next.X);
    if (prevX) prev.X = point.X;
    if (nextX) next.X = point.X;
    if (Aligned(v.Y, prev.Y) && !(prevX && Aligned(v.Y, next.Y)))
      prev.Y = point.Y;
    else if (Aligned(v.Y, next.Y))
      next.Y = point.Y;
    SetXY(recorder, index - 2, prev);
    SetXY(recorder, index + 2, next);
    SetXY(recorder, index, point);
    PlaceHandles(recorder);
  }
  EndChange(recorder);
}

// A horizontal segment moves up or down to the pointer's y and a vertical one sideways to its x; a
// handle without a point on both sides is ignored.
void TGraphConnector::MoveSegment(TDrawableHost* recorder, int handle, TDoublePoint point) {
  if (handle < 1 || handle + 1 >= PointCount()) return;
  TDoublePoint a = GetPoint(handle - 1), b = GetPoint(handle + 1);
  if (Aligned(a.Y, b.Y)) {
    a.Y = b.Y = point.Y;
  } else if (Aligned(a.X, b.X)) {
    a.X = b.X = point.X;
  } else {
    return;  // a slanted segment (from an old drawing) stays where it is
  }
  SetXY(recorder, handle - 1, a);
  SetXY(recorder, handle + 1, b);
  PlaceHandles(recorder);
}

// Each split inserts eight points, so every index after a + 1 rises by 8. An exactly horizontal
// segment keeps from.Y for all new points and an exactly vertical one keeps from.X, so no rounding
// tilts them.
void TGraphConnector::SplitSegment(int a) {
  if (a < 0 || a + 2 >= PointCount()) return;
  TDrawableHost* recorder = BeginChange();
  const TDoublePoint from = GetPoint(a), to = GetPoint(a + 2);
  const bool horizontal = from.Y == to.Y, vertical = from.X == to.X;
  const auto at = [&](double f) {
    return TDoublePoint{vertical ? from.X : from.X + f * (to.X - from.X),
                        horizontal ? from.Y : from.Y + f * (to.Y - from.Y)};
  };
  SetXY(recorder, a + 1, at(1.0 / 6));
  static const double inserted[8] = {2.0 / 6, 2.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6, 4.0 / 6, 4.0 / 6, 5.0 / 6};
  for (int k = 0; k < 8; ++k) {
    const TDoublePoint p = at(inserted[k]);
    InsertPoint(a + 2 + k, p.X, p.Y);
  }
  EndChange(recorder);
}

void TGraphConnector::Simplify() {
  TDrawableHost* recorder = BeginChange();
  const double angle = RotationAngle();
  double x = 0, y = 0;
  // In the connector's own frame, where its segments are straight.
  if (angle != 0) RotatePoints(x, y, recorder, -angle);
  // After a deletion i stays, so the vertex that moved into place i is tested against its new
  // neighbours; the first and last vertex are never removed. Deleting i + 1 before i keeps i
  // naming the vertex.
  for (int i = 2; i + 2 < PointCount();) {
    const TDoublePoint prev = GetPoint(i - 2), v = GetPoint(i), next = GetPoint(i + 2);
    if ((Aligned(v.X, prev.X) && Aligned(v.X, next.X)) || (Aligned(v.Y, prev.Y) && Aligned(v.Y, next.Y))) {
      DeletePoint(i + 1);
      DeletePoint(i);
    } else {
      i += 2;
    }
  }
  PlaceHandles(recorder);
  if (angle != 0) RotatePoints(x, y, recorder, angle);
  EndChange(recorder);
}

// ---- Editing and grips.

void TGraphConnector::DrawGrip(TLayout& layout, int index) {
  // Handles (odd indexes) are drawn as diamonds, vertices as squares.
  const TDoublePoint p = GetPoint(index);
  if (index % 2 == 1)
    layout.DrawGripDiamond(p.X, p.Y);
  else
    layout.DrawGripSquare(p.X, p.Y);
}

void TGraphConnector::PointerDown(TDrawableHost* control, int shift, bool& handled, bool adding, double x, double y) {
  // Complete after one press and drag: no point follows the pointer.
  TDrawable::PointerDown(control, shift, handled, adding, x, y);
}

// ---- Stored form.

void TGraphConnector::Load(TODB& odb, int classVersion) {
  TLine::Load(odb, classVersion);
  // Versions 17 to 65 stored a flag and, when it is set, an extra object that is read and not
  // kept.
  if (classVersion >= 17 && classVersion <= 65 && odb.ReadBoolean()) {
    // A reference that is dropped: a drawable nobody takes goes with the
    // reading session.
    if (TSerializeable* dropped = odb.ReadObject(); dropped && !dynamic_cast<TDrawable*>(dropped))
      RejectObject(odb, dropped);
  }
  // Up to version 6 the two end objects and their ports were stored here.
  if (classVersion <= 6) {
    TSerializeable* start = odb.ReadObject();
    TSerializeable* end = odb.ReadObject();
    TDrawable* startDrawable = dynamic_cast<TDrawable*>(start);
    TDrawable* endDrawable = dynamic_cast<TDrawable*>(end);
    // An end is bad when it is not a drawable or is the connector itself.
    const bool badStart = (start && !startDrawable) || startDrawable == this;
    const bool badEnd = (end && !endDrawable) || endDrawable == this;
    if (badStart || badEnd) {
      // The other object, when it is not a drawable, belongs to nobody; both
      // references may name one object, which is freed once.
      if (badStart && end && !endDrawable && end != start) FreeForeignObject(end);
      RejectObject(odb, badStart ? start : end);
    }
    const int32_t startPort = odb.ReadInteger();
    const int32_t endPort = odb.ReadInteger();
    if (startDrawable) AttachStart(startDrawable, startPort);
    if (endDrawable) AttachEnd(endDrawable, endPort);
  }
  // Drawings before version 50 get handles (odd points) sharp and vertices not.
  if (classVersion < 50)
    for (int i = 0; i < PointCount(); ++i) SetSharp(i, i % 2 == 1);
}
