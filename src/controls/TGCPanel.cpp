#include "TGCPanel.h"

#include <cmath>
#include <memory>

#include "GCApplyColors.h"
#include "graphics/drawables/TDrawableGroup.h"
#include "graphics/drawables/TLine.h"
#include "graphics/drawables/TRectangle.h"
#include "graphics/drawables/TText.h"

namespace {

// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& BorderNames() {
  static const std::vector<std::string> names = {"bkLeft", "bkTop", "bkRight", "bkBottom"};
  return names;
}
// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& AlignmentNames() {
  static const std::vector<std::string> names = {"taLeftJustify", "taRightJustify", "taCenter"};
  return names;
}

// Panels: edges, body and group-box title (before the rule of every
// container, TGCCustomPanel's).
bool PanelRule(TControl& control, bool, bool& changed) {
  auto* p = dynamic_cast<TGCPanel*>(&control);
  if (!p) return false;
  changed = StoreGCEdges(*p, GCColors[crPanelEdge]) || changed;
  const TColor body = p->Transparent() ? clNone : p->AutoStyle() ? GCColors[crPanelFill] : p->Color();
  changed = StoreGCFill(&p->Body(), body) || changed;
  changed = StoreGCPen(&p->CaptionText(), GCColors[crLabelText]) || changed;
  return true;
}

}  // namespace

VELTRIM_CLASS_INFO_IMPL(TGCPanel, TGCCustomPanel, [](TPublisher<TGCPanel>& p) {
  p.Set("Borders", BorderNames(), [](TGCPanel& c) { return c.Borders(); },
        [](TGCPanel& c, int64_t v) { c.SetBorders(static_cast<TGCBorders>(v) & GCAllBorders); }, GCAllBorders);
  p.Bool("FlowPanel", [](TGCPanel& c) { return c.FlowPanel(); }, [](TGCPanel& c, int64_t v) { c.SetFlowPanel(v != 0); },
         false);
  p.Enum("FlowPanelAlignment", AlignmentNames(), [](TGCPanel& c) { return static_cast<int>(c.FlowPanelAlignment()); },
         [](TGCPanel& c, int64_t v) {
           if (v >= 0 && v <= 2) c.SetFlowPanelAlignment(static_cast<TAlignment>(v));
         },
         taLeftJustify);
  p.Bool("GroupBox", [](TGCPanel& c) { return c.GroupBox(); }, [](TGCPanel& c, int64_t v) { c.SetGroupBox(v != 0); },
         false);
  p.Bool("Pannable", [](TGCPanel& c) { return c.Pannable(); }, [](TGCPanel& c, int64_t v) { c.SetPannable(v != 0); },
         true);
  p.Bool("ScrollBox", [](TGCPanel& c) { return c.ScrollBox(); }, [](TGCPanel& c, int64_t v) { c.SetScrollBox(v != 0); },
         false);
})

TGCPanel::TGCPanel(TComponent* owner) : TGCCustomPanel(owner) {
  static const bool rule = (RegisterGCColorRule(gcoPanels - 1, PanelRule), true);
  (void)rule;
  SetWideTexts(true);
  auto caption = TText::CreateText(true, true);
  caption->SetVisible(false);
  FCaption = caption.get();
  AddDrawable(caption.release());
}

void TGCPanel::TextChanged() {
  TGCCustomPanel::TextChanged();
  FCaption->SetText(WideCaption());
  RequestRebuild();
}

void TGCPanel::SetGroupBox(bool value) {
  if (value == FGroupBox) return;
  FGroupBox = value;
  FCaption->SetVisible(value);
  RequestRebuild();
}

void TGCPanel::BuildDrawables() {
  if (FGroupBox) {
    FCaption->AssignFromFont(Font(), false);
    FCaption->SetText(WideCaption());
    FCaption->SetPoint(0, {10, 0});
    FCaption->InvalidateBounds();
    SetTopInset(std::fabs(FCaption->GetPoint(0).Y - FCaption->GetPoint(1).Y) / 2);
  } else {
    SetTopInset(0);
  }
  TGCCustomPanel::BuildDrawables();
  if (FGroupBox) {
    // The top edge runs from the title's end to the right edge.
    TLine& top = Edge(bkTop);
    top.SetPoint(0, {FCaption->GetPoint(1).X, -TopInset()});
    top.InvalidateBounds();
    Frame().InvalidateBounds();
  }
}
