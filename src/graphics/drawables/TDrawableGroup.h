// A drawable made of other drawables, its members (owned, in drawing order:
// the first lies at the back). The group draws, hits, measures, transforms,
// stores and exports as one, and numbers its members' points and
// properties one after the other, so that the editor handles it like a
// single shape. It has no points of its own.
#pragma once

#include "TDrawable.h"

class TDrawableGroup : public TSerializeableOf<TDrawableGroup, TDrawable>, public TDrawableContainer {
public:
  static const char* StaticClassName() { return "TDrawableGroup"; }

  // Pen width 0.
  TDrawableGroup();
  // The members go after the group's own fields.
  ~TDrawableGroup() override;

  // TDrawableContainer.
  TDrawable& ContainerDrawable() override { return *this; }
  std::vector<TDrawable*>& Members() override { return FMembers; }
  const std::vector<TDrawable*>& MemberList() const { return FMembers; }
  // The outline of a region: its members' insides count as hit and their
  // bounds are not widened by their pens. Not stored: the region marks the
  // outline it makes or reads.
  bool IsOutlineGroup() const override { return FOutline; }
  void MarkAsOutline() { FOutline = true; }

  // Moves the drawable into the group (out of wherever it was).
  void AddMember(TDrawable* drawable);
  // Takes a member out to the top level of the group's control and from
  // there out of the drawing (freed, or kept by the control's history); false
  // when it is not a member.
  bool RemoveMember(TDrawable* drawable);

  // The operations the group adds to the family's table.
  virtual int MemberPointIndex(TDrawable* member, int localIndex);
  virtual void FindMemberPoint(int index, TDrawable*& member, int& localIndex);
  virtual int MemberPropertyIndex(TDrawable* member, int localIndex);
  virtual void FindMemberProperty(int index, TDrawable*& drawable, int& localIndex);
  // Dissolves the group (and the groups inside it) into the top level of its
  // control, the leaves in their order.
  virtual void Ungroup();

  void Store(TODB& odb) override;
  void Load(TODB& odb, int classVersion) override;
  TDoublePoint GetPoint(int index) const override;
  void SetPoint(int index, TDoublePoint point) override;
  bool GetSharp(int index) const override;
  void SetSharp(int index, bool value) override;
  bool GetCurveStart(int index) const override;
  void SetCurveStart(int index, bool value) override;
  void DetachConnectors() override;
  void ReleaseRenderCache() override;
  void AssignID() override;
  void Draw(TLayout& layout, bool withShadow) override;
  int PointCount() const override;
  void MoveBy(double dx, double dy) override;
  void RotatePoints(double& x, double& y, TDrawableHost* recorder, double angle) override;
  double RotateByDrag(TDoublePoint centre, TDoublePoint a, TDoublePoint b) override;
  void RotateAround(TDoublePoint centre, double angle) override;
  void ScaleByDrag(TDoublePoint anchor, TDoublePoint to, TDoublePoint& factors, TDoublePoint from) override;
  void Mirror(bool horizontal, TDoublePoint axis) override;
  bool HitTest(TLayout& layout, int mode, double& distance, double x, double y) override;
  void GetBounds(bool full, TDoubleRect& rect) override;
  int PropertyCount() const override;
  void GetProperty(int index, std::u16string& name, int& kind, std::u16string& value) override;
  void SetProperty(int index, const std::u16string& value) override;
  void AppendImageFileName(std::string& names, int index, const std::u16string& folder) override;
  void WriteHTML(THtmlWriter& writer, const std::u16string& folder, std::string& script) override;
  void WriteSVG(TSvgWriter& writer) override;
  void OutputToDocument(TLayout& layout) override;
  void DrawForExport(TLayout& layout, bool flag) override;
  void WriteDXF(TDxfWriter& writer) override;
  TDrawable* FindByID(int32_t id) override;
  void ClearImageCache() override;
  void ReleaseCaches() override;
  void SetPartner(TDrawable* partner) override;
  double GetBaseline() const override;
  void PrepareExportNames() override;
  void PrepareExportNumber() override;
  void CollectFiles(std::vector<std::u16string>& collector) override;
  void CollectByClass(const std::type_info* drawableClass, std::vector<TDrawable*>& list) override;

protected:
  // Reads a member list into the group: every object must be a drawable
  // that belongs to nobody else.
  void ReadMembers(TODB& odb);
  void WriteMembers(TODB& odb);
  // The group's own drawing of its members (the region and the monolith
  // wrap it).
  void DrawMembers(TLayout& layout, bool withShadow);
  // Frees the members (a monolith reading its block replaces them).
  void FreeMembers();

private:
  std::vector<TDrawable*> FMembers;
  // While the group renders itself as one picture for its HTML: the members
  // from this index on (the first text) are left to write their own.
  int FExportDrawLimit = -1;
  bool FOutline = false;
};
