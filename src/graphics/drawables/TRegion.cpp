/*
 * A group drawn only inside the shape of an outline group it owns. Drawing the outline builds a
 * clip region, the members draw inside it, and the clip is popped afterwards. The outline is
 * parented to the region and moves, turns, scales and mirrors with the members. It also takes part
 * in searches and cache releases, decides hit-testing and bounds, and is stored as an object after
 * the group's form. TRectRegion gives the region a rectangle as its outline and, on the
 * anti-aliasing surface, also narrows that surface's clip box to it.
 */
#include "TRegion.h"

#include <algorithm>

#include "ExportWriters.h"
#include "TDBitmap.h"
#include "TLayout.h"
#include "TRectangle.h"
#include "common/Numbers.h"
#include "graphics/TAgg2D.h"
#include "odb/TODB.h"

TRegion::TRegion() : FOutline(std::make_unique<TDrawableGroup>()) {
  FOutline->MarkAsOutline();
  FOutline->SetGroupRaw(this);
}

TRegion::~TRegion() {
  FreeMembers();
  FOutline->SetGroupRaw(nullptr);
  FOutline.reset();
}

void TRegion::BuildClip(TLayout& layout) {
  // While building lives, drawing the outline narrows the layout's current clip instead of
  // painting; building ends when this method returns.
  const TLayout::TClipBuilding building(layout);
  FOutline->Draw(layout, false);
}

void TRegion::Draw(TLayout& layout, bool withShadow) {
  BuildClip(layout);
  // The clip must be complete before PushClip selects it, and PopClip must follow the members'
  // drawing to take it off again.
  layout.PushClip();
  TDrawableGroup::Draw(layout, withShadow);
  layout.PopClip();
}

void TRegion::DrawForExport(TLayout& layout, bool flag) {
  BuildClip(layout);
  layout.PushClip();
  TDrawableGroup::DrawForExport(layout, flag);
  layout.PopClip();
}

void TRegion::OutputToDocument(TLayout& layout) {
  {
    const TLayout::TClipBuilding building(layout);
    FOutline->OutputToDocument(layout);
  }
  TDrawableGroup::OutputToDocument(layout);
}

bool TRegion::HitTest(TLayout& layout, int mode, double& distance, double x, double y) {
  // Only the outline decides hits; the members inside it are not tested.
  return FOutline->HitTest(layout, mode, distance, x, y);
}

// This is the outline's bounds without shadow, whatever full asks for.
void TRegion::GetBounds(bool, TDoubleRect& rect) { FOutline->GetBounds(false, rect); }

void TRegion::MoveBy(double dx, double dy) {
  // Members and outline move under one recorder, so the move is one step.
  TDrawableHost* recorder = BeginChange();
  TDrawableGroup::MoveBy(dx, dy);
  FOutline->MoveBy(dx, dy);
  EndChange(recorder);
}

void TRegion::RotateAround(TDoublePoint centre, double angle) {
  TDrawableHost* recorder = BeginChange();
  TDrawableGroup::RotateAround(centre, angle);
  FOutline->RotateAround(centre, angle);
  EndChange(recorder);
}

double TRegion::RotateByDrag(TDoublePoint centre, TDoublePoint a, TDoublePoint b) {
  TDrawableHost* recorder = BeginChange();
  const double diff = TDrawableGroup::RotateByDrag(centre, a, b);
  FOutline->RotateByDrag(centre, a, b);
  EndChange(recorder);
  return diff;
}

void TRegion::ScaleByDrag(TDoublePoint anchor, TDoublePoint to, TDoublePoint& factors, TDoublePoint from) {
  TDrawableHost* recorder = BeginChange();
  TDrawableGroup::ScaleByDrag(anchor, to, factors, from);
  // The reported factors are the members'; the outline's are discarded.
  TDoublePoint outlineFactors;
  FOutline->ScaleByDrag(anchor, to, outlineFactors, from);
  EndChange(recorder);
}

void TRegion::Mirror(bool horizontal, TDoublePoint axis) {
  TDrawableHost* recorder = BeginChange();
  TDrawableGroup::Mirror(horizontal, axis);
  FOutline->Mirror(horizontal, axis);
  EndChange(recorder);
}

void TRegion::RotatePoints(double& x, double& y, TDrawableHost* recorder, double angle) {
  TDrawableGroup::RotatePoints(x, y, recorder, angle);
  FOutline->RotatePoints(x, y, recorder, angle);
}

void TRegion::DetachConnectors() {
  TDrawableGroup::DetachConnectors();
  if (FOutline) FOutline->DetachConnectors();
}

void TRegion::ReleaseRenderCache() {
  TDrawableGroup::ReleaseRenderCache();
  if (FOutline) FOutline->ReleaseRenderCache();
}

void TRegion::AssignID() {
  TDrawableGroup::AssignID();
  FOutline->AssignID();
}

void TRegion::ClearImageCache() {
  TDrawableGroup::ClearImageCache();
  FOutline->ClearImageCache();
}

void TRegion::ReleaseCaches() {
  TDrawableGroup::ReleaseCaches();
  if (FOutline) FOutline->ReleaseCaches();
}

void TRegion::CollectFiles(std::vector<std::u16string>& collector) {
  TDrawableGroup::CollectFiles(collector);
  FOutline->CollectFiles(collector);
}

void TRegion::CollectByClass(const std::type_info* drawableClass, std::vector<TDrawable*>& list) {
  TDrawableGroup::CollectByClass(drawableClass, list);
  FOutline->CollectByClass(drawableClass, list);
}

TDrawable* TRegion::FindByID(int32_t id) {
  // Members are searched before the outline.
  if (TDrawable* found = TDrawableGroup::FindByID(id)) return found;
  return FOutline->FindByID(id);
}

void TRegion::WriteSVG(TSvgWriter& writer) {
  TDoubleRect bounds;
  GetBounds(false, bounds);
  const TLayoutMapping& m = writer.Mapping;
  const int left = m.WorldToPixelX(bounds.X0), top = m.WorldToPixelY(bounds.Y1);
  const int right = m.WorldToPixelX(bounds.X1), bottom = m.WorldToPixelY(bounds.Y0);
  // Example: bounds at pixels (10, 20) to (110, 70) give a 100 by 50 box, and the outline's path
  // is shifted by (-10, -20) into it; an empty box writes nothing.
  if (right - left <= 0 || bottom - top <= 0) return;
  const TRect box{left, top, right, bottom};
  std::string e = SvgElementOpening(writer, box);
  std::string path;
  for (TDrawable* shape : FOutline->MemberList())
    if (const TOutlineShape* outline = dynamic_cast<const TOutlineShape*>(shape)) {
      if (!path.empty()) path += " ";
      path += outline->OutlinePathText(m, -left, -top);
    }
  // A region of one picture is filled with the picture's pattern.
  std::string fill = "none", address;
  // Only a region holding exactly one TDBitmap member gets a pattern fill; any other region is
  // written with no fill.
  if (MemberList().size() == 1)
    if (auto* picture = dynamic_cast<TDBitmap*>(MemberList().front())) {
      std::string pattern;
      picture->WriteSVGPattern(pattern, address, fill, top, left, m, writer.AddressPrefix, writer.Folder, ExportName,
                               !writer.TimedScript);
      e += "<defs>" + pattern + "</defs>";
    }
  e += "<path d=\"" + path + " Z\" style=\"fill:" + fill + ";stroke-width:0;\"/></svg>";
  EmitSvgElement(writer, e, box, address);
}

void TRegion::Store(TODB& odb) {
  TDrawableGroup::Store(odb);
  odb.WriteObject(FOutline.get());
}

void TRegion::Load(TODB& odb, int classVersion) {
  TDrawableGroup::Load(odb, classVersion);
  TSerializeable* object = odb.ReadObject();
  TDrawableGroup* outline = dynamic_cast<TDrawableGroup*>(object);
  // An object that is not a group, is the region itself, or is an outline already claimed is
  // rejected.
  if (!outline || outline == this || !TDrawableReadSession::Unclaimed(outline)) RejectObject(odb, object);
  // The outline read replaces the one made at creation.
  FOutline->SetGroupRaw(nullptr);
  FOutline.reset(outline);
  FOutline->MarkAsOutline();
  FOutline->SetGroupRaw(this);
  // The bounds come from the new outline.
  InvalidateBounds();
}

TRectRegion::TRectRegion() {
  auto rectangle = std::make_unique<TRectangle>();
  rectangle->SetGroupRaw(&Outline());
  // From here on, the outline group holds the rectangle through a raw pointer.
  Outline().Members().push_back(rectangle.release());
}

void TRectRegion::Draw(TLayout& layout, bool withShadow) {
  TAgg2D* surface = layout.BitmapMode() ? layout.Surface() : nullptr;
  const std::vector<TDrawable*>& outline = Outline().MemberList();
  // Metafile mode, an empty outline or a rectangle of fewer than three points draw as a plain
  // region.
  if (!surface || outline.empty() || outline.front()->PointCount() < 3) return TRegion::Draw(layout, withShadow);
  const TDoubleRect kept = surface->GetClipBox();
  const TDoublePoint p0 = outline.front()->GetPoint(0), p2 = outline.front()->GetPoint(2);
  const double left = layout.WorldToPixelX(p0.X), top = layout.WorldToPixelY(p0.Y);
  const double right = layout.WorldToPixelX(p2.X), bottom = layout.WorldToPixelY(p2.Y);
  // Points 0 and 2 are taken as opposite corners. Example: a kept box (0, 0, 800, 600) and a
  // rectangle at pixels (100, 50) to (300, 200) clip to (100, 50, 300, 200).
  surface->ClipBox(std::max(kept.X0, left), std::max(kept.Y0, top), std::min(kept.X1, right),
                   std::min(kept.Y1, bottom));
  TRegion::Draw(layout, withShadow);
  // The surface's earlier clip box is restored after the region draws.
  surface->ClipBox(kept.X0, kept.Y0, kept.X1, kept.Y1);
}
