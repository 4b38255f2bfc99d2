/*
 * Draws into one of two surfaces: a 32-bit bitmap painted through an anti-aliasing surface, or a
 * metafile recorded through the system canvas, chosen by UseBitmap and UseMetafile. FMapping turns
 * world coordinates, with y growing upward, into pixels; SetPixelSize and SetWorld recompute its
 * scales. Clipping is a stack of regions kept by PushClip and PopClip and applied by SelectClip to
 * both the surface and the canvas. Text and metafiles go through system calls whose bitmap alpha
 * TSystemDrawingAlpha repairs afterwards, and turned drawing uses either a device world transform
 * (TTurnedDc) or a turned picture blended in by BlendImage.
 */
#include "TLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "DrawableGeometry.h"
#include "TClipBuilder.h"
#include "TSurfacePainter.h"
#include "TSystemPainter.h"
#include "TurnedPicture.h"
#include "classlib/TBitmap.h"
#include "classlib/TCanvas.h"
#include "classlib/TMetafile.h"
#include "common/Numbers.h"
#include "common/Win32Text.h"
#include "core/Exception.h"
#include "core/ImageSize.h"
#include "graphics/ImageOperations.h"
#include "graphics/RasterHelpers.h"
#include "graphics/RegionClip.h"
#include "graphics/TAgg2D.h"
#include "odb/TODB.h"

namespace {

TColor GripColour = 0xFF0000;

// A copy of a region (null for none).
HRGN CopyRegion(HRGN source) {
  if (!source) return nullptr;
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  if (copy) CombineRgn(copy, source, nullptr, RGN_COPY);
  return copy;
}

// For its lifetime, the device context's world transform turns drawing by
// the angle (radians, counter-clockwise on the screen) about the pixel; an
// angle of 0 changes nothing.
class TTurnedDc {
public:
  // Coordinates drawn afterwards count from the centre: (x, y) lands at centre + (x·cos + y·sin,
  // −x·sin + y·cos), which with the screen's downward y turns counter-clockwise. Example: at a
  // quarter turn, (1,0) goes to one pixel above the centre.
  TTurnedDc(HDC dc, TPoint centre, double angle) : FDc(angle != 0 ? dc : nullptr) {
    if (!FDc) return;
    FOldMode = SetGraphicsMode(FDc, GM_ADVANCED);
    GetWorldTransform(FDc, &FOld);
    const double c = std::cos(angle), s = std::sin(angle);
    const XFORM x{static_cast<FLOAT>(c), static_cast<FLOAT>(-s), static_cast<FLOAT>(s), static_cast<FLOAT>(c),
                  static_cast<FLOAT>(centre.X), static_cast<FLOAT>(centre.Y)};
    SetWorldTransform(FDc, &x);
  }
  ~TTurnedDc() {
    if (!FDc) return;
    // The transform is restored before the graphics mode, the reverse of the order in which they
    // were set.
    SetWorldTransform(FDc, &FOld);
    SetGraphicsMode(FDc, FOldMode);
  }
  TTurnedDc(const TTurnedDc&) = delete;
  TTurnedDc& operator=(const TTurnedDc&) = delete;

private:
  HDC FDc;
  XFORM FOld{};
  int FOldMode = 0;
};

// The system's text and metafile functions leave alpha 0 on the pixels they
// draw into a 32-bit bitmap. For its lifetime this keeps the pixels of an
// area of the bitmap aside (only where the system may draw: the cost is the
// area's). With the colour the system draws in (text), the area is first
// filled with a colour far from it, so that afterwards each pixel tells how
// much of the colour it got: that coverage is laid over the kept pixel with
// its alpha. Without one (metafiles), every pixel whose colour the system
// changed becomes opaque and the others get their alpha back.
class TSystemDrawingAlpha {
public:
  TSystemDrawingAlpha(TBitmap* bitmap, const TRect& area, TColor colour = clNone) : FBitmap(bitmap) {
    // Only a 32-bit bitmap is repaired; otherwise the object does nothing.
    if (!FBitmap || FBitmap->BitsPerPixel() != 32) {
      FBitmap = nullptr;
      return;
    }
    // The area is clamped into the bitmap and may end up empty, which leaves nothing to save.
    FLeft = std::clamp(area.Left, 0, FBitmap->Width());
    FRight = std::clamp(area.Right, FLeft, FBitmap->Width());
    FTop = std::clamp(area.Top, 0, FBitmap->Height());
    FBottom = std::clamp(area.Bottom, FTop, FBitmap->Height());
    // Pending system drawing is finished before the pixels are read.
    GdiFlush();
    const size_t rowBytes = static_cast<size_t>(FRight - FLeft) * 4;
    FSaved.resize(rowBytes * static_cast<size_t>(FBottom - FTop));
    FMarked = colour != clNone;
    if (FMarked) {
      FColour[0] = (colour >> 16) & 0xFF, FColour[1] = (colour >> 8) & 0xFF, FColour[2] = colour & 0xFF;
      // Each marker channel is at least 128 away from the colour's, so the division below never
      // divides by zero. Example: a colour with red 200, green 20, blue 20 gives the marker blue
      // 255, green 255, red 0.
      for (int c = 0; c < 3; ++c) FMarker[c] = FColour[c] < 128 ? 255 : 0;
    }
    for (int y = FTop; y < FBottom; ++y) {
      auto* row = static_cast<uint8_t*>(FBitmap->ScanLine(y)) + FLeft * 4;
      std::memcpy(FSaved.data() + rowBytes * (y - FTop), row, rowBytes);
      if (FMarked)
        for (size_t x = 0; x < rowBytes; x += 4) row[x] = FMarker[0], row[x + 1] = FMarker[1], row[x + 2] = FMarker[2];
    }
  }
  ~TSystemDrawingAlpha() {
    if (!FBitmap) return;
    GdiFlush();
    const size_t rowBytes = static_cast<size_t>(FRight - FLeft) * 4;
    for (int y = FTop; y < FBottom; ++y) {
      auto* row = static_cast<uint8_t*>(FBitmap->ScanLine(y)) + FLeft * 4;
      const uint8_t* old = FSaved.data() + rowBytes * (y - FTop);
      for (size_t x = 0; x < rowBytes; x += 4) {
        uint8_t* p = row + x;
        const uint8_t* o = old + x;
        if (!FMarked) {
          const bool changed = p[0] != o[0] || p[1] != o[1] || p[2] != o[2];
          // Without a colour, the pixels the system did not change get their saved alpha back.
          p[3] = changed ? 255 : o[3];
          continue;
        }
        // A pixel still holding the marker was not drawn on and gets its saved value back.
        if (p[0] == FMarker[0] && p[1] == FMarker[1] && p[2] == FMarker[2]) {
          std::memcpy(p, o, 4);
          continue;
        }
        double k = 0;
        for (int c = 0; c < 3; ++c)
          k = std::max(k, std::abs(p[c] - FMarker[c]) / static_cast<double>(std::abs(FColour[c] - FMarker[c])));
        k = std::min(k, 1.0);
        if (k == 0) {
          std::memcpy(p, o, 4);
          continue;
        }
        // The colour is laid over the saved pixel with straight (not premultiplied) colours.
        // Example: coverage 0.5 over an opaque pixel gives the average colour at full alpha; over
        // a transparent pixel it gives the text colour at alpha 128.
        const double a = o[3] / 255.0, out = k + a * (1 - k);
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::lround((FColour[c] * k + o[c] * a * (1 - k)) / out));
        p[3] = static_cast<uint8_t>(std::lround(out * 255));
      }
    }
  }
  TSystemDrawingAlpha(const TSystemDrawingAlpha&) = delete;
  TSystemDrawingAlpha& operator=(const TSystemDrawingAlpha&) = delete;

private:
  TBitmap* FBitmap;
  int FLeft = 0, FTop = 0, FRight = 0, FBottom = 0;
  bool FMarked = false;
  int FColour[3] = {0, 0, 0}, FMarker[3] = {0, 0, 0};  // blue, green, red
  std::vector<uint8_t> FSaved;
};

// The pixel area that a box turned by the angle (radians, the device's
// turn) about the origin covers, grown by the margin.
TRect TurnedArea(const TRect& box, TPoint origin, double angle, int margin) {
  // The margin is added before turning, and one pixel more on each side after it to allow for
  // rounding.
  const TRect grown{box.Left - margin, box.Top - margin, box.Right + margin, box.Bottom + margin};
  if (angle == 0) return grown;
  const double c = std::cos(angle), s = std::sin(angle);
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const TPoint p : {TPoint{grown.Left, grown.Top}, TPoint{grown.Right, grown.Top}, TPoint{grown.Right, grown.Bottom},
                         TPoint{grown.Left, grown.Bottom}}) {
    const double dx = p.X - origin.X, dy = p.Y - origin.Y;
    // Both senses: the area holds the box turned either way round.
    for (const double sign : {1.0, -1.0}) {
      const double x = origin.X + dx * c - sign * dy * s, y = origin.Y + sign * dx * s + dy * c;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  // Coordinates are clamped before the conversion, so a huge box cannot overflow an int.
  const auto clampInt = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
  return {clampInt(std::floor(x0)) - 1, clampInt(std::floor(y0)) - 1, clampInt(std::ceil(x1)) + 1,
          clampInt(std::ceil(y1)) + 1};
}

}  // namespace

// A carriage return starts a new line and a line feed is dropped, so "a\r\nb" and "a\rb" both give
// two lines, "a\nb" gives the one line "ab", and empty text gives one empty line.
std::vector<std::u16string> SplitTextLines(const std::u16string& text) {
  std::vector<std::u16string> lines(1);
  for (char16_t c : text) {
    if (c == u'\n') continue;
    if (c == u'\r')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  return lines;
}

TColor LayoutGripColor() { return GripColour; }

namespace {
int ChosenPixelsPerInch = 0;
}  // namespace

int ScreenPixelsPerInch() {
  // A chosen value wins over the screen's; a screen that reports 0 or less counts as 96.
  if (ChosenPixelsPerInch > 0) return ChosenPixelsPerInch;
  TWindowDc screen(nullptr);
  const int ppi = GetDeviceCaps(screen.Get(), LOGPIXELSY);
  return ppi > 0 ? ppi : 96;
}

// A negative value is stored as 0, which brings back the screen's value.
void SetScreenPixelsPerInch(int pixelsPerInch) { ChosenPixelsPerInch = std::max(pixelsPerInch, 0); }
void SetLayoutGripColor(TColor colour) { GripColour = colour; }

TLayout::TLayout() = default;

TLayout::~TLayout() {
  // The canvas of the bitmap lets go of the clip before the regions go.
  FSurface.reset();
}

std::vector<POINT> TLayout::PointsToPixels(const std::vector<TDoublePoint>& points) const {
  std::vector<POINT> pixels;
  pixels.reserve(points.size());
  for (const TDoublePoint& p : points) pixels.push_back({WorldToPixelX(p.X), WorldToPixelY(p.Y)});
  return pixels;
}

void TLayout::SetWorld(const TDoubleRect& rect) {
  // An unchanged world returns early and the scales are not recomputed.
  if (rect == FMapping.World) return;
  FMapping.World = rect;
  FMapping.ComputeScales();
}

void TLayout::SetViewRect(const TDoubleRect& rect, bool keepAspect) {
  TDoubleRect world;
  // A rectangle that yields no world leaves the mapping as it was.
  if (ViewRectWorld(rect, keepAspect, FMapping.Width, FMapping.Height, world)) SetWorld(world);
}

void TLayout::AttachSurface() {
  if (!FSurface) FSurface = std::make_unique<TAgg2D>();
  // The surface is attached again on each call, since the bitmap may have been recreated.
  FSurface->Attach(FBitmap.get());
}

// Returns whether there is a surface to draw on. Negative sizes are made positive and a zero side
// drops the surface; bitmap sides are at least 2. When the bitmap cannot be made, a 2 by 2 one
// replaces it and the mapping takes that size, so pixel coordinates still match the real bitmap.
bool TLayout::SetPixelSize(int width, int height) {
  width = std::abs(width);
  height = std::abs(height);
  bool result = false;
  if (FBitmapMode) {
    if (width == 0 || height == 0) {
      FSurface.reset();
      FBitmap.reset();
    } else {
      width = std::max(width, 2);
      height = std::max(height, 2);
      if (!FBitmap) FBitmap = std::make_unique<TBitmap>(1, 1, TPixelFormat::pf32bit);
      if (FBitmap->Width() != width || FBitmap->Height() != height || FBitmap->Empty()) {
        try {
          FBitmap->Recreate(width, height, true);
        } catch (const EOutOfResources&) {
          FBitmap = std::make_unique<TBitmap>(1, 1, TPixelFormat::pf32bit);
          FBitmap->Recreate(2, 2, true);
          width = height = 2;
        }
      }
      AttachSurface();
      result = FSurface->Attached();
    }
  } else {
    if (width == 0 || height == 0) {
      FMetafile.reset();
    } else {
      if (!FMetafile) FMetafile = std::make_unique<TMetafile>();
      FMetafile->SetSize(width, height);
      FMetafile->NewCanvas();
      result = true;
    }
  }
  FMapping.Width = width;
  FMapping.Height = height;
  FMapping.ComputeScales();
  SelectClip();
  return result;
}

void TLayout::UseMetafile() {
  // The current pixel size is rebuilt on the other kind of surface.
  FBitmapMode = false;
  FSurface.reset();
  FBitmap.reset();
  SetPixelSize(FMapping.Width, FMapping.Height);
}

void TLayout::UseBitmap() {
  FBitmapMode = true;
  FMetafile.reset();
  SetPixelSize(FMapping.Width, FMapping.Height);
}

// In bitmap mode a missing bitmap is made at 1 by 1 so callers always get one; in metafile mode
// null.
TBitmap* TLayout::Bitmap() {
  if (!FBitmapMode) return nullptr;
  if (!FBitmap) {
    FBitmap = std::make_unique<TBitmap>(1, 1, TPixelFormat::pf32bit);
    FBitmap->Recreate(1, 1, true);
    AttachSurface();
  }
  return FBitmap.get();
}

TMetafile* TLayout::Metafile() {
  if (FBitmapMode) return nullptr;
  if (!FMetafile) {
    FMetafile = std::make_unique<TMetafile>();
    FMetafile->SetSize(1, 1);
  }
  return FMetafile.get();
}

// Either way a surface is made on demand, so the canvas always exists.
TCanvas& TLayout::Canvas() {
  if (FBitmapMode) return Bitmap()->Canvas();
  return Metafile()->Canvas();
}

void TLayout::Clear(uint32_t colour) {
  if (FBitmapMode) {
    Bitmap();
    GdiFlush();
    // The colour's low byte is passed first and its top byte last, as the alpha.
    FSurface->ClearAll(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, colour >> 24);
  } else {
    // In metafile mode clearing starts a new recording.
    Metafile()->NewCanvas();
  }
}

void TLayout::CopyTo(TCanvas& canvas, int x, int y) {
  if (FBitmapMode) {
    if (FBitmap) FBitmap->Draw(canvas, x, y);
    return;
  }
  if (!FMetafile) return;
  // Closing the recording makes the picture; a new recording goes on from it.
  FMetafile->Draw(canvas, {x, y, x + FMapping.Width, y + FMapping.Height});
  // The closed recording is copied and played into the new one, so later drawing continues on top;
  // the clip is selected again on the new canvas.
  TMetafile previous;
  previous.Assign(*FMetafile);
  previous.Draw(FMetafile->NewCanvas(), {0, 0, FMapping.Width, FMapping.Height});
  SelectClip();
}

// The size is in points; with scaleByView it is divided by the view's Sy first. Example: 12 points
// at 96 pixels per inch gives MulDiv(12, 96, 72) = 16 pixels, set as height -16. A weight above
// 400 makes the font bold.
void TLayout::SetFont(const std::string& name, bool scaleByView, bool screenResolution, bool strikeOut,
                      bool underline, bool italic, int weight, double size) {
  if (scaleByView && FMapping.Sy > 0) size /= FMapping.Sy;
  const int ppi = screenResolution ? ScreenPixelsPerInch() : 96;
  // A size that is not finite counts as 1, and the rounded size is kept between 1 and 100000.
  const int64_t rounded = std::clamp<int64_t>(RoundHalfAway(std::isfinite(size) ? size : 1), 1, 100000);
  int pixels = MulDiv(static_cast<int>(rounded), ppi, 72);
  if (pixels < 1) pixels = 1;
  TFont& font = Canvas().Font();
  font.SetName(name);
  font.SetHeight(-pixels);
  TFontStyles style = 0;
  if (weight > 400) style |= fsBold;
  if (italic) style |= fsItalic;
  if (underline) style |= fsUnderline;
  if (strikeOut) style |= fsStrikeOut;
  font.SetStyle(style);
}

void TLayout::SnapToGrid(double& x, double& y) const {
  if (Grid) SnapToGridSpacing(x, y, GridX, GridY);
}

void TLayout::SelectClip() {
  // The region applied is the top of the stack, not the clip being built.
  HRGN clip = FClipStack.empty() ? nullptr : FClipStack.back().Get();
  if (FBitmapMode) {
    if (!FBitmap) return;
    if (FSurface) {
      if (clip)
        ClipSurfaceToRegion(*FSurface, clip);
      else
        FSurface->ResetClipMask();
    }
    // A canvas handle is only created for a real clip; a canvas without a handle has no clip to
    // clear.
    if (clip || FBitmap->Canvas().HandleAllocated()) SelectClipRgn(FBitmap->Canvas().Handle(), clip);
  } else if (FMetafile && FMetafile->Recording()) {
    SelectClipRgn(FMetafile->Canvas().Handle(), clip);
  }
}

void TLayout::PushClip() {
  // The clip built so far goes onto the stack and building continues on a copy of it.
  HRGN copy = CopyRegion(FCurrentClip.Get());
  FClipStack.emplace_back(FCurrentClip.Release());
  FCurrentClip.Reset(copy);
  SelectClip();
}

void TLayout::PopClip() {
  if (!FClipStack.empty()) FClipStack.pop_back();
  // After the pop, building starts again from a copy of the new top, or from nothing when the
  // stack is empty.
  FCurrentClip.Reset(FClipStack.empty() ? nullptr : CopyRegion(FClipStack.back().Get()));
  SelectClip();
}

bool TLayout::UseSystemPath(double penWidth) const {
  // A metafile always uses the system's paths; a bitmap does only for pens under 2 pixels when
  // ThinLinesBySystem is set.
  return !FBitmapMode || (ThinLinesBySystem && PenPixels(penWidth) < 2);
}

void TLayout::ClipToPolygon(const TDoublePoint* points, int count) {
  // The outline is built into the reused FOutline buffer; with PageCollector set it is not added
  // to the clip.
  BuildPathOutline(FMapping, points, count, nullptr, nullptr, 0, FOutline);
  if (!PageCollector) TClipBuilder(FCurrentClip).Take(FOutline);
}

void TLayout::PaintOutline(const TPathOutline& outline, const TOutlinePaint& paint) {
  const int penPixels = PenPixels(paint.Pen.Width);
  if (UseSystemPath(paint.Pen.Width)) {
    TSystemPainter(Canvas(), paint, penPixels, FBitmapMode).Take(outline);
    return;
  }
  if (!FSurface) return;
  // The dash patterns are in pixels of the screen, or of dash scale / 10 when
  // widths are not scaled.
  const double dashUnit = (FMapping.ScaleWidths ? 1 : DashScale / 10) / FMapping.Sx;
  TSurfacePainter(*FSurface, paint, penPixels, dashUnit).Take(outline);
}

void TLayout::DrawOutline(const TPathOutline& outline, const TOutlinePaint& paint) {
  // An empty outline draws nothing; while a clip is being built, outlines are added to the clip
  // and not painted.
  if (outline.Commands.empty()) return;
  if (FClipBuilding) {
    if (!PageCollector) TClipBuilder(FCurrentClip).Take(outline);
    return;
  }
  PaintOutline(outline, paint);
}

void TLayout::DrawPath(const TDoublePoint* points, int count, const TOutlinePaint& paint, double cornerRadius,
                       const bool* curveStarts, const bool* sharpCorners) {
  BuildPathOutline(FMapping, points, count, curveStarts, sharpCorners, cornerRadius, FOutline);
  DrawOutline(FOutline, paint);
}

void TLayout::DrawEllipse(const TDoublePoint corners[4], double startAngle, bool closed, double sweep,
                          TDoublePoint origin, double angle, const TOutlinePaint& paint) {
  EllipseOutline(FMapping, corners, startAngle, sweep, closed, origin, angle, FOutline);
  DrawOutline(FOutline, paint);
}

// The pixels are rows of blue, green, red, alpha with straight alpha, width by height, scaled to
// fill the target.
void TLayout::BlendImage(const uint8_t* pixels, int width, int height, const TRect& target) {
  if (width < 1 || height < 1 || target.IsEmpty()) return;
  if (!FBitmapMode) {
    // A metafile surface: the image with its alpha through the system.
    TBitmap bitmap(width, height, TPixelFormat::pf32bit);
    for (int y = 0; y < height; ++y) {
      auto* out = static_cast<uint8_t*>(bitmap.ScanLine(y));
      const uint8_t* in = pixels + static_cast<size_t>(y) * width * 4;
      for (int x = 0; x < width; ++x, in += 4, out += 4) {
        // Premultiplied, as the system's blending wants it.
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(in[c] * in[3] / 255);
        out[3] = in[3];
      }
    }
    GdiFlush();
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(Canvas().Handle(), target.Left, target.Top, target.Width(), target.Height(), bitmap.Canvas().Handle(),
               0, 0, width, height, blend);
    return;
  }
  TBitmap* surface = Bitmap();
  if (!surface || surface->BitsPerPixel() != 32) return;
  GdiFlush();
  const int left = std::max(target.Left, 0), top = std::max(target.Top, 0);
  const int right = std::min(target.Right, surface->Width()), bottom = std::min(target.Bottom, surface->Height());
  if (left >= right || top >= bottom) return;
  HRGN clip = SelectedClip();
  // Each target pixel samples the picture at its centre. Example: a 2-pixel-wide picture on a
  // 4-pixel target gives fx 0.5, and target column 1 samples at 0.25: a quarter of pixel 1, three
  // quarters of pixel 0.
  const double fx = static_cast<double>(width) / target.Width(), fy = static_cast<double>(height) / target.Height();
  const bool same = width == target.Width() && height == target.Height();
  for (int y = top; y < bottom; ++y) {
    auto* row = static_cast<uint8_t*>(surface->ScanLine(y));
    const double sy = (y - target.Top + 0.5) * fy - 0.5;
    const int y0 = std::clamp(static_cast<int>(std::floor(sy)), 0, height - 1), y1 = std::min(y0 + 1, height - 1);
    const double wy = std::clamp(sy - std::floor(sy), 0.0, 1.0);
    for (int x = left; x < right; ++x) {
      // The selected clip region is tested pixel by pixel.
      if (clip && !PtInRegion(clip, x, y)) continue;
      uint8_t s[4];
      if (same) {
        std::memcpy(s, pixels + (static_cast<size_t>(y - target.Top) * width + (x - target.Left)) * 4, 4);
      } else {
        const double sx = (x - target.Left + 0.5) * fx - 0.5;
        const int x0 = std::clamp(static_cast<int>(std::floor(sx)), 0, width - 1), x1 = std::min(x0 + 1, width - 1);
        const double wx = std::clamp(sx - std::floor(sx), 0.0, 1.0);
        const uint8_t* p00 = pixels + (static_cast<size_t>(y0) * width + x0) * 4;
        const uint8_t* p10 = pixels + (static_cast<size_t>(y0) * width + x1) * 4;
        const uint8_t* p01 = pixels + (static_cast<size_t>(y1) * width + x0) * 4;
        const uint8_t* p11 = pixels + (static_cast<size_t>(y1) * width + x1) * 4;
        // Colours weighted by their alpha, so that transparent neighbours
        // lend no colour.
        double a = 0, c[3] = {0, 0, 0};
        const double w[4] = {(1 - wx) * (1 - wy), wx * (1 - wy), (1 - wx) * wy, wx * wy};
        const uint8_t* ps[4] = {p00, p10, p01, p11};
        for (int k = 0; k < 4; ++k) {
          const double pa = w[k] * ps[k][3];
          a += pa;
          for (int i = 0; i < 3; ++i) c[i] += pa * ps[k][i];
        }
        s[3] = static_cast<uint8_t>(std::lround(a));
        for (int i = 0; i < 3; ++i) s[i] = a > 0 ? static_cast<uint8_t>(std::clamp(c[i] / a, 0.0, 255.0)) : 0;
      }
      if (s[3] == 0) continue;
      uint8_t* d = row + x * 4;
      if (s[3] == 255) {
        std::memcpy(d, s, 4);
        continue;
      }
      // Straight-colour over operator. Example: source alpha 0.5 over an opaque pixel gives alpha
      // 1 and an even mix of the two colours.
      const double sa = s[3] / 255.0, da = d[3] / 255.0;
      const double out = sa + da - sa * da;
      const double k = out > 0 ? sa / out : 0;
      for (int i = 0; i < 3; ++i) d[i] = static_cast<uint8_t>(k * s[i] + (1 - k) * d[i]);
      d[3] = static_cast<uint8_t>(out * 255);
    }
  }
}

void TLayout::DrawTurnedImage(const TPngObject& picture, const TRect& box, TDoublePoint origin, double angle) {
  if (picture.Width() < 1 || picture.Height() < 1) return;
  // The frame in world units, its scales (world units per picture pixel),
  // then the frame turned about the origin.
  const double x0 = PixelToWorldX(box.Left), y0 = PixelToWorldY(box.Top);
  const double x1 = PixelToWorldX(box.Right), y1 = PixelToWorldY(box.Bottom);
  // The scales are world units per picture pixel, so the scaled picture fills the frame.
  const double scaleX = (x1 - x0) / picture.Width(), scaleY = (y0 - y1) / picture.Height();
  const TDoublePoint frame[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  TDoubleRect bounds;
  for (int i = 0; i < 4; ++i) {
    const TDoublePoint p = RotatePoint(frame[i], origin, -angle);
    if (i == 0) bounds = {p.X, p.Y, p.X, p.Y};
    IncludePoint(bounds, p);
  }
  // The picture is scaled and turned by -angle; its target is the rectangle around the turned
  // frame.
  const std::unique_ptr<TPngObject> image = ScaledTurnedImage(picture, scaleX, scaleY, -angle, false);
  if (image->Empty()) return;
  const std::vector<uint8_t> pixels = PngToBgra(*image);
  BlendImage(pixels.data(), image->Width(), image->Height(),
             {WorldToPixelX(bounds.X0), WorldToPixelY(bounds.Y1), WorldToPixelX(bounds.X1), WorldToPixelY(bounds.Y0)});
}

int TLayout::LineHeight(bool noPrefix) {
  RECT r{0, 0, 0, 0};
  ::DrawTextW(Canvas().Handle(), W(u"Ay"), 2, &r, DT_CALCRECT | DT_SINGLELINE | (noPrefix ? DT_NOPREFIX : 0));
  // The height of "Ay" (a capital and a descender) in the current font, in pixels.
  return r.bottom - r.top;
}

int TLayout::TextOverhangLeft(const std::u16string& line) {
  if (line.empty()) return 0;
  ABC abc{};
  if (!GetCharABCWidthsW(Canvas().Handle(), line.front(), line.front(), &abc)) return 0;
  // Only a glyph reaching out of its cell overhangs; a positive bearing is
  // room inside the advance (a space is all bearing).
  return std::min(abc.abcA, 0);
}

int TLayout::TextOverhangRight(const std::u16string& line) {
  if (line.empty()) return 0;
  ABC abc{};
  if (!GetCharABCWidthsW(Canvas().Handle(), line.back(), line.back(), &abc)) return 0;
  return std::min(abc.abcC, 0);
}

void TLayout::DrawPlainText(const TRect& box, bool noPrefix, TPoint origin, double angle,
                            const std::vector<std::u16string>& lines) {
  TCanvas& canvas = Canvas();
  HDC dc = canvas.Handle();
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  const int lineHeight = LineHeight(noPrefix);
  int overhang = 0;
  // The most negative overhang of all lines shifts every line left by that much.
  for (const auto& line : lines) overhang = std::min(overhang, TextOverhangLeft(line));
  const UINT format = DT_SINGLELINE | DT_NOCLIP | (noPrefix ? DT_NOPREFIX : 0);
  // The pixels the text may touch: its lines (as wide as the widest, as
  // high as all of them, a line around them), turned with the text.
  const int margin = lineHeight + 2;
  int textWidth = box.Width();
  for (const auto& line : lines) {
    RECT r{0, 0, 0, 0};
    ::DrawTextW(dc, W(line), static_cast<int>(line.size()), &r, DT_CALCRECT | format);
    textWidth = std::max(textWidth, static_cast<int>(r.right - r.left));
  }
  const TRect lineArea{box.Left + overhang, box.Top, box.Left + textWidth,
                       std::max(box.Bottom, box.Top + static_cast<int>(lines.size()) * lineHeight)};
  // A font colour with its top byte set is not a plain colour, so the repair only marks changed
  // pixels opaque; with a plain colour it measures coverage.
  TSystemDrawingAlpha alpha(FBitmapMode ? FBitmap.get() : nullptr, TurnedArea(lineArea, origin, angle, margin),
                            (canvas.Font().Color() & 0xFF000000) ? clNone : canvas.Font().Color());
  // Turned: the box is drawn relative to the origin.
  const TTurnedDc turn(dc, origin, angle);
  // With a turn, coordinates count from the origin, as TTurnedDc expects.
  const TRect b = angle != 0 ? TRect{box.Left - origin.X, box.Top - origin.Y, box.Right - origin.X, box.Bottom - origin.Y}
                             : box;
  for (size_t i = 0; i < lines.size(); ++i) {
    RECT r{b.Left + overhang, b.Top + static_cast<int>(i) * lineHeight, b.Right,
           b.Top + static_cast<int>(i + 1) * lineHeight};
    ::DrawTextW(dc, W(lines[i]), static_cast<int>(lines[i].size()), &r, format);
  }
  if (FBitmapMode) GdiFlush();
}

void TLayout::DrawGlowingText(const TRect& box, bool noPrefix, TColor glowColour, int glowRadius, TPoint origin,
                              double angle, const std::vector<std::u16string>& lines) {
  const int g = glowRadius;
  // Metafile mode, an empty box or a bitmap too large for ImageSizeAllowed all fall back to plain
  // text without a glow.
  if (!FBitmapMode || box.IsEmpty()) {
    DrawPlainText(box, noPrefix, origin, angle, lines);
    return;
  }
  // The lines may reach beyond the box (they are not clipped): the glow's
  // bitmap holds all of them.
  const int lineHeight = LineHeight(noPrefix);
  int textWidth = box.Width();
  for (const auto& line : lines) {
    RECT r{0, 0, 0, 0};
    std::u16string buffer = line;
    ::DrawTextW(Canvas().Handle(), W(buffer.data()), static_cast<int>(buffer.size()), &r,
                DT_CALCRECT | DT_SINGLELINE | (noPrefix ? DT_NOPREFIX : 0));
    textWidth = std::max(textWidth, static_cast<int>(r.right - r.left));
  }
  const int textHeight = std::max(box.Height(), static_cast<int>(lines.size()) * lineHeight);
  const TRect area{box.Left, box.Top, box.Left + textWidth, box.Top + textHeight};
  const int width = area.Width() + 2 * g, height = area.Height() + 2 * g;
  if (!ImageSizeAllowed(width, height)) {
    DrawPlainText(box, noPrefix, origin, angle, lines);
    return;
  }
  TCanvas& canvas = Canvas();
  HFONT font = canvas.Font().Handle();
  const TColor textColour = canvas.Font().Color();
  int overhang = 0;
  for (const auto& line : lines) overhang = std::min(overhang, TextOverhangLeft(line));
  const UINT format = DT_SINGLELINE | DT_NOCLIP | (noPrefix ? DT_NOPREFIX : 0);

  // The lines and their glows on a transparent bitmap of the box grown by g.
  TBitmap glow(width, height, TPixelFormat::pf32bit);
  // All bytes 0: fully transparent.
  for (int y = 0; y < height; ++y) std::memset(glow.ScanLine(y), 0, static_cast<size_t>(width) * 4);
  {
    const TMemoryDc memory(CreateCompatibleDC(nullptr));
    if (!memory) return;
    HDC dc = memory.Get();
    HGDIOBJ oldBitmap = SelectObject(dc, glow.Handle());
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetTextColor(dc, static_cast<COLORREF>(textColour & 0xFFFFFF));
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < lines.size(); ++i) {
      RECT r{g + overhang, g + static_cast<int>(i) * lineHeight, g + area.Width(),
             g + static_cast<int>(i + 1) * lineHeight};
      // With PlainTextToo the text itself is drawn into the glow bitmap with its own alpha repair;
      // otherwise only the glow is drawn.
      if (PlainTextToo) {
        const TSystemDrawingAlpha alpha(&glow, {0, 0, width, height}, (textColour & 0xFF000000) ? clNone : textColour);
        std::u16string buffer = lines[i];
        ::DrawTextW(dc, W(buffer.data()), static_cast<int>(buffer.size()), &r, format);
      }
      GdiFlush();
      DrawGlowText(glow, lines[i], {r.left, r.top, r.right, r.bottom}, glowColour, g, 0, format, font);
    }
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
  }

  // The glow laid over transparent pixels leaves their colour weighted by
  // its coverage; the picture blends straight colours.
  GdiFlush();
  for (int y = 0; y < height; ++y) {
    // Example: a pixel of alpha 128 with a stored channel of 64 becomes 127.
    auto* p = static_cast<uint8_t*>(glow.ScanLine(y));
    for (int x = 0; x < width; ++x, p += 4)
      if (p[3] != 0 && p[3] != 255)
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min(255, p[c] * 255 / p[3]));
  }

  if (angle == 0) {
    // Unturned, the bitmap is laid over the layout as it is.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
      std::memcpy(pixels.data() + static_cast<size_t>(y) * width * 4, glow.ScanLine(y), static_cast<size_t>(width) * 4);
    // The bitmap is blended over the box grown by g on every side.
    BlendImage(pixels.data(), width, height, {area.Left - g, area.Top - g, area.Right + g, area.Bottom + g});
    return;
  }
  // A picture on the box grown by g, turned about the origin.
  TPngObject picture;
  BitmapToPng(glow, picture);
  DrawTurnedImage(picture, {area.Left - g, area.Top - g, area.Right + g, area.Bottom + g},
                  {PixelToWorldX(origin.X), PixelToWorldY(origin.Y)}, angle);
}

// The corners may be in any order: the larger world y becomes the top pixel row.
void TLayout::DrawText(TDoublePoint corner1, TDoublePoint corner2, bool noPrefix, TColor glowColour, int glowRadius,
                       TDoublePoint origin, double angle, const std::u16string& text) {
  const int x0 = WorldToPixelX(std::min(corner1.X, corner2.X)), x1 = WorldToPixelX(std::max(corner1.X, corner2.X));
  const int y0 = WorldToPixelY(std::max(corner1.Y, corner2.Y)), y1 = WorldToPixelY(std::min(corner1.Y, corner2.Y));
  const TRect box{x0, y0, x1, y1};
  const TPoint o{WorldToPixelX(origin.X), WorldToPixelY(origin.Y)};
  const std::vector<std::u16string> lines = SplitTextLines(text);
  // A glow is drawn only with a glow colour and a positive radius.
  if (glowColour != clNone && glowRadius > 0)
    DrawGlowingText(box, noPrefix, glowColour, glowRadius, o, angle, lines);
  else
    DrawPlainText(box, noPrefix, o, angle, lines);
}

void TLayout::DrawMetafile(TMetafile& metafile, TDoublePoint origin, double angle, const TDoubleRect& position) {
  TCanvas& canvas = Canvas();
  HDC dc = canvas.Handle();
  const int x = WorldToPixelX(std::min(position.X0, position.X1));
  const int y = WorldToPixelY(std::max(position.Y0, position.Y1));
  // The width and height in pixels, using the mapping's world units per pixel.
  const int w = static_cast<int>(RoundHalfAway(std::fabs(position.Width()) / FMapping.Sx));
  const int h = static_cast<int>(RoundHalfAway(std::fabs(position.Height()) / FMapping.Sy));
  const TPoint o = angle != 0 ? TPoint{WorldToPixelX(origin.X), WorldToPixelY(origin.Y)} : TPoint{0, 0};
  if (FBitmapMode && angle != 0 && w > 0 && h > 0 && ImageSizeAllowed(w, h)) {
    // The system turns the text of a metafile but not its pictures (they
    // come out stretched over the turned box): the metafile is played
    // unturned into a picture of its own, which is turned as pictures are.
    // Played on black and on white, the two results give each pixel's
    // coverage and colour, whatever the metafile draws.
    TBitmap played(w, h, TPixelFormat::pf32bit), onWhite(w, h, TPixelFormat::pf32bit);
    for (int row = 0; row < h; ++row) {
      std::memset(played.ScanLine(row), 0, static_cast<size_t>(w) * 4);
      std::memset(onWhite.ScanLine(row), 0xFF, static_cast<size_t>(w) * 4);
    }
    metafile.Draw(played.Canvas(), {0, 0, w, h});
    metafile.Draw(onWhite.Canvas(), {0, 0, w, h});
    GdiFlush();
    for (int row = 0; row < h; ++row) {
      auto* dark = static_cast<uint8_t*>(played.ScanLine(row));
      const auto* light = static_cast<const uint8_t*>(onWhite.ScanLine(row));
      for (int col = 0; col < w; ++col, dark += 4, light += 4) {
        int alpha = 0;
        // On black a pixel becomes alpha·colour and on white alpha·colour + (1 − alpha)·255, so
        // the difference gives the alpha and dividing the black result by it gives the colour.
        // Example: half-covered black ink reads 0 and 128, giving alpha 127 and colour 0.
        for (int c = 0; c < 3; ++c) alpha = std::max(alpha, 255 - (light[c] - dark[c]));
        alpha = std::clamp(alpha, 0, 255);
        for (int c = 0; c < 3; ++c) dark[c] = alpha ? static_cast<uint8_t>(std::min(255, dark[c] * 255 / alpha)) : 0;
        dark[3] = static_cast<uint8_t>(alpha);
      }
    }
    TPngObject picture;
    BitmapToPng(played, picture);
    DrawTurnedImage(picture, {x, y, x + w, y + h}, origin, angle);
    return;
  }
  // Two pixels of margin around the box; without a colour, every changed pixel becomes opaque.
  TSystemDrawingAlpha alpha(FBitmapMode ? FBitmap.get() : nullptr, {x - 2, y - 2, x + w + 2, y + h + 2});
  const TTurnedDc turn(dc, o, angle);
  // Unturned, o is (0,0) and the box stays in absolute pixels.
  metafile.Draw(canvas, {x - o.X, y - o.Y, x - o.X + w, y - o.Y + h});
  if (FBitmapMode) GdiFlush();
}

void TLayout::DrawGrid(int clientWidth, int clientHeight) {
  if (!FBitmapMode || !Grid || !FBitmap || GridX <= 0 || GridY <= 0) return;
  // Grid dots are drawn only when cells are at least 5 pixels wide and more than 4 pixels high.
  if (GridX / FMapping.Sx < 5 || GridY / FMapping.Sy <= 4) return;
  GdiFlush();
  const int w = std::min(clientWidth, FBitmap->Width()), h = std::min(clientHeight, FBitmap->Height());
  // The first column is the first grid line at or right of the left edge; the first row the first
  // at or below the top, since world y falls downward on screen.
  const double firstX = std::ceil(PixelToWorldX(0) / GridX) * GridX;
  const double firstY = std::floor(PixelToWorldY(0) / GridY) * GridY;
  for (double gy = firstY;; gy -= GridY) {
    const int row = WorldToPixelY(gy);
    // Rows grow as gy falls, so the walk ends at the first row below the bitmap; rows above it are
    // skipped.
    if (row >= h) break;
    if (row < 0) continue;
    auto* line = static_cast<uint8_t*>(FBitmap->ScanLine(row));
    for (double gx = firstX;; gx += GridX) {
      const int column = WorldToPixelX(gx);
      if (column >= w) break;
      if (column < 0) continue;
      uint8_t* p = line + column * 4;
      // Each dot inverts towards contrast: a channel of 128 or more becomes 0, otherwise 255.
      for (int c = 0; c < 3; ++c) p[c] = p[c] >= 128 ? 0 : 255;
    }
  }
}

namespace {

void GripColours(TAgg2D& s, bool filled) {
  const TColor c = LayoutGripColor();
  s.RemoveAllDashes();
  s.UseDashedStroke(false);
  s.LineWidth(LayoutGripPenWidth);
  // The colour's low byte goes first, as red.
  s.LineColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255);
  if (filled) s.FillColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, 255);
}

// The canvas with the grips' outline pen and a clear brush.
TCanvas& GripCanvas(TCanvas& c) {
  c.Pen().SetColor(LayoutGripColor());
  c.Pen().SetWidth(LayoutGripPenWidth);
  c.Pen().SetStyle(TPenStyle::psSolid);
  c.Brush().SetStyle(TBrushStyle::bsClear);
  return c;
}

}  // namespace

// Grips are drawn on the anti-aliasing surface, on pixel centres so that their
// one-pixel outlines stay sharp; in metafile mode with the canvas.
void TLayout::DrawGripSquare(double x, double y) {
  const int px = WorldToPixelX(x), py = WorldToPixelY(y), h = LayoutGripHalfSize;
  if (FBitmapMode && Bitmap() && FSurface) {
    TAgg2D& s = *FSurface;
    GripColours(s, false);
    s.ResetPath();
    // The half-pixel offsets put the path on pixel centres, so the one-pixel outline covers whole
    // pixels from px - h to px + h.
    s.MoveTo(px - h + 0.5, py - h + 0.5);
    s.HorLineTo(px + h + 0.5);
    s.VerLineTo(py + h + 0.5);
    s.HorLineTo(px - h + 0.5);
    s.ClosePolygon();
    s.DrawPath(TAgg2D::StrokeOnly);
    return;
  }
  TCanvas& c = GripCanvas(Canvas());
  // The canvas rectangle excludes its right and bottom edge, hence the + 1.
  c.Rectangle(px - h, py - h, px + h + 1, py + h + 1);
}

void TLayout::DrawGripFilled(double x, double y) {
  const int px = WorldToPixelX(x), py = WorldToPixelY(y), h = LayoutGripHalfSize;
  if (FBitmapMode && Bitmap() && FSurface) {
    TAgg2D& s = *FSurface;
    GripColours(s, true);
    s.ResetPath();
    // A fill covers pixel areas, so no half-pixel offset is used here.
    s.MoveTo(px - h, py - h);
    s.HorLineTo(px + h + 1);
    s.VerLineTo(py + h + 1);
    s.HorLineTo(px - h);
    s.ClosePolygon();
    s.DrawPath(TAgg2D::FillOnly);
    return;
  }
  TCanvas& c = Canvas();
  c.Brush().SetColor(LayoutGripColor());
  c.FillRect({px - h, py - h, px + h + 1, py + h + 1});
}

void TLayout::DrawGripCircle(double x, double y) {
  // The circle's radius is one pixel larger than the square's half size.
  const int px = WorldToPixelX(x), py = WorldToPixelY(y), r = LayoutGripHalfSize + 1;
  if (FBitmapMode && Bitmap() && FSurface) {
    TAgg2D& s = *FSurface;
    GripColours(s, false);
    // k is the usual control distance of a cubic Bézier quarter circle of radius r.
    const double cx = px + 0.5, cy = py + 0.5, k = 0.5522847498 * r;
    s.ResetPath();
    s.MoveTo(cx + r, cy);
    s.CubicCurveTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
    s.CubicCurveTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
    s.CubicCurveTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
    s.CubicCurveTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
    s.ClosePolygon();
    s.DrawPath(TAgg2D::StrokeOnly);
    return;
  }
  TCanvas& c = GripCanvas(Canvas());
  c.Ellipse({px - r, py - r, px + r + 1, py + r + 1});
}

void TLayout::DrawGripDiamond(double x, double y) {
  const int px = WorldToPixelX(x), py = WorldToPixelY(y), h = LayoutGripHalfSize;
  if (FBitmapMode && Bitmap() && FSurface) {
    TAgg2D& s = *FSurface;
    GripColours(s, false);
    const double cx = px + 0.5, cy = py + 0.5;
    s.ResetPath();
    s.MoveTo(cx, cy - h);
    s.LineTo(cx + h, cy);
    s.LineTo(cx, cy + h);
    s.LineTo(cx - h, cy);
    s.ClosePolygon();
    s.DrawPath(TAgg2D::StrokeOnly);
    return;
  }
  TCanvas& c = GripCanvas(Canvas());
  // The canvas draws the diamond on whole pixels, without the half-pixel offset.
  c.Polygon({{px, py - h}, {px + h, py}, {px, py + h}, {px - h, py}});
}

// The order written here is the order Load reads; the grip colour is shared by all layouts but
// stored with each one.
void TLayout::Store(TODB& odb) {
  odb.WriteInteger(FMapping.Width);
  odb.WriteInteger(FMapping.Height);
  odb.WriteDouble(FMapping.World.X0);
  odb.WriteDouble(FMapping.World.Y0);
  odb.WriteDouble(FMapping.World.X1);
  odb.WriteDouble(FMapping.World.Y1);
  odb.WriteInteger(LayoutGripColor());
  odb.WriteDouble(DashScale);
}

void TLayout::Load(TODB& odb, int classVersion) {
  const int32_t width = odb.ReadInteger();
  const int32_t height = odb.ReadInteger();
  TDoubleRect world;
  world.X0 = odb.ReadDouble();
  world.Y0 = odb.ReadDouble();
  world.X1 = odb.ReadDouble();
  world.Y1 = odb.ReadDouble();
  const int32_t grip = odb.ReadInteger();
  // Layouts before version 4 stored no dash scale and get 1.
  const double dashScale = classVersion >= 4 ? odb.ReadDouble() : 1.0;
  // The pixel size is taken as stored; the surface is made when it is sized.
  FMapping.Width = width;
  FMapping.Height = height;
  FMapping.World = world;
  FMapping.ComputeScales();
  // Loading sets the grip colour for all layouts.
  SetLayoutGripColor(grip);
  DashScale = dashScale;
}
