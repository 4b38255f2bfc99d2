// The cover of a window: a layered window showing a frozen screenshot of
// the window while the window is rebuilt underneath, then taken away, at
// once or fading out. One instance per process, made on first use from its
// form layout.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "classlib/TBitmap.h"
#include "classlib/TForm.h"

class TCF : public TForm {
public:
  explicit TCF(TComponent* owner);
  ~TCF() override;
  VELTRIM_CLASS_INFO_DECL()

  // Covers the form (its bounds; the work area when it is maximised) with
  // the screen's pixels there, fully opaque, top-most, not activated.
  void CoverWindow(TForm* form);
  // With redraw, the covered form and its child windows are redrawn at once
  // (no erasing); with fade, the cover's opacity falls by 15 a step (5 ms
  // apart, the window updated each step) to 0; then it is hidden and the
  // screenshot dropped.
  void UncoverWindow(bool redraw, bool fade);

  uint8_t Opacity() const { return FOpacity; }
  const TBitmap& Screenshot() const { return FScreenshot; }
  TForm* Covered() const { return FCovered; }
  // Called after every fading step with the new opacity (tests).
  std::function<void(uint8_t)> OnFadeStep;

protected:
  void CreateParams(TCreateParams& params) override;

private:
  // Shows the screenshot at the window's place with the present opacity.
  void Present();

  TBitmap FScreenshot{1, 1, TPixelFormat::pf24bit};
  uint8_t FOpacity = 255;
  TForm* FCovered = nullptr;
  RECT FArea{0, 0, 0, 0};
};

// The process-wide cover, made on first use with the application as owner.
TCF& CoverForm();
// Frees it (at the end of the program).
void FreeCoverForm();
