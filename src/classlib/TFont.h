// A font description: name, height in pixels (negative: character height),
// colour, style and character set; Handle() makes the GDI font.
#pragma once

#include <string>

#include "GraphicsTypes.h"
#include "TGraphicsObject.h"

class TFont : public TGraphicsObject {
public:
  TFont() = default;
  VELTRIM_CLASS_INFO_DECL()

  const std::string& Name() const { return FName; }
  void SetName(const std::string& name);
  int Height() const { return FHeight; }
  void SetHeight(int height);
  // Points at the screen's resolution (96 dots per inch here).
  int Size() const;
  void SetSize(int size);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles style);
  int Charset() const { return FCharset; }
  void SetCharset(int charset);
  TFontQuality Quality() const { return FQuality; }
  void SetQuality(TFontQuality quality);

  HFONT Handle();
  void Assign(const TPersistent& source) override;
  bool SameAs(const TFont& other) const;

private:
  std::string FName = "Tahoma";
  int FHeight = -11;
  TColor FColor = clWindowText;
  TFontStyles FStyle = 0;
  int FCharset = DEFAULT_CHARSET;
  TFontQuality FQuality = TFontQuality::fqDefault;
};
