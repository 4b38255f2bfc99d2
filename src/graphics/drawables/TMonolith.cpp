#include "TMonolith.h"

#include <cmath>
#include <memory>

#include "TLayout.h"
#include "classlib/TBitmap.h"
#include "classlib/TCanvas.h"
#include "odb/TODB.h"

TMonolith::TMonolith() = default;
TMonolith::~TMonolith() = default;

void TMonolith::DropMemberBlock() {
  FMemberBlock.reset();
  for (TDrawable* m : MemberList())
    if (TMonolith* inner = dynamic_cast<TMonolith*>(m)) inner->DropMemberBlock();
}

int TMonolith::PointCount() const { return 4; }
int TMonolith::PropertyCount() const { return 0; }

TDoublePoint TMonolith::GetPoint(int index) const {
  TDoubleRect b;
  const_cast<TMonolith*>(this)->GetBounds(true, b);
  switch (index) {
    case 0: return {b.X0, b.Y1};
    case 1: return {b.X1, b.Y1};
    case 2: return {b.X1, b.Y0};
    case 3: return {b.X0, b.Y0};
    default: return {};
  }
}

void TMonolith::SetPoint(int, TDoublePoint) {}
bool TMonolith::GetCurveStart(int) const { return false; }
void TMonolith::SetCurveStart(int, bool) {}

void TMonolith::GetBounds(bool full, TDoubleRect& rect) {
  if (full && BoundsCache()) {
    rect = *BoundsCache();
    return;
  }
  UnionBounds(MemberList(), 0, full, rect, true);
  if (full) BoundsCache() = rect;
}

void TMonolith::Changed() {
  TDrawableGroup::Changed();
  DropMemberBlock();
}

void TMonolith::AssignID() {
  TDrawableGroup::AssignID();
  DropMemberBlock();
}

void TMonolith::ReleaseRenderCache() {
  TDrawableGroup::ReleaseRenderCache();
  FViewCache.reset();
}

void TMonolith::Draw(TLayout& layout, bool withShadow) {
  if (Group() && dynamic_cast<TMonolith*>(&Group()->ContainerDrawable()))
    return TDrawableGroup::Draw(layout, withShadow);
  TDoubleRect b;
  GetBounds(withShadow, b);
  const int left = std::max(0, layout.WorldToPixelX(b.X0));
  const int right = std::min(layout.Width(), layout.WorldToPixelX(b.X1));
  const int top = std::max(0, layout.WorldToPixelY(b.Y1));
  const int bottom = std::min(layout.Height(), layout.WorldToPixelY(b.Y0));
  if (b.X1 - b.X0 == 0 || b.Y1 - b.Y0 == 0) {
    FViewCache.reset();
    return;
  }
  if (layout.ForExport || !layout.BitmapMode()) return TDrawableGroup::Draw(layout, withShadow);
  if (layout.Width() + 1 >= std::abs(b.X1 - b.X0) / layout.Sx() &&
      layout.Height() + 1 >= std::abs(b.Y1 - b.Y0) / layout.Sy())
    return TDrawableGroup::Draw(layout, withShadow);
  const int width = right - left, height = bottom - top;
  if (FViewCache && FViewCache->Width() == width && FViewCache->Height() == height &&
      SameRect(FViewCacheWorld, layout.World(), false)) {
    FViewCache->Draw(layout.Canvas(), left, top);
    return;
  }
  if (width <= 0 || height <= 0) return;
  TDrawableGroup::Draw(layout, withShadow);
  if (!FViewCache) FViewCache = std::make_unique<TBitmap>(width, height);
  if (FViewCache->Width() != width || FViewCache->Height() != height) FViewCache->SetSize(width, height);
  FViewCache->Canvas().CopyRect({0, 0, width, height}, layout.Canvas(), {left, top, right, bottom});
  FViewCacheWorld = layout.World();
  ++FCacheRenders;
}

void TMonolith::Store(TODB& odb) {
  // The group's form with no members: they live in the block.
  std::vector<TDrawable*> members;
  members.swap(Members());
  try {
    TDrawableGroup::Store(odb);
  } catch (...) {
    // Catches all and rethrows: the state is restored for every error, which goes on to the caller.
    members.swap(Members());
    throw;
  }
  members.swap(Members());
  if (!FMemberBlock || FMemberBlock->Size() == 0) {
    FMemberBlock = std::make_unique<TMemoryStream>();
    // The block's stream lives on the heap, as in Load.
    const auto block = std::make_unique<TODB>("1");
    block->AttachStream(FMemberBlock.get(), true);
    RegisterGraphicsClasses(*block);
    WriteMembers(*block);
  }
  odb.WriteBlock(*FMemberBlock);
}

void TMonolith::Load(TODB& odb, int classVersion) {
  TDrawableGroup::Load(odb, classVersion);
  if (!FMemberBlock) FMemberBlock = std::make_unique<TMemoryStream>();
  odb.ReadBlock(*FMemberBlock);
  FMemberBlock->SetPosition(0);
  // Monoliths nest, each level reading its block through a stream of its
  // own while the levels around it wait. A stream object is large, so it
  // lives on the heap: on the stack every level would carry one, and the
  // thread's stack could run out before the nesting reaches the stream's
  // depth limit (TODB::MaxObjectDepth), which must come first.
  const auto block = std::make_unique<TODB>("1");
  block->AttachStream(FMemberBlock.get(), false);
  RegisterGraphicsClasses(*block);
  const TDrawableReadSession::TLoading loading(this);
  ReadMembers(*block);
}
