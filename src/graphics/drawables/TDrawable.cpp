// The drawable's model: fields, the change protocol, points, transforms,
// properties, the stored form and the helpers of the unit. What needs a
// layout lives in TDrawableLayout.cpp.
#include "TDrawable.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "ExportWriters.h"
#include "graphics/PlaneGeometry.h"
#include "common/Numbers.h"
#include "common/Translation.h"
#include "core/Cp1250.h"
#include "core/Exception.h"
#include "odb/TODB.h"
#include "odb/TUndoRedo.h"

namespace {

// A reference to one process-wide factory: SetShadowFactory replaces it for every drawable, and
// SetShadow makes no shadow while it is empty.
TDrawable::TShadowFactory& ShadowFactory() {
  // The unit's shadow class (its class list names it) unless a program
  // installs another.
  static TDrawable::TShadowFactory factory = DefaultShadowFactory();
  return factory;
}

// The innermost reading session of this thread; sessions chain outward through FOuter, and Created
// and Destroyed walk that chain.
thread_local TDrawableReadSession* CurrentSession = nullptr;

// Raised by every constructor and lowered by every destructor, across all threads; LiveCount
// reports it.
std::atomic<int> LiveDrawables{0};

// When set, FreeForeignObject hands non-drawable objects to it instead of deleting them.
TForeignObjectHook ForeignObjectHook = nullptr;

TDrawableConnector* ConnectorLink(TDrawable* drawable) { return dynamic_cast<TDrawableConnector*>(drawable); }

}  // namespace

// Widens each byte through the code-page table, one for one, so the result has as many characters
// as the input has bytes.
std::u16string PropertyText(const std::string& cp1250) {
  std::u16string text;
  for (char c : cp1250) text.push_back(Cp1250ToChar16(static_cast<unsigned char>(c)));
  return text;
}

// The reverse of PropertyText: one byte for each character.
std::string PropertyValueText(const std::u16string& text) {
  std::string result;
  for (char16_t c : text) result.push_back(Char16ToCp1250(c));
  return result;
}

// Accepts decimal text from INT32_MIN up to UINT32_MAX, so a colour may be written signed or
// unsigned; values above INT32_MAX wrap, e.g. "4294967295" gives -1. Empty text, trailing
// characters or an out-of-range value raise EConvertError.
int32_t PropertyInteger(const std::string& text) {
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < INT32_MIN || value > UINT32_MAX)
    throw EConvertError("'" + text + "' is not a valid integer value");
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

namespace {

constexpr double DegreesPerRadian = 57.295779513082320877;
constexpr double RadiansPerDegree = 0.017453292519943295769;

}  // namespace

// ---- Construction and destruction.

TDrawable::TDrawable() {
  ++LiveDrawables;
  // Each drawable made while a session is current is entered into that session, which can then
  // free the ones nobody takes.
  TDrawableReadSession::Created(this);
}

TDrawable::~TDrawable() {
  --LiveDrawables;
  // Leaving every session first means a session deleting this drawable keeps no stale pointer to
  // it.
  TDrawableReadSession::Destroyed(this);
  ReleaseCaches();
  FPoints.clear();
  FShadow.reset();
  DetachConnectors();
}

int TDrawable::LiveCount() { return LiveDrawables; }

void TDrawable::SetShadowFactory(TShadowFactory factory) { ShadowFactory() = std::move(factory); }

TDrawableShadow* TDrawable::ShadowLink() const { return dynamic_cast<TDrawableShadow*>(FShadow.get()); }

// ---- The change protocol.

TUndoRedo* TDrawable::HistoryOf(TDrawableHost* recorder) {
  // Null without a recorder or while its history is not recording. Callers then write fields
  // directly instead of recording them.
  if (!recorder || !recorder->HistoryRecording()) return nullptr;
  return &recorder->History();
}

// Returns the control, with a nested update opened, only while its history records; otherwise
// null, and each setter given null writes directly. Each call must be closed by EndChange with the
// value returned.
TDrawableHost* TDrawable::BeginChange() {
  TDrawableHost* control = GetControl();
  if (!HistoryOf(control)) return nullptr;
  control->BeginNestedUpdate();
  return control;
}

void TDrawable::EndChange(TDrawableHost* recorder) {
  if (TUndoRedo* history = HistoryOf(recorder)) {
    // Undoing and redoing the step tell the drawable, as the change did.
    history->RecordCall<TDrawable*>(this, [](TUndoRedo&, TDrawable* const& drawable, bool) { drawable->Changed(); });
    recorder->EndNestedUpdate();
  } else if (recorder) {
    recorder->EndNestedUpdate();
  }
  // Runs whether or not anything was recorded, since setters do not clear the bounds or render
  // caches themselves.
  Changed();
}

// ---- Virtual operations with simple defaults.

void TDrawable::Selected(void*) {}
void TDrawable::DiscardOnCancel(TDrawableHost*, bool& discard) { discard = true; }
void TDrawable::DragEnded(TDrawableHost*) {}
// at() throws on an index out of range instead of reading past the vector.
TDoublePoint TDrawable::GetPoint(int index) const { return FPoints.at(static_cast<size_t>(index)); }
int TDrawable::PointCount() const { return static_cast<int>(FPoints.size()); }
bool TDrawable::GetSharp(int index) const { return FSharpCorners.at(static_cast<size_t>(index)); }
bool TDrawable::GetCurveStart(int index) const { return FCurveStarts.at(static_cast<size_t>(index)); }
bool TDrawable::HasHoverAction() const { return false; }
double TDrawable::GetBaseline() const { return 0; }
void TDrawable::CollectFiles(std::vector<std::u16string>&) {}
void TDrawable::WriteDXF(TDxfWriter&) {}

void TDrawable::SetPoint(int index, TDoublePoint point) {
  // Both coordinates go into one change, so a single undo step restores the whole point.
  TDrawableHost* recorder = BeginChange();
  SetPointX(recorder, index, point.X);
  SetPointY(recorder, index, point.Y);
  EndChange(recorder);
}

// Records or writes only the point; the bounds cache is not cleared here, which is left to
// EndChange through Changed.
void TDrawable::SetPointX(TDrawableHost* recorder, int index, double x) {
  TDoublePoint point = FPoints.at(static_cast<size_t>(index));
  point.X = x;
  if (TUndoRedo* history = HistoryOf(recorder))
    history->RecordElement(FPoints, index, point);
  else
    FPoints[static_cast<size_t>(index)] = point;
}

void TDrawable::SetPointY(TDrawableHost* recorder, int index, double y) {
  TDoublePoint point = FPoints.at(static_cast<size_t>(index));
  point.Y = y;
  if (TUndoRedo* history = HistoryOf(recorder))
    history->RecordElement(FPoints, index, point);
  else
    FPoints[static_cast<size_t>(index)] = point;
}

void TDrawable::SetSharp(int index, bool value) {
  // Returns before opening a change when the flag already has the value, so no empty undo step is
  // recorded.
  if (GetSharp(index) == value) return;
  TDrawableHost* recorder = BeginChange();
  if (TUndoRedo* history = HistoryOf(recorder))
    history->RecordElement(FSharpCorners, index, value);
  else
    FSharpCorners[static_cast<size_t>(index)] = value;
  EndChange(recorder);
}

void TDrawable::SetCurveStart(int index, bool value) {
  if (GetCurveStart(index) == value) return;
  TDrawableHost* recorder = BeginChange();
  if (TUndoRedo* history = HistoryOf(recorder))
    history->RecordElement(FCurveStarts, index, value);
  else
    FCurveStarts[static_cast<size_t>(index)] = value;
  EndChange(recorder);
}

// Refits the shadow after dropping its caches. On the host holding the root, it drops the render
// cache of the root and of each later drawable in the host's list whose full bounds meet this
// drawable's; earlier drawables keep theirs. Last, the bounds cache is cleared here and in every
// enclosing group.
void TDrawable::Changed() {
  if (TDrawableShadow* shadow = ShadowLink()) {
    FShadow->ReleaseCaches();
    shadow->FitToOwner();
  }
  TDrawable* root = GetRoot();
  if (TDrawableHost* control = root->FControl) {
    TDoubleRect bounds;
    GetBounds(true, bounds);
    std::vector<TDrawable*>& list = control->Drawables();
    auto at = std::find(list.begin(), list.end(), root);
    for (; at != list.end(); ++at) {
      TDoubleRect other;
      (*at)->GetBounds(true, other);
      if (RectsMeet(other, bounds, true)) (*at)->ReleaseRenderCache();
    }
  }
  InvalidateBounds();
}

void TDrawable::DetachConnectors() {
  // Each round lets the first connector detach itself, which is expected to take it off the list;
  // the loop runs until the list is empty.
  while (!FConnectors.empty()) {
    TDrawable* connector = FConnectors.front();
    if (TDrawableConnector* link = ConnectorLink(connector)) link->Detach(*this);
    // A connector that did not let go is dropped all the same.
    if (!FConnectors.empty() && FConnectors.front() == connector) FConnectors.erase(FConnectors.begin());
  }
}

void TDrawable::ReleaseRenderCache() {
  // The base class has no render cache of its own, so only the shadow's is dropped.
  if (FShadow) FShadow->ReleaseRenderCache();
}

void TDrawable::InvalidateBounds() {
  FCachedBounds.reset();
  // Goes up the group chain, because each container's bounds cover its members'.
  if (FGroup) FGroup->ContainerDrawable().InvalidateBounds();
}

void TDrawable::AssignID() {
  TDrawableHost* control = GetControl();
  // Without a control the ID is left unchanged. Otherwise the host is told the old and new ID, and
  // the shadow also takes a fresh one.
  if (!control) return;
  const int32_t old = FID;
  FID = control->TakeNextID();
  control->IDChanged(*this, old, FID);
  if (FShadow) FShadow->AssignID();
}

// ---- Placement.

void TDrawable::SetControl(TDrawableHost* control) {
  if (control == FControl) return;
  // No group target: the drawable ends at the end of the new control's list, outside any group.
  MoveFromHost(control, nullptr, false);
}

void TDrawable::SetGroup(TDrawableContainer* group) {
  if (group == FGroup) return;
  // With toGroup set, a null group moves the drawable out of its group onto the top level of the
  // control that group belonged to.
  MoveFromHost(nullptr, group, true);
}

// Takes the drawable off its control's list and its group's member list, then appends it to the
// new group's members or to a control's list. Each step is recorded when the control concerned
// records history, and applied directly otherwise. The ID changes only when the root's control
// differs afterwards.
void TDrawable::MoveFromHost(TDrawableHost* newControl, TDrawableContainer* newGroup, bool toGroup) {
  TDrawableHost* const before = GetControl();
  DetachConnectors();
  if (FControl) {
    TDrawableHost* control = FControl;
    control->DrawableLeaving(*this);
    std::vector<TDrawable*>& list = control->Drawables();
    const int index = static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
    if (TUndoRedo* history = HistoryOf(control)) {
      // A drawable not found in the list (index equal to its size) has nothing removed, but its
      // control reference is still cleared.
      if (index < static_cast<int>(list.size())) history->RecordRemove(list, index, false);
      history->RecordObject<TDrawableHost>(FControl, nullptr, false, FControl);
    } else {
      if (index < static_cast<int>(list.size())) list.erase(list.begin() + index);
      FControl = nullptr;
    }
  }
  if (FGroup) {
    std::vector<TDrawable*>& members = FGroup->Members();
    const int index = static_cast<int>(std::find(members.begin(), members.end(), this) - members.begin());
    // A group's history is that of the control above the group's container.
    TUndoRedo* history = HistoryOf(FGroup->ContainerDrawable().GetControl());
    if (index < static_cast<int>(members.size())) {
      if (history)
        history->RecordRemove(members, index, false);
      else
        members.erase(members.begin() + index);
    }
  }
  // Still through the old group: the control the drawable belonged to.
  TDrawableHost* const previous = GetControl();
  if (TUndoRedo* history = HistoryOf(previous))
    history->RecordObject<TDrawableContainer>(FGroup, nullptr, false, FGroup);
  else
    FGroup = nullptr;
  if (toGroup && newGroup) {
    std::vector<TDrawable*>& members = newGroup->Members();
    if (TUndoRedo* history = HistoryOf(newGroup->ContainerDrawable().GetControl())) {
      history->RecordInsert(members, this, false, static_cast<int>(members.size()));
      history->RecordObject<TDrawableContainer>(FGroup, newGroup, false, FGroup);
    } else {
      members.push_back(this);
      FGroup = newGroup;
    }
  } else {
    // Example: SetGroup(nullptr) on a member of a group held by control C gives target C, so the
    // drawable goes to the end of C's list.
    TDrawableHost* target = toGroup ? previous : newControl;
    if (target) {
      std::vector<TDrawable*>& list = target->Drawables();
      if (TUndoRedo* history = HistoryOf(target)) {
        history->RecordInsert(list, this, false, static_cast<int>(list.size()));
        history->RecordObject<TDrawableHost>(FControl, target, false, FControl);
      } else {
        list.push_back(this);
        FControl = target;
      }
    }
  }
  TDrawableHost* const after = GetControl();
  // A drawable moved within one control keeps its ID.
  if (after != before) AssignID();
  if (after) after->DrawablePlaced(*this);
}

bool TDrawableHost::HistoryRecording() { return History().IsRecording(); }

// The drawable is announced through DrawableLeaving before removal. While recording it is not
// deleted here: its caches are released, its connectors detached and the removal recorded with the
// flag set. Otherwise it is erased and deleted at once.
bool TDrawableHost::RemoveDrawable(TDrawable& drawable) {
  std::vector<TDrawable*>& list = Drawables();
  const auto at = std::find(list.begin(), list.end(), &drawable);
  if (at == list.end()) return false;
  DrawableLeaving(drawable);
  const int index = static_cast<int>(at - list.begin());
  if (HistoryRecording()) {
    drawable.ReleaseCaches();
    drawable.DetachConnectors();
    History().RecordRemove(list, index, true);
  } else {
    list.erase(at);
    delete &drawable;
  }
  return false;
}

// Only the root's FControl counts; group members reach their control through the group chain.
TDrawableHost* TDrawable::GetControl() const { return const_cast<TDrawable*>(this)->GetRoot()->FControl; }

TDrawable* TDrawable::GetRoot() {
  TDrawable* root = this;
  // Bounded: a group never holds itself, but damaged data must not hang.
  for (int depth = 0; root->FGroup && depth < 100000; ++depth) root = &root->FGroup->ContainerDrawable();
  return root;
}

// ---- Geometry.

void TDrawable::GetBounds(bool full, TDoubleRect& rect) {
  // A cached full rectangle is returned as is; a request without full is computed every time.
  if (full && FCachedBounds) {
    rect = *FCachedBounds;
    return;
  }
  rect = {};
  if (!FPoints.empty()) {
    rect = {FPoints[0].X, FPoints[0].Y, FPoints[0].X, FPoints[0].Y};
    for (const TDoublePoint& p : FPoints) IncludePoint(rect, p);
  }
  // Members of an outline group are not grown. Others grow on each side by half the rounded pen
  // width plus one: a pen 4 wide grows the rectangle by 3.
  if (!(FGroup && FGroup->IsOutlineGroup()) && FPenWidth != 0) {
    const double grow = static_cast<double>(RoundHalfAway(FPenWidth) / 2 + 1);
    rect = {rect.X0 - grow, rect.Y0 - grow, rect.X1 + grow, rect.Y1 + grow};
  }
  // Only the full rectangle includes the shadow's point bounds, and only it is cached, until
  // InvalidateBounds.
  if (full) {
    if (FShadow) {
      TDoubleRect shadow;
      FShadow->GetBounds(false, shadow);
      IncludePoint(rect, {shadow.X0, shadow.Y0});
      IncludePoint(rect, {shadow.X1, shadow.Y1});
    }
    FCachedBounds = rect;
  }
}

bool TDrawable::InsideRect(const TDoubleRect& rect) {
  TDoubleRect bounds;
  // Tests the bounds without the shadow.
  GetBounds(false, bounds);
  return RectsMeet(bounds, rect, false);
}

void TDrawable::MoveBy(double dx, double dy) {
  TDrawableHost* recorder = BeginChange();
  // The origin moves with the points, so a later turn about it stays at the same place on the
  // shape.
  Assign(recorder, FOrigin, TDoublePoint{FOrigin.X + dx, FOrigin.Y + dy});
  for (int i = 0; i < static_cast<int>(FPoints.size()); ++i) {
    SetPointX(recorder, i, FPoints[static_cast<size_t>(i)].X + dx);
    SetPointY(recorder, i, FPoints[static_cast<size_t>(i)].Y + dy);
  }
  EndChange(recorder);
}

// Turns every point and the extra (x, y) pair about FOrigin, recording each point; the angle field
// is left to the caller.
void TDrawable::RotatePoints(double& x, double& y, TDrawableHost* recorder, double angle) {
  for (int i = 0; i < static_cast<int>(FPoints.size()); ++i) {
    const TDoublePoint turned = RotatePoint(FPoints[static_cast<size_t>(i)], FOrigin, angle);
    SetPointX(recorder, i, turned.X);
    SetPointY(recorder, i, turned.Y);
  }
  const TDoublePoint turned = RotatePoint({x, y}, FOrigin, angle);
  x = turned.X;
  y = turned.Y;
}

void TDrawable::RotateAround(TDoublePoint centre, double angle) {
  TDrawableHost* recorder = BeginChange();
  // The origin must become the centre first, because RotatePoints turns about FOrigin; the stored
  // angle adds up the turns.
  Assign(recorder, FOrigin, centre);
  double x = 0, y = 0;
  RotatePoints(x, y, recorder, angle);
  Assign(recorder, FRotationAngle, FRotationAngle + angle);
  EndChange(recorder);
}

double TDrawable::RotateByDrag(TDoublePoint centre, TDoublePoint a, TDoublePoint b) {
  TDrawableHost* recorder = BeginChange();
  Assign(recorder, FOrigin, centre);
  // The shape turns by the direction of b minus that of a; the value returned is the opposite, a
  // minus b.
  const double diff = DirectionAngle(centre.X, centre.Y, a.X, a.Y) - DirectionAngle(centre.X, centre.Y, b.X, b.Y);
  double x = 0, y = 0;
  RotatePoints(x, y, recorder, -diff);
  Assign(recorder, FRotationAngle, FRotationAngle - diff);
  EndChange(recorder);
  return diff;
}

void TDrawable::ScalePoints(TDoublePoint factors, TDoublePoint anchor, TDrawableHost* recorder) {
  // Factors of exactly 1 and 1 record nothing.
  if (factors.X == 1 && factors.Y == 1) return;
  for (int i = 0; i < static_cast<int>(FPoints.size()); ++i) {
    const TDoublePoint p = FPoints[static_cast<size_t>(i)];
    SetPointX(recorder, i, anchor.X + factors.X * (p.X - anchor.X));
    SetPointY(recorder, i, anchor.Y + factors.Y * (p.Y - anchor.Y));
  }
}

// Example: anchor.X 0, from.X 10 and to.X 15 give factors.X 1.5. A from within 0.01 of the anchor
// gives 1 rather than dividing by almost zero. Pen width and shadow radius follow the absolute X
// factor only.
void TDrawable::ScaleByDrag(TDoublePoint anchor, TDoublePoint to, TDoublePoint& factors, TDoublePoint from) {
  TDrawableHost* recorder = BeginChange();
  Assign(recorder, FOrigin, anchor);
  factors.X = std::abs(from.X - anchor.X) <= 0.01 ? 1 : (to.X - anchor.X) / (from.X - anchor.X);
  factors.Y = std::abs(from.Y - anchor.Y) <= 0.01 ? 1 : (to.Y - anchor.Y) / (from.Y - anchor.Y);
  ScalePoints(factors, anchor, recorder);
  SetPenWidth(std::abs(FPenWidth * factors.X));
  if (TDrawableShadow* shadow = ShadowLink()) shadow->SetRadius(std::abs(shadow->Radius() * factors.X));
  EndChange(recorder);
}

// Turns the points back by the angle, reflects them across the axis, then turns them by minus the
// angle. A reflected shape turned by θ is the reflection turned by -θ, so the stored angle becomes
// -θ.
void TDrawable::Mirror(bool horizontal, TDoublePoint axis) {
  TDrawableHost* recorder = BeginChange();
  Assign(recorder, FOrigin, axis);
  const double theta = FRotationAngle;
  double x = 0, y = 0;
  RotatePoints(x, y, recorder, -theta);
  for (int i = 0; i < static_cast<int>(FPoints.size()); ++i) {
    const TDoublePoint p = FPoints[static_cast<size_t>(i)];
    if (horizontal)
      SetPointX(recorder, i, 2 * axis.X - p.X);
    else
      SetPointY(recorder, i, 2 * axis.Y - p.Y);
  }
  RotatePoints(x, y, recorder, -theta);
  Assign(recorder, FRotationAngle, -theta);
  EndChange(recorder);
}

void TDrawable::AddRotationAngle(TDrawableHost* recorder, double angle) {
  Assign(recorder, FRotationAngle, FRotationAngle + angle);
}

// ---- Point editing.

void TDrawable::RestorePoint(int index, TDoublePoint point, bool curveStart, bool sharp) {
  FPoints.insert(FPoints.begin() + index, point);
  FCurveStarts.insert(FCurveStarts.begin() + index, curveStart);
  FSharpCorners.insert(FSharpCorners.begin() + index, sharp);
}

int TDrawable::AddPoint(double x, double y) {
  InsertPoint(PointCount(), x, y);
  return PointCount() - 1;
}

void TDrawable::DeletePoint(int index) {
  TDrawableHost* recorder = BeginChange();
  if (TUndoRedo* history = HistoryOf(recorder)) {
    // Undo puts the point with both flags back at its index.
    history->RecordRemoveElement(FPoints, index);
    history->RecordRemoveElement(FCurveStarts, index);
    history->RecordRemoveElement(FSharpCorners, index);
  } else {
    // The index is checked before anything is erased, so the three vectors stay the same length.
    CheckUndoRedoListIndex(index, FPoints.size());
    FPoints.erase(FPoints.begin() + index);
    FCurveStarts.erase(FCurveStarts.begin() + index);
    FSharpCorners.erase(FSharpCorners.begin() + index);
  }
  EndChange(recorder);
}

void TDrawable::InsertPoint(int index, double x, double y) {
  TDrawableHost* recorder = BeginChange();
  if (TUndoRedo* history = HistoryOf(recorder)) {
    history->RecordInsertElement(FPoints, index, TDoublePoint{x, y});
    history->RecordInsertElement(FCurveStarts, index, false);
    history->RecordInsertElement(FSharpCorners, index, false);
  } else {
    // An index equal to the size appends the point.
    CheckUndoRedoListIndex(index, FPoints.size() + 1);
    RestorePoint(index, {x, y}, false, false);
  }
  EndChange(recorder);
}

void TDrawable::InsertMidpoint(int index) {
  // Requires both index and index + 1 to exist; GetPoint throws otherwise.
  const TDoublePoint a = GetPoint(index), b = GetPoint(index + 1);
  InsertPoint(index + 1, (a.X + b.X) / 2, (a.Y + b.Y) / 2);
}

// Example: points at x 0 and 8 with index 0: the first insert gives 0, 4, 8 and the second gives
// 0, 2, 4, 8, so 2 and 4 are the controls. Then the start, both controls and the end are marked
// sharp.
void TDrawable::MakeCurve(int index) {
  TDrawableHost* recorder = BeginChange();
  SetCurveStart(index, true);
  InsertMidpoint(index);
  InsertMidpoint(index);
  for (int j = index; j <= index + 3 && j < PointCount(); ++j) SetSharp(j, true);
  EndChange(recorder);
}

// A point is a control point when one of the two points before it starts a curve: a curve starting
// at 3 has controls 4 and 5.
bool TDrawable::IsControlPoint(int index) const {
  return (index >= 1 && index - 1 < PointCount() && GetCurveStart(index - 1)) ||
         (index >= 2 && index - 2 < PointCount() && GetCurveStart(index - 2));
}

// Resizes all three vectors together; a negative count gives zero, and new entries take the
// default point with both flags false. Nothing is recorded.
void TDrawable::SetPointCount(int count) {
  const size_t n = static_cast<size_t>(std::max(count, 0));
  FPoints.resize(n);
  FCurveStarts.resize(n, false);
  FSharpCorners.resize(n, false);
}

void TDrawable::SetPointRaw(int index, double x, double y) {
  // Written directly, with no record and no Changed; only the bounds cache is cleared.
  FPoints.at(static_cast<size_t>(index)) = {x, y};
  InvalidateBounds();
}

// ---- Attributes.

void TDrawable::SetPenColor(uint32_t colour) { ChangeField(FPenColor, colour); }

void TDrawable::SetFillColor(uint32_t colour) { ChangeField(FFillColor, colour); }

void TDrawable::SetPenStyle(int32_t style) { ChangeField(FPenStyle, style); }

void TDrawable::SetPenWidth(double width) { ChangeField(FPenWidth, width); }

void TDrawable::SetShadow(int which, double value) {
  TDrawableHost* recorder = BeginChange();
  if (which == 0) {
    // Radii above MaxShadowRadius are cut down to it; a radius of zero removes the shadow.
    const double radius = std::min(value, MaxShadowRadius);
    if (radius != 0) {
      // Without a factory no shadow is made, and the radius goes nowhere.
      if (!FShadow && ShadowFactory()) {
        std::unique_ptr<TDrawable> shadow = ShadowFactory()();
        if (TDrawableShadow* link = dynamic_cast<TDrawableShadow*>(shadow.get())) link->SetOwner(this);
        if (TUndoRedo* history = HistoryOf(recorder))
          history->RecordObject(std::move(shadow), FShadow);
        else
          FShadow = std::move(shadow);
      }
      if (TDrawableShadow* link = ShadowLink()) link->SetRadius(radius);
    } else if (FShadow) {
      if (TUndoRedo* history = HistoryOf(recorder))
        history->RecordObject(std::unique_ptr<TDrawable>(), FShadow);
      else
        FShadow.reset();
    }
  } else if (TDrawableShadow* link = ShadowLink()) {
    link->SetColour(which, static_cast<int32_t>(RoundHalfAway(value)));
  }
  EndChange(recorder);
}

// ---- Properties.

int TDrawable::PropertyCount() const { return 8; }

void TDrawable::GetProperty(int index, std::u16string& name, int& kind, std::u16string& value) {
  struct TEntry {
    std::string Name;
    int Kind;
  };
  static const TEntry entries[] = {
      {"krawędź - kolor"_cp, 6}, {"krawędź - grubość"_cp, 8}, {"krawędź - styl"_cp, 7}, {"wypełnienie - kolor"_cp, 6},
      {"cień - promień"_cp, 32}, {"cień - kolor od"_cp, 6},   {"cień - kolor do"_cp, 6}, {"kąt obrotu"_cp, 15},
  };
  // An index outside 0..7 leaves the outputs as they were.
  if (index < 0 || index >= 8) return;
  name = PropertyText(TranslateText(entries[index].Name));
  kind = entries[index].Kind;
  const TDrawableShadow* shadow = ShadowLink();
  std::string text;
  switch (index) {
    case 0: text = IntToText(static_cast<int32_t>(FPenColor)); break;
    case 1: text = FloatText(0, FPenWidth); break;
    case 2: text = IntToText(FPenStyle); break;
    case 3: text = IntToText(static_cast<int32_t>(FFillColor)); break;
    // Without a shadow, radius and both colours read "0".
    case 4: text = shadow ? FloatText(0, shadow->Radius()) : "0"; break;
    case 5: text = shadow ? IntToText(shadow->Colour(1)) : "0"; break;
    case 6: text = shadow ? IntToText(shadow->Colour(2)) : "0"; break;
    // The stored angle is in radians and is shown in degrees.
    case 7: text = FloatText(0, FRotationAngle * DegreesPerRadian); break;
  }
  value = PropertyText(text);
}

void TDrawable::SetProperty(int index, const std::u16string& value) {
  // Integer properties raise EConvertError on bad text through PropertyInteger; shadow values are
  // read as floats.
  const std::string text = PropertyValueText(value);
  switch (index) {
    case 0: SetPenColor(static_cast<uint32_t>(PropertyInteger(text))); break;
    case 1: SetPenWidth(TextToFloat(text)); break;
    case 2: SetPenStyle(PropertyInteger(text)); break;
    case 3: SetFillColor(static_cast<uint32_t>(PropertyInteger(text))); break;
    case 4: SetShadow(0, TextToFloat(text)); break;
    case 5: SetShadow(1, TextToFloat(text)); break;
    case 6: SetShadow(2, TextToFloat(text)); break;
    case 7: {
      const double degrees = TextToFloat(text);
      TDoubleRect bounds;
      // When the host gives selection bounds, the turn centres on the selection; otherwise on the
      // current origin.
      if (TDrawableHost* control = GetControl(); control && control->SelectionBounds(bounds))
        FOrigin = {(bounds.X0 + bounds.X1) / 2, (bounds.Y0 + bounds.Y1) / 2};
      // Turns by the difference so that the angle ends at the value asked for. Example: 0.5
      // radians now and "90" asked give a turn of π/2 − 0.5.
      RotateAround(FOrigin, degrees * RadiansPerDegree - FRotationAngle);
      break;
    }
    default: break;
  }
}

// ---- Pointer, IDs, names.

void TDrawable::PointerDown(TDrawableHost* control, int shift, bool& handled, bool adding, double x, double y) {
  // Passes the event up to the group's container, so a press on a member reaches its group; when
  // it is handled while adding, the control's active point is cleared.
  if (FGroup) FGroup->ContainerDrawable().PointerDown(control, shift, handled, adding, x, y);
  if (handled && adding && control) control->ClearActivePoint();
}

void TDrawable::PointerUp(TDrawableHost* control, int shift, bool& handled, double x, double y) {
  if (FGroup) FGroup->ContainerDrawable().PointerUp(control, shift, handled, x, y);
}

TDrawable* TDrawable::FindByID(int32_t id) {
  if (FID == id) return this;
  // Looks at this drawable and its shadow only.
  return FShadow ? FShadow->FindByID(id) : nullptr;
}

void TDrawable::ClearImageCache() {
  FImageCache.Clear();
  if (FShadow) FShadow->ClearImageCache();
}

void TDrawable::GetKindName(std::string& name) const {
  // The class tree of the unit, by name, so that the kinds of classes that
  // other units bring are named here too: each class with its base.
  static const std::pair<const char*, const char*> bases[] = {
      {"TEdgedable", "TDrawable"},     {"TLine", "TEdgedable"},          {"TGraphConnector", "TLine"},
      {"TRectangle", "TEdgedable"},    {"TStation", "TRectangle"},       {"TPixPoint", "TDrawable"},
      {"TEllipse", "TDrawable"},       {"TText", "TDrawable"},           {"TDRichText", "TEdgedable"},
      {"TDBitmap", "TEdgedable"},      {"TBkgEffect", "TDBitmap"},       {"TDrawableGroup", "TDrawable"},
      {"TRegion", "TDrawableGroup"},   {"TRectRegion", "TRegion"},       {"TFormula", "TDrawableGroup"},
      {"TMonolith", "TDrawableGroup"}, {"TGraphPage", "TRectangle"},
  };
  static const std::pair<const char*, std::string> kinds[] = {
      {"TGraphPage", "Strona"_cp},
      {"TFormula", "Formuła"_cp},
      {"TDRichText", "Tekst sformatowany"_cp},
      {"TText", "Etykieta"_cp},
      {"TDBitmap", "Obraz lub gradient"_cp},
      {"TRectangle", "Prostokąt"_cp},
      {"TEllipse", "Elipsa, okrąg, wycinek"_cp},
      {"TGraphConnector", "Konektor"_cp},
      {"TLine", "Dowolny kształt (polilinia i krzywe Béziera)"_cp},
      {"TDrawableGroup", "Grupa"_cp},
  };
  // Follows the bases table from the class name: TStation gives TStation, TRectangle, TEdgedable,
  // TDrawable.
  std::vector<std::string> lineage{ClassName()};
  for (bool found = true; found;) {
    found = false;
    for (const auto& [cls, base] : bases)
      if (lineage.back() == cls) {
        lineage.push_back(base);
        found = true;
        break;
      }
  }
  // The first entry of kinds found in the lineage wins, so TGraphPage must come before TRectangle.
  // A lineage matching none, such as TPixPoint's, leaves name unchanged.
  for (const auto& [cls, kind] : kinds)
    if (std::find(lineage.begin(), lineage.end(), cls) != lineage.end()) {
      name = kind;
      return;
    }
}

void TDrawable::ReleaseCaches() {
  if (FShadow) FShadow->ReleaseCaches();
  ReleaseRenderCache();
  InvalidateBounds();
}

void TDrawable::SetPartner(TDrawable* partner) {
  FPartner = partner;
  // The shadows are paired the same way; without a partner the shadow loses its partner too.
  if (FShadow) FShadow->SetPartner(partner ? partner->Shadow() : nullptr);
}

void TDrawable::PrepareExportNames() {
  if (FShadow) FShadow->PrepareExportNames();
  TDrawableHost* control = GetControl();
  if (!control) return;
  const std::string prefix = control->ExportNamePrefix();
  // Each call takes a new counter value, so every drawable gets its own unique name.
  ExportUniqueName = prefix + "_" + IntToText(control->TakeExportNameCounter());
  // Drawables with a hover action all share one name. A partner's name is copied as it stands, so
  // it is shared only when the partner was prepared first.
  if (HasHoverAction())
    ExportName = prefix + "_hovact";
  else if (FPartner)
    ExportName = FPartner->ExportName;
  else
    ExportName = ExportUniqueName;
}

void TDrawable::PrepareExportNumber() {
  if (TDrawableHost* control = GetControl()) ExportName = IntToText(control->TakeExportNumber());
}

void TDrawable::CollectByClass(const std::type_info* drawableClass, std::vector<TDrawable*>& list) {
  // Matches the exact type only, not derived classes; a null class takes every drawable.
  if (!drawableClass || typeid(*this) == *drawableClass) list.push_back(this);
}

TDrawable* TDrawable::FindFirstOfClass(const std::type_info* drawableClass) {
  std::vector<TDrawable*> list;
  CollectByClass(drawableClass, list);
  return list.empty() ? nullptr : list.front();
}

// ---- Stored form.

void TDrawable::Store(TODB& odb) {
  // Load reads these fields in exactly this order.
  odb.WriteInteger(FID);
  odb.WriteWideStrings(FAttributes);
  // The points of its own: a group numbers its members' points but keeps none.
  odb.WriteInteger(static_cast<int32_t>(FPoints.size()));
  for (size_t i = 0; i < FPoints.size(); ++i) {
    odb.WriteDouble(FPoints[i].X);
    odb.WriteDouble(FPoints[i].Y);
    odb.WriteBoolean(FSharpCorners[i]);
    odb.WriteBoolean(FCurveStarts[i]);
  }
  odb.WriteInteger(static_cast<int32_t>(FPenColor));
  odb.WriteInteger(static_cast<int32_t>(FFillColor));
  odb.WriteDouble(FOrigin.X);
  odb.WriteDouble(FOrigin.Y);
  odb.WriteDouble(FRotationAngle);
  odb.WriteInteger(FPenStyle);
  odb.WriteDouble(FPenWidth);
  odb.WriteObject(FShadow.get());
  odb.WriteObjectList(std::vector<TSerializeable*>(FConnectors.begin(), FConnectors.end()));
  // For each connector: 1 and its start port when this drawable is its start, else 2 and its end
  // port (0 for a non-connector). ReadConnectorEnds reads these pairs in list order.
  for (TDrawable* connector : FConnectors) {
    TDrawableConnector* link = ConnectorLink(connector);
    if (link && link->StartDrawable() == this) {
      odb.WriteInteger(1);
      odb.WriteInteger(link->StartPort());
    } else {
      odb.WriteInteger(2);
      odb.WriteInteger(link ? link->EndPort() : 0);
    }
  }
  odb.WriteBoolean(FVisible);
}

namespace {

// Points one by one, so that a count the data cannot hold ends in a short
// read instead of a large allocation.
void ReadPoints(TODB& odb, std::vector<TDoublePoint>& points, std::vector<bool>& curveStarts,
                std::vector<bool>& sharpCorners, bool withSharp, bool withCurve) {
  // Both flags are false when the version did not store them, and the three vectors always end the
  // same length.
  const int32_t count = odb.ReadInteger();
  if (count < 0) odb.RaiseDamaged();
  points.clear();
  curveStarts.clear();
  sharpCorners.clear();
  for (int32_t i = 0; i < count; ++i) {
    const double x = odb.ReadDouble();
    const double y = odb.ReadDouble();
    bool sharp = false, curve = false;
    if (withSharp) sharp = odb.ReadBoolean();
    if (withCurve) curve = odb.ReadBoolean();
    points.push_back({x, y});
    sharpCorners.push_back(sharp);
    curveStarts.push_back(curve);
  }
}

}  // namespace

void TDrawable::TakeShadow(TSerializeable* object, TODB& odb) {
  if (!object) return;
  TDrawable* shadow = dynamic_cast<TDrawable*>(object);
  TDrawableShadow* link = dynamic_cast<TDrawableShadow*>(object);
  // Only a shadow that nobody holds yet: damaged data may point back at a
  // drawable that is owned already, or at one being read around this one.
  if (!shadow || !link || shadow == this || link->Owner() || !TDrawableReadSession::Unclaimed(shadow))
    RejectObject(odb, object);
  FShadow.reset(shadow);
  link->SetOwner(this);
}

void TDrawable::ReadConnectorEnds(TODB& odb) {
  std::vector<TSerializeable*> read;
  odb.ReadObjectList(read);
  std::vector<TDrawableConnector*> links;
  for (TSerializeable* object : read) {
    TDrawableConnector* link = dynamic_cast<TDrawableConnector*>(object);
    // Every object is checked before any end pair is read. End 1 attaches the connector's start;
    // any other value attaches its end.
    if (!link || !dynamic_cast<TDrawable*>(object) || object == this) RejectObject(odb, object);
    links.push_back(link);
  }
  for (TDrawableConnector* link : links) {
    const int32_t end = odb.ReadInteger();
    const int32_t port = odb.ReadInteger();
    if (end == 1)
      link->AttachStart(this, port);
    else
      link->AttachEnd(this, port);
  }
}

void TDrawable::Load(TODB& odb, int classVersion) {
  // Until Load returns, this drawable counts as being read, so a record that points back at it is
  // not Unclaimed and gets rejected.
  const TDrawableReadSession::TLoading loading(this);
  if (classVersion < 63) {
    LoadOld(odb, classVersion);
    return;
  }
  FID = odb.ReadInteger();
  odb.ReadWideStrings(FAttributes);
  ReadPoints(odb, FPoints, FCurveStarts, FSharpCorners, true, true);
  FPenColor = static_cast<uint32_t>(odb.ReadInteger());
  FFillColor = static_cast<uint32_t>(odb.ReadInteger());
  FOrigin.X = odb.ReadDouble();
  FOrigin.Y = odb.ReadDouble();
  FRotationAngle = odb.ReadDouble();
  FPenStyle = odb.ReadInteger();
  FPenWidth = odb.ReadDouble();
  TakeShadow(odb.ReadObject(), odb);
  ReadConnectorEnds(odb);
  // Data from version 66 or older keeps the visibility the drawable already had.
  if (classVersion > 66) FVisible = odb.ReadBoolean();
  FCachedBounds.reset();
}

void TDrawable::LoadOld(TODB& odb, int version) {
  // Sharp flags are stored from version 16 on, curve flags from 33 on.
  if (version > 55) odb.ReadStringsWide(FAttributes);
  ReadPoints(odb, FPoints, FCurveStarts, FSharpCorners, version > 15, version > 32);
  if (version > 6) {
    // The connector list and then its ends (the dropped reference between
    // them belongs to versions below 5 only).
    ReadConnectorEnds(odb);
  } else {
    // Connectors without ends, and below version 5 a reference that is
    // dropped: drawables read here that nobody takes go with the session.
    std::vector<TSerializeable*> connectors;
    odb.ReadObjectList(connectors);
    for (TSerializeable* object : connectors)
      if (object && !dynamic_cast<TDrawable*>(object)) RejectObject(odb, object);
    if (version < 5)
      if (TSerializeable* dropped = odb.ReadObject(); dropped && !dynamic_cast<TDrawable*>(dropped))
        RejectObject(odb, dropped);
  }
  FPenColor = static_cast<uint32_t>(odb.ReadInteger());
  FFillColor = static_cast<uint32_t>(odb.ReadInteger());
  // Versions below 22 store a flag after the fill colour; false replaces the fill with
  // DrawableNoColour.
  if (version < 22 && !odb.ReadBoolean()) FFillColor = DrawableNoColour;
  FOrigin.X = odb.ReadDouble();
  FOrigin.Y = odb.ReadDouble();
  FRotationAngle = odb.ReadDouble();
  FPenStyle = odb.ReadInteger();
  // Pen widths were integers before version 60.
  FPenWidth = version < 60 ? static_cast<double>(odb.ReadInteger()) : odb.ReadDouble();
  if (version < 2) odb.ReadBoolean();
  // The group that held the drawable. Membership comes from the group's
  // member list, which sets the group field as it takes the drawable; set
  // here, the field would make the drawable look taken already (and the
  // group would refuse its own member), or point at a group that does not
  // hold it.
  if (TSerializeable* group = odb.ReadObject(); group && !dynamic_cast<TDrawableContainer*>(group))
    RejectObject(odb, group);
  // Versions 8 to 52 stored a string, and 14 to 54 a compressed block; both are read past so the
  // reading stays aligned.
  if (version >= 8 && version <= 52) odb.ReadString();
  if (version > 52) FID = odb.ReadInteger();
  if (version >= 14 && version <= 54) odb.SkipCompressed();
  if (version > 40) TakeShadow(odb.ReadObject(), odb);
  FCachedBounds.reset();
}

// ---- Helpers of the unit.

void UnionBounds(const std::vector<TDrawable*>& list, int first, bool full, TDoubleRect& rect, bool visibleOnly) {
  rect = {};
  bool any = false;
  for (size_t i = static_cast<size_t>(std::max(first, 0)); i < list.size(); ++i) {
    TDrawable* drawable = list[i];
    if (!drawable || (visibleOnly && !drawable->Visible())) continue;
    TDoubleRect bounds;
    drawable->GetBounds(full, bounds);
    if (!any) {
      rect = bounds;
      any = true;
    } else {
      IncludePoint(rect, {bounds.X0, bounds.Y0});
      IncludePoint(rect, {bounds.X1, bounds.Y1});
    }
  }
}

void OffsetDrawables(const std::vector<TDrawable*>& list, double dx, double dy) {
  if (dx == 0 && dy == 0) return;
  for (TDrawable* drawable : list) {
    if (!drawable) continue;
    // A group's members and its second group move before the group's own points, through the same
    // raw offset.
    if (TDrawableContainer* group = dynamic_cast<TDrawableContainer*>(drawable)) {
      OffsetDrawables(group->Members(), dx, dy);
      if (TDrawable* second = group->SecondGroup()) OffsetDrawables({second}, dx, dy);
      // A group's own points and origin move with it.
    }
    drawable->OffsetRaw(dx, dy);
  }
}

// No record and no Changed; only the bounds cache is cleared, so callers handle history and
// redrawing.
void TDrawable::OffsetRaw(double dx, double dy) {
  FOrigin.X += dx;
  FOrigin.Y += dy;
  for (TDoublePoint& p : FPoints) {
    p.X += dx;
    p.Y += dy;
  }
  InvalidateBounds();
}

std::vector<TGraphicsClass>& GraphicsClasses() {
  static std::vector<TGraphicsClass> classes = {
      {"TEdgedable", DrawableClassVersion, nullptr}, {"TLine", DrawableClassVersion, nullptr},
      {"TRectangle", DrawableClassVersion, nullptr}, {"TEllipse", DrawableClassVersion, nullptr},
      {"TGraphConnector", DrawableClassVersion, nullptr}, {"TPixPoint", DrawableClassVersion, nullptr},
      {"TLayout", 4, nullptr},                       {"TText", DrawableClassVersion, nullptr},
      {"TStation", DrawableClassVersion, nullptr},   {"TDrawableGroup", DrawableClassVersion, nullptr},
      {"TRegion", DrawableClassVersion, nullptr},    {"TDBitmap", DrawableClassVersion, nullptr},
      {"TDRichText", DrawableClassVersion, nullptr}, {"TGraphPage", DrawableClassVersion, nullptr},
      {"TFormula", DrawableClassVersion, nullptr},   {"TBkgEffect", DrawableClassVersion, nullptr},
      {"TMonolith", DrawableClassVersion, nullptr},
  };
  // Prototypes are installed once, on the first call, by the static initialiser.
  static const bool installed = (InstallGraphicsPrototypes(classes), true);
  (void)installed;
  return classes;
}

void AddGraphicsClass(const std::string& name, int version, std::function<std::unique_ptr<TSerializeable>()> prototype) {
  // An existing name keeps its entry and gets the new version and prototype.
  for (TGraphicsClass& c : GraphicsClasses())
    if (name == c.Name) {
      c.Version = version;
      c.Prototype = std::move(prototype);
      return;
    }
  // A new entry owns its name: Name points at the copy in OwnName.
  GraphicsClasses().push_back({nullptr, version, std::move(prototype)});
  GraphicsClasses().back().OwnName = name;
  GraphicsClasses().back().Name = GraphicsClasses().back().OwnName.c_str();
}

// If the first class with a prototype is already registered, all are taken to be; otherwise every
// class with a prototype is registered.
void RegisterGraphicsClasses(TODB& odb) {
  // The first class present stands for all (TEdgedable once the shapes exist).
  for (const TGraphicsClass& c : GraphicsClasses())
    if (c.Prototype) {
      if (odb.IsClassRegistered(c.Name)) return;
      break;
    }
  for (const TGraphicsClass& c : GraphicsClasses())
    if (c.Prototype) odb.RegisterClass(c.Prototype(), 0, c.Version);
}

// Drawables are left to the reading session, which frees those nobody takes. Then RaiseDamaged
// ends the read.
[[noreturn]] void RejectObject(TODB& odb, TSerializeable* object) {
  // Inside a drawing only drawables are shared or owned; any other object
  // met inside a drawable was read just now and belongs to nobody.
  if (object && !dynamic_cast<TDrawable*>(object)) FreeForeignObject(object);
  odb.RaiseDamaged();
}

void FreeForeignObject(TSerializeable* object) {
  if (!object) return;
  if (ForeignObjectHook)
    ForeignObjectHook(object);
  else
    delete object;
}

void SetForeignObjectHook(TForeignObjectHook hook) { ForeignObjectHook = hook; }

// ---- Reading sessions.

namespace {

// The drawables whose Load is running on this thread, innermost last.
thread_local std::vector<TDrawable*> Loading;

// Owned means held by a group, or a shadow with an owner.
bool Claimed(TDrawable* drawable) {
  if (drawable->Group()) return true;
  const TDrawableShadow* shadow = dynamic_cast<TDrawableShadow*>(drawable);
  return shadow && shadow->Owner();
}

}  // namespace

TDrawableReadSession::TLoading::TLoading(TDrawable* drawable) : FDrawable(drawable) { Loading.push_back(drawable); }
TDrawableReadSession::TLoading::~TLoading() {
  // Removes the last matching entry, the innermost one.
  auto at = std::find(Loading.rbegin(), Loading.rend(), FDrawable);
  if (at != Loading.rend()) Loading.erase(std::next(at).base());
}

// Free to take only if it is not being read, not kept by this session or any outer one, and not
// owned.
bool TDrawableReadSession::Unclaimed(TDrawable* drawable) {
  if (std::find(Loading.begin(), Loading.end(), drawable) != Loading.end()) return false;
  for (TDrawableReadSession* s = CurrentSession; s; s = s->FOuter)
    if (s->FKept.count(drawable)) return false;
  return !Claimed(drawable);
}

TDrawableReadSession::TDrawableReadSession() : FOuter(CurrentSession) { CurrentSession = this; }

// Deletes one drawable that is neither kept nor owned, then starts over, because the deletion and
// what it owns change FMade. It stops when a pass deletes nothing.
TDrawableReadSession::~TDrawableReadSession() {
  // Free the roots nobody took; what they own goes with them (and leaves
  // the list through Destroyed). Repeat until only kept or owned ones remain.
  for (bool freed = true; freed;) {
    freed = false;
    for (TDrawable* drawable : FMade)
      if (!FKept.count(drawable) && !Claimed(drawable)) {
        FMade.erase(std::find(FMade.begin(), FMade.end(), drawable));
        delete drawable;
        freed = true;
        break;
      }
  }
  // Only now: the drawables freed above (and what they own) leave FMade
  // through Destroyed while this session is the current one.
  CurrentSession = FOuter;
  // Drawables made here and kept belong to the outer session's reader too.
  if (FOuter)
    for (TDrawable* drawable : FMade) FOuter->FMade.push_back(drawable);
}

void TDrawableReadSession::Keep(TDrawable* drawable) {
  // A kept drawable is never freed by the session.
  if (drawable) FKept.insert(drawable);
}

void TDrawableReadSession::Created(TDrawable* drawable) {
  if (CurrentSession) CurrentSession->FMade.push_back(drawable);
}

void TDrawableReadSession::Destroyed(TDrawable* drawable) {
  // Removed from every session in the chain, so none of them deletes it again.
  for (TDrawableReadSession* s = CurrentSession; s; s = s->FOuter) {
    std::erase(s->FMade, drawable);
    s->FKept.erase(drawable);
  }
}

void WriteDrawing(TODB& odb, const std::vector<TDrawable*>& drawables) {
  odb.WriteObjectList(std::vector<TSerializeable*>(drawables.begin(), drawables.end()));
}

// Each object must be a drawable nobody holds. The output list is filled only after all records
// are read, so a damaged drawing leaves it untouched.
void ReadDrawing(TODB& odb, std::vector<std::unique_ptr<TDrawable>>& drawables) {
  TDrawableReadSession session;
  const int32_t count = odb.ReadInteger();
  // The list read so far owns its drawables: a later record that raises
  // frees them (before the session frees what nobody took), whereas the
  // session itself leaves kept drawables alone.
  std::vector<std::unique_ptr<TDrawable>> read;
  for (int32_t i = 0; i < count; ++i) {
    TSerializeable* object = odb.ReadObject();
    TDrawable* drawable = dynamic_cast<TDrawable*>(object);
    // A top-level drawable is held by the list alone, once.
    if (!drawable || !TDrawableReadSession::Unclaimed(drawable)) RejectObject(odb, object);
    session.Keep(drawable);
    read.emplace_back(drawable);
  }
  for (std::unique_ptr<TDrawable>& drawable : read) drawables.push_back(std::move(drawable));
}

// Copies a drawable by writing it to memory and reading it back. The writer's scope ends before
// the stream is rewound, and the reading session frees any read drawable that the copy does not
// own.
std::unique_ptr<TDrawable> CloneDrawable(TDrawable& drawable) {
  TMemoryStream stream;
  {
    TODB odb("1");
    odb.AttachStream(&stream, true);
    RegisterGraphicsClasses(odb);
    odb.WriteObject(&drawable);
  }
  stream.SetPosition(0);
  TODB odb("1");
  odb.AttachStream(&stream, false);
  RegisterGraphicsClasses(odb);
  TDrawableReadSession session;
  std::unique_ptr<TDrawable> copy(dynamic_cast<TDrawable*>(odb.ReadObject()));
  // Keeping the copy stops the session's destructor from freeing it.
  session.Keep(copy.get());
  return copy;
}
