// The default colouring of labels, link labels, check boxes and radio
// buttons: their state mapped to colour roles in their drawables.
#include <functional>
#include <memory>
#include <string>

#include "VeltrimTest.h"
#include "classlib/TWinControl.h"
#include "controls/GCApplyColors.h"
#include "controls/TGCBorderControl.h"
#include "controls/TGCCheckBox.h"
#include "controls/TGCLabel.h"
#include "controls/TGCRadioButton.h"
#include "graphics/drawables/TDrawableGroup.h"
#include "graphics/drawables/TLine.h"
#include "graphics/drawables/TRectangle.h"

namespace {

// Destroying this switches the colour scheme back to light. Each test declares one first, so its
// destructor runs last. That holds even when a test switched to dark or wrote into GCColors
// directly.
struct TLightAfter {
  ~TLightAfter() { SetGCColorScheme(true); }
};

// Gives a role's colour in the stored form that drawables report, so it can be compared with their
// pen and fill colours. StoredColour makes black 0xFF000000 and leaves GCColorNone unchanged.
uint32_t Role(TGCColorRole role) { return StoredColour(GCColors[role]); }

// A control of the kind on a toolkit parent (whose Enabled the case sets),
// built.
struct TSubject {
  // Any kind string other than "check" or "radio" gives a plain TGCLabel. The empty OnClick
  // handler is all that tells "link" apart from "label", yet the rows expect link colours for it.
  explicit TSubject(const std::string& kind) {
    Parent.SetBounds(0, 0, 300, 200);
    if (kind == "check") {
      auto* c = new TGCCheckBox(&Parent);
      Box = &c->Box();
      Mark = &c->Tick();
      Label = c;
    } else if (kind == "radio") {
      auto* c = new TGCRadioButton(&Parent);
      Box = &c->Box();
      Mark = &c->Dot();
      // The radio button's dot is coloured through its fill and the check box's tick through its
      // pen. This flag makes the box check read the right one.
      MarkIsFill = true;
      Label = c;
    } else {
      Label = new TGCLabel(&Parent);
      if (kind == "link") Label->SetOnClick([](TObject*) {});
    }
    Label->SetParent(&Parent);
    Label->SetCaption(u"Some <b>text</b>");
    Label->SetBounds(5, 5, 100, 20);
    // Builds the drawables that ApplyGCColors and the caption accessors below read. Those
    // accessors take front() of the caption group's member list, so they need this build first.
    Label->BuildDrawables();
  }
  // The first caption drawable's pen stands for the whole caption's colour.
  uint32_t CaptionPen() { return Label->CaptionGroup().MemberList().front()->PenColor(); }
  // A glow (or a label's shadow) shows as a shadow link on the first caption drawable.
  bool Glowing() { return Label->CaptionGroup().MemberList().front()->ShadowLink() != nullptr; }
  uint32_t GlowColour() {
    TDrawableShadow* s = Label->CaptionGroup().MemberList().front()->ShadowLink();
    // Takes 0 when there is no shadow, so a missing glow fails the comparison instead of
    // dereferencing null.
    return s ? static_cast<uint32_t>(s->Colour(1)) : 0;
  }

  // Its 300×200 bounds leave room for the control placed at 5,5 with size 100×20.
  TGCBorderControl Parent{nullptr};
  TGCLabel* Label = nullptr;
  TDrawable* Box = nullptr;
  TDrawable* Mark = nullptr;
  bool MarkIsFill = false;
};

}  // namespace

TEST(ColourMapping, StateToRolesForEachKind) {
  TLightAfter light;
  const uint32_t none = GCColorNone;
  // Rows for plain labels and links hold this value in the box and mark columns. The box and mark
  // checks compare BoxEdge with it and skip those rows.
  const uint32_t na = 0xDEADBEEF;  // the kind has no such part
  struct TRow {
    const char* Kind;
    bool Enabled, Hover;
    uint32_t Caption, BoxEdge, BoxFill, Mark;
    bool Glow;
  };
  // The rows are built inside this loop, so each Role() call reads the colours of the scheme just
  // set.
  for (bool lightScheme : {true, false}) {
    SetGCColorScheme(lightScheme);
    SCOPED_TRACE(lightScheme ? "light" : "dark");
    // Hover glows only on an enabled link and on check boxes and radio buttons. A disabled check
    // box under the mouse still glows, though its text takes the disabled colour.
    const TRow rows[] = {
        {"label", true, false, Role(crLabelText), na, na, na, false},
        {"label", true, true, Role(crLabelText), na, na, na, false},
        {"label", false, false, Role(crLabelDisabledText), na, na, na, false},
        {"link", true, false, Role(crLinkText), na, na, na, false},
        {"link", true, true, Role(crLinkText), na, na, na, true},
        {"link", false, false, Role(crLabelDisabledText), na, na, na, false},
        {"check", true, false, Role(crLabelText), Role(crCheckEdge), none, Role(crCheckEdge), false},
        {"check", true, true, Role(crCheckHoverText), Role(crCheckEdge), Role(crHoverFill), Role(crCheckEdge), true},
        {"check", false, false, Role(crLabelDisabledText), Role(crCheckDisabledEdge), none, Role(crCheckDisabledEdge), false},
        {"check", false, true, Role(crLabelDisabledText), Role(crCheckDisabledEdge), none, Role(crCheckDisabledEdge), true},
        {"radio", true, false, Role(crLabelText), Role(crCheckEdge), none, Role(crCheckEdge), false},
        {"radio", true, true, Role(crCheckHoverText), Role(crCheckEdge), Role(crHoverFill), Role(crCheckEdge), true},
        {"radio", false, false, Role(crLabelDisabledText), Role(crCheckDisabledEdge), none, Role(crCheckDisabledEdge), false},
    };
    for (const TRow& row : rows) {
      SCOPED_TRACE(std::string(row.Kind) + (row.Enabled ? " enabled" : " disabled") + (row.Hover ? " hover" : ""));
      // Each row gets a fresh control, so no colour from an earlier row can make a comparison
      // pass.
      TSubject s(row.Kind);
      // Disabled through the parent: the effective state counts.
      s.Parent.SetEnabled(row.Enabled);
      ApplyGCColors(*s.Label, row.Hover);
      EXPECT_EQ(s.CaptionPen(), row.Caption);
      EXPECT_EQ(s.Glowing(), row.Glow);
      // The glow colour is compared with the role's raw GCColors value, not with Role().
      if (row.Glow) EXPECT_EQ(s.GlowColour(), GCColors[crCheckHoverGlow]);
      if (row.BoxEdge != na) {
        EXPECT_EQ(s.Box->PenColor(), row.BoxEdge);
        EXPECT_EQ(s.Box->FillColor(), row.BoxFill);
        EXPECT_EQ(s.MarkIsFill ? s.Mark->FillColor() : s.Mark->PenColor(), row.Mark);
      }
      // Check boxes and radio buttons never fill their background.
      if (row.BoxEdge != na) EXPECT_EQ(s.Label->Background().FillColor(), none);
    }
  }
}

TEST(ColourMapping, LabelBackgroundAndTextColours) {
  TLightAfter light;
  TSubject s("label");
  // Transparent: no fill at all, clNone kept as it is.
  ApplyGCColors(*s.Label, false);
  EXPECT_EQ(s.Label->Background().FillColor(), GCColorNone);
  // Opaque with a system colour: its RGB value, fully opaque.
  s.Label->SetTransparent(false);
  s.Label->SetColor(clBtnFace);
  ApplyGCColors(*s.Label, false);
  // Only the low 24 bits of the resolved system colour are kept, under full alpha. For example, an
  // RGB of 0x00ABCDEF is expected as 0xFFABCDEF.
  EXPECT_EQ(s.Label->Background().FillColor(), 0xFF000000u | (ColorToRGB(clBtnFace) & 0xFFFFFF));
  // Without AutoStyle the font's colour, a system colour resolved.
  s.Label->SetAutoStyle(false);
  s.Label->Font().SetColor(clWindowText);
  ApplyGCColors(*s.Label, false);
  EXPECT_EQ(s.CaptionPen(), 0xFF000000u | (ColorToRGB(clWindowText) & 0xFFFFFF));
  // A black role is opaque black, never "no colour".
  s.Label->SetAutoStyle(true);
  // This writes the global role table directly. TLightAfter re-applies the light scheme at the
  // end, which restores the role for later tests.
  GCColors[crLabelText] = 0x000000;
  ApplyGCColors(*s.Label, false);
  EXPECT_EQ(s.CaptionPen(), 0xFF000000u);
}

// ApplyGCColors returns true when it changed a drawable and false when nothing differed. A second
// call in the same state must report no change.
TEST(ColourMapping, ASecondColouringInTheSameStateChangesNothing) {
  TLightAfter light;
  struct TRow {
    const char* Kind;
    int Shadow;
    bool Hover;
  } rows[] = {{"label", 0, false}, {"label", 3, true}, {"link", 0, true},  {"link", 4, false},
              {"check", 0, true},  {"check", 0, false}, {"radio", 0, true}, {"radio", 0, false}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(std::string(row.Kind) + " shadow " + std::to_string(row.Shadow) + (row.Hover ? " hover" : ""));
    TSubject s(row.Kind);
    s.Label->SetShadowRadius(row.Shadow);
    // The drawables are rebuilt after setting the shadow radius, so the shadow exists before the
    // colouring runs.
    s.Label->BuildDrawables();
    EXPECT_TRUE(ApplyGCColors(*s.Label, row.Hover));
    EXPECT_FALSE(ApplyGCColors(*s.Label, row.Hover));
    // A label with a shadow shows it in every state, never the glow.
    if (row.Shadow > 0) {
      EXPECT_TRUE(s.Glowing());
      // The shadow keeps this colour even for hovered rows, where a link or check box would
      // otherwise glow.
      EXPECT_EQ(s.GlowColour(), 0x333333u);
    }
  }
}

TEST(ColourMapping, ApplyColorsHandlerAndDefault) {
  TLightAfter light;
  for (bool doDefault : {true, false}) {
    SCOPED_TRACE(doDefault);
    TSubject s("check");
    int calls = 0;
    // The handler paints the box edge and then sets the default flag. When the flag is true, the
    // default colouring runs afterwards and overwrites the edge with crCheckEdge.
    s.Label->OnApplyColors = [&](TGCControl*, bool, bool& d) {
      ++calls;
      s.Box->SetPenColor(0xFF123456);
      d = doDefault;
    };
    // Changed whatever the handler did; the default colouring follows
    // unless it declined.
    EXPECT_TRUE(s.Label->ApplyColors(false));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s.Box->PenColor(), doDefault ? Role(crCheckEdge) : 0xFF123456u);
  }
}
