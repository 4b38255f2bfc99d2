// A run of text in one font, of one line or several (separated by carriage
// returns; line feeds are ignored), drawn at any rotation with an optional
// glow. Point 0 is the top-left and point 1 the bottom-right corner of the
// text box before rotation; the box follows the text and the font (SetText
// fits it), so moving a point moves the whole text. The shadow of a text is
// its glow: the shadow's radius and first colour are the glow's.
//
// Texts are measured and drawn with the system's text functions. Measuring
// asks the system once per font and line: the results are kept in a bounded
// cache shared by all texts (TextMeasureCacheStatistics).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "TDrawable.h"

class TFont;

// The largest font height in pixels that a text is drawn or measured with: a
// larger one (a damaged document, an extreme zoom) is drawn at this height,
// so that no glyph needs more than a few megabytes.
constexpr int MaxTextPixelHeight = 4096;

class TText : public TSerializeableOf<TText, TDrawable> {
public:
  static const char* StaticClassName() { return "TText"; }

  TText();
  // The toolkit's captions: the two flags set.
  static std::unique_ptr<TText> CreateText(bool noPrefix, bool screenResolution);

  // Assigns the text (recorded) and fits the box to it.
  void SetText(const std::u16string& text);
  // Nothing when all six equal the present values; otherwise assigns them
  // (recorded) and fits the box again.
  void SetTextFont(const std::u16string& name, int32_t weight, bool strikeOut, bool underline, bool italic,
                   double size);
  void SetFontSize(double size);
  void SetFontName(const std::u16string& name);
  // The class library's font: name, size in points, bold as weight 700
  // (else 400), italic, underline, strike-out; with colour the pen colour too.
  void AssignFromFont(const TFont& font, bool withColour);
  void AssignToFont(TFont& font) const;
  // Bold 1 (weight above 400), italic 2, underline 4, strike-out 8.
  unsigned FontStyleBits() const;
  // The width and height of the text in pixels with the font magnified by
  // the factor.
  void MeasureText(double factor, double& width, double& height) const;

  const std::u16string& Text() const { return FText; }
  const std::u16string& FontName() const { return FFontName; }
  double FontSize() const { return FSize; }
  int32_t Weight() const { return FWeight; }
  bool Italic() const { return FItalic; }
  bool Underline() const { return FUnderline; }
  bool StrikeOut() const { return FStrikeOut; }
  bool NoPrefix() const { return FNoPrefix; }
  bool ScreenResolution() const { return FScreenResolution; }
  void SetNoPrefix(bool value) { FNoPrefix = value; }
  void SetScreenResolution(bool value) { FScreenResolution = value; }

  // ---- Overrides.
  void Store(TODB& odb) override;
  void Load(TODB& odb, int classVersion) override;
  void SetPoint(int index, TDoublePoint point) override;
  void InvalidateBounds() override;
  void Draw(TLayout& layout, bool withShadow) override;
  void ScaleByDrag(TDoublePoint anchor, TDoublePoint to, TDoublePoint& factors, TDoublePoint from) override;
  bool HitTest(TLayout& layout, int mode, double& distance, double x, double y) override;
  void GetBounds(bool full, TDoubleRect& rect) override;
  int PropertyCount() const override;
  void GetProperty(int index, std::u16string& name, int& kind, std::u16string& value) override;
  void SetProperty(int index, const std::u16string& value) override;
  void WriteHTML(THtmlWriter& writer, const std::u16string& folder, std::string& script) override;
  void WriteSVG(TSvgWriter& writer) override;
  void WriteDXF(TDxfWriter& writer) override;
  void MakeCurve(int index) override;
  double GetBaseline() const override;

  // The element of the HTML form: the div with the span of the text. XML
  // spelling (for the SVG export) closes the line breaks ("<br/>") and writes
  // the non-breaking space as a character reference.
  std::string HtmlElement(const TLayoutMapping& mapping, bool xmlSpelling) const;

private:
  // The glow's colour and rounded radius, or none and 0.
  void Glow(uint32_t& colour, int& radius) const;
  // The unrotated box's corners.
  void UnrotatedBox(TDoublePoint& topLeft, TDoublePoint& bottomRight) const;

  std::u16string FText;
  std::u16string FFontName = u"Arial";
  double FSize = 10.0;
  bool FNoPrefix = true;
  int32_t FWeight = 400;
  bool FItalic = false;
  bool FUnderline = false;
  bool FStrikeOut = false;
  bool FScreenResolution = false;
  std::optional<TDoubleRect> FBounds;  // the full bounds, until InvalidateBounds
};

// The text escaped for HTML: "&", "<" and ">" as entities, two blanks as a
// non-breaking space and a blank, line breaks (CR LF, LF CR, CR, LF) as
// "<br>" ("<br/>" and "&#160;" in XML spelling). UTF-8.
std::string HtmlTextOf(const std::u16string& text, bool xmlSpelling);

// The measurement cache of texts: what it answered from memory and what it
// asked the system, since the start or the last reset; its size is bounded.
struct TTextMeasureStatistics {
  uint64_t Hits = 0;
  uint64_t Misses = 0;
  size_t Entries = 0;
};
TTextMeasureStatistics TextMeasureCacheStatistics();
// Empties the cache and zeroes the counters.
void ResetTextMeasureCache();
// The most entries the cache keeps; when it is full it starts over.
constexpr size_t TextMeasureCacheCapacity = 8192;
