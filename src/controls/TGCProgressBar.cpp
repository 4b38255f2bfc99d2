/*
 * Builds the progress bar: a border control that holds one penless rectangle, the bar, whose
 * extent BuildDrawables works out from Position, Max and Marquee. The setters store the value and
 * request a rebuild, and the position and marquee setters also repaint at once unless the form is
 * loading. A colour rule, registered when the first bar is made, gives the edges the panel edge
 * colour and fills the bar.
 */
#include "TGCProgressBar.h"

#include <memory>

#include "GCApplyColors.h"
#include "graphics/drawables/TRectangle.h"

namespace {

// Progress bars: the edges of a panel and the bar.
bool ProgressBarRule(TControl& control, bool, bool& changed) {
  auto* bar = dynamic_cast<TGCProgressBar*>(&control);
  if (!bar) return false;
  changed = StoreGCEdges(*bar, GCColors[crPanelEdge]) || changed;
  changed = StoreGCFill(&bar->Bar(), GCColors[crProgressFill]) || changed;
  return true;
}

}  // namespace

VELTRIM_CLASS_INFO_IMPL(TGCProgressBar, TGCBorderControl, [](TPublisher<TGCProgressBar>& p) {
  p.Bool("Marquee", [](TGCProgressBar& c) { return c.Marquee(); },
         [](TGCProgressBar& c, int64_t v) { c.SetMarquee(v != 0); }, false);
  p.Int("Max", [](TGCProgressBar& c) { return c.Max(); },
        [](TGCProgressBar& c, int64_t v) { c.SetMax(static_cast<int>(v)); }, 0);
  p.Int("Position", [](TGCProgressBar& c) { return c.Position(); },
        [](TGCProgressBar& c, int64_t v) { c.SetPosition(static_cast<int>(v)); }, 0);
})

TGCProgressBar::TGCProgressBar(TComponent* owner) : TGCBorderControl(owner) {
  // A static local, so the rule is registered once, by the first bar constructed.
  static const bool rule = (RegisterGCColorRule(gcoPanels, ProgressBarRule), true);
  (void)rule;
  auto bar = std::make_unique<TRectangle>();
  bar->SetPenWidth(0);
  FBar = bar.get();
  AddDrawable(bar.release());
}

void TGCProgressBar::SetPosition(int value) {
  if (value == FPosition) return;
  FPosition = value;
  RequestRebuild();
  if (!Loading()) RepaintNow();
}

void TGCProgressBar::SetMax(int value) {
  if (value == FMax) return;
  FMax = value;
  RequestRebuild();
}

void TGCProgressBar::SetMarquee(bool value) {
  // Only a switch from off to on restarts the band; -5 plus the step below puts it at 0.
  if (value && !FMarquee) FPosition = -5;
  FMarquee = value;
  // One step of the band.
  if (FMarquee && Visible()) {
    FPosition += 5;
    // The band wraps, e.g. with Width 100 a position of 100 goes back to 0.
    if (FPosition >= Width()) FPosition = 0;
    RequestRebuild();
    if (!Loading()) RepaintNow();
  }
}

void TGCProgressBar::BuildDrawables() {
  // The base builds the border group first; the bar is then placed over the client area, with y
  // running downward as negative values.
  TGCBorderControl::BuildDrawables();
  const double w = Width(), h = Height();
  // Determinate example: Position 30, Max 120, Width 200 gives a right edge of 50; with Max 0 the
  // bar keeps its earlier corners.
  if (FMarquee)
    FBar->SetCorners(FPosition, 0, FPosition + w / 3, -h);
  else if (FMax != 0)
    FBar->SetCorners(0, 0, static_cast<double>(FPosition) / FMax * w, -h);
  FBar->InvalidateBounds();
}
