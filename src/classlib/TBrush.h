// A brush: colour and style; Handle() makes the GDI brush (none for bsClear).
#pragma once

#include "GraphicsTypes.h"
#include "TGraphicsObject.h"

class TBrush : public TGraphicsObject {
public:
  TBrush() = default;
  VELTRIM_CLASS_INFO_DECL()

  TColor Color() const { return FColor; }
  // Setting a colour makes a clear brush solid (and clNone makes it clear).
  void SetColor(TColor color);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle style);

  HBRUSH Handle();
  void Assign(const TPersistent& source) override;

private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = TBrushStyle::bsSolid;
};
