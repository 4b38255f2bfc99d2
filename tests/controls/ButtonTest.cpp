// Buttons: icons from a PNG collection recoloured to the scheme, content
// placement and automatic size, grouped and tab-like down states, split
// buttons with their menu, keys, the private messages, the colour rule per
// state, and the arrow button's chevron.
#include <cmath>
#include <memory>

#include "ToolkitFixture.h"
#include "VeltrimTest.h"
#include "classlib/TPngImageList.h"
#include "classlib/TPopupMenu.h"
#include "controls/TGCArrowButton.h"
#include "controls/TGCButton.h"
#include "controls/TMouseMoveHelper.h"
#include "graphics/TPngObject.h"
#include "graphics/drawables/TDBitmap.h"
#include "graphics/drawables/TDrawableGroup.h"
#include "graphics/drawables/TLine.h"
#include "graphics/drawables/TRectangle.h"

namespace {

// PNG bytes of a square of one colour (0xRRGGBB).
std::string SquarePng(int side, uint32_t rgb) {
  // Each pixel is written blue, green, red, then an opaque alpha byte, so the 0xRRGGBB value is
  // stored lowest byte first.
  TBitmap bitmap(side, side);
  for (int y = 0; y < side; ++y) {
    auto* row = static_cast<uint8_t*>(bitmap.ScanLine(y));
    for (int x = 0; x < side; ++x) {
      row[x * 4 + 0] = rgb & 0xFF;
      row[x * 4 + 1] = (rgb >> 8) & 0xFF;
      row[x * 4 + 2] = (rgb >> 16) & 0xFF;
      row[x * 4 + 3] = 255;
    }
  }
  // The bitmap is encoded through a PNG image, so the collection receives real PNG bytes.
  TPngImage png;
  png.Assign(bitmap);
  return png.SaveToBytes();
}

// A button that records menu openings instead of running the menu's loop.
class TTestButton : public TGCButton {
public:
  using TGCButton::TGCButton;
  int MenuOpenings = 0;
  int Clicks = 0;
  // Counting openings instead of running the popup keeps the tests from blocking in a menu loop.
  void OpenMenu() override { ++MenuOpenings; }
};

// Every test button sits at 10,10 on the form or on the given parent, and counts its clicks
// through OnClick.
TTestButton* NewButton(TToolkitForm& f, TWinControl* parent = nullptr, int w = 80, int h = 24) {
  auto* b = f.Add<TTestButton>(parent, 10, 10, w, h);
  b->OnClick = [b](TObject*) { ++b->Clicks; };
  return b;
}

// Wraps GetBounds so that a drawable's rectangle can be read in one expression.
TDoubleRect Bounds(TDrawable& d) {
  TDoubleRect r;
  d.GetBounds(false, r);
  return r;
}

// Drops the top byte of a stored colour, so only the colour itself is compared.
uint32_t Rgb(uint32_t stored) { return stored & 0xFFFFFF; }
// A picture's pixel (0xRRGGBB) as a colour (0x00BBGGRR).
uint32_t AsColour(uint32_t rgb) { return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

}  // namespace

// The accent square at index 1 is drawn at 16 pixels although its PNG has 8. It is recoloured, so
// its pixel at 2,2 must equal the scheme's accent role once the byte order is swapped.
TEST(Button, IconFromTheCollectionRecolouredBesideTheCaption) {
  TToolkitForm f;
  TPngImageCollection icons(f.Form);
  icons.AddPng(SquarePng(8, 0x000000), "main");
  icons.AddPng(SquarePng(8, 0xF4690B), "accent");
  TGCButton* b = NewButton(f, nullptr, 120, 30);
  b->SetWideCaption(u"Zapisz");
  b->SetImagesPng(&icons);
  b->SetImageIndex(1);
  b->SetImageWidth(16);
  b->SetImageHeight(16);
  b->Validate();
  ASSERT_TRUE(b->Icon().Visible());
  // The caption must start to the right of the icon and share its vertical centre within 1 px.
  const TDoubleRect icon = Bounds(b->Icon()), caption = Bounds(b->CaptionGroup());
  EXPECT_NEAR(icon.X1 - icon.X0, 16, 1e-6);
  EXPECT_NEAR(icon.Y1 - icon.Y0, 16, 1e-6);
  EXPECT_GT(caption.X0, icon.X1);  // the caption to the right of the icon
  EXPECT_NEAR((caption.Y0 + caption.Y1) / 2, (icon.Y0 + icon.Y1) / 2, 1.0);
  // The key orange became the accent role.
  ASSERT_NE(b->Icon().Picture(), nullptr);
  EXPECT_EQ(AsColour(b->Icon().Picture()->PixelRgb(2, 2) & 0xFFFFFF), GCColors[crIconAccent]);

  // An index beyond the collection keeps the icon it had.
  b->SetImageIndex(5);
  b->Validate();
  EXPECT_TRUE(b->Icon().Visible());
  EXPECT_EQ(AsColour(b->Icon().Picture()->PixelRgb(2, 2) & 0xFFFFFF), GCColors[crIconAccent]);
  // With no width there is no icon although the picture exists.
  b->SetImageWidth(0);
  b->Validate();
  EXPECT_FALSE(b->Icon().Visible());
}

// With auto size the 300 by 100 button shrinks to its caption's extent, rounded up. Subtracting
// 1e-9 stops floating error just above a whole number from adding one more pixel.
TEST(Button, AutoSizeFollowsTheContent) {
  TToolkitForm f;
  TPngImageCollection icons(f.Form);
  icons.AddPng(SquarePng(16, 0x000000));
  TGCButton* b = NewButton(f, nullptr, 300, 100);
  b->SetWideCaption(u"Dalej");
  b->SetAutoSize(true);
  b->Validate();
  const TDoubleRect caption = Bounds(b->CaptionGroup());
  EXPECT_EQ(b->Width(), static_cast<int>(std::ceil(caption.X1 - caption.X0 - 1e-9)));
  EXPECT_EQ(b->Height(), static_cast<int>(std::ceil(caption.Y1 - caption.Y0 - 1e-9)));
  const int captionOnly = b->Width();
  b->SetImagesPng(&icons);
  b->SetImageIndex(0);
  b->SetImageWidth(16);
  b->SetImageHeight(16);
  b->Validate();
  const TDoubleRect icon = Bounds(b->Icon()), withIcon = Bounds(b->CaptionGroup());
  // The gap between icon and caption is measured, not assumed. Adding the 16 px icon must widen
  // the button by twice the icon width plus that gap, for example 36 px with a 4 px gap.
  const double gap = withIcon.X0 - icon.X1;
  EXPECT_GT(gap, 0);
  EXPECT_NEAR(b->Width(), captionOnly + 2 * 16 + gap, 1.0);
}

// Only left alignment puts the caption at x 0; centre and right both centre it at 100, half of the
// 200 px width. Y runs negative downward, so the vertical centre of a 30 px button is −15.
TEST(Button, AlignmentsPlaceTheContent) {
  struct Case {
    TAlignment Alignment;
    bool Centred;
  } cases[] = {{taCenter, true}, {taRightJustify, true}, {taLeftJustify, false}};
  for (const Case& c : cases) {
    TToolkitForm f;
    TGCButton* b = NewButton(f, nullptr, 200, 30);
    b->SetWideCaption(u"OK");
    b->SetCaptionAlignment(c.Alignment);
    b->Validate();
    const TDoubleRect r = Bounds(b->CaptionGroup());
    if (c.Centred)
      EXPECT_NEAR((r.X0 + r.X1) / 2, 100, 1.0) << c.Alignment;
    else
      EXPECT_NEAR(r.X0, 0, 1e-6) << c.Alignment;
    EXPECT_NEAR((r.Y0 + r.Y1) / 2, -15, 1.0) << c.Alignment;
  }
}

// Three buttons on panel A and one on panel B share group index 1. Exclusion works only among
// siblings, so pressing a button in A never releases the one in B.
TEST(Button, GroupedButtonsExcludeOneAnotherUnderOneParent) {
  TToolkitForm f;
  auto* panelA = f.Add<TGCBorderControl>(nullptr, 0, 0, 200, 100);
  auto* panelB = f.Add<TGCBorderControl>(nullptr, 0, 120, 200, 100);
  TTestButton* a[3];
  for (auto*& b : a) {
    b = NewButton(f, panelA);
    b->SetGroupIndex(1);
  }
  TTestButton* other = NewButton(f, panelB);
  other->SetGroupIndex(1);
  other->SetDown(true);
  a[0]->SetDown(true);
  // A release on the second presses it and releases the first.
  a[1]->EditPointerUp(TMouseButton::mbLeft, 0, 5, -5);
  EXPECT_FALSE(a[0]->Down());
  EXPECT_TRUE(a[1]->Down());
  EXPECT_EQ(a[1]->Clicks, 1);
  // Releasing on a grouped button that is already down keeps it down rather than toggling it off.
  a[1]->EditPointerUp(TMouseButton::mbLeft, 0, 5, -5);
  EXPECT_TRUE(a[1]->Down());
  EXPECT_FALSE(a[2]->Down());
  EXPECT_TRUE(other->Down());
  // Releases outside do nothing; the right button clicks as well.
  a[2]->EditPointerUp(TMouseButton::mbLeft, 0, 500, -5);
  EXPECT_FALSE(a[2]->Down());
  a[2]->EditPointerUp(TMouseButton::mbRight, 0, 5, -5);
  EXPECT_TRUE(a[2]->Down());
  EXPECT_EQ(a[2]->Clicks, 1);
}

// The split line lies 12 px for the arrow plus 2 px in from the right edge: 100 − 12 − 2 = 86. A
// press and release left of it clicks; right of it, it opens the menu without a click.
TEST(Button, SplitButtonsClickLeftAndOpenTheirMenuRight) {
  TToolkitForm f;
  TPopupMenu menu(f.Form);
  TTestButton* b = NewButton(f, nullptr, 100, 24);
  b->SetDropDownMenu(&menu);
  b->SetSplitButton(true);
  b->Validate();
  ASSERT_TRUE(b->DropDownArrow().Visible());
  const double split = b->SplitLine().GetPoint(0).X;
  EXPECT_NEAR(split, 100 - 12 - 2, 1e-6);
  b->EditPointerDown(TMouseButton::mbLeft, 0, split - 10, -10);
  b->EditPointerUp(TMouseButton::mbLeft, 0, split - 10, -10);
  EXPECT_EQ(b->Clicks, 1);
  EXPECT_EQ(b->MenuOpenings, 0);
  b->EditPointerDown(TMouseButton::mbLeft, 0, split + 5, -10);
  b->EditPointerUp(TMouseButton::mbLeft, 0, split + 5, -10);
  EXPECT_EQ(b->MenuOpenings, 1);
  EXPECT_EQ(b->Clicks, 1);
  // Without the split the whole button opens the menu and never clicks.
  b->SetSplitButton(false);
  b->Validate();
  b->EditPointerDown(TMouseButton::mbLeft, 0, 5, -10);
  b->EditPointerUp(TMouseButton::mbLeft, 0, 5, -10);
  EXPECT_EQ(b->MenuOpenings, 2);
  EXPECT_EQ(b->Clicks, 1);
  // The private message returns the drop-down menu's pointer as its result.
  EXPECT_EQ(reinterpret_cast<TPopupMenu*>(b->Perform(WM_GCGETDROPDOWNMENU)), &menu);
}

// A button taller than it is wide opens its menu at its top-right corner (20,0), and a wider one
// opens it below, at (0,20). Both points are converted to screen coordinates, which needs the
// form's window handle.
TEST(Button, TheMenuOpensBesideTallButtonsAndBelowWideOnes) {
  struct Case {
    int W, H;
    TPoint Corner;
  } cases[] = {{20, 60, {20, 0}}, {60, 20, {0, 20}}};
  for (const Case& c : cases) {
    TToolkitForm f;
    TGCButton* b = NewButton(f, nullptr, c.W, c.H);
    f.Form->HandleNeeded();
    const TPoint expected = b->ClientToScreen(c.Corner);
    EXPECT_EQ(b->MenuPosition().X, expected.X) << c.W;
    EXPECT_EQ(b->MenuPosition().Y, expected.Y) << c.W;
  }
}

// Return clicks and sets the form's modal result to the button's mrOk. Space on key-down does not
// click, and Escape clicks only while the button is the cancel button. Each case first resets the
// clicks and the form's modal result.
TEST(Button, KeysAndTheModalResult) {
  TToolkitForm f;
  TTestButton* b = NewButton(f);
  b->SetModalResult(mrOk);
  f.Show();  // Escape needs a button that can take the focus
  struct Case {
    uint16_t Key;
    bool Cancel;
    int Clicks;
  } cases[] = {{VK_RETURN, false, 1}, {VK_SPACE, false, 0}, {VK_ESCAPE, false, 0}, {VK_ESCAPE, true, 1}};
  for (const Case& c : cases) {
    b->Clicks = 0;
    b->SetCancel(c.Cancel);
    f.Form->SetModalResult(mrNone);
    uint16_t key = c.Key;
    b->Perform(WM_KEYDOWN, key);
    EXPECT_EQ(b->Clicks, c.Clicks) << c.Key;
    EXPECT_EQ(f.Form->ModalResult(), c.Clicks ? mrOk : mrNone) << c.Key;
  }
}

// The first parameter limits the characters written, terminator included. With 4, "Wię" is written
// with its terminator at index 3, and index 4 keeps its 'x'. With 0 the whole caption was copied
// here. The result is the full length, 6.
TEST(Button, CaptionExtIsCopiedWithinTheCallersBuffer) {
  TToolkitForm f;
  TGCButton* b = NewButton(f);
  b->SetCaptionExt(u"Więcej");
  char16_t buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), u'x');
  EXPECT_EQ(b->Perform(WM_GCGETCAPTIONEXT, 0, reinterpret_cast<LPARAM>(buffer)), 6);
  EXPECT_EQ(std::u16string(buffer), u"Więcej");
  std::fill(std::begin(buffer), std::end(buffer), u'x');
  b->Perform(WM_GCGETCAPTIONEXT, 4, reinterpret_cast<LPARAM>(buffer));
  EXPECT_EQ(std::u16string(buffer), u"Wię");
  EXPECT_EQ(buffer[4], u'x');
  EXPECT_EQ(b->Perform(WM_GCGETCAPTIONEXT, 0, 0), 6);  // no buffer: the length only
}

// Two pages fill one parent, and two tab buttons share group 7. Linking a control to a button ties
// the control's visibility to the button's down state, and the first link presses its button.
TEST(Button, BringControlToFrontShowsOneSiblingWhileDown) {
  TToolkitForm f;
  auto* pages = f.Add<TGCBorderControl>(nullptr, 0, 40, 300, 200);
  auto* first = f.Add<TGCBorderControl>(pages, 0, 0, 300, 200);
  auto* second = f.Add<TGCBorderControl>(pages, 0, 0, 300, 200);
  TTestButton* tab1 = NewButton(f, nullptr);
  TTestButton* tab2 = NewButton(f, nullptr);
  tab1->SetGroupIndex(7);
  tab2->SetGroupIndex(7);
  tab1->SetBringControlToFront(first);
  tab2->SetBringControlToFront(second);
  // The first link showed its page alone: the second page is hidden.
  EXPECT_TRUE(tab1->Down());
  EXPECT_FALSE(tab2->Down());
  // Tabs switch on pointer down, not on release.
  tab2->EditPointerDown(TMouseButton::mbLeft, 0, 5, -5);
  EXPECT_TRUE(second->Visible());
  EXPECT_FALSE(tab1->Down());
  tab1->EditPointerDown(TMouseButton::mbLeft, 0, 5, -5);
  EXPECT_TRUE(tab1->Down());
  EXPECT_FALSE(tab2->Down());
  EXPECT_TRUE(first->Visible());
  EXPECT_FALSE(second->Visible());
  // The page that is shown becomes the parent's last control.
  EXPECT_EQ(pages->Controls(pages->ControlCount() - 1), first);
  // The control hidden by code releases its button; hiding the button hides
  // its control.
  first->SetVisible(false);
  EXPECT_FALSE(tab1->Down());
  tab2->SetDown(true);
  EXPECT_TRUE(second->Visible());
  tab2->SetVisible(false);
  EXPECT_FALSE(second->Visible());
  // A destroyed control leaves no link behind.
  delete second;
  EXPECT_EQ(tab2->BringControlToFront(), nullptr);
  // With no linked control left, a click still reaches OnClick.
  tab2->DoClick();
  EXPECT_EQ(tab2->Clicks, 1);
}

// Each case sets one state, lays the button out, then applies colours with or without hover. Body,
// left edge and the first caption word must match the scheme's roles for that state. A transparent
// button leaves its body unfilled, and turning auto style off keeps a font colour set by hand.
TEST(Button, ColoursFollowTheState) {
  struct Case {
    const char* Name;
    std::function<void(TGCButton&)> Set;
    bool Hover;
    TGCColor Body, Edge, Text;
  } cases[] = {
      {"normal", [](TGCButton&) {}, false, GCColors[crButtonFill], GCColors[crButtonEdge], GCColors[crButtonText]},
      {"hovered", [](TGCButton&) {}, true, GCColors[crHoverFill], GCColors[crHoverEdge], GCColors[crButtonHoverText]},
      {"down", [](TGCButton& b) { b.SetDown(true); }, true, GCColors[crButtonDownFill], GCColors[crButtonDownEdge],
       GCColors[crButtonDownText]},
      {"disabled", [](TGCButton& b) { b.SetEnabled(false); }, true, GCColors[crButtonDisabledFill],
       GCColors[crButtonDisabledEdge], GCColors[crButtonDisabledText]},
      {"transparent", [](TGCButton& b) { b.SetTransparent(true); }, false, GCColorNone, GCColors[crButtonEdge],
       GCColors[crButtonText]},
      {"own text colour",
       [](TGCButton& b) {
         b.SetAutoStyle(false);
         b.Font().SetColor(0x123456);
       },
       false, GCColors[crButtonFill], GCColors[crButtonEdge], 0x123456},
  };
  for (const Case& c : cases) {
    TToolkitForm f;
    TGCButton* b = NewButton(f);
    b->SetWideCaption(u"Tak");
    c.Set(*b);
    b->Validate();
    b->ApplyColors(c.Hover);
    // An unfilled body is compared as it is; any other fill is masked to its colour first.
    EXPECT_EQ(b->Body().FillColor() == GCColorNone ? GCColorNone : Rgb(b->Body().FillColor()), c.Body) << c.Name;
    EXPECT_EQ(Rgb(b->Edge(bkLeft).PenColor()), c.Edge) << c.Name;
    auto* word = b->CaptionGroup().Members().at(0);
    EXPECT_EQ(Rgb(word->PenColor()), c.Text) << c.Name;
    // ApplyColors reports whether it changed anything, so repeating the same hover state returns
    // false.
    EXPECT_FALSE(b->ApplyColors(c.Hover)) << c.Name;  // the same state again changes nothing
  }
  // A separator's body is unfilled, and it is disabled.
  TToolkitForm f;
  TGCButton* sep = NewButton(f);
  sep->SetSeparator(true);
  sep->Validate();
  sep->ApplyColors(false);
  EXPECT_EQ(sep->Body().FillColor(), GCColorNone);
  EXPECT_FALSE(sep->Enabled());
  // A separator also draws no borders.
  EXPECT_EQ(sep->Borders(), 0u);
}

// In a 20 px square the chevron centres on 10,−10 and spans 3 px each way, with the middle point
// as its tip: 7,−10 for a left arrow. Arrow buttons are no tab stop and have no borders. The
// chevron takes the arrow edge colour, or the hover edge colour under the pointer, while the body
// stays unfilled.
TEST(ArrowButton, ChevronPerKindAndItsColours) {
  struct Case {
    TGCArrowKind Kind;
    TDoublePoint P[3];
  } cases[] = {{TGCArrowKind::akLeft, {{13, -7}, {7, -10}, {13, -13}}},
               {TGCArrowKind::akUp, {{7, -13}, {10, -7}, {13, -13}}},
               {TGCArrowKind::akRight, {{7, -7}, {13, -10}, {7, -13}}},
               {TGCArrowKind::akDown, {{7, -7}, {10, -13}, {13, -7}}}};
  for (const Case& c : cases) {
    TToolkitForm f;
    auto* a = f.Add<TGCArrowButton>(nullptr, 0, 0, 20, 20);
    EXPECT_FALSE(a->TabStop());
    EXPECT_EQ(a->Borders(), 0u);
    a->SetKind(c.Kind);
    a->Validate();
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(a->Chevron().GetPoint(i).X, c.P[i].X, 1e-9) << static_cast<int>(c.Kind) << " " << i;
      EXPECT_NEAR(a->Chevron().GetPoint(i).Y, c.P[i].Y, 1e-9) << static_cast<int>(c.Kind) << " " << i;
    }
    a->ApplyColors(false);
    EXPECT_EQ(Rgb(a->Chevron().PenColor()), GCColors[crArrowEdge]);
    EXPECT_EQ(a->Body().FillColor(), GCColorNone);
    a->ApplyColors(true);
    EXPECT_EQ(Rgb(a->Chevron().PenColor()), GCColors[crHoverEdge]);
  }
}

// A pressed arrow, a disabled one, and one inside a disabled parent take the button's body and
// edge colours, but a chevron colour set by hand is left as it is.
TEST(ArrowButton, PressedDisabledAndSeparatorOnesTakeTheButtonsLook) {
  struct Case {
    const char* Name;
    std::function<void(TGCArrowButton&)> Set;
    TGCColor Body, Edge;
  } cases[] = {
      {"down", [](TGCArrowButton& a) { a.SetDown(true); }, GCColors[crButtonDownFill], GCColors[crButtonDownEdge]},
      {"disabled", [](TGCArrowButton& a) { a.SetEnabled(false); }, GCColors[crButtonDisabledFill],
       GCColors[crButtonDisabledEdge]},
      {"inside a disabled parent", [](TGCArrowButton& a) { a.Parent()->SetEnabled(false); },
       GCColors[crButtonDisabledFill], GCColors[crButtonDisabledEdge]},
  };
  for (const Case& c : cases) {
    TToolkitForm f;
    auto* a = f.Add<TGCArrowButton>(nullptr, 0, 0, 20, 20);
    // This hand-set chevron colour must survive every state below.
    a->Chevron().SetPenColor(StoredColour(0x010203));
    c.Set(*a);
    a->Validate();
    a->ApplyColors(true);
    EXPECT_EQ(Rgb(a->Body().FillColor()), c.Body) << c.Name;
    EXPECT_EQ(Rgb(a->Edge(bkLeft).PenColor()), c.Edge) << c.Name;
    EXPECT_EQ(Rgb(a->Chevron().PenColor()), 0x010203u) << c.Name << ": the chevron keeps its colour";
  }
  // A separator: the button's unfilled body.
  TToolkitForm f;
  auto* a = f.Add<TGCArrowButton>(nullptr, 0, 0, 20, 20);
  a->SetSeparator(true);
  a->Validate();
  a->ApplyColors(true);
  EXPECT_EQ(a->Body().FillColor(), GCColorNone);
}

// The helper is one shared object: its timer firing presses the watched button and stops the
// timer. Deleting that button clears the helper's pointer and stops the timer, and a later firing
// with no button must not fail.
TEST(MouseMoveHelper, TheTimerPressesItsButtonAndForgetsOneThatGoes) {
  TToolkitForm f;
  TGCButton* b = NewButton(f);
  TMouseMoveHelper& helper = MouseMoveHelper();
  helper.Button = b;
  helper.Timer().SetEnabled(true);
  helper.TimerFired();
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(helper.Timer().Enabled());
  // A button that goes is forgotten, and the timer stops.
  helper.Button = b;
  helper.Timer().SetEnabled(true);
  delete b;
  EXPECT_EQ(helper.Button, nullptr);
  EXPECT_FALSE(helper.Timer().Enabled());
  helper.TimerFired();
}
