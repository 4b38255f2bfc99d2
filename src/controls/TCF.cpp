/*
 * Keeps one layered cover window per process in Cover, which CoverForm creates and the destructor
 * clears. CoverWindow grabs the screen pixels under a form and shows them top-most at full
 * opacity. UncoverWindow can redraw the form beneath and fade the cover's constant opacity through
 * Present before hiding it.
 */
#include "TCF.h"

#include "classlib/TApplication.h"
#include "classlib/TCanvas.h"
#include "common/TUniqueHandle.h"

VELTRIM_CLASS_INFO_IMPL(TCF, TForm, [](TPublisher<TCF>&) {})

namespace {
TCF* Cover = nullptr;
}  // namespace

TCF::TCF(TComponent* owner) : TForm(owner) {}

TCF::~TCF() {
  // Clearing the pointer lets CoverForm make a fresh cover after this one is deleted.
  if (Cover == this) Cover = nullptr;
}

void TCF::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  params.ExStyle |= WS_EX_LAYERED;
}

void TCF::CoverWindow(TForm* form) {
  if (!form) return;
  FCovered = form;
  if (IsZoomed(form->Handle())) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    FArea = {0, 0, work.right - work.left, work.bottom - work.top};
  } else {
    GetWindowRect(form->Handle(), &FArea);
  }
  const int width = std::max<int>(1, FArea.right - FArea.left), height = std::max<int>(1, FArea.bottom - FArea.top);
  FScreenshot.SetSize(width, height);
  {
    const TWindowDc screen(nullptr);
    // The screen is copied before the cover is shown, so the copy holds the form and not the
    // cover.
    BitBlt(FScreenshot.Canvas().Handle(), 0, 0, width, height, screen.Get(), FArea.left, FArea.top, SRCCOPY);
  }
  FOpacity = 255;
  Present();
  SetWindowPos(Handle(), HWND_TOPMOST, FArea.left, FArea.top, width, height,
               SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOSENDCHANGING);
}

void TCF::Present() {
  const int width = FScreenshot.Width(), height = FScreenshot.Height();
  POINT at{FArea.left, FArea.top};
  SIZE size{width, height};
  POINT origin{0, 0};
  // A constant source alpha with no per-pixel alpha: the 24-bit screenshot is shown evenly at
  // FOpacity.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, FOpacity, 0};
  const TWindowDc screen(nullptr);
  UpdateLayeredWindow(Handle(), screen.Get(), &at, &size, FScreenshot.Canvas().Handle(), &origin, 0, &blend, ULW_ALPHA);
}

void TCF::UncoverWindow(bool redraw, bool fade) {
  if (redraw && FCovered && FCovered->HandleAllocated())
    RedrawWindow(FCovered->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_NOERASE);
  if (fade) {
    while (FOpacity > 0) {
      // Steps of 15 from 255 reach 0 after 17 presents. The guard keeps a value below 15 from
      // wrapping round the uint8_t.
      FOpacity = FOpacity < 15 ? 0 : static_cast<uint8_t>(FOpacity - 15);
      Present();
      UpdateWindow(Handle());
      if (OnFadeStep) OnFadeStep(FOpacity);
      Sleep(5);
    }
  }
  ShowWindow(Handle(), SW_HIDE);
  FScreenshot.SetSize(1, 1);
  FCovered = nullptr;
}

TCF& CoverForm() {
  if (!Cover) Cover = TForm::Create<TCF>(&Application());
  return *Cover;
}

void FreeCoverForm() { delete Cover; }
