// A pen: colour, width, style and mode; Handle() makes the GDI pen.
#pragma once

#include "GraphicsTypes.h"
#include "TGraphicsObject.h"

// A pen's settings. Until they are changed it is a solid black pen of width 1 in copy mode. Handle
// gives the GDI pen for them, and Assign overrides TPersistent's refusing default.
class TPen : public TGraphicsObject {
public:
  TPen() = default;
  VELTRIM_CLASS_INFO_DECL()

  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  int Width() const { return FWidth; }
  void SetWidth(int width);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle style);
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode mode);

  HPEN Handle();
  void Assign(const TPersistent& source) override;

private:
  TColor FColor = clBlack;
  int FWidth = 1;
  TPenStyle FStyle = TPenStyle::psSolid;
  TPenMode FMode = TPenMode::pmCopy;
};
