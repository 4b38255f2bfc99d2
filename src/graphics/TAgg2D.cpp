/*
 * Draws anti-aliased paths with AGG into a 24- or 32-bit BGR(A) pixel buffer held by the caller.
 * Attach points every pixel format and renderer at the rows and resets the drawing state. MoveTo,
 * LineTo and CubicCurveTo build one path, TransformPath can remap it, and DrawPath rasterizes its
 * fill and stroke in the current colours. Two clips act together: the clip box, cut by the
 * rasterizer and the renderers, and an optional coverage mask of one byte per pixel, built from a
 * path or from rectangles, through which the masked renderers draw.
 */
#include "TAgg2D.h"

#include <agg_alpha_mask_u8.h>
#include <agg_basics.h>
#include <agg_bounding_rect.h>
#include <agg_conv_curve.h>
#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_amask_adaptor.h>
#include <agg_pixfmt_gray.h>
#include <agg_pixfmt_rgb.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
// The blur refers to renderer_base without including it.
#include <agg_blur.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <agg_trans_perspective.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "RasterHelpers.h"
#include "TPerspectiveTransform.h"
#include "classlib/TBitmap.h"

using TCurve = agg::conv_curve<agg::path_storage>;
using TStroke = agg::conv_stroke<TCurve>;
using TDash = agg::conv_dash<TCurve>;
using TDashStroke = agg::conv_stroke<TDash>;

namespace {

// Rejects NaN, infinities and magnitudes over MaxCoordinate; every point that enters the path
// passes through this test.
bool ValidCoordinate(double v) { return std::isfinite(v) && std::fabs(v) <= TAgg2D::MaxCoordinate; }
bool ValidPoint(double x, double y) { return ValidCoordinate(x) && ValidCoordinate(y); }

}  // namespace

// The members refer to one another, so their order matters: each pixel format and renderer is
// built on the buffer declared above it, and Attach and InstallMask re-attach them whenever the
// memory behind a buffer changes.
struct TAgg2D::TImpl {
  agg::rendering_buffer Buffer;
  // Stays 0 until a successful Attach; Attached tests it, and Render and ClearAll draw only for 24
  // or 32.
  int BitsPerPixel = 0;
  agg::pixfmt_bgra32 Pixels32{Buffer};
  agg::pixfmt_bgr24 Pixels24{Buffer};
  agg::renderer_base<agg::pixfmt_bgra32> Renderer32{Pixels32};
  agg::renderer_base<agg::pixfmt_bgr24> Renderer24{Pixels24};
  // The clip mask: one coverage byte per pixel of the attached buffer; the
  // masked renderers draw through it while Masked is set.
  std::vector<uint8_t> MaskBytes;
  agg::rendering_buffer MaskBuffer;
  agg::alpha_mask_gray8 Mask{MaskBuffer};
  agg::pixfmt_amask_adaptor<agg::pixfmt_bgra32, agg::alpha_mask_gray8> MaskedPixels32{Pixels32, Mask};
  agg::pixfmt_amask_adaptor<agg::pixfmt_bgr24, agg::alpha_mask_gray8> MaskedPixels24{Pixels24, Mask};
  agg::renderer_base<decltype(MaskedPixels32)> MaskedRenderer32{MaskedPixels32};
  agg::renderer_base<decltype(MaskedPixels24)> MaskedRenderer24{MaskedPixels24};
  bool Masked = false;
  // Clipping in doubles: coordinates far outside the surface are cut before
  // they become AGG's 24.8 fixed-point integers.
  agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl> Rasterizer;
  agg::scanline_u8 Scanline;

  // Path is the one geometry source: Curve flattens its cubic curves, and Stroke and Dash read
  // from Curve, so every path change is seen by all of them when they are next rewound.
  agg::path_storage Path;
  TCurve Curve{Path};
  TStroke Stroke{Curve};
  TDash Dash{Curve};
  TDashStroke DashStroke{Dash};
  bool Dashed = false;
  // The pattern as taken; it goes to AGG's generator only when a dashed
  // stroke is drawn and the pattern is sound.
  std::array<std::pair<double, double>, MaxDashPairs> Dashes{};
  int DashPairs = 0;
  double DashOffset = 0;
  // The last MoveTo was dropped: the next valid vertex starts a sub-path.
  bool PendingMove = false;

  // Clamped to the surface; while ClipEmpty is set, DrawPath draws nothing.
  TDoubleRect Clip{0, 0, 0, 0};
  bool ClipEmpty = false;
  TAggColor Fill{255, 255, 255, 255};
  TAggColor Line{0, 0, 0, 255};
  double Width = 1;

  // Puts the path, dashes, colours, width, cap and join back to their defaults; the clip box and
  // the mask are left alone.
  void Reset() {
    Rasterizer.reset();
    Path.remove_all();
    PendingMove = false;
    Dashed = false;
    Dash.remove_all_dashes();
    DashPairs = 0;
    DashOffset = 0;
    Fill = {255, 255, 255, 255};
    Line = {0, 0, 0, 255};
    SetWidth(1);
    SetCap(agg::round_cap);
    SetJoin(agg::round_join);
  }
  void SetWidth(double width) {
    // Non-finite widths become 0 and larger ones are capped at MaxLineWidth. DrawPath strokes only
    // a width above 0, so 0 and negative widths draw no stroke.
    Width = std::isfinite(width) ? std::min(width, MaxLineWidth) : 0;
    Stroke.width(Width);
    DashStroke.width(Width);
  }

  void AddMove(double x, double y) {
    // A dropped move leaves PendingMove set, so the next valid line does not join the previous
    // sub-path's end to it.
    PendingMove = !ValidPoint(x, y);
    if (!PendingMove) Path.move_to(x, y);
  }
  void AddLine(double x, double y) {
    if (!ValidPoint(x, y)) return;
    if (PendingMove) {
      PendingMove = false;
      Path.move_to(x, y);
    } else {
      Path.line_to(x, y);
    }
  }
  void AddCurve(double x1, double y1, double x2, double y2, double x, double y) {
    // A curve with any invalid point is dropped whole; after a dropped move, only its end point is
    // kept, as the new start.
    if (!ValidPoint(x1, y1) || !ValidPoint(x2, y2) || !ValidPoint(x, y)) return;
    if (PendingMove) {
      PendingMove = false;
      Path.move_to(x, y);
    } else {
      Path.curve4(x1, y1, x2, y2, x, y);
    }
  }
  void Close() {
    // With a move pending, no new sub-path has begun, so there is nothing to close.
    if (!PendingMove) Path.close_polygon();
  }

  // Length of the flattened path (closing segments included) and its number
  // of vertices.
  std::pair<double, double> PathLength() {
    // Walks the flattened curve, so curves count by their segments. Example: a closed 10 by 10
    // square gives one move and three lines (4 vertices) plus the closing side, for a length of
    // 40.
    double length = 0, vertices = 0;
    double startX = 0, startY = 0, lastX = 0, lastY = 0, x = 0, y = 0;
    bool open = false;
    Curve.rewind(0);
    for (unsigned cmd; !agg::is_stop(cmd = Curve.vertex(&x, &y));) {
      if (agg::is_move_to(cmd)) {
        startX = lastX = x;
        startY = lastY = y;
        open = true;
        ++vertices;
      } else if (agg::is_vertex(cmd)) {
        length += std::hypot(x - lastX, y - lastY);
        lastX = x;
        lastY = y;
        ++vertices;
      } else if (agg::is_close(cmd) && open) {
        length += std::hypot(startX - lastX, startY - lastY);
        lastX = startX;
        lastY = startY;
      }
    }
    return {length, vertices};
  }

  // Hands the pattern to AGG's dash generator; false when the dashed stroke
  // must be drawn solid instead.
  bool PrepareDashes() {
    double period = 0;
    for (int i = 0; i < DashPairs; ++i) period += Dashes[i].first + Dashes[i].second;
    // No pairs, only zero lengths, or an overflowing sum leave no usable period, so the stroke is
    // drawn solid.
    if (!(period > 0) || !std::isfinite(period)) return false;
    const auto [length, vertices] = PathLength();
    // Upper estimate of the stroke's vertices: one more period than fits, with two ends for each
    // pair. Example: pair (3, 2), period 5, length 100, 4 vertices gives 4 + 21 * 2 = 46. A NaN
    // estimate fails the test too.
    const double pieces = vertices + (length / period + 1) * 2 * DashPairs;
    if (!(pieces <= MaxDashVertices)) return false;
    Dash.remove_all_dashes();
    for (int i = 0; i < DashPairs; ++i) Dash.add_dash(Dashes[i].first, Dashes[i].second);
    // AGG walks the offset dash by dash: keep it within one period.
    Dash.dash_start(std::copysign(std::fmod(std::fabs(DashOffset), period), DashOffset));
    return true;
  }
  void SetCap(agg::line_cap_e cap) {
    Stroke.line_cap(cap);
    DashStroke.line_cap(cap);
  }
  void SetJoin(agg::line_join_e join) {
    Stroke.line_join(join);
    DashStroke.line_join(join);
  }

  template <class VertexSource>
  void Render(VertexSource& source, TAggColor colour) {
    Rasterizer.reset();
    Rasterizer.add_path(source);
    const agg::rgba8 c(colour.R, colour.G, colour.B, colour.A);
    if (BitsPerPixel == 32) {
      if (Masked)
        agg::render_scanlines_aa_solid(Rasterizer, Scanline, MaskedRenderer32, c);
      else
        agg::render_scanlines_aa_solid(Rasterizer, Scanline, Renderer32, c);
    } else if (BitsPerPixel == 24) {
      if (Masked)
        agg::render_scanlines_aa_solid(Rasterizer, Scanline, MaskedRenderer24, c);
      else
        agg::render_scanlines_aa_solid(Rasterizer, Scanline, Renderer24, c);
    }
  }

  int BufferWidth() const { return static_cast<int>(Buffer.width()); }
  int BufferHeight() const { return static_cast<int>(Buffer.height()); }

  // A mask of the buffer's size, every byte `value`, not yet in force.
  std::vector<uint8_t> NewMask(uint8_t value) const {
    // The size_t cast keeps width times height from overflowing int.
    return std::vector<uint8_t>(static_cast<size_t>(BufferWidth()) * BufferHeight(), value);
  }
  // Makes the bytes the mask in force; with intersect and a mask in force,
  // the product of both.
  void InstallMask(std::vector<uint8_t> bytes, bool intersect) {
    if (intersect && Masked) {
      // Coverages multiply with rounding: 128 over 128 gives (16384 + 127) / 255 = 64, and 255
      // leaves the other value as it is.
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((bytes[i] * MaskBytes[i] + 127) / 255);
    }
    MaskBytes = std::move(bytes);
    // The mask rows have no padding: their stride is the width in bytes.
    MaskBuffer.attach(MaskBytes.data(), Buffer.width(), Buffer.height(), BufferWidth());
    Mask.attach(MaskBuffer);
    Masked = true;
  }
  void DropMask() {
    Masked = false;
    MaskBytes.clear();
    MaskBytes.shrink_to_fit();
  }
  // The rasterizer cuts at the clip box; shapes of the mask are cut at the
  // surface's edges only.
  void RestoreRasterizerClip() {
    // With an empty box, the rasterizer keeps the whole-surface box that ClipToPath set; DrawPath
    // draws nothing then anyway.
    if (!ClipEmpty) Rasterizer.clip_box(Clip.X0, Clip.Y0, Clip.X1, Clip.Y1);
  }
};

TAgg2D::TAgg2D() : FImpl(std::make_unique<TImpl>()) {
  FImpl->Rasterizer.filling_rule(agg::fill_non_zero);
  FImpl->Reset();
}

TAgg2D::~TAgg2D() = default;

// With flip, the surface's row 0 is the bitmap's bottom row: for Height 100 and stride 400, row0
// moves 99 rows on and the stride becomes -400.
bool TAgg2D::Attach(TBitmap* bitmap, bool flip) {
  if (!bitmap || bitmap->Empty() || bitmap->Width() < 1 || bitmap->Height() < 1) return false;
  const int bits = bitmap->BitsPerPixel();
  if (bits != 24 && bits != 32) return false;
  uint8_t* row0 = nullptr;
  int stride = 0;
  if (!GetScanlines(*bitmap, row0, stride)) return false;
  GdiFlush();  // GDI drawing still queued would land after ours
  // A one-row bitmap has no step between rows, so the row length stands in for it.
  if (stride == 0) stride = bitmap->BytesPerLine();
  if (flip) {
    row0 += static_cast<ptrdiff_t>(stride) * (bitmap->Height() - 1);
    stride = -stride;
  }
  return Attach(row0, bitmap->Width(), bitmap->Height(), stride, bits);
}

bool TAgg2D::Attach(uint8_t* rows, int width, int height, int stride, int bitsPerPixel) {
  if (!rows || width < 1 || height < 1 || (bitsPerPixel != 24 && bitsPerPixel != 32)) return false;
  // AGG addresses a buffer with a negative stride from its last row, the
  // lowest address.
  uint8_t* start = stride < 0 ? rows + static_cast<ptrdiff_t>(stride) * (height - 1) : rows;
  // Example: height 3 and stride -400 give start = rows - 800, and AGG's row 0 is back at rows.
  FImpl->Buffer.attach(start, static_cast<unsigned>(width), static_cast<unsigned>(height), stride);
  FImpl->BitsPerPixel = bitsPerPixel;
  FImpl->Pixels32.attach(FImpl->Buffer);
  FImpl->Pixels24.attach(FImpl->Buffer);
  FImpl->Renderer32.attach(FImpl->Pixels32);
  FImpl->Renderer24.attach(FImpl->Pixels24);
  FImpl->MaskedPixels32.attach_pixfmt(FImpl->Pixels32);
  FImpl->MaskedPixels24.attach_pixfmt(FImpl->Pixels24);
  FImpl->MaskedRenderer32.attach(FImpl->MaskedPixels32);
  FImpl->MaskedRenderer24.attach(FImpl->MaskedPixels24);
  // Attaching discards the path, colours, dashes and mask, and sets the clip box to the whole
  // surface.
  FImpl->Reset();
  FImpl->DropMask();
  ClipBox(0, 0, width, height);
  return true;
}

void TAgg2D::ClipToPath(bool intersect) {
  TImpl& s = *FImpl;
  if (!Attached()) return;
  // The path is drawn anti-aliased at full coverage onto zero bytes, so its edges get partial
  // coverage; the path itself stays, ready to be drawn.
  std::vector<uint8_t> bytes = s.NewMask(0);
  agg::rendering_buffer buffer(bytes.data(), s.Buffer.width(), s.Buffer.height(), s.BufferWidth());
  agg::pixfmt_gray8 grey(buffer);
  agg::renderer_base<agg::pixfmt_gray8> renderer(grey);
  s.Rasterizer.reset();
  s.Rasterizer.clip_box(0, 0, s.BufferWidth(), s.BufferHeight());
  s.Rasterizer.add_path(s.Curve);
  agg::render_scanlines_aa_solid(s.Rasterizer, s.Scanline, renderer, agg::gray8(255));
  s.Rasterizer.reset();
  s.RestoreRasterizerClip();
  s.InstallMask(std::move(bytes), intersect);
}

void TAgg2D::ClipToRects(const std::vector<TRect>& rects, bool intersect) {
  TImpl& s = *FImpl;
  if (!Attached()) return;
  const int w = s.BufferWidth(), h = s.BufferHeight();
  std::vector<uint8_t> bytes = s.NewMask(0);
  for (const TRect& r : rects) {
    // Right and Bottom are exclusive and clamped: (-5, 2, 10, 4) on a surface 8 wide covers
    // columns 0 to 7 of rows 2 and 3. Overlapping rectangles simply cover the same bytes again.
    const int x0 = std::clamp(r.Left, 0, w), x1 = std::clamp(r.Right, 0, w);
    const int y0 = std::clamp(r.Top, 0, h), y1 = std::clamp(r.Bottom, 0, h);
    for (int y = y0; y < y1; ++y)
      std::fill(bytes.begin() + static_cast<ptrdiff_t>(y) * w + x0, bytes.begin() + static_cast<ptrdiff_t>(y) * w + x1,
                uint8_t(255));
  }
  s.InstallMask(std::move(bytes), intersect);
}

void TAgg2D::ResetClipMask() { FImpl->DropMask(); }

bool TAgg2D::HasClipMask() const { return FImpl->Masked; }

uint8_t TAgg2D::ClipCoverage(int x, int y) const {
  const TImpl& s = *FImpl;
  if (!Attached() || x < 0 || y < 0 || x >= s.BufferWidth() || y >= s.BufferHeight()) return 0;
  return s.Masked ? s.MaskBytes[static_cast<size_t>(y) * s.BufferWidth() + x] : 255;
}

bool TAgg2D::Attached() const { return FImpl->BitsPerPixel != 0; }
int TAgg2D::Width() const { return Attached() ? static_cast<int>(FImpl->Buffer.width()) : 0; }
int TAgg2D::Height() const { return Attached() ? static_cast<int>(FImpl->Buffer.height()) : 0; }

void TAgg2D::ClipBox(double x1, double y1, double x2, double y2) {
  TImpl& s = *FImpl;
  // Any non-finite corner empties the box: nothing is drawn until another ClipBox or Attach.
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) {
    s.Clip = {0, 0, 0, 0};
    s.ClipEmpty = true;
    return;
  }
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  // Corners may come in either order; a detached surface has size 0, so its box is always empty.
  const double w = Width(), h = Height();
  x1 = std::clamp(x1, 0.0, w);
  x2 = std::clamp(x2, 0.0, w);
  y1 = std::clamp(y1, 0.0, h);
  y2 = std::clamp(y2, 0.0, h);
  s.Clip = {x1, y1, x2, y2};
  s.ClipEmpty = !(x1 < x2 && y1 < y2);
  if (s.ClipEmpty) return;
  // The renderer's box counts whole pixels, both ends included: every pixel
  // the box touches. The rasterizer cuts the geometry at the exact edges.
  const int ix1 = static_cast<int>(std::floor(x1)), iy1 = static_cast<int>(std::floor(y1));
  // Example: x from 2.5 to 7.2 gives pixels 2 to 7, and an end at exactly 7.0 gives 6.
  const int ix2 = static_cast<int>(std::ceil(x2)) - 1, iy2 = static_cast<int>(std::ceil(y2)) - 1;
  s.Renderer32.clip_box(ix1, iy1, ix2, iy2);
  s.Renderer24.clip_box(ix1, iy1, ix2, iy2);
  s.MaskedRenderer32.clip_box(ix1, iy1, ix2, iy2);
  s.MaskedRenderer24.clip_box(ix1, iy1, ix2, iy2);
  s.Rasterizer.clip_box(x1, y1, x2, y2);
}

TDoubleRect TAgg2D::GetClipBox() const { return FImpl->Clip; }

void TAgg2D::ClearAll(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const agg::rgba8 c(r, g, b, a);
  // Fills through the unmasked renderers, so the clip mask does not limit it.
  if (FImpl->BitsPerPixel == 32)
    FImpl->Renderer32.clear(c);
  else if (FImpl->BitsPerPixel == 24)
    FImpl->Renderer24.clear(c);
}

void TAgg2D::FillColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { FImpl->Fill = {r, g, b, a}; }
void TAgg2D::LineColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { FImpl->Line = {r, g, b, a}; }
void TAgg2D::LineWidth(double width) { FImpl->SetWidth(width); }
TAggColor TAgg2D::GetFillColor() const { return FImpl->Fill; }
TAggColor TAgg2D::GetLineColor() const { return FImpl->Line; }
double TAgg2D::GetLineWidth() const { return FImpl->Width; }

void TAgg2D::LineCap(TAggLineCap cap) {
  FImpl->SetCap(cap == TAggLineCap::Butt ? agg::butt_cap : cap == TAggLineCap::Square ? agg::square_cap : agg::round_cap);
}

void TAgg2D::LineJoin(TAggLineJoin join) {
  FImpl->SetJoin(join == TAggLineJoin::Miter ? agg::miter_join
                 : join == TAggLineJoin::Bevel ? agg::bevel_join
                                               : agg::round_join);
}

void TAgg2D::ResetPath() {
  FImpl->Path.remove_all();
  FImpl->PendingMove = false;
}
void TAgg2D::MoveTo(double x, double y) { FImpl->AddMove(x, y); }
void TAgg2D::LineTo(double x, double y) { FImpl->AddLine(x, y); }
// These take the last stored vertex; a dropped MoveTo stored none, so they continue from the point
// before it.
void TAgg2D::HorLineTo(double x) { FImpl->AddLine(x, FImpl->Path.last_y()); }
void TAgg2D::VerLineTo(double y) { FImpl->AddLine(FImpl->Path.last_x(), y); }
void TAgg2D::CubicCurveTo(double x1, double y1, double x2, double y2, double x, double y) {
  FImpl->AddCurve(x1, y1, x2, y2, x, y);
}
void TAgg2D::ClosePolygon() { FImpl->Close(); }

void TAgg2D::TransformPath(const TPerspectiveTransform& transform) {
  TImpl& s = *FImpl;
  agg::path_storage source;
  // The path is refilled through the same checks as built paths: points that leave the valid range
  // after the transform are dropped, and no earlier pending move carries over.
  std::swap(source, s.Path);
  s.Path.remove_all();
  s.PendingMove = false;
  const unsigned count = source.total_vertices();
  for (unsigned i = 0; i < count; ++i) {
    double x = 0, y = 0;
    const unsigned cmd = source.vertex(i, &x, &y);
    if (agg::is_end_poly(cmd)) {
      if (agg::is_close(cmd)) s.Close();
      continue;
    }
    transform.transform(&x, &y);
    if (agg::is_move_to(cmd)) {
      s.AddMove(x, y);
    } else if (agg::is_curve4(cmd) && i + 2 < count) {
      double x2 = 0, y2 = 0, x3 = 0, y3 = 0;
      source.vertex(i + 1, &x2, &y2);
      source.vertex(i + 2, &x3, &y3);
      transform.transform(&x2, &y2);
      transform.transform(&x3, &y3);
      s.AddCurve(x, y, x2, y2, x3, y3);
      i += 2;
    } else if (agg::is_vertex(cmd)) {
      // Lines, and the end points of anything else; this surface stores
      // only moves, lines and cubic curves.
      s.AddLine(x, y);
    }
  }
}

// AGG's perspective header may be read by one source file only; this is it.
TPerspectiveTransform::TPerspectiveTransform(const TDoubleRect& rect, const std::array<TDoublePoint, 4>& quad) {
  const double q[8] = {quad[0].X, quad[0].Y, quad[1].X, quad[1].Y, quad[2].X, quad[2].Y, quad[3].X, quad[3].Y};
  agg::trans_perspective transform;
  // FValid records whether AGG found the mapping; the coefficients are stored either way, so
  // FValid must be checked before they are relied on.
  FValid = transform.rect_to_quad(rect.X0, rect.Y0, rect.X1, rect.Y1, q);
  transform.store_to(FCoefficients.data());
}

TDoublePoint TPerspectiveTransform::Transform(TDoublePoint p) const {
  agg::trans_perspective transform(FCoefficients.data());
  transform.transform(&p.X, &p.Y);
  return p;
}

TDoubleRect TAgg2D::PathBoundingBox() const {
  // Bounds of the flattened path; an empty path gives {1, 1, 0, 0}, whose inverted corners mark it
  // as empty.
  double x1 = 1, y1 = 1, x2 = 0, y2 = 0;
  agg::bounding_rect_single(FImpl->Curve, 0, &x1, &y1, &x2, &y2);
  return {x1, y1, x2, y2};
}

void TAgg2D::DrawPath(int flag) {
  TImpl& s = *FImpl;
  // The fill is drawn before the stroke so the stroke lies on top. FillWithLineColor fills in the
  // line colour and strokes nothing, and any colour with alpha 0 is skipped.
  if (!Attached() || s.ClipEmpty) return;
  if (flag == FillOnly || flag == FillAndStroke) {
    if (s.Fill.A != 0) s.Render(s.Curve, s.Fill);
  } else if (flag == FillWithLineColor) {
    if (s.Line.A != 0) s.Render(s.Curve, s.Line);
  }
  if ((flag == StrokeOnly || flag == FillAndStroke) && s.Line.A != 0 && s.Width > 0) {
    // A dash pattern that PrepareDashes refuses falls back to the solid stroke.
    if (s.Dashed && s.PrepareDashes())
      s.Render(s.DashStroke, s.Line);
    else
      s.Render(s.Stroke, s.Line);
  }
}

void TAgg2D::UseDashedStroke(bool dashed) { FImpl->Dashed = dashed; }
bool TAgg2D::DashedStroke() const { return FImpl->Dashed; }

// Only the count resets; AGG's own copy of the pattern is replaced when a dashed stroke is next
// prepared.
void TAgg2D::RemoveAllDashes() { FImpl->DashPairs = 0; }

void TAgg2D::AddDash(double dashLength, double gapLength) {
  TImpl& s = *FImpl;
  // Pairs beyond MaxDashPairs, and negative or non-finite ones, are ignored without notice.
  if (s.DashPairs >= MaxDashPairs) return;
  if (!std::isfinite(dashLength) || !std::isfinite(gapLength) || dashLength < 0 || gapLength < 0) return;
  s.Dashes[s.DashPairs++] = {dashLength, gapLength};
}

void TAgg2D::DashStart(double offset) { FImpl->DashOffset = std::isfinite(offset) ? offset : 0; }

int TAgg2D::DashPairCount() const { return FImpl->DashPairs; }

void TAgg2D::StackBlur(int x1, int y1, int x2, int y2, int radiusX, int radiusY) {
  if (FImpl->BitsPerPixel != 32) return;
  agg::rendering_buffer part;
  agg::pixfmt_bgra32 pixels(part);
  // Corners come in either order and are inclusive; the rectangle is cut to the surface, and one
  // wholly outside it does nothing. The blur bypasses the clip box and the mask.
  if (!pixels.attach(FImpl->Pixels32, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2))) return;
  // Radii are clamped to 0..MaxBlurRadius, so a negative radius means no blur along that axis.
  const auto cap = [](int r) { return static_cast<unsigned>(ClampInt(0, MaxBlurRadius, r)); };
  agg::stack_blur_rgba32(pixels, cap(radiusX), cap(radiusY));
}
