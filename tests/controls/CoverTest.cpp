// The cover: a frozen screenshot of a window in a layered top-most window
// while the window changes underneath, then taken away with a fade of 17
// steps of 15.
#include <windows.h>

#include <memory>
#include <vector>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "classlib/TCanvas.h"
#include "controls/GCCommonForm.h"
#include "controls/TCF.h"

namespace {

// A plain form of one colour (no layout resource).
std::unique_ptr<TForm> ColouredForm(TColor colour) {
  std::unique_ptr<TForm> form(TForm::CreateNew<TForm>(nullptr));
  form->SetBorderStyle(TFormBorderStyle::bsNone);
  form->SetPosition(TPosition::poDesigned);
  form->SetBounds(60, 50, 220, 140);
  form->SetColor(colour);
  return form;
}

// The colour of the screen's pixel (0x00BBGGRR).
COLORREF ScreenPixel(int x, int y) {
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return c;
}

}  // namespace

TEST(Cover, FreezesTheWindowAndFadesAway) {
  InstallFormResourceReader();
  auto form = ColouredForm(0x0000FF);
  form->Show();
  ASSERT_TRUE(PumpUntil([] { return ScreenPixel(170, 120) == 0x0000FF; })) << "the red form on the screen";

  TCF& cover = CoverForm();
  cover.CoverWindow(form.get());
  EXPECT_EQ(cover.Covered(), form.get());
  EXPECT_EQ(cover.Screenshot().Width(), 220);
  EXPECT_EQ(cover.Screenshot().Height(), 140);
  EXPECT_TRUE(IsWindowVisible(cover.Handle()));
  EXPECT_TRUE(GetWindowLongW(cover.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(GetWindowLongW(cover.Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
  RECT r{};
  GetWindowRect(cover.Handle(), &r);
  EXPECT_EQ(r.left, 60);
  EXPECT_EQ(r.top, 50);
  EXPECT_NE(GetActiveWindow(), cover.Handle()) << "not activated";

  // The form turns green underneath; the screen keeps the frozen red.
  form->SetColor(0x00FF00);
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  PumpMessages();
  EXPECT_EQ(ScreenPixel(170, 120), 0x0000FFu) << "the cover shows the frozen window";

  std::vector<int> steps;
  cover.OnFadeStep = [&](uint8_t opacity) { steps.push_back(opacity); };
  cover.UncoverWindow(true, true);
  cover.OnFadeStep = nullptr;
  ASSERT_EQ(steps.size(), 17u);
  for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i], 255 - 15 * static_cast<int>(i + 1));
  EXPECT_FALSE(IsWindowVisible(cover.Handle()));
  EXPECT_EQ(cover.Screenshot().Width(), 1);
  EXPECT_TRUE(PumpUntil([] { return ScreenPixel(170, 120) == 0x00FF00; })) << "the changed form shows";

  // Without fade: hidden at once.
  cover.CoverWindow(form.get());
  cover.UncoverWindow(false, false);
  EXPECT_FALSE(IsWindowVisible(cover.Handle()));
  FreeCoverForm();
  RemoveFormResourceReader();
}
