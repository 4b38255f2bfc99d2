/*
 * Builds a bordered control's frame. The constructor puts a group holding a body rectangle and
 * four hidden edge lines into the control's first drawable. The setters store Borders or TopInset
 * and ask for a rebuild, and BuildDrawables sizes the body to the control and shows only the edges
 * whose flag is set.
 */
#include "TGCBorderControl.h"

#include <memory>

#include "GCApplyColors.h"
#include "GCColors.h"
#include "graphics/drawables/TDrawableGroup.h"
#include "graphics/drawables/TLine.h"
#include "graphics/drawables/TRectangle.h"

namespace {
// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& BorderNames() {
  static const std::vector<std::string> names = {"bkLeft", "bkTop", "bkRight", "bkBottom"};
  return names;
}
}

VELTRIM_CLASS_INFO_IMPL(TGCBorderControl, TGCControl, [](TPublisher<TGCBorderControl>& p) {
  p.Set("Borders", BorderNames(), [](TGCBorderControl& c) { return c.Borders(); },
        [](TGCBorderControl& c, int64_t v) { c.SetBorders(static_cast<TGCBorders>(v) & GCAllBorders); }, 0);
  p.Bool("Transparent", [](TGCBorderControl& c) { return c.Transparent(); },
         [](TGCBorderControl& c, int64_t v) { c.SetTransparent(v != 0); }, false);
})

TGCBorderControl::TGCBorderControl(TComponent* owner) : TGCControl(owner) {
  auto frame = std::make_unique<TDrawableGroup>();
  FFrame = frame.get();
  AddDrawable(frame.release());
  auto body = std::make_unique<TRectangle>();
  // Pen width 0 and no fill: the body draws nothing until a colour rule gives it a fill.
  body->SetPenWidth(0);
  body->SetFillColor(GCColorNone);
  FBody = body.get();
  FFrame->AddMember(body.release());
  // The edges join the group after the body, in FEdges order left, top, right, bottom, which Edge
  // mirrors.
  for (TLine*& edge : FEdges) {
    auto line = std::make_unique<TLine>();
    line->SetVisible(false);
    edge = line.get();
    FFrame->AddMember(line.release());
  }
}

TLine& TGCBorderControl::Edge(TGCBorderKind kind) {
  switch (kind) {
    case bkLeft: return *FEdges[0];
    case bkTop: return *FEdges[1];
    case bkRight: return *FEdges[2];
    // Any other value, a combination of flags included, gives the bottom edge.
    default: return *FEdges[3];
  }
}

void TGCBorderControl::SetBorders(TGCBorders borders) {
  if (borders == FBorders) return;
  FBorders = borders;
  RequestRebuild();
}

void TGCBorderControl::SetTopInset(double inset) {
  if (inset == FTopInset) return;
  FTopInset = inset;
  RequestRebuild();
}

void TGCBorderControl::BuildDrawables() {
  const double w = Width(), h = Height(), t = FTopInset;
  // y grows upward, so the control covers 0 down to -h; with w 100, h 30 and TopInset 8, the top
  // edge runs at y -8 and the sides from -8 down to -30.
  FBody->SetCorners(0, 0, w, -h);
  FBody->InvalidateBounds();
  const struct {
    TGCBorderKind Kind;
    TDoublePoint A, B;
  } edges[] = {{bkLeft, {0, -t}, {0, -h}},
               {bkTop, {0, -t}, {w, -t}},
               {bkRight, {w, -t}, {w, -h}},
               {bkBottom, {0, -h}, {w, -h}}};
  for (const auto& e : edges) {
    TLine& line = Edge(e.Kind);
    const bool shown = (FBorders & e.Kind) != 0;
    line.SetVisible(shown);
    // A hidden edge keeps its previous points.
    if (!shown) continue;
    line.SetPoint(0, e.A);
    line.SetPoint(1, e.B);
  }
  FFrame->InvalidateBounds();
}

bool StoreGCEdges(TGCBorderControl& control, TColor colour) {
  bool changed = false;
  // StoreGCPen comes before ||, so every edge is set even after an earlier one reported a change.
  for (TGCBorderKind kind : {bkLeft, bkTop, bkRight, bkBottom}) changed = StoreGCPen(&control.Edge(kind), colour) || changed;
  return changed;
}
