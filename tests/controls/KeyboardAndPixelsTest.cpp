// Toolkit controls in real windows: keyboard navigation by the form's tab
// order, Space on check boxes and radio buttons, and what a label and a
// check box put into the root's bitmap.
#include <cmath>

#include "ToolkitFixture.h"
#include "VeltrimTest.h"
#include "classlib/ControlHelpers.h"
#include "classlib/TBitmap.h"
#include "controls/TGCBorderControl.h"
#include "controls/TGCCheckBox.h"
#include "controls/TGCLabel.h"
#include "controls/TGCRadioButton.h"
#include "graphics/drawables/TRectangle.h"

namespace {

// Presses a key on the focused window with the Shift key held or not.
void Press(uint16_t key, bool shift = false) {
  BYTE state[256];
  GetKeyboardState(state);
  state[VK_SHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(state);
  SendMessageW(GetFocus(), WM_KEYDOWN, key, 0);
  state[VK_SHIFT] = 0;
  SetKeyboardState(state);
}

// A panel with, in position order: check box, two radio buttons of one
// group, a disabled check box, and a link label; inserted out of order.
struct TPanelForm {
  TPanelForm() {
    Panel = F.Add<TGCBorderControl>(nullptr, 0, 0, 400, 300);
    Link = F.Add<TGCLabel>(Panel, 10, 160, 100, 20);
    Link->SetCaption(u"link");
    Link->SetOnClick([](TObject*) {});
    Radio2 = F.Add<TGCRadioButton>(Panel, 10, 70, 150, 20);
    Check = F.Add<TGCCheckBox>(Panel, 10, 10, 150, 20);
    Radio1 = F.Add<TGCRadioButton>(Panel, 10, 40, 150, 20);
    Disabled = F.Add<TGCCheckBox>(Panel, 10, 100, 150, 20);
    Disabled->SetEnabled(false);
    for (TGCLabel* c : {static_cast<TGCLabel*>(Check), static_cast<TGCLabel*>(Radio1), static_cast<TGCLabel*>(Radio2),
                        static_cast<TGCLabel*>(Disabled)})
      c->SetCaption(u"option");
    SetTabOrderByPosition(F.Form);
    F.Show();
    PumpUntilPainted(*Panel);
  }
  TToolkitForm F;
  TGCBorderControl* Panel;
  TGCCheckBox* Check;
  TGCRadioButton* Radio1;
  TGCRadioButton* Radio2;
  TGCCheckBox* Disabled;
  TGCLabel* Link;
};

}  // namespace

TEST(Keyboard, TabAndArrowsFollowTheTabOrder) {
  TPanelForm p;
  p.Check->SetFocus();
  ASSERT_EQ(GetFocus(), p.Check->Handle());
  struct TStep {
    uint16_t Key;
    bool Shift;
    TWinControl* Then;
  } steps[] = {
      {VK_TAB, false, p.Radio1},  {VK_TAB, false, p.Radio2},
      // The disabled check box is skipped; the link label is a tab stop.
      {VK_TAB, false, p.Link},    {VK_TAB, false, p.Check},  // wraps
      {VK_TAB, true, p.Link},     {VK_TAB, true, p.Radio2},
      {VK_DOWN, false, p.Link},   {VK_RIGHT, false, p.Check}, {VK_UP, false, p.Link},
      {VK_LEFT, false, p.Radio2},
  };
  for (const TStep& s : steps) {
    Press(s.Key, s.Shift);
    EXPECT_EQ(GetFocus(), s.Then->Handle()) << "key " << s.Key << (s.Shift ? " with Shift" : "");
  }
}

TEST(Keyboard, SpaceTogglesCheckBoxesAndRadioButtonsExclude) {
  TPanelForm p;
  int clicks = 0;
  p.Check->OnClick = [&](TObject*) { ++clicks; };
  p.Check->SetFocus();
  Press(VK_SPACE);
  EXPECT_TRUE(p.Check->Checked());
  Press(VK_SPACE);
  EXPECT_FALSE(p.Check->Checked());
  EXPECT_EQ(clicks, 2);
  p.Radio1->SetFocus();
  Press(VK_SPACE);
  EXPECT_TRUE(p.Radio1->Checked());
  Press(VK_DOWN);
  ASSERT_EQ(GetFocus(), p.Radio2->Handle());
  Press(VK_SPACE);
  EXPECT_TRUE(p.Radio2->Checked());
  EXPECT_FALSE(p.Radio1->Checked());
  // Unchecking by code checks no other.
  p.Radio2->SetChecked(false);
  EXPECT_FALSE(p.Radio1->Checked());
}

TEST(Pixels, LabelAndCheckBoxInTheRootBitmap) {
  TPanelForm p;
  p.Check->SetChecked(true);
  p.Check->RepaintNow();
  TBitmap* bitmap = p.Panel->View().Bitmap();
  ASSERT_NE(bitmap, nullptr);
  GdiFlush();
  const auto pixel = [&](int x, int y) {
    const uint8_t* px = static_cast<const uint8_t*>(bitmap->ScanLine(y)) + x * 4;
    return static_cast<uint32_t>(px[0]) << 16 | px[1] << 8 | px[2];  // as TColor
  };
  const auto Close = [](uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
        return false;
    return true;
  };
  const TPoint at = p.Check->OffsetFromRoot();
  // The box's left edge, half-way down: the check edge colour.
  const TDoublePoint b0 = p.Check->Box().GetPoint(0), b2 = p.Check->Box().GetPoint(2);
  const int edgeX = at.X + static_cast<int>(std::lround(b0.X)), midY = at.Y + static_cast<int>(std::lround(-(b0.Y + b2.Y) / 2));
  bool edge = false;
  for (int dx = -1; dx <= 1; ++dx) edge = edge || Close(pixel(edgeX + dx, midY), GCColors[crCheckEdge], 40);
  EXPECT_TRUE(edge);
  // The tick is drawn inside the box.
  int tickPixels = 0;
  for (int y = at.Y + static_cast<int>(-b0.Y) + 2; y < at.Y + static_cast<int>(-b2.Y) - 1; ++y)
    for (int x = edgeX + 2; x < at.X + static_cast<int>(b2.X) - 1; ++x)
      if (Close(pixel(x, y), GCColors[crCheckEdge], 60)) ++tickPixels;
  EXPECT_GT(tickPixels, 3);
  // The label's caption: dark-ish link pixels within its bounds, background
  // to the right of them.
  const TPoint l = p.Link->OffsetFromRoot();
  int textPixels = 0;
  for (int y = l.Y; y < l.Y + p.Link->Height(); ++y)
    for (int x = l.X; x < l.X + p.Link->Width(); ++x)
      if (Close(pixel(x, y), GCColors[crLinkText], 60)) ++textPixels;
  EXPECT_GT(textPixels, 5);
  const uint32_t background = ColorToRGB(p.Panel->Color()) & 0xFFFFFF;
  EXPECT_TRUE(Close(pixel(l.X + p.Link->Width() + 20, l.Y + 5), background, 2));
}
