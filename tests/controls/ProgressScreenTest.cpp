// The progress bar on the real screen while the thread pumps no messages
// (the installer's extraction works so): every position shows at once, and
// a photograph of the screen (ImageMagick's import) shows the bar's filled
// share.
#include <windows.h>

#include <memory>
#include <string>

#include "GraphicsTestSupport.h"
#include "TestSupport.h"
#include "classlib/TApplication.h"
#include "classlib/TForm.h"
#include "controls/GCColors.h"
#include "VeltrimTest.h"
#include "classlib/TPngImage.h"
#include "common/Win32Text.h"
#include "controls/TGCProgressBar.h"
#include "core/Cp1250.h"

namespace {

// The whole screen, photographed by the host's import; none on failure.
std::unique_ptr<TPngImage> Screen(const THostFolder& folder) {
  const TProgramRun run =
      RunHostCommand(folder, "DISPLAY=" + XDisplay() + " /usr/bin/import -window root screen.png", 60);
  if (run.ExitCode != 0) return nullptr;
  auto png = std::make_unique<TPngImage>();
  try {
    png->LoadFromFile(Utf8ToCp1250(WideToUtf8(folder.Windows + u"\\screen.png")));
  } catch (const std::exception&) {
    return nullptr;
  }
  return png;
}

bool IdlePaintWaits(HWND window) {
  MSG m;
  return PeekMessageW(&m, window, WM_GCIDLEPAINT, WM_GCIDLEPAINT, PM_NOREMOVE) != FALSE;
}

bool Orange(const TBgra& p) { return p.R > 200 && p.G < 120 && p.B < 80; }

}  // namespace

TEST(ProgressScreen, EveryPositionShowsWithoutTheMessageLoop) {
  THostFolder folder("progress");
  SetGCColorScheme(true);
  std::unique_ptr<TForm> form(TForm::CreateNew<TForm>(nullptr));
  form->SetBorderStyle(TFormBorderStyle::bsNone);
  form->SetBounds(10, 10, 400, 300);
  auto* bar = new TGCProgressBar(form.get());
  bar->SetParent(form.get());
  bar->SetBounds(20, 40, 300, 24);
  bar->SetMax(200);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return !bar->RepaintPending() && !IdlePaintWaits(bar->Handle()); }));
  const TPoint origin = bar->ClientToScreen({0, 0});

  // From here on, nothing pumps this thread's messages.
  struct Case {
    int Max, Position;
  } cases[] = {{200, 50}, {200, 150}, {400, 100}, {100, 60}, {100, 0}, {50, 50}};
  for (const Case& c : cases) {
    bar->SetMax(c.Max);
    bar->SetPosition(c.Position);
    const auto screen = Screen(folder);
    ASSERT_NE(screen, nullptr);
    // The filled run along the middle row, inside the edges.
    int filled = 0;
    for (int x = 1; x < bar->Width() - 1; ++x)
      filled += Orange(PixelAt(screen->Bitmap(), origin.X + x, origin.Y + bar->Height() / 2));
    const int expected = c.Position * bar->Width() / c.Max;
    EXPECT_NEAR(filled, expected, 3) << c.Max << " " << c.Position;
  }
  // The idle paint that the changes asked for still waits: the screen
  // changed without it.
  EXPECT_TRUE(IdlePaintWaits(bar->Handle()));
}
