// The shadow or glow of another drawable: an image drawable whose picture is
// its owner drawn again as a soft, blurred shape around the owner's outline,
// widened by a radius. Colour 1 is the colour at the shape (at half opacity),
// colour 2 the colour it fades to. TBkgEffectLayout is the layout that draws
// those soft shapes.
#pragma once

#include "TDBitmap.h"
#include "TLayout.h"

class TBkgEffect : public TSerializeableOf<TBkgEffect, TDBitmap>, public TDrawableShadow {
public:
  static const char* StaticClassName() { return "TBkgEffect"; }

  TBkgEffect();

  // TDrawableShadow.
  double Radius() const override { return FRadius; }
  // Recorded; the effect follows its owner again.
  void SetRadius(double radius) override;
  int32_t Colour(int which) const override;
  void SetColour(int which, int32_t colour) override;
  TDrawable* Owner() const override { return FOwner; }
  void SetOwner(TDrawable* owner) override { FOwner = owner; }
  // The four points (with no record) become the corners of the owner's
  // bounds widened by the radius.
  void FitToOwner() override;

  std::unique_ptr<TPngObject> RenderDisplayImage(bool strict) override;
  TDrawable* GetRoot() override;
  void Store(TODB& odb) override;
  void Load(TODB& odb, int classVersion) override;

private:
  double FRadius = 0;
  TDrawable* FOwner = nullptr;
};

// Draws what a drawable draws as soft shapes: outlines, whatever their pen
// and fill, become their shape stroked as wide as the radius and filled, in
// colour 1 at half opacity fading to colour 2 outwards, blurred with half the
// radius and gathered in an accumulation bitmap; texts get their glow in
// colour 1.
class TBkgEffectLayout : public TLayout {
public:
  double Radius = 0;
  uint32_t Colour1 = 0x202020, Colour2 = 0x202020;

  void DrawText(TDoublePoint corner1, TDoublePoint corner2, bool noPrefix, TColor glowColour, int glowRadius,
                TDoublePoint origin, double angle, const std::u16string& text) override;

  // The soft shapes gathered so far (none before the first path).
  TBitmap* Accumulation() { return FAccumulation.get(); }
  // The result: the accumulation with what was drawn directly (texts) over
  // it, or the layout's own bitmap when nothing was gathered; RGBA.
  std::unique_ptr<TPngObject> Result();

protected:
  void PaintOutline(const TPathOutline& outline, const TOutlinePaint& paint) override;

private:
  // The surface's current path as a soft shape gathered in the accumulation.
  void GatherSoftShape();

  std::unique_ptr<TBitmap> FAccumulation;
};

// A new effect; the class of the shadows SetShadow makes unless a program
// installs another (the unit's class list names it: DefaultShadowFactory).
std::unique_ptr<TDrawable> NewBkgEffect();
// Installs TBkgEffect as the class of the shadows SetShadow makes again
// (after a program installed another).
void InstallBkgEffectShadows();
