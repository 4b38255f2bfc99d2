// A group kept as one block: the stored form of its members is written once
// and reused until the group changes, and its drawing is cached as pixels
// while the view does not move. It shows no properties, and as points only
// the four corners of its bounds.
#pragma once

#include <memory>
#include <optional>

#include "TDrawableGroup.h"
#include "core/TMemoryStream.h"

class TBitmap;

class TMonolith : public TSerializeableOf<TMonolith, TDrawableGroup> {
public:
  static const char* StaticClassName() { return "TMonolith"; }

  TMonolith();
  ~TMonolith() override;

  // Frees the member block of this monolith and of every monolith inside it.
  void DropMemberBlock();
  bool HasMemberBlock() const { return FMemberBlock != nullptr; }
  bool HasViewCache() const { return FViewCache != nullptr; }
  // How often the members were drawn into the view cache (tests and bench).
  int CacheRenders() const { return FCacheRenders; }

  void Store(TODB& odb) override;
  void Load(TODB& odb, int classVersion) override;
  TDoublePoint GetPoint(int index) const override;
  void SetPoint(int index, TDoublePoint point) override;
  bool GetCurveStart(int index) const override;
  void SetCurveStart(int index, bool value) override;
  int PointCount() const override;
  int PropertyCount() const override;
  void GetBounds(bool full, TDoubleRect& rect) override;
  void Changed() override;
  void AssignID() override;
  void ReleaseRenderCache() override;
  void Draw(TLayout& layout, bool withShadow) override;

private:
  std::unique_ptr<TBitmap> FViewCache;
  TDoubleRect FViewCacheWorld{};
  std::unique_ptr<TMemoryStream> FMemberBlock;
  int FCacheRenders = 0;
};
