// Fonts, pens and brushes.
#include <windows.h>

#include "core/Exception.h"
#include "TBrush.h"
#include "TFont.h"
#include "TPen.h"
#include "common/Win32Text.h"

namespace {
// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& QualityNames() {
  static const std::vector<std::string> names = {"fqDefault",        "fqDraft",      "fqProof",
                                               "fqNonAntialiased", "fqAntialiased", "fqClearType",
                                               "fqClearTypeNatural"};
  return names;
}
}

VELTRIM_CLASS_INFO_IMPL(TFont, TPersistent, [](TPublisher<TFont>& p) {
  p.Int("Charset", [](TFont& f) { return f.Charset(); }, [](TFont& f, int64_t v) { f.SetCharset(static_cast<int>(v)); }, DEFAULT_CHARSET);
  p.Color("Color", [](TFont& f) { return f.Color(); }, [](TFont& f, int64_t v) { f.SetColor(static_cast<TColor>(v)); }, clWindowText);
  p.Int("Height", [](TFont& f) { return f.Height(); }, [](TFont& f, int64_t v) { f.SetHeight(static_cast<int>(v)); });
  p.String("Name", [](TFont& f) { return f.Name(); }, [](TFont& f, const std::string& v) { f.SetName(v); });
  p.Set("Style", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}, [](TFont& f) { return f.Style(); },
        [](TFont& f, int64_t v) { f.SetStyle(static_cast<TFontStyles>(v)); }, 0);
  p.Enum("Quality", QualityNames(), [](TFont& f) { return static_cast<int>(f.Quality()); },
         [](TFont& f, int64_t v) { f.SetQuality(static_cast<TFontQuality>(v)); }, 0);
}, false)

void TFont::SetName(const std::string& name) {
  if (name == FName) return;
  FName = name;
  Changed();
}
void TFont::SetHeight(int height) {
  if (height == FHeight) return;
  FHeight = height;
  Changed();
}
int TFont::Size() const { return -MulDiv(FHeight, 72, 96); }
void TFont::SetSize(int size) { SetHeight(-MulDiv(size, 96, 72)); }
void TFont::SetColor(TColor color) {
  if (color == FColor) return;
  FColor = color;
  OnChange(this);  // the colour is not part of the GDI font
}
void TFont::SetStyle(TFontStyles style) {
  if (style == FStyle) return;
  FStyle = style;
  Changed();
}
void TFont::SetCharset(int charset) {
  if (charset == FCharset) return;
  FCharset = charset;
  Changed();
}
void TFont::SetQuality(TFontQuality quality) {
  if (quality == FQuality) return;
  FQuality = quality;
  Changed();
}

HFONT TFont::Handle() {
  if (!FHandle) {
    LOGFONTW lf{};
    lf.lfHeight = FHeight;
    lf.lfWeight = (FStyle & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (FStyle & fsItalic) ? 1 : 0;
    lf.lfUnderline = (FStyle & fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = (FStyle & fsStrikeOut) ? 1 : 0;
    lf.lfCharSet = static_cast<BYTE>(FCharset);
    static const BYTE qualities[] = {DEFAULT_QUALITY,       DRAFT_QUALITY,     PROOF_QUALITY,
                                     NONANTIALIASED_QUALITY, ANTIALIASED_QUALITY, CLEARTYPE_QUALITY,
                                     CLEARTYPE_NATURAL_QUALITY};
    lf.lfQuality = qualities[static_cast<int>(FQuality)];
    const std::u16string face = AnsiToWide(FName).substr(0, LF_FACESIZE - 1);
    for (size_t i = 0; i < face.size(); ++i) lf.lfFaceName[i] = face[i];
    FHandle.Reset(CreateFontIndirectW(&lf));
  }
  return static_cast<HFONT>(FHandle.Get());
}

bool TFont::SameAs(const TFont& other) const {
  return FName == other.FName && FHeight == other.FHeight && FColor == other.FColor && FStyle == other.FStyle &&
         FCharset == other.FCharset && FQuality == other.FQuality;
}

void TFont::Assign(const TPersistent& source) {
  auto* font = dynamic_cast<const TFont*>(&source);
  if (!font) return TPersistent::Assign(source);
  if (SameAs(*font)) return;
  FName = font->FName;
  FHeight = font->FHeight;
  FColor = font->FColor;
  FStyle = font->FStyle;
  FCharset = font->FCharset;
  FQuality = font->FQuality;
  Changed();
}

namespace {
// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& PenStyleNames() {
  static const std::vector<std::string> names = {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"};
  return names;
}
// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& BrushStyleNames() {
  static const std::vector<std::string> names = {"bsSolid", "bsClear", "bsHorizontal", "bsVertical",
                                                  "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"};
  return names;
}
}  // namespace

VELTRIM_CLASS_INFO_IMPL(TPen, TPersistent, [](TPublisher<TPen>& p) {
  p.Color("Color", [](TPen& x) { return x.Color(); }, [](TPen& x, int64_t v) { x.SetColor(static_cast<TColor>(v)); }, clBlack);
  p.Enum("Style", PenStyleNames(), [](TPen& x) { return static_cast<int>(x.Style()); },
         [](TPen& x, int64_t v) { x.SetStyle(static_cast<TPenStyle>(v)); }, 0);
  p.Int("Width", [](TPen& x) { return x.Width(); }, [](TPen& x, int64_t v) { x.SetWidth(static_cast<int>(v)); }, 1);
}, false)

void TPen::SetColor(TColor color) {
  if (color == FColor) return;
  FColor = color;
  Changed();
}
void TPen::SetWidth(int width) {
  if (width == FWidth) return;
  FWidth = width;
  Changed();
}
void TPen::SetStyle(TPenStyle style) {
  if (style == FStyle) return;
  FStyle = style;
  Changed();
}
void TPen::SetMode(TPenMode mode) {
  if (mode == FMode) return;
  FMode = mode;
  OnChange(this);
}
HPEN TPen::Handle() {
  if (!FHandle) {
    static const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
    FHandle.Reset(CreatePen(styles[static_cast<int>(FStyle)], FWidth, ColorToRGB(FColor)));
  }
  return static_cast<HPEN>(FHandle.Get());
}
void TPen::Assign(const TPersistent& source) {
  auto* pen = dynamic_cast<const TPen*>(&source);
  if (!pen) return TPersistent::Assign(source);
  FColor = pen->FColor;
  FWidth = pen->FWidth;
  FStyle = pen->FStyle;
  FMode = pen->FMode;
  Changed();
}

VELTRIM_CLASS_INFO_IMPL(TBrush, TPersistent, [](TPublisher<TBrush>& p) {
  p.Color("Color", [](TBrush& x) { return x.Color(); }, [](TBrush& x, int64_t v) { x.SetColor(static_cast<TColor>(v)); }, clWhite);
  p.Enum("Style", BrushStyleNames(), [](TBrush& x) { return static_cast<int>(x.Style()); },
         [](TBrush& x, int64_t v) { x.SetStyle(static_cast<TBrushStyle>(v)); }, 0);
}, false)

void TBrush::SetColor(TColor color) {
  if (color == FColor) return;
  FColor = color;
  if (color == clNone)
    FStyle = TBrushStyle::bsClear;
  else if (FStyle == TBrushStyle::bsClear)
    FStyle = TBrushStyle::bsSolid;
  Changed();
}
void TBrush::SetStyle(TBrushStyle style) {
  if (style == FStyle) return;
  FStyle = style;
  Changed();
}
HBRUSH TBrush::Handle() {
  if (!FHandle) {
    switch (FStyle) {
      case TBrushStyle::bsClear: FHandle.Reset(GetStockObject(NULL_BRUSH)); return static_cast<HBRUSH>(FHandle.Get());
      case TBrushStyle::bsSolid: FHandle.Reset(CreateSolidBrush(ColorToRGB(FColor))); break;
      default: {
        static const int hatches[] = {0, 0, HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS};
        FHandle.Reset(CreateHatchBrush(hatches[static_cast<int>(FStyle)], ColorToRGB(FColor)));
      }
    }
  }
  return static_cast<HBRUSH>(FHandle.Get());
}
void TBrush::Assign(const TPersistent& source) {
  auto* brush = dynamic_cast<const TBrush*>(&source);
  if (!brush) return TPersistent::Assign(source);
  FColor = brush->FColor;
  FStyle = brush->FStyle;
  Changed();
}
