/*
 * A group drawable that owns its members in painting order and shows them as one drawable. Points
 * and properties are numbered straight through the members, descending into nested groups.
 * Transforms, caches, IDs and export calls fan out to every member, while bounds are the union of
 * the visible members plus the shadow, cached when full. A transform's member changes run between
 * the group's own BeginChange and EndChange. Reading takes a member only when the read session
 * reports it unclaimed; any bad entry frees the foreign objects and raises the stream's
 * damaged-data error.
 */
#include "TDrawableGroup.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "ExportWriters.h"
#include "TDBitmap.h"
#include "TDRichText.h"
#include "TText.h"
#include "TLayout.h"
#include "graphics/PlaneGeometry.h"
#include "odb/TODB.h"

namespace {

// A null result means the drawable is not a group; callers use it to decide whether to recurse.
TDrawableGroup* AsGroup(TDrawable* drawable) { return dynamic_cast<TDrawableGroup*>(drawable); }

// A list read inside a drawing that holds what no drawing may: the objects
// that are not drawables belong to nobody and are freed (once each, however
// often the list names them); the drawables are left to the reading session.
[[noreturn]] void FreeForeignAndRaise(TODB& odb, const std::vector<TSerializeable*>& list) {
  // A set, so an object the list names several times is freed exactly once.
  std::unordered_set<TSerializeable*> foreign;
  for (TSerializeable* object : list)
    if (object && !dynamic_cast<TDrawable*>(object)) foreign.insert(object);
  for (TSerializeable* object : foreign) FreeForeignObject(object);
  // The drawables of the list are not touched here: the read session frees those that nobody took.
  odb.RaiseDamaged();
}

}  // namespace

// The base starts with a pen width of 1; a group starts with 0.
TDrawableGroup::TDrawableGroup() { SetPenWidth(0); }

TDrawableGroup::~TDrawableGroup() { FreeMembers(); }

void TDrawableGroup::FreeMembers() {
  // Swapping empties the member list before any member is deleted, so nothing reached during the
  // deletes iterates half-freed members.
  std::vector<TDrawable*> members;
  members.swap(FMembers);
  for (TDrawable* member : members) {
    // The link back to the group is cleared with no record and no move, so the dying member does
    // not try to leave a group that is being torn down.
    member->SetGroupRaw(nullptr);
    delete member;
  }
}

// ---- Membership.

void TDrawableGroup::AddMember(TDrawable* drawable) {
  // The list is changed by the member's own SetGroup, not here; null and the group itself are
  // ignored.
  if (drawable && drawable != this) drawable->SetGroup(this);
}

// Returns false for null or a non-member. With a control, the member is handed to it and the
// control's RemoveDrawable decides and gives the result; without one, the member is erased, freed
// here and the bounds dropped.
bool TDrawableGroup::RemoveMember(TDrawable* drawable) {
  const auto at = std::find(FMembers.begin(), FMembers.end(), drawable);
  if (!drawable || at == FMembers.end()) return false;
  if (TDrawableHost* control = GetControl()) {
    drawable->SetControl(control);
    return control->RemoveDrawable(*drawable);
  }
  FMembers.erase(at);
  drawable->SetGroupRaw(nullptr);
  delete drawable;
  InvalidateBounds();
  return true;
}

void TDrawableGroup::Ungroup() {
  TDrawableHost* recorder = BeginChange();
  TDrawableHost* control = GetControl();
  // The override detaches the group's own connectors and those of every member.
  DetachConnectors();
  // Without a control a member cannot leave the list; stop rather than loop.
  while (!FMembers.empty() && control) {
    // On each pass the front member leaves: a nested group ungroups itself, any other member is
    // moved to the control. For [A, B], A leaves and B becomes the front for the next pass.
    TDrawable* first = FMembers.front();
    if (TDrawableGroup* nested = AsGroup(first))
      nested->Ungroup();
    else
      first->SetControl(control);
    // If the front is still the same drawable it did not leave, and another pass would never end.
    if (!FMembers.empty() && FMembers.front() == first) break;
  }
  // Removing the group may free it (no history keeps it): nothing of it is
  // touched afterwards unless a recorder keeps it alive.
  TDrawableContainer* enclosing = Group();
  // With a recorder the history keeps the group alive, so EndChange may run after the group is
  // removed.
  if (recorder) {
    if (TDrawableGroup* outer = enclosing ? AsGroup(&enclosing->ContainerDrawable()) : nullptr)
      outer->RemoveMember(this);
    else if (control)
      control->RemoveDrawable(*this);
    EndChange(recorder);
    return;
  }
  // Without a recorder, Changed must come before the removal, because the removal may free this
  // group.
  Changed();
  if (TDrawableGroup* outer = enclosing ? AsGroup(&enclosing->ContainerDrawable()) : nullptr)
    outer->RemoveMember(this);
  else if (control)
    control->RemoveDrawable(*this);
}

// ---- Combined numbering of points.

int TDrawableGroup::PointCount() const {
  int count = 0;
  // Nested groups add their own sums through their override.
  for (const TDrawable* member : FMembers) count += member->PointCount();
  return count;
}

// Walks the members, subtracting each count from the index. With members of 3 and 4 points, index
// 5 gives 5 - 3 = 2, which is point 2 of the second member. A negative or too-large index yields
// null and -1.
void TDrawableGroup::FindMemberPoint(int index, TDrawable*& member, int& localIndex) {
  member = nullptr;
  localIndex = -1;
  int i = index;
  for (TDrawable* m : FMembers) {
    if (TDrawableGroup* nested = AsGroup(m)) {
      nested->FindMemberPoint(i, member, localIndex);
      if (member) return;
    } else if (i >= 0 && i < m->PointCount()) {
      member = m;
      localIndex = i;
      return;
    }
    // A nested group that did not hold the point is skipped by its whole count.
    i -= m->PointCount();
  }
  member = nullptr;
  localIndex = -1;
}

// The inverse of FindMemberPoint: the point counts of the members before the one holding `member`,
// plus localIndex, or -1 when the member is not found. The second member's point 1 behind a
// 3-point member gives 4.
int TDrawableGroup::MemberPointIndex(TDrawable* member, int localIndex) {
  int sum = 0;
  for (TDrawable* m : FMembers) {
    int found = -1;
    if (m == member)
      found = localIndex;
    else if (TDrawableGroup* nested = AsGroup(m))
      found = nested->MemberPointIndex(member, localIndex);
    if (found >= 0) return sum + found;
    sum += m->PointCount();
  }
  return -1;
}

TDoublePoint TDrawableGroup::GetPoint(int index) const {
  TDrawable* member = nullptr;
  int local = -1;
  // The lookup only reads, so casting away const does not change the group.
  const_cast<TDrawableGroup*>(this)->FindMemberPoint(index, member, local);
  // An index outside every member gives a default point.
  return member ? member->GetPoint(local) : TDoublePoint{};
}

void TDrawableGroup::SetPoint(int index, TDoublePoint point) {
  TDrawable* member = nullptr;
  int local = -1;
  FindMemberPoint(index, member, local);
  if (member) member->SetPoint(local, point);
}

bool TDrawableGroup::GetCurveStart(int index) const {
  TDrawable* member = nullptr;
  int local = -1;
  const_cast<TDrawableGroup*>(this)->FindMemberPoint(index, member, local);
  return member && member->GetCurveStart(local);
}

void TDrawableGroup::SetCurveStart(int index, bool value) {
  TDrawable* member = nullptr;
  int local = -1;
  FindMemberPoint(index, member, local);
  if (member) member->SetCurveStart(local, value);
}

// Sharp-corner flags cannot be reached through a group: reading always gives false and setting
// does nothing.
bool TDrawableGroup::GetSharp(int) const { return false; }
void TDrawableGroup::SetSharp(int, bool) {}

// ---- Combined numbering of properties.

int TDrawableGroup::PropertyCount() const {
  // The group's own base properties come first, then each member's in painting order.
  int count = TDrawable::PropertyCount();
  for (const TDrawable* member : FMembers) count += member->PropertyCount();
  return count;
}

// Indices below the group's own count mean the group itself. Otherwise the search runs like the
// point search: with 2 own properties and members of 3 and 4, index 6 gives k = 4, then 1, which
// is property 1 of the second member.
void TDrawableGroup::FindMemberProperty(int index, TDrawable*& drawable, int& localIndex) {
  const int own = TDrawable::PropertyCount();
  if (index < own) {
    drawable = this;
    localIndex = index;
    return;
  }
  int k = index - own;
  for (TDrawable* m : FMembers) {
    if (TDrawableGroup* nested = AsGroup(m)) {
      TDrawable* found = nullptr;
      int local = -1;
      nested->FindMemberProperty(k, found, local);
      if (found) {
        drawable = found;
        localIndex = local;
        return;
      }
    } else if (k >= 0 && k < m->PropertyCount()) {
      drawable = m;
      localIndex = k;
      return;
    }
    k -= m->PropertyCount();
  }
  drawable = nullptr;
  localIndex = -1;
}

int TDrawableGroup::MemberPropertyIndex(TDrawable* member, int localIndex) {
  // When the member is not found, the result is the total count rather than -1.
  int r = TDrawable::PropertyCount();
  for (TDrawable* m : FMembers) {
    int c = -1;
    if (m == member)
      c = localIndex;
    else if (TDrawableGroup* nested = AsGroup(m))
      c = nested->MemberPropertyIndex(member, localIndex);
    // A local index is taken only when it lies within that member's property count.
    if (c >= 0 && c < m->PropertyCount()) return r + c;
    r += m->PropertyCount();
  }
  return r;
}

void TDrawableGroup::GetProperty(int index, std::u16string& name, int& kind, std::u16string& value) {
  TDrawable* drawable = nullptr;
  int local = -1;
  FindMemberProperty(index, drawable, local);
  // The group's own properties go to the base version directly, since calling the override again
  // would only search once more.
  if (drawable == this)
    TDrawable::GetProperty(local, name, kind, value);
  else if (drawable)
    drawable->GetProperty(local, name, kind, value);
}

void TDrawableGroup::SetProperty(int index, const std::u16string& value) {
  TDrawable* drawable = nullptr;
  int local = -1;
  FindMemberProperty(index, drawable, local);
  if (drawable == this)
    TDrawable::SetProperty(local, value);
  else if (drawable)
    drawable->SetProperty(local, value);
}

// ---- Forwarding.

void TDrawableGroup::DetachConnectors() {
  // Each forwarding method below runs the base's version for the group itself, then every member
  // in painting order.
  TDrawable::DetachConnectors();
  for (TDrawable* m : FMembers) m->DetachConnectors();
}

void TDrawableGroup::ReleaseRenderCache() {
  TDrawable::ReleaseRenderCache();
  for (TDrawable* m : FMembers) m->ReleaseRenderCache();
}

void TDrawableGroup::AssignID() {
  TDrawable::AssignID();
  for (TDrawable* m : FMembers) m->AssignID();
}

void TDrawableGroup::ClearImageCache() {
  TDrawable::ClearImageCache();
  for (TDrawable* m : FMembers) m->ClearImageCache();
}

void TDrawableGroup::ReleaseCaches() {
  TDrawable::ReleaseCaches();
  for (TDrawable* m : FMembers) m->ReleaseCaches();
}

void TDrawableGroup::PrepareExportNames() {
  TDrawable::PrepareExportNames();
  for (TDrawable* m : FMembers) m->PrepareExportNames();
}

void TDrawableGroup::PrepareExportNumber() {
  TDrawable::PrepareExportNumber();
  for (TDrawable* m : FMembers) m->PrepareExportNumber();
}

void TDrawableGroup::CollectFiles(std::vector<std::u16string>& collector) {
  // Only the members' files are collected; the base's version is not called.
  for (TDrawable* m : FMembers) m->CollectFiles(collector);
}

void TDrawableGroup::CollectByClass(const std::type_info* drawableClass, std::vector<TDrawable*>& list) {
  TDrawable::CollectByClass(drawableClass, list);
  for (TDrawable* m : FMembers) m->CollectByClass(drawableClass, list);
}

void TDrawableGroup::AppendImageFileName(std::string& names, int index, const std::u16string& folder) {
  TDrawable::AppendImageFileName(names, index, folder);
  for (TDrawable* m : FMembers) m->AppendImageFileName(names, index, folder);
}

TDrawable* TDrawableGroup::FindByID(int32_t id) {
  // The group's own ID is tried first, then a depth-first search of the members.
  if (TDrawable* found = TDrawable::FindByID(id)) return found;
  for (TDrawable* m : FMembers)
    if (TDrawable* found = m->FindByID(id)) return found;
  return nullptr;
}

void TDrawableGroup::OutputToDocument(TLayout& layout) {
  // The shadow is output first, under the members; the base's version is not called.
  if (Shadow()) Shadow()->OutputToDocument(layout);
  for (TDrawable* m : FMembers) m->OutputToDocument(layout);
}

void TDrawableGroup::DrawForExport(TLayout& layout, bool flag) {
  if (Shadow()) Shadow()->DrawForExport(layout, flag);
  // A negative limit means every member; WriteHTML sets a limit only for the span of the base's
  // export.
  const int limit = FExportDrawLimit < 0 ? static_cast<int>(FMembers.size()) : FExportDrawLimit;
  for (int i = 0; i < limit && i < static_cast<int>(FMembers.size()); ++i) FMembers[static_cast<size_t>(i)]->DrawForExport(layout, flag);
}

void TDrawableGroup::WriteDXF(TDxfWriter& writer) {
  for (TDrawable* m : FMembers) m->WriteDXF(writer);
}

void TDrawableGroup::WriteSVG(TSvgWriter& writer) {
  if (Shadow()) Shadow()->WriteSVG(writer);
  for (TDrawable* m : FMembers) m->WriteSVG(writer);
}

void TDrawableGroup::WriteHTML(THtmlWriter& writer, const std::u16string& folder, std::string& script) {
  // A picture shown above its own resolution keeps its own element (one
  // picture of the group would lose its pixels): every member writes its own.
  std::vector<TDrawable*> pictures;
  CollectByClass(&typeid(TDBitmap), pictures);
  // Only the first bitmap found decides whether every member writes its own element.
  if (!pictures.empty() && static_cast<TDBitmap*>(pictures.front())->IsUpscaled()) {
    if (Shadow()) Shadow()->WriteHTML(writer, folder, script);
    for (TDrawable* m : FMembers) m->WriteHTML(writer, folder, script);
    return;
  }
  // The members up to the first text become one picture; texts and what
  // follows them write their own elements, so that they stay text.
  int firstText = static_cast<int>(FMembers.size());
  for (int i = 0; i < static_cast<int>(FMembers.size()); ++i) {
    TDrawable* member = FMembers[static_cast<size_t>(i)];
    if (dynamic_cast<TText*>(member) || dynamic_cast<TDRichText*>(member)) {
      firstText = i;
      break;
    }
  }
  // With members [rect, text, line], firstText is 1: the rect becomes the picture, and the text
  // and the line write their own elements. With a text first and no shadow, no picture is written.
  if (firstText > 0 || Shadow()) {
    FExportDrawLimit = firstText;
    TDrawable::WriteHTML(writer, folder, script);
    // The limit is reset so that later exports draw every member.
    FExportDrawLimit = -1;
  }
  for (size_t i = static_cast<size_t>(firstText); i < FMembers.size(); ++i) FMembers[i]->WriteHTML(writer, folder, script);
}

void TDrawableGroup::SetPartner(TDrawable* partner) {
  TDrawable::SetPartner(partner);
  TDrawableGroup* other = AsGroup(partner);
  for (size_t i = 0; i < FMembers.size(); ++i)
    FMembers[i]->SetPartner(other && i < other->FMembers.size() ? other->FMembers[i] : nullptr);
}

// ---- Transforms.

void TDrawableGroup::MoveBy(double dx, double dy) {
  // The members' moves all run inside the group's one change.
  TDrawableHost* recorder = BeginChange();
  for (TDrawable* m : FMembers) m->MoveBy(dx, dy);
  EndChange(recorder);
}

void TDrawableGroup::RotateAround(TDoublePoint centre, double angle) {
  TDrawableHost* recorder = BeginChange();
  // The origin takes the pivot (recorded). The rotation angle grows only after the members have
  // turned.
  Assign(recorder, OriginField(), centre);
  for (TDrawable* m : FMembers) m->RotateAround(centre, angle);
  AddRotationAngle(recorder, angle);
  EndChange(recorder);
}

double TDrawableGroup::RotateByDrag(TDoublePoint centre, TDoublePoint a, TDoublePoint b) {
  TDrawableHost* recorder = BeginChange();
  Assign(recorder, OriginField(), centre);
  for (TDrawable* m : FMembers) m->RotateByDrag(centre, a, b);
  // The direction of a from the centre minus that of b. The group's angle changes by its negation,
  // and the same value goes back to the caller.
  const double diff = DirectionAngle(centre.X, centre.Y, a.X, a.Y) - DirectionAngle(centre.X, centre.Y, b.X, b.Y);
  AddRotationAngle(recorder, -diff);
  EndChange(recorder);
  return diff;
}

void TDrawableGroup::ScaleByDrag(TDoublePoint anchor, TDoublePoint to, TDoublePoint& factors, TDoublePoint from) {
  TDrawableHost* recorder = BeginChange();
  Assign(recorder, OriginField(), anchor);
  // Reset before the members write into it, so the factors left are those of the last member that
  // sets them.
  factors = {1, 1};
  for (TDrawable* m : FMembers) m->ScaleByDrag(anchor, to, factors, from);
  // The shadow radius follows the horizontal factor as an absolute value: a radius of 10 with
  // factor -2 becomes 20.
  if (TDrawableShadow* shadow = ShadowLink()) shadow->SetRadius(std::abs(shadow->Radius() * factors.X));
  EndChange(recorder);
}

void TDrawableGroup::Mirror(bool horizontal, TDoublePoint axis) {
  TDrawableHost* recorder = BeginChange();
  Assign(recorder, OriginField(), axis);
  for (TDrawable* m : FMembers) m->Mirror(horizontal, axis);
  EndChange(recorder);
}

void TDrawableGroup::RotatePoints(double& x, double& y, TDrawableHost* recorder, double angle) {
  // A zero angle changes nothing. Otherwise each member turns its points and adds to its own
  // angle, recorded with the caller's recorder, and x and y pass by reference through every
  // member.
  if (angle == 0) return;
  for (TDrawable* m : FMembers) {
    m->RotatePoints(x, y, recorder, angle);
    m->AddRotationAngle(recorder, angle);
  }
}

// ---- Measuring, hitting, drawing.

void TDrawableGroup::GetBounds(bool full, TDoubleRect& rect) {
  // Only full bounds are cached, and InvalidateBounds drops them. Invisible members are left out
  // of the union.
  if (full && BoundsCache()) {
    rect = *BoundsCache();
    return;
  }
  UnionBounds(FMembers, 0, full, rect, true);
  if (full) {
    if (Shadow()) {
      TDoubleRect shadow;
      Shadow()->GetBounds(false, shadow);
      // The shadow's bounds join through their two corners.
      IncludePoint(rect, {shadow.X0, shadow.Y0});
      IncludePoint(rect, {shadow.X1, shadow.Y1});
    }
    BoundsCache() = rect;
  }
}

bool TDrawableGroup::HitTest(TLayout& layout, int mode, double& distance, double x, double y) {
  bool hit = false;
  // The search starts at the largest int so that any hit distance is smaller. Members are tried
  // from the top of the painting order, and members outside the layout's visible area are skipped.
  double best = 2147483647.0;
  for (auto at = FMembers.rbegin(); at != FMembers.rend(); ++at) {
    TDrawable* m = *at;
    TDoubleRect bounds;
    m->GetBounds(true, bounds);
    if (!layout.IsVisibleIn(bounds)) continue;
    double d = 0;
    bool memberHit;
    if (IsOutlineGroup()) {
      // The inside of every outline shape counts.
      const uint32_t fill = m->FillColor();
      // The fill is made white with no record and no notice, and restored right after, so that a
      // hit inside a member's outline counts.
      m->SetFillColorRaw(0xFFFFFF);
      memberHit = m->HitTest(layout, mode, d, x, y);
      m->SetFillColorRaw(fill);
    } else {
      memberHit = m->HitTest(layout, mode, d, x, y);
    }
    if (memberHit && d < best) {
      best = d;
      hit = true;
    }
  }
  // On a miss the caller's distance is left as it was.
  if (hit) distance = best;
  return hit;
}

void TDrawableGroup::Draw(TLayout& layout, bool withShadow) {
  // The shadow is drawn first, beneath the members, without a shadow of its own.
  if (withShadow && Shadow()) Shadow()->Draw(layout, false);
  DrawMembers(layout, withShadow);
}

void TDrawableGroup::DrawMembers(TLayout& layout, bool withShadow) {
  for (TDrawable* m : FMembers) {
    if (!m->Visible()) continue;
    TDoubleRect bounds;
    m->GetBounds(true, bounds);
    if (layout.IsVisibleIn(bounds)) m->Draw(layout, withShadow);
  }
}

double TDrawableGroup::GetBaseline() const {
  TDoubleRect bounds;
  const_cast<TDrawableGroup*>(this)->GetBounds(false, bounds);
  // Starts at the lower edge (larger Y) of the group's unwidened bounds and takes the smallest
  // baseline among the members; members of class TPixPoint are left out.
  double baseline = std::max(bounds.Y0, bounds.Y1);
  for (const TDrawable* m : FMembers)
    if (m->ClassName() != "TPixPoint") baseline = std::min(baseline, m->GetBaseline());
  return baseline;
}

// ---- Stored form.

void TDrawableGroup::WriteMembers(TODB& odb) {
  // Members are written in painting order as one object list.
  odb.WriteObjectList(std::vector<TSerializeable*>(FMembers.begin(), FMembers.end()));
}

void TDrawableGroup::ReadMembers(TODB& odb) {
  std::vector<TSerializeable*> list;
  odb.ReadObjectList(list);
  bool damaged = false;
  for (TSerializeable* object : list) {
    TDrawable* drawable = dynamic_cast<TDrawable*>(object);
    // Each member once, belonging to nobody else, never the group itself
    // (the group is being read, so a group inside it cannot take it either).
    if (!drawable || drawable == this || !TDrawableReadSession::Unclaimed(drawable)) {
      damaged = true;
      continue;
    }
    // The link is set raw: reading records nothing and moves nothing.
    drawable->SetGroupRaw(this);
    FMembers.push_back(drawable);
  }
  if (damaged) FreeForeignAndRaise(odb, list);
  InvalidateBounds();
}

void TDrawableGroup::Store(TODB& odb) {
  TDrawable::Store(odb);
  WriteMembers(odb);
}

void TDrawableGroup::Load(TODB& odb, int classVersion) {
  // Marks the group as being read for the whole Load, so Unclaimed rejects it as a member of
  // itself or of a nested group.
  const TDrawableReadSession::TLoading loading(this);
  // Stored forms of class version 5 or lower carry no base part; forms before version 68 get a pen
  // width of 0.
  if (classVersion > 5) TDrawable::Load(odb, classVersion);
  if (classVersion < 68) SetPenWidth(0);
  ReadMembers(odb);
  // Class versions 4 to 51 carry a second connector list after the members.
  if (classVersion >= 4 && classVersion <= 51) {
    // A second connector list. A drawable's connector list holds the
    // connectors with an end attached to it and does not own them: an entry
    // is sound only while the connector holds an end here, for then it takes
    // itself out of the list when it goes (one that nobody took is freed
    // when reading ends). So a connector attached to this group is listed
    // once, and any other entry is read and left out.
    std::vector<TSerializeable*> connectors;
    odb.ReadObjectList(connectors);
    for (TSerializeable* object : connectors)
      if (object && !dynamic_cast<TDrawable*>(object)) FreeForeignAndRaise(odb, connectors);
    std::vector<TDrawable*>& list = ConnectorList();
    for (TSerializeable* object : connectors) {
      const TDrawableConnector* link = dynamic_cast<TDrawableConnector*>(object);
      if (!link || (link->StartDrawable() != this && link->EndDrawable() != this)) continue;
      TDrawable* connector = static_cast<TDrawable*>(object);
      // A connector already listed is not added twice.
      if (std::find(list.begin(), list.end(), connector) == list.end()) list.push_back(connector);
    }
  }
}
