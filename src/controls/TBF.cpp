#include "TBF.h"

#include <cstring>
#include <memory>

#include "classlib/TPngImage.h"
#include "classlib/TPngImageList.h"
#include "common/TUniqueHandle.h"

VELTRIM_CLASS_INFO_IMPL(TBF, TForm, [](TPublisher<TBF>& p) {
  p.Field("Shadows", &TBF::Shadows);
  p.Method("FormPaint", &TBF::FormPaint);
})

namespace {

constexpr int MaskCount = 8;

// The eight masks as 32-bit bitmaps, black with the images' alpha
// (premultiplied: black stays black), made once from the first shadow's
// images and shared by every shadow of the process.
struct TMasks {
  std::vector<std::unique_ptr<TBitmap>> Bitmaps;
  int Width = 0;
  int Height = 0;
};

TMasks& Masks() {
  static TMasks masks;
  return masks;
}

void MakeMasks(const TPngImageCollection* images) {
  TMasks& masks = Masks();
  if (!masks.Bitmaps.empty() || !images || images->Count() < MaskCount) return;
  for (int i = 0; i < MaskCount; ++i) {
    const TPngImage* image = images->Image(i);
    if (!image || image->Empty()) {
      masks.Bitmaps.clear();
      return;
    }
    const TBitmap& source = image->Bitmap();
    auto mask = std::make_unique<TBitmap>(source.Width(), source.Height(), TPixelFormat::pf32bit);
    source.Flush();
    for (int y = 0; y < source.Height(); ++y) {
      const auto* from = static_cast<const uint8_t*>(source.ScanLine(y));
      auto* to = static_cast<uint8_t*>(mask->ScanLine(y));
      const int step = source.BitsPerPixel() / 8;
      for (int x = 0; x < source.Width(); ++x) {
        to[4 * x] = to[4 * x + 1] = to[4 * x + 2] = 0;
        to[4 * x + 3] = step == 4 ? from[4 * x + 3] : 255;
      }
    }
    masks.Width = source.Width();
    masks.Height = source.Height();
    masks.Bitmaps.push_back(std::move(mask));
  }
}

}  // namespace

TBF::TBF(TComponent* owner) : TForm(owner) {}

TBF::~TBF() {
  if (FHook) FHook->ShadowGone(this);
}

void TBF::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  params.ExStyle |= WS_EX_LAYERED | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
}

void TBF::FormPaint(TObject*) {
  if (!HandleAllocated()) return;
  RECT r{};
  GetWindowRect(Handle(), &r);
  const int w = std::max<int>(1, r.right - r.left), h = std::max<int>(1, r.bottom - r.top);
  FImage.Recreate(w, h, true);
  std::memset(FImage.Bits(), 0, static_cast<size_t>(FImage.BytesPerLine()) * static_cast<size_t>(h));
  MakeMasks(Shadows);
  const TMasks& masks = Masks();
  const int sx = FShadowWidthH, sy = FShadowWidthV;
  HDC target = FImage.Canvas().Handle();
  if (masks.Bitmaps.size() == MaskCount) {
    const RECT places[MaskCount] = {
        {0, 0, sx, sy},          {sx, 0, w - 2 * sx, sy},      {w - sx, 0, sx, sy},          {w - sx, sy, sx, h - 2 * sy},
        {w - sx, h - sy, sx, sy}, {sx, h - sy, w - 2 * sx, sy}, {0, h - sy, sx, sy},          {0, sy, sx, h - 2 * sy}};
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 128, AC_SRC_ALPHA};
    for (int i = 0; i < MaskCount; ++i) {
      const RECT& p = places[i];  // left, top, width, height
      if (p.right <= 0 || p.bottom <= 0) continue;
      TBitmap& mask = *masks.Bitmaps[static_cast<size_t>(i)];
      AlphaBlend(target, p.left, p.top, p.right, p.bottom, mask.Canvas().Handle(), 0, 0, masks.Width, masks.Height, blend);
    }
  }
  GdiFlush();
  POINT at{r.left, r.top};
  SIZE size{w, h};
  POINT origin{0, 0};
  const TWindowDc screen(nullptr);
  FOpacities.clear();
  const auto present = [&](uint8_t opacity) {
    BLENDFUNCTION blend{AC_SRC_OVER, 0, opacity, AC_SRC_ALPHA};
    UpdateLayeredWindow(Handle(), screen.Get(), &at, &size, target, &origin, 0, &blend, ULW_ALPHA);
    FOpacities.push_back(opacity);
  };
  if (FResizing) {
    present(255);
  } else {
    for (int opacity = 5; opacity <= 255; opacity += 5) present(static_cast<uint8_t>(opacity));
  }
}

void TBF::Reposition() {
  if (!FHook || !FHook->Form() || !FHook->Form()->HandleAllocated()) return;
  RECT form{};
  GetWindowRect(FHook->Form()->Handle(), &form);
  const RECT wanted{form.left - FShadowWidthH, form.top - FShadowWidthV, form.right + FShadowWidthH,
                    form.bottom + FShadowWidthV};
  RECT now{};
  GetWindowRect(Handle(), &now);
  const bool hidden = !IsWindowVisible(Handle());
  const bool resized = now.right - now.left != wanted.right - wanted.left || now.bottom - now.top != wanted.bottom - wanted.top;
  // The shadow shares the form's owner, not the form: a window lies above
  // every window it owns, so a shadow owned by its form could cover the
  // windows the form owns (its dialogs, message boxes, the folder browser).
  // Among the owner's windows it goes directly below the form.
  const HWND window = FHook->Form()->Handle();
  const HWND owner = GetWindow(window, GW_OWNER);
  if (GetWindow(Handle(), GW_OWNER) != owner)
    SetWindowLongPtrW(Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  SetWindowPos(Handle(), window, wanted.left, wanted.top, wanted.right - wanted.left, wanted.bottom - wanted.top,
               SWP_NOACTIVATE | (hidden ? SWP_SHOWWINDOW : 0));
  if (resized || hidden) FormPaint(this);
}

LRESULT TBF::HitTest(int x, int y) const {
  if (!FHook || !FHook->Form()) return HTNOWHERE;
  TForm* form = FHook->Form();
  if (!form->FindComponent("WindowCaptionPanel") || !(form->BorderIcons() & biMaximize)) return HTNOWHERE;
  RECT r{};
  GetWindowRect(FHandle, &r);
  const int w = r.right - r.left, h = r.bottom - r.top, sx = FShadowWidthH, sy = FShadowWidthV;
  if (x <= sx) return y <= sy ? HTTOPLEFT : y < h - sy ? HTLEFT : HTBOTTOMLEFT;
  if (x < w - sx) return y >= h - sy ? HTBOTTOM : y <= sy ? HTTOP : HTNOWHERE;
  return y <= sy ? HTTOPRIGHT : y < h - sy ? HTRIGHT : HTBOTTOMRIGHT;
}

void TBF::WndProc(TMessage& m) {
  // Never activated, not by a press on its edge (WM_MOUSEACTIVATE) nor by
  // the size loop's moves, which Wine makes without SWP_NOACTIVATE: under
  // Wine's X11 driver a window moved so becomes one for the window manager,
  // and the driver unmaps and maps it again for that, which ends the size
  // loop's pointer grab after its first step.
  if (m.Msg == WM_MOUSEACTIVATE) {
    m.Result = MA_NOACTIVATE;
    return;
  }
  if (m.Msg == WM_WINDOWPOSCHANGING && m.LParam)
    reinterpret_cast<WINDOWPOS*>(m.LParam)->flags |= SWP_NOACTIVATE;
  TForm::WndProc(m);
  if (!FHook || !FHook->Form() || HasState(csDestroying)) return;
  TForm* form = FHook->Form();
  switch (m.Msg) {
    case WM_NCHITTEST: {
      POINT p{static_cast<short>(LOWORD(m.LParam)), static_cast<short>(HIWORD(m.LParam))};
      RECT r{};
      GetWindowRect(FHandle, &r);
      m.Result = HitTest(p.x - r.left, p.y - r.top);
      break;
    }
    case WM_ENTERSIZEMOVE:
      FResizing = true;
      form->DisableAlign();
      break;
    case WM_SIZE:
      if (FResizing && form->HandleAllocated()) {
        FormPaint(this);
        RECT r{};
        GetWindowRect(FHandle, &r);
        SetWindowPos(form->Handle(), nullptr, r.left + FShadowWidthH, r.top + FShadowWidthV,
                     r.right - r.left - 2 * FShadowWidthH, r.bottom - r.top - 2 * FShadowWidthV,
                     SWP_NOACTIVATE | SWP_NOZORDER);
      }
      break;
    case WM_EXITSIZEMOVE:
      if (!FResizing) break;
      FResizing = false;
      if (form->HandleAllocated()) {
        SetForegroundWindow(form->Handle());
        SetActiveWindow(form->Handle());
        SendMessageW(form->Handle(), WM_SETREDRAW, FALSE, 0);
      }
      form->EnableAlign();
      FHook->RepaintForm();
      break;
  }
}
