// Painting the graph control: merged repaint requests, the paint pipeline
// into the view, the drag steps that draw only what moves, and showing the
// view in the window.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "TGraphControl.h"
#include "classlib/TBitmap.h"
#include "common/CaughtErrors.h"
#include "graphics/TAgg2D.h"
#include "graphics/drawables/DrawFailures.h"
#include "graphics/drawables/TDrawable.h"

namespace {

// Pixels around a drawable's full bounds that its grips may cover.
constexpr int GripMargin = LayoutGripHalfSize + 5;

TRect PixelBounds(const TLayout& view, const TDoubleRect& bounds) {
  return {view.WorldToPixelX(bounds.X0) - GripMargin, view.WorldToPixelY(bounds.Y1) - GripMargin,
          view.WorldToPixelX(bounds.X1) + GripMargin + 1, view.WorldToPixelY(bounds.Y0) + GripMargin + 1};
}

TRect Union(const TRect& a, const TRect& b) {
  if (a.Width() <= 0 || a.Height() <= 0) return b;
  if (b.Width() <= 0 || b.Height() <= 0) return a;
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

TRect Clamp(const TRect& r, int width, int height) {
  return {std::clamp(r.Left, 0, width), std::clamp(r.Top, 0, height), std::clamp(r.Right, 0, width),
          std::clamp(r.Bottom, 0, height)};
}

bool Meets(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// Copies the rectangle's pixels between two 32-bit bitmaps of one size.
void CopyPixels(const TBitmap& from, TBitmap& to, const TRect& r) {
  GdiFlush();
  const size_t bytes = static_cast<size_t>(r.Width()) * 4;
  for (int y = r.Top; y < r.Bottom; ++y)
    std::memcpy(static_cast<uint8_t*>(to.ScanLine(y)) + r.Left * 4,
                static_cast<const uint8_t*>(from.ScanLine(y)) + r.Left * 4, bytes);
}

// The grid dots of the view inside a pixel rectangle only, as the layout
// draws them over the whole view.
void DrawGridIn(TLayout& view, const TRect& r) {
  TBitmap* bitmap = view.Bitmap();
  if (!bitmap || !view.Grid || view.GridX <= 0 || view.GridY <= 0) return;
  if (view.GridX / view.Sx() < 5 || view.GridY / view.Sy() <= 4) return;
  GdiFlush();
  const double firstX = std::ceil(view.PixelToWorldX(r.Left) / view.GridX) * view.GridX;
  const double firstY = std::floor(view.PixelToWorldY(r.Top) / view.GridY) * view.GridY;
  for (double gy = firstY;; gy -= view.GridY) {
    const int row = view.WorldToPixelY(gy);
    if (row >= r.Bottom) break;
    if (row < r.Top) continue;
    auto* line = static_cast<uint8_t*>(bitmap->ScanLine(row));
    for (double gx = firstX;; gx += view.GridX) {
      const int column = view.WorldToPixelX(gx);
      if (column >= r.Right) break;
      if (column < r.Left) continue;
      uint8_t* p = line + column * 4;
      for (int c = 0; c < 3; ++c) p[c] = p[c] >= 128 ? 0 : 255;
    }
  }
}

}  // namespace

// ---- Merged requests.

TGraphControl::TRedrawBatch::~TRedrawBatch() {
  if (--FControl.FBatchDepth > 0) return;
  try {
    FControl.FlushRedraw();
  } catch (...) {
    // Catches all (a destructor): drawing errors are handled inside, anything else goes to the log.
    LogCaughtError("Redrawing the graph");
  }
}

bool TGraphControl::RedrawHeldBack() const {
  return FRendering || FBatchDepth > 0 || FUpdateDepth > FGestureDepth;
}

void TGraphControl::Redraw() {
  FRedrawPending = true;
  FlushRedraw();
}

void TGraphControl::FlushRedraw() {
  if (!FRedrawPending || RedrawHeldBack()) return;
  FRendering = true;
  try {
    RenderView();
  } catch (...) {
    // Catches all and rethrows: the state is restored for every error, which goes on to the caller.
    FRendering = false;
    FRedrawPending = false;
    throw;
  }
  FRendering = false;
  // Requests made by the handlers of this render are met by it.
  FRedrawPending = false;
}

// ---- The pipeline.

void TGraphControl::DrawDrawables(size_t first, bool& restart) {
  restart = false;
  for (size_t i = first; i < FDrawables.size(); ++i) {
    TDrawable* d = FDrawables[i];
    if (!d) continue;
    TDoubleRect bounds;
    d->GetBounds(true, bounds);
    if (!d->Visible() || !FView.IsVisibleIn(bounds)) {
      d->ReleaseRenderCache();
      continue;
    }
    try {
      d->Draw(FView, true);
      ++FLastRenderDrawn;
    } catch (const std::exception&) {
      // Zoomed in too far for the drawable: zoom out and start again; at a
      // scale of one unit per pixel or more the drawable is left out.
      if (FView.Sx() < 1.0) {
        restart = true;
        return;
      }
      NoteDrawFailure(*d);
    }
  }
}

void TGraphControl::RenderView() {
  if (!Parent() || Width() <= 0 || Height() <= 0) {
    FRedrawPending = false;
    return;
  }
  ++FRenderCount;
  FLastRenderDrawn = 0;
  FView.SetPixelSize(std::max(1, Width()), std::max(1, Height()));
  if (DrawDragStep()) return;
  for (;;) {
    FView.Clear(GraphBackground);
    FLastRenderDrawn = 0;
    bool restart = false;
    DrawDrawables(0, restart);
    if (!restart) break;
    Zoom(100);
  }
  FView.DrawGrid(Width(), Height());
  FinishRender();
  if (HandleAllocated()) RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_NOERASE);
}

void TGraphControl::FinishRender() {
  if (FSelection) FSelection->DrawSelection();
  if (OnAfterPaint) OnAfterPaint(*this, FView);
}

// ---- Drag steps.

void TGraphControl::ArmDragCache(const std::vector<TDrawable*>& moving) {
  DropDragCache();
  for (TDrawable* d : moving)
    if (d) FDragMoving.push_back(d->GetRoot());
  if (FDragMoving.empty()) return;
  FDragArmed = true;
  FDragPrevPixels = MovingPixels();
}

void TGraphControl::DropDragCache() {
  FDragArmed = false;
  FDragMoving.clear();
  FDragBase.reset();
}

TRect TGraphControl::MovingPixels() {
  TRect r{0, 0, 0, 0};
  for (TDrawable* d : FDragMoving) {
    TDoubleRect bounds;
    d->GetBounds(true, bounds);
    r = Union(r, PixelBounds(FView, bounds));
  }
  return r;
}

bool TGraphControl::DrawDragStep() {
  if (!FDragArmed) return false;
  // The moving drawables must still be at the top level, join nothing by
  // connectors (those would move drawables under them) and lie above index m.
  size_t first = FDrawables.size();
  for (TDrawable* d : FDragMoving) {
    const auto at = std::find(FDrawables.begin(), FDrawables.end(), d);
    if (at == FDrawables.end() || !d->Connectors().empty() || dynamic_cast<TDrawableConnector*>(d)) {
      DropDragCache();
      return false;
    }
    first = std::min(first, static_cast<size_t>(at - FDrawables.begin()));
  }
  TBitmap* view = FView.Bitmap();
  if (!view || FView.ClipDepth() != 0) return false;
  const int width = FView.Width(), height = FView.Height();
  TRect dirty;
  if (!FDragBase || FDragFirst != first || !(FDragWorld == FView.World()) || FDragBase->Width() != width ||
      FDragBase->Height() != height) {
    // The image of what lies under the moving drawables, made once.
    FDragBase.reset();
    FView.Clear(GraphBackground);
    FLastRenderDrawn = 0;
    for (size_t i = 0; i < first; ++i) {
      TDrawable* d = FDrawables[i];
      TDoubleRect bounds;
      d->GetBounds(true, bounds);
      if (!d->Visible() || !FView.IsVisibleIn(bounds)) continue;
      try {
        d->Draw(FView, true);
      } catch (const std::exception&) {
        // The whole pipeline draws again with its rule for drawing errors.
        return false;
      }
    }
    auto base = std::make_unique<TBitmap>(1, 1, TPixelFormat::pf32bit);
    base->Recreate(width, height, true);
    CopyPixels(*view, *base, {0, 0, width, height});
    FDragBase = std::move(base);
    FDragFirst = first;
    FDragWorld = FView.World();
    dirty = {0, 0, width, height};
  } else {
    const TRect now = MovingPixels();
    dirty = Clamp(Union(FDragPrevPixels, now), width, height);
    CopyPixels(*FDragBase, *view, dirty);
  }
  FDragPrevPixels = MovingPixels();
  if (dirty.Width() <= 0 || dirty.Height() <= 0) return true;
  // Everything from the first moving drawable on that meets the dirty
  // rectangle is drawn again, clipped to it.
  const TDoublePoint corners[5] = {{FView.PixelToWorldX(dirty.Left), FView.PixelToWorldY(dirty.Top)},
                                   {FView.PixelToWorldX(dirty.Right), FView.PixelToWorldY(dirty.Top)},
                                   {FView.PixelToWorldX(dirty.Right), FView.PixelToWorldY(dirty.Bottom)},
                                   {FView.PixelToWorldX(dirty.Left), FView.PixelToWorldY(dirty.Bottom)},
                                   {FView.PixelToWorldX(dirty.Left), FView.PixelToWorldY(dirty.Top)}};
  const bool whole = dirty.Left == 0 && dirty.Top == 0 && dirty.Right == width && dirty.Bottom == height;
  if (!whole) {
    FView.ClipToPolygon(corners, 5);
    FView.PushClip();
  }
  bool failed = false;
  for (size_t i = first; i < FDrawables.size(); ++i) {
    TDrawable* d = FDrawables[i];
    TDoubleRect bounds;
    d->GetBounds(true, bounds);
    if (!d->Visible() || !FView.IsVisibleIn(bounds)) continue;
    if (!whole && !Meets(PixelBounds(FView, bounds), dirty)) continue;
    try {
      d->Draw(FView, true);
      ++FLastRenderDrawn;
    } catch (const std::exception&) {
      // The whole pipeline draws again with its rule for drawing errors.
      failed = true;
      break;
    }
  }
  if (!failed) {
    DrawGridIn(FView, dirty);
    FinishRender();
  }
  if (!whole) FView.PopClip();
  if (failed) {
    // The whole pipeline with its rule for drawing errors.
    DropDragCache();
    return false;
  }
  if (HandleAllocated()) {
    const RECT r{dirty.Left, dirty.Top, dirty.Right, dirty.Bottom};
    RedrawWindow(Handle(), &r, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_NOERASE);
  }
  return true;
}

// ---- The window.

void TGraphControl::Paint() {
  if (FView.Bitmap() && FView.Width() > 0) FView.CopyTo(Canvas(), 0, 0);
}

void TGraphControl::WndProc(TMessage& message) {
  switch (message.Msg) {
    case WM_ERASEBKGND:
      message.Result = 1;
      return;
    case WM_SETCURSOR:
      if (Cursor() == crGraphGrip && LOWORD(message.LParam) == HTCLIENT) {
        ::SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZEALL)));
        message.Result = 1;
        return;
      }
      break;
    case WM_USER:
      // The rich-text editor's reports: 1 the text was saved, 2 its height
      // changed (high word), 3 it asks for its background.
      if (LOWORD(message.WParam) == 1) {
        SetModified(true);
        return;
      }
      if (LOWORD(message.WParam) == 2) {
        const int height = HIWORD(message.WParam);
        TDoubleRect world = FView.World();
        const double shift = height * FView.Sy();
        world.Y0 -= shift;
        world.Y1 -= shift;
        FView.SetWorld(world);
        Redraw();
        return;
      }
      return;
  }
  TCustomControl::WndProc(message);
}

void TGraphControl::SetBounds(int left, int top, int width, int height) {
  if (left == Left() && top == Top() && width == Width() && height == Height()) return;
  TCustomControl::SetBounds(left, top, width, height);
  const TDoubleRect& world = FView.World();
  if (world.X1 - world.X0 == 0 || world.Y1 - world.Y0 == 0) {
    FView.SetPixelSize(std::max(1, Width()), std::max(1, Height()));
    FView.SetWorld({0, 0, static_cast<double>(Width()), static_cast<double>(Height())});
  }
  DropDragCache();
  Redraw();
}

void TGraphControl::SetViewRect(const TDoubleRect& rect, bool keepAspect) {
  FView.SetViewRect(rect, keepAspect);
  if (OnViewChanged) OnViewChanged(*this);
}

void TGraphControl::Zoom(double percent) {
  const TDoubleRect& w = FView.World();
  const double dx = (w.X1 - w.X0) * percent / 200, dy = (w.Y1 - w.Y0) * percent / 200;
  SetViewRect({w.X0 - dx, w.Y0 - dy, w.X1 + dx, w.Y1 + dy}, true);
}

void TGraphControl::ReleaseAllRenderCaches() {
  for (TDrawable* d : FDrawables)
    if (d) d->ReleaseRenderCache();
}
