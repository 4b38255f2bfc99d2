// The default colouring of the toolkit's controls: each control's state
// (enabled, hovered, focused, pressed, checked) mapped to colour roles and
// written into its drawables. The rules are tried in a fixed order of
// control kinds and the first that takes the control applies; each control
// family registers its own rule (RegisterGCColorRule) so that this file
// names no class beyond those it colours itself (labels, check boxes and
// radio buttons).
#pragma once

#include <functional>

#include "GCColors.h"
#include "classlib/GraphicsTypes.h"

class TControl;
class TDrawable;
class TGCBorderControl;

// The place of a kind's rule among the others: panels, tree views and
// progress bars first, then scroll bars, buttons, check boxes and radio
// buttons, labels, edit boxes.
enum TGCColorRuleOrder : int {
  gcoPanels = 100,
  gcoScrollBars = 200,
  gcoButtons = 300,
  gcoCheckBoxes = 400,
  gcoLabels = 500,
  gcoEdits = 600,
};

// A rule: whether it takes the control (then no later rule is tried); it
// sets `changed` when a stored colour or effect changed. With alsoChildren,
// the toolkit children of a control it took are coloured after it with the
// same hover (an edit box's arrow button).
using TGCColorRule = std::function<bool(TControl& control, bool hover, bool& changed)>;
void RegisterGCColorRule(int order, TGCColorRule rule, bool alsoChildren = false);

// The default colouring; true when at least one stored colour or effect
// changed.
bool ApplyGCColors(TControl& control, bool hover);

// ---- The pieces rules are made of. Each compares the colour as a drawable
// stores it (StoredColour) with the present one and reports a change only
// when they differ. A missing drawable changes nothing.
// A system colour (negative TColor) as its RGB value; clNone kept.
TGCColor ResolveGCColor(TColor colour);
bool StoreGCPen(TDrawable* drawable, TColor colour);
bool StoreGCFill(TDrawable* drawable, TColor colour);
// The text colour of a caption: the pen of every word of the caption group.
bool StoreGCCaptionColor(TDrawable* caption, TColor colour);
// The glow or soft shadow of every word of a caption: radius `radius` and
// both colours `colour` when wanted, no shadow otherwise.
bool ApplyGCTextEffect(TDrawable* caption, bool wanted, int radius, TColor colour);
// The pen of the four edge lines of a bordered control.
bool StoreGCEdges(TGCBorderControl& control, TColor colour);
