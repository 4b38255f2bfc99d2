// The default colouring of the toolkit's controls: each control's state
// (enabled, hovered, focused, pressed, checked) mapped to colour roles and
// written into its drawables. The rules are tried in a fixed order of
// control kinds and the first that takes the control applies; each control
// class registers its own rule (RegisterGCColorRule) when its first
// instance is made, so that this file names no control class.
#pragma once

#include <functional>

#include "GCColors.h"
#include "classlib/GraphicsTypes.h"

class TControl;
class TDrawable;

// The place of a kind's rule among the others: panels, tree views and
// progress bars first, then scroll bars, arrow buttons and buttons, check
// boxes and radio buttons, labels, edit boxes. Rules of one order are tried
// in the order they were registered; the rule of a subclass whose base has
// a rule of its own goes before it with a lower order (an arrow button's
// before a button's, a panel's before every container's).
enum TGCColorRuleOrder : int {
  gcoPanels = 100,
  gcoScrollBars = 200,
  gcoArrowButtons = 290,
  gcoButtons = 300,
  gcoCheckBoxes = 400,
  gcoLabels = 500,
  gcoEdits = 600,
};

// A rule: whether it takes the control (then no later rule is tried); it
// sets `changed` when a stored colour or effect changed. With alsoChildren,
// the children of a control it took are coloured after it with the same
// hover (an edit box's arrow button; a child no rule takes stays as it is).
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
// The edges of a bordered control: StoreGCEdges (TGCBorderControl.h).

// The radius of the glow of a hovered check box, radio button or link.
constexpr int GCHoverGlowRadius = 5;
