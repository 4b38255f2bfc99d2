// Groups that clip: a region draws its members only inside the shapes of its
// outline (a private group of outline shapes, not among the members); a
// rectangle region's outline is one rectangle that also narrows the
// anti-aliasing surface's clip box, so that drawing outside it is skipped.
#pragma once

#include <memory>
#include <string>

#include "TDrawableGroup.h"

class TRegion : public TSerializeableOf<TRegion, TDrawableGroup> {
public:
  static const char* StaticClassName() { return "TRegion"; }

  TRegion();
  // The members, then the outline.
  ~TRegion() override;

  TDrawableGroup& Outline() { return *FOutline; }
  TDrawable* SecondGroup() override { return FOutline.get(); }

  // The outline draws while the layout builds its clip: the clip in force
  // becomes its intersection with the outline shapes' insides.
  void BuildClip(TLayout& layout);

  void Store(TODB& odb) override;
  void Load(TODB& odb, int classVersion) override;
  void Draw(TLayout& layout, bool withShadow) override;
  void DrawForExport(TLayout& layout, bool flag) override;
  void OutputToDocument(TLayout& layout) override;
  bool HitTest(TLayout& layout, int mode, double& distance, double x, double y) override;
  void GetBounds(bool full, TDoubleRect& rect) override;
  void MoveBy(double dx, double dy) override;
  void RotateAround(TDoublePoint centre, double angle) override;
  double RotateByDrag(TDoublePoint centre, TDoublePoint a, TDoublePoint b) override;
  void ScaleByDrag(TDoublePoint anchor, TDoublePoint to, TDoublePoint& factors, TDoublePoint from) override;
  void Mirror(bool horizontal, TDoublePoint axis) override;
  void RotatePoints(double& x, double& y, TDrawableHost* recorder, double angle) override;
  void DetachConnectors() override;
  void ReleaseRenderCache() override;
  void AssignID() override;
  void ClearImageCache() override;
  void ReleaseCaches() override;
  void CollectFiles(std::vector<std::u16string>& collector) override;
  void CollectByClass(const std::type_info* drawableClass, std::vector<TDrawable*>& list) override;
  TDrawable* FindByID(int32_t id) override;
  void WriteSVG(TSvgWriter& writer) override;

private:
  std::unique_ptr<TDrawableGroup> FOutline;
};

class TRectRegion : public TSerializeableOf<TRectRegion, TRegion> {
public:
  static const char* StaticClassName() { return "TRectRegion"; }

  // The outline holds the clip rectangle: point 0 its top-left, point 2 its
  // bottom-right corner.
  TRectRegion();
  TDrawable& ClipRectangle() { return *Outline().MemberList().front(); }

  void Draw(TLayout& layout, bool withShadow) override;
};
