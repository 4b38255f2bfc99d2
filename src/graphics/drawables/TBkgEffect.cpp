/*
 * A background effect, the shadow or glow behind another drawable called its owner. The effect
 * frames the owner's bounds, widened by the radius, with four points. To render its image it draws
 * the owner through a TBkgEffectLayout. That layout turns each outline it is given into a blurred
 * soft shape, shaded from colour 1 to colour 2, and collects these in an accumulation bitmap. It
 * also draws texts in colour 1 with the radius as their glow. Result then puts the texts over the
 * collected shapes. Store writes the radius, colours and points, and Load reads them back
 * according to the stored class version.
 */
#include "TBkgEffect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "TSurfacePainter.h"
#include "classlib/TBitmap.h"
#include "common/Numbers.h"
#include "core/ImageSize.h"
#include "graphics/ImageOperations.h"
#include "graphics/TAgg2D.h"
#include "odb/TODB.h"

namespace {

// Colours keep red in the low byte and blue in bits 16 to 23.
uint8_t Red(uint32_t c) { return c & 0xFF; }
uint8_t Green(uint32_t c) { return (c >> 8) & 0xFF; }
uint8_t Blue(uint32_t c) { return (c >> 16) & 0xFF; }

std::unique_ptr<TPngObject> BitmapImage(const TBitmap& bitmap) {
  auto image = std::make_unique<TPngObject>();
  BitmapToPng(bitmap, *image);
  return image;
}

}  // namespace

// ---- The effect.

TBkgEffect::TBkgEffect() {
  // Both fill colours start as the same grey, equal in all three channels.
  Colours()[0] = 0x202020;
  Colours()[1] = 0x202020;
}

void TBkgEffect::SetRadius(double radius) {
  // Everything between BeginChange and EndChange shares one recorder. The frame is refit because
  // its size depends on the radius.
  TDrawableHost* recorder = BeginChange();
  Assign(recorder, FRadius, radius);
  ReleaseCaches();
  FitToOwner();
  EndChange(recorder);
}

int32_t TBkgEffect::Colour(int which) const {
  // Colour 2 is fill colour 1, and any other number reads fill colour 0.
  return static_cast<int32_t>(FillColour(which == 2 ? 1 : 0));
}

void TBkgEffect::SetColour(int which, int32_t colour) {
  // Only colours 1 and 2 can be set; other numbers are silently ignored.
  if (which != 1 && which != 2) return;
  TDrawableHost* recorder = BeginChange();
  Assign(recorder, Colours()[which == 2 ? 1 : 0], static_cast<uint32_t>(colour));
  ReleaseCaches();
  EndChange(recorder);
}

void TBkgEffect::FitToOwner() {
  if (!FOwner) return;
  TDoubleRect b;
  FOwner->GetBounds(false, b);
  const double r = FRadius;
  // The points run (X0, Y1), (X1, Y1), (X1, Y0), (X0, Y0). For example, bounds 0..10 by 0..5 with
  // r = 2 give (-2, 7), (12, 7), (12, -3), (-2, -3).
  SetPointCount(4);
  SetPointRaw(0, b.X0 - r, b.Y1 + r);
  SetPointRaw(1, b.X1 + r, b.Y1 + r);
  SetPointRaw(2, b.X1 + r, b.Y0 - r);
  SetPointRaw(3, b.X0 - r, b.Y0 - r);
  // The cached image no longer matches the new frame.
  DropDisplayImage();
}

TDrawable* TBkgEffect::GetRoot() { return FOwner ? FOwner->GetRoot() : this; }

std::unique_ptr<TPngObject> TBkgEffect::RenderDisplayImage(bool) {
  // With no owner, no owner points or no frame, the image is a single transparent pixel.
  if (!FOwner || FOwner->PointCount() == 0 || PointCount() < 4)
    return std::make_unique<TPngObject>(COLOR_RGBALPHA, 8, 1, 1);
  TDoubleRect bounds;
  TDrawable::GetBounds(false, bounds);
  // Pixel sizes are rounded and clamped to between 1 and 2^30 before the halving below.
  int w = static_cast<int>(std::clamp<int64_t>(RoundHalfAway(bounds.Width() * ScaleX()), 1, 1 << 30));
  int h = static_cast<int>(std::clamp<int64_t>(RoundHalfAway(bounds.Height() * ScaleY()), 1, 1 << 30));
  // An effect beyond the image limits is drawn coarser.
  while (!ImageSizeAllowed(w, h)) w = std::max(1, w / 2), h = std::max(1, h / 2);
  TBkgEffectLayout layout;
  layout.SetPixelSize(w, h);
  layout.SetWorld(bounds);
  layout.Radius = FRadius;
  layout.Colour1 = FillColour(0);
  layout.Colour2 = FillColour(1);
  TDrawableHost* control = GetControl();
  // Without a control, plain text is always glowed too.
  layout.PlainTextToo = !control || control->PlainTextUnderGlows();
  // The layout starts fully transparent. The owner's Draw then reaches this layout's own
  // PaintOutline and DrawText.
  layout.Clear(0);
  FOwner->Draw(layout, false);
  return layout.Result();
}

void TBkgEffect::Store(TODB& odb) {
  // The order written here must match what Load reads for the current version.
  odb.WriteDouble(FRadius);
  for (int i = 0; i < 4; ++i) odb.WriteInteger(static_cast<int32_t>(FillColour(i)));
  odb.WriteInteger(PointCount());
  for (const TDoublePoint& p : Points()) {
    odb.WriteDouble(p.X);
    odb.WriteDouble(p.Y);
  }
}

void TBkgEffect::Load(TODB& odb, int classVersion) {
  // Versions before 62 stored the radius as an integer. A NaN, infinite or negative radius becomes
  // 0, and a larger one is capped at MaxShadowRadius.
  FRadius = classVersion < 62 ? odb.ReadInteger() : odb.ReadDouble();
  if (!std::isfinite(FRadius) || FRadius < 0) FRadius = 0;
  FRadius = std::min(FRadius, MaxShadowRadius);
  if (classVersion > 58)
    for (int i = 0; i < 4; ++i) Colours()[static_cast<size_t>(i)] = static_cast<uint32_t>(odb.ReadInteger());
  if (classVersion > 41) {
    const int32_t count = odb.ReadInteger();
    // A negative count marks the data as damaged.
    if (count < 0) odb.RaiseDamaged();
    std::vector<TDoublePoint> points;
    // One by one, so that a count the data cannot hold ends in a short read.
    for (int32_t i = 0; i < count; ++i) {
      const double x = odb.ReadDouble();
      const double y = odb.ReadDouble();
      points.push_back({x, y});
    }
    // The loaded points replace the whole point list.
    SetPointCount(static_cast<int>(points.size()));
    for (size_t i = 0; i < points.size(); ++i) SetPointRaw(static_cast<int>(i), points[i].X, points[i].Y);
  }
  // Versions 44 to 53 hold a compressed block, and version 54 holds a plain block; both are read
  // and discarded.
  if (classVersion >= 44 && classVersion < 54) odb.SkipCompressed();
  if (classVersion == 54) {
    TMemoryStream dropped;
    odb.ReadBlock(dropped);
  }
  ReleaseCaches();
}

// ---- The layout of soft shapes.

void TBkgEffectLayout::PaintOutline(const TPathOutline& outline, const TOutlinePaint& paint) {
  // The shape's own pen counts as one unit wide.
  TOutlinePaint thin = paint;
  thin.Pen.Width = 1;
  // When the system path serves this width, the base layout draws the outline. Otherwise the path
  // goes to the anti-aliased surface and becomes a soft shape.
  if (UseSystemPath(thin.Pen.Width)) return TLayout::PaintOutline(outline, thin);
  TAgg2D* surface = Surface();
  if (!surface) return;
  TSurfacePainter::SetPath(*surface, outline);
  GatherSoftShape();
}

void TBkgEffectLayout::GatherSoftShape() {
  TAgg2D* surface = Surface();
  TBitmap* own = Bitmap();
  // Only a 32-bit bitmap attached to the surface can be worked on byte by byte.
  if (!surface || !surface->Attached() || !own || own->BitsPerPixel() != 32) return;
  // The radius is converted to pixels and capped at four times the surface's largest blur; a
  // non-finite value becomes 0.
  const double r = std::isfinite(Radius / Sx()) ? std::clamp(Radius / Sx(), 0.0, 4.0 * TAgg2D::MaxBlurRadius) : 0.0;
  const TDoubleRect box = surface->PathBoundingBox();
  if (!(box.X0 <= box.X1 && box.Y0 <= box.Y1)) return;
  // The margin leaves room for the stroke and the blur. For r = 3.2 the margin is 5, so a box
  // starting at x = 10.4 gives left = 10 - 5 = 5.
  const int margin = static_cast<int>(std::ceil(r)) + 1;
  const auto clampX = [&](double v) { return static_cast<int>(std::clamp(v, 0.0, Width() - 1.0)); };
  const auto clampY = [&](double v) { return static_cast<int>(std::clamp(v, 0.0, Height() - 1.0)); };
  const int left = clampX(std::floor(box.X0) - margin), right = clampX(std::ceil(box.X1) + margin);
  const int top = clampY(std::floor(box.Y0) - margin), bottom = clampY(std::ceil(box.Y1) + margin);
  // A shape lying wholly outside the bitmap, margin included, leaves everything untouched.
  if (box.X1 < -margin || box.Y1 < -margin || box.X0 > Width() + margin || box.Y0 > Height() + margin) return;
  const size_t span = static_cast<size_t>(right - left + 1) * 4;

  // What the layout holds there (texts drawn before) is kept aside.
  std::vector<uint8_t> saved(span * static_cast<size_t>(bottom - top + 1));
  // The region is saved and cleared, so the shape is drawn on transparency and earlier texts can
  // be put back afterwards.
  for (int y = top; y <= bottom; ++y) {
    uint8_t* row = static_cast<uint8_t*>(own->ScanLine(y)) + left * 4;
    std::memcpy(saved.data() + span * (y - top), row, span);
    std::memset(row, 0, span);
  }
  // The shape, opaque, then at half opacity.
  surface->RemoveAllDashes();
  surface->UseDashedStroke(false);
  // A stroke r wide around the fill enlarges the shape by r / 2 on every side.
  surface->LineWidth(r);
  surface->LineColor(Red(Colour1), Green(Colour1), Blue(Colour1), 255);
  surface->FillColor(Red(Colour1), Green(Colour1), Blue(Colour1), 255);
  surface->DrawPath(r > 0 ? TAgg2D::FillAndStroke : TAgg2D::FillOnly);
  for (int y = top; y <= bottom; ++y) {
    uint8_t* row = static_cast<uint8_t*>(own->ScanLine(y)) + left * 4;
    // Alpha is halved, 255 to 128, so that after blurring an alpha of 128 marks the full shadow.
    for (size_t x = 3; x < span; x += 4) row[x] = static_cast<uint8_t>(row[x] * 128 / 255);
  }
  const int blur = static_cast<int>(RoundHalfAway(r / 2));
  if (blur > 0) surface->StackBlur(left, top, right, bottom, blur, blur);
  // Colour 1 where the shadow is strongest, towards colour 2 where it fades.
  for (int y = top; y <= bottom; ++y) {
    uint8_t* row = static_cast<uint8_t*>(own->ScanLine(y)) + left * 4;
    for (size_t x = 0; x < span; x += 4) {
      // t = 1 at alpha 128 or more gives colour 1, and t = 0 gives colour 2. For example, alpha 64
      // gives the midpoint. Alpha itself is kept.
      const double t = std::min(1.0, row[x + 3] / 128.0);
      row[x] = static_cast<uint8_t>(Blue(Colour2) + (Blue(Colour1) - Blue(Colour2)) * t);
      row[x + 1] = static_cast<uint8_t>(Green(Colour2) + (Green(Colour1) - Green(Colour2)) * t);
      row[x + 2] = static_cast<uint8_t>(Red(Colour2) + (Red(Colour1) - Red(Colour2)) * t);
    }
  }
  // The accumulation bitmap is made at the layout's size, cleared to transparent, and made again
  // whenever that size changes.
  if (!FAccumulation || FAccumulation->Width() != own->Width() || FAccumulation->Height() != own->Height()) {
    FAccumulation = NewBitmap32(own->Width(), own->Height());
    for (int y = 0; y < own->Height(); ++y) std::memset(FAccumulation->ScanLine(y), 0, static_cast<size_t>(own->Width()) * 4);
  }
  AlphaBlendBitmap(*FAccumulation, *own, {left, top, right, bottom}, nullptr, top, left);
  // The saved texts are restored, so the next shape starts over them.
  for (int y = top; y <= bottom; ++y)
    std::memcpy(static_cast<uint8_t*>(own->ScanLine(y)) + left * 4, saved.data() + span * (y - top), span);
}

void TBkgEffectLayout::DrawText(TDoublePoint corner1, TDoublePoint corner2, bool noPrefix, TColor, int,
                                TDoublePoint origin, double angle, const std::u16string& text) {
  // The caller's colour and glow are replaced: the text is drawn in colour 1 with the effect
  // radius in pixels, clamped to 0..1000, as its glow.
  const int radius = static_cast<int>(std::clamp<int64_t>(RoundHalfAway(Radius / Sx()), 0, 1000));
  TLayout::DrawText(corner1, corner2, noPrefix, static_cast<TColor>(Colour1 & 0xFFFFFF), radius, origin, angle, text);
}

std::unique_ptr<TPngObject> TBkgEffectLayout::Result() {
  TBitmap* own = Bitmap();
  // Pending GDI drawing is flushed so that the texts are in the bits before they are read.
  GdiFlush();
  if (!FAccumulation) return BitmapImage(*own);
  // Without any soft shape the bitmap is returned as it is. Otherwise the texts are blended over
  // the collected shapes.
  AlphaBlendBitmap(*FAccumulation, *own, {0, 0, own->Width() - 1, own->Height() - 1}, nullptr, 0, 0);
  return BitmapImage(*FAccumulation);
}

std::unique_ptr<TDrawable> NewBkgEffect() { return std::make_unique<TBkgEffect>(); }

// From now on, shadows of drawables are made as background effects.
void InstallBkgEffectShadows() { TDrawable::SetShadowFactory(NewBkgEffect); }
