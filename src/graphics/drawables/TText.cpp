/*
 * Measures, draws, edits, stores and exports text drawables. A text keeps exactly two points as
 * the corners of its box, and SetText measures the lines (through a process-wide cache keyed by
 * font and line) and places point 1 from point 0 in the unrotated frame, so every change to text
 * or font ends in SetText to keep the box fitting. Edits are recorded with Assign between
 * BeginChange and EndChange. Load reads the fields in the order Store writes them and adjusts
 * older class versions. The exports write HTML and SVG as a positioned div and DXF as a TEXT
 * entity.
 */
#include "TText.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "ExportWriters.h"
#include "TLayout.h"
#include "TRectangle.h"
#include "classlib/TCanvas.h"
#include "classlib/TFont.h"
#include "common/Numbers.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "graphics/DxfColors.h"
#include "odb/TODB.h"

namespace {

constexpr double DegreesPerRadian = 57.295779513082320877;

// ---- The measurement cache.

// Everything that makes the font a line is measured with, and the line.
struct TLineKey {
  std::u16string FaceName;
  int Pixels;
  unsigned Style;
  bool NoPrefix;
  std::u16string Line;
  bool operator==(const TLineKey&) const = default;
};

// Fields are combined by multiplying by 1000003 and XORing; Style is shifted left with NoPrefix in
// bit 0, e.g. Style 3 with NoPrefix gives 7.
struct TLineKeyHash {
  size_t operator()(const TLineKey& k) const {
    const std::hash<std::u16string> text;
    size_t h = text(k.FaceName);
    h = h * 1000003u ^ text(k.Line);
    h = h * 1000003u ^ static_cast<size_t>(k.Pixels);
    h = h * 1000003u ^ (k.Style << 1 | (k.NoPrefix ? 1u : 0u));
    return h;
  }
};

// A line as the system measured it: the size of its box and the overhangs
// of its first character on the left and its last on the right.
struct TLineMetrics {
  int Width = 0, Height = 0, Left = 0, Right = 0;
};

struct TMeasureCache {
  std::unordered_map<TLineKey, TLineMetrics, TLineKeyHash> Lines;
  uint64_t Hits = 0, Misses = 0;
};

TMeasureCache& Cache() {
  static TMeasureCache cache;
  return cache;
}

// The font's height in pixels as the layout makes it, at most
// MaxTextPixelHeight.
int FontPixels(double size, bool screenResolution) {
  // Points become pixels at ppi/72: a size of 12 at 96 pixels per inch gives 16. A non-finite size
  // counts as 1, and the rounded size is held between 1 and 100000 before MulDiv.
  const int ppi = screenResolution ? ScreenPixelsPerInch() : 96;
  const int64_t rounded = std::clamp<int64_t>(RoundHalfAway(std::isfinite(size) ? size : 1), 1, 100000);
  const int pixels = MulDiv(static_cast<int>(rounded), ppi, 72);
  return std::clamp(pixels, 1, MaxTextPixelHeight);
}

std::string NarrowName(const std::u16string& name) { return WideToAnsi(name); }

// Sets the layout's font for a text and its height in pixels.
void SetTextLayoutFont(TLayout& layout, const TText& text, double size, bool scaleByView) {
  layout.SetFont(NarrowName(text.FontName()), scaleByView, text.ScreenResolution(), text.StrikeOut(),
                 text.Underline(), text.Italic(), text.Weight(), size);
  TFont& font = layout.Canvas().Font();
  // A negative font height is the characters' height in pixels, so its magnitude is capped.
  if (-font.Height() > MaxTextPixelHeight) font.SetHeight(-MaxTextPixelHeight);
}

std::u16string Utf16(const std::string& cp1250) { return PropertyText(cp1250); }

}  // namespace

TTextMeasureStatistics TextMeasureCacheStatistics() {
  const TMeasureCache& c = Cache();
  return {c.Hits, c.Misses, c.Lines.size()};
}

void ResetTextMeasureCache() {
  TMeasureCache& c = Cache();
  c.Lines.clear();
  c.Hits = c.Misses = 0;
}

// ---- Construction, text and font.

TText::TText() {
  // A text always has two points and draws no pen outline.
  SetPointCount(2);
  SetPenWidth(0);
}

std::unique_ptr<TText> TText::CreateText(bool noPrefix, bool screenResolution) {
  auto text = std::make_unique<TText>();
  text->FNoPrefix = noPrefix;
  text->FScreenResolution = screenResolution;
  return text;
}

void TText::MeasureText(double factor, double& width, double& height) const {
  const double size = FSize * factor;
  // The key is complete except for Line, which the measure lambda fills for each line looked up.
  TLineKey key{FFontName, FontPixels(size, FScreenResolution), FontStyleBits(), FNoPrefix, {}};
  TMeasureCache& cache = Cache();
  // The layout that measures exists only once the system must be asked; it
  // is kept for the next texts, its font set for each.
  static std::unique_ptr<TLayout> measuring;
  TLayout* layout = nullptr;
  const auto measure = [&](const std::u16string& line) -> TLineMetrics {
    key.Line = line;
    if (auto found = cache.Lines.find(key); found != cache.Lines.end()) {
      ++cache.Hits;
      return found->second;
    }
    ++cache.Misses;
    // The shared layout's font is set once per call, at the first miss, with the height set to the
    // key's pixels so the cached metrics match the key.
    if (!layout) {
      if (!measuring) measuring = std::make_unique<TLayout>();
      layout = measuring.get();
      SetTextLayoutFont(*layout, *this, size, false);
      layout->Canvas().Font().SetHeight(-key.Pixels);
    }
    HDC dc = layout->Canvas().Handle();
    RECT r{0, 0, 0, 0};
    ::DrawTextW(dc, W(line), static_cast<int>(line.size()), &r,
                DT_CALCRECT | DT_SINGLELINE | (FNoPrefix ? DT_NOPREFIX : 0));
    TLineMetrics m;
    m.Width = r.right - r.left;
    m.Height = r.bottom - r.top;
    m.Left = layout->TextOverhangLeft(line);
    m.Right = layout->TextOverhangRight(line);
    // At capacity the whole cache is emptied rather than single entries evicted.
    if (cache.Lines.size() >= TextMeasureCacheCapacity) cache.Lines.clear();
    cache.Lines.emplace(key, m);
    return m;
  };
  const std::vector<std::u16string> lines = SplitTextLines(FText);
  // One line height, that of "Ay", serves every line, so empty lines count in full; e.g. three
  // lines at 16 pixels give a height of 48.
  const int lineHeight = measure(u"Ay").Height;
  double widest = 0;
  for (const std::u16string& line : lines) {
    const TLineMetrics m = measure(line);
    // Overhangs on both sides widen the line whatever their sign.
    widest = std::max(widest, static_cast<double>(m.Width + std::abs(m.Left) + std::abs(m.Right)));
  }
  width = widest;
  height = static_cast<double>(lines.size()) * lineHeight;
}

void TText::SetText(const std::u16string& text) {
  TDrawableHost* recorder = BeginChange();
  Assign(recorder, FText, text);
  // Sizes of 5 or less are measured a hundred times larger and divided back, e.g. size 2 is
  // measured at 200 and a width of 300 becomes 3.
  const double factor = FSize > 5 ? 1 : 100;
  double width = 0, height = 0;
  MeasureText(factor, width, height);
  const double angle = RotationAngle();
  double x = 0, y = 0;
  // The text is turned back to angle 0 so point 1 can be set along the axes, then turned again.
  RotatePoints(x, y, recorder, -angle);
  const TDoublePoint p0 = GetPoint(0);
  SetPointX(recorder, 1, p0.X + width / factor);
  // Point 1 lies right of and below point 0, Y decreasing downwards, by the measured width and
  // height.
  SetPointY(recorder, 1, p0.Y - height / factor);
  RotatePoints(x, y, recorder, angle);
  EndChange(recorder);
}

void TText::SetTextFont(const std::u16string& name, int32_t weight, bool strikeOut, bool underline, bool italic,
                        double size) {
  // An unchanged font records no change and does not remeasure.
  if (name == FFontName && weight == FWeight && strikeOut == FStrikeOut && underline == FUnderline &&
      italic == FItalic && size == FSize)
    return;
  TDrawableHost* recorder = BeginChange();
  Assign(recorder, FFontName, name);
  Assign(recorder, FWeight, weight);
  Assign(recorder, FStrikeOut, strikeOut);
  Assign(recorder, FUnderline, underline);
  Assign(recorder, FItalic, italic);
  Assign(recorder, FSize, size);
  // Remeasuring keeps the box fitting the new font.
  SetText(FText);
  EndChange(recorder);
}

void TText::SetFontSize(double size) { SetTextFont(FFontName, FWeight, FStrikeOut, FUnderline, FItalic, size); }

void TText::SetFontName(const std::u16string& name) {
  SetTextFont(name, FWeight, FStrikeOut, FUnderline, FItalic, FSize);
}

void TText::AssignFromFont(const TFont& font, bool withColour) {
  const TFontStyles style = font.Style();
  // Bold maps to weight 700, anything else to 400.
  SetTextFont(AnsiToWide(font.Name()), (style & fsBold) ? 700 : 400, (style & fsStrikeOut) != 0,
              (style & fsUnderline) != 0, (style & fsItalic) != 0, font.Size());
  if (withColour) SetPenColor(static_cast<uint32_t>(font.Color()));
}

void TText::AssignToFont(TFont& font) const {
  font.SetName(NarrowName(FFontName));
  // Rounded half away from zero and held within plus or minus 100000 before the int conversion.
  font.SetSize(static_cast<int>(std::clamp<int64_t>(RoundHalfAway(FSize), -100000, 100000)));
  TFontStyles style = 0;
  if (FWeight > 400) style |= fsBold;
  if (FItalic) style |= fsItalic;
  if (FUnderline) style |= fsUnderline;
  if (FStrikeOut) style |= fsStrikeOut;
  font.SetStyle(style);
  font.SetColor(static_cast<TColor>(PenColor()));
}

unsigned TText::FontStyleBits() const {
  // Bit 1 bold (weight above 400), 2 italic, 4 underline, 8 strike-out.
  return (FWeight > 400 ? 1u : 0u) | (FItalic ? 2u : 0u) | (FUnderline ? 4u : 0u) | (FStrikeOut ? 8u : 0u);
}

double TText::GetBaseline() const {
  TLayout layout;
  SetTextLayoutFont(layout, *this, FSize, false);
  TEXTMETRICW metrics{};
  GetTextMetricsW(layout.Canvas().Handle(), &metrics);
  // Point 1's Y plus the descent of the font set on a fresh layout at FSize.
  return GetPoint(1).Y + metrics.tmDescent;
}

// ---- Geometry.

void TText::UnrotatedBox(TDoublePoint& topLeft, TDoublePoint& bottomRight) const {
  const double angle = RotationAngle();
  // Both corners are turned back around Origin by the text's angle.
  topLeft = RotatePoint(GetPoint(0), Origin(), -angle);
  bottomRight = RotatePoint(GetPoint(1), Origin(), -angle);
}

void TText::SetPoint(int index, TDoublePoint point) {
  // Moving any point moves the whole text, so a point drag never resizes the box.
  const TDoublePoint p = GetPoint(index);
  MoveBy(point.X - p.X, point.Y - p.Y);
}

// A text has no curve form; the call has no effect.
void TText::MakeCurve(int) {}

void TText::InvalidateBounds() {
  // Drops the cached full bounds before the base does its own.
  FBounds.reset();
  TDrawable::InvalidateBounds();
}

namespace {

// The text's box as a rectangle with no pen, turned like the text.
std::unique_ptr<TRectangle> BoxRectangle(const TText& text, TDoublePoint a, TDoublePoint b) {
  auto box = std::make_unique<TRectangle>();
  box->SetCorners(a.X, a.Y, b.X, b.Y);
  box->SetPenWidth(0);
  box->RotateAround(text.Origin(), text.RotationAngle());
  return box;
}

}  // namespace

void TText::GetBounds(bool full, TDoubleRect& rect) {
  // Only full bounds are cached; plain bounds are computed on every call.
  if (full && FBounds) {
    rect = *FBounds;
    return;
  }
  TDoublePoint a, b;
  UnrotatedBox(a, b);
  BoxRectangle(*this, a, b)->GetBounds(false, rect);
  if (!full) return;
  // The full bounds take in the corners of the shadow's plain bounds.
  if (Shadow()) {
    TDoubleRect glow;
    Shadow()->GetBounds(false, glow);
    IncludePoint(rect, {glow.X0, glow.Y0});
    IncludePoint(rect, {glow.X1, glow.Y1});
  }
  FBounds = rect;
}

bool TText::HitTest(TLayout& layout, int mode, double& distance, double x, double y) {
  TDoublePoint a, b;
  UnrotatedBox(a, b);
  const std::unique_ptr<TRectangle> box = BoxRectangle(*this, a, b);
  // Given a fill colour, the box is hit-tested as a filled rectangle instead of a pen-less
  // outline.
  box->SetFillColor(0xFFFFFF);
  return box->HitTest(layout, mode, distance, x, y);
}

void TText::ScaleByDrag(TDoublePoint anchor, TDoublePoint to, TDoublePoint& factors, TDoublePoint from) {
  TDrawableHost* recorder = BeginChange();
  TDrawable::ScaleByDrag(anchor, to, factors, from);
  // A mirroring drag keeps the font upright: the size follows the amount.
  SetFontSize(FSize * std::abs(factors.Y));
  EndChange(recorder);
}

// ---- Drawing.

void TText::Glow(uint32_t& colour, int& radius) const {
  // With no shadow link the glow is clNone with radius 0; the radius is rounded and held between 0
  // and 300.
  colour = clNone;
  radius = 0;
  if (const TDrawableShadow* glow = ShadowLink()) {
    colour = static_cast<uint32_t>(glow->Colour(1));
    radius = static_cast<int>(std::clamp<int64_t>(RoundHalfAway(glow->Radius()), 0, 300));
  }
}

void TText::Draw(TLayout& layout, bool withShadow) {
  uint32_t glowColour = clNone;
  int glowRadius = 0;
  Glow(glowColour, glowRadius);
  // The shadow is drawn before the text so the text lies on top.
  if (withShadow && Shadow()) Shadow()->Draw(layout, false);
  SetTextLayoutFont(layout, *this, FSize, true);
  TCanvas& canvas = layout.Canvas();
  // The top byte of the pen colour is dropped for the font colour.
  canvas.Font().SetColor(static_cast<TColor>(PenColor() & 0xFFFFFF));
  canvas.Brush().SetStyle(TBrushStyle::bsClear);
  TDoublePoint a, b;
  UnrotatedBox(a, b);
  // The layout turns texts counter-clockwise for a positive angle, the
  // drawables' angles turn clockwise.
  layout.DrawText(a, b, FNoPrefix, Shadow() ? static_cast<TColor>(glowColour & 0xFFFFFF) : clNone, glowRadius,
                  Origin(), -RotationAngle(), FText);
}

// ---- Properties.

int TText::PropertyCount() const { return 8; }

void TText::GetProperty(int index, std::u16string& name, int& kind, std::u16string& value) {
  struct TEntry {
    std::string Name;
    int Kind;
  };
  static const TEntry entries[] = {
      {"tekst", 5},           {"czcionka - nazwa", 9}, {"czcionka - rozmiar", 10},  {"czcionka - styl", 11},
      {"czcionka - kolor", 6}, {"poświata - promień"_cp, 32}, {"poświata - kolor"_cp, 6}, {"kąt obrotu"_cp, 15},
  };
  // An index outside 0 to 7 leaves name, kind and value untouched.
  if (index < 0 || index >= 8) return;
  name = PropertyText(TranslateText(entries[index].Name));
  kind = entries[index].Kind;
  const TDrawableShadow* glow = ShadowLink();
  switch (index) {
    case 0: value = FText; break;
    case 1: value = FFontName; break;
    case 2: value = Utf16(FloatText(0, FSize)); break;
    case 3: {
      // Unlike FontStyleBits, the bold bit is set only for a weight of exactly 700.
      const int bits = (FWeight == 700 ? 1 : 0) | (FItalic ? 2 : 0) | (FUnderline ? 4 : 0) | (FStrikeOut ? 8 : 0);
      value = Utf16(IntToText(bits));
      break;
    }
    case 4: value = Utf16(IntToText(static_cast<int32_t>(PenColor()))); break;
    case 5: value = Utf16(glow ? FloatText(0, glow->Radius()) : "0"); break;
    case 6: value = Utf16(glow ? IntToText(glow->Colour(1)) : "0"); break;
    case 7: {
      std::u16string baseName;
      int baseKind = 0;
      // The base class gives the angle's value; its name and kind are discarded, the table's kept.
      TDrawable::GetProperty(7, baseName, baseKind, value);
      break;
    }
  }
}

void TText::SetProperty(int index, const std::u16string& value) {
  if (index < 0 || index >= 8) return;
  // Converted first: a value that does not convert changes nothing.
  const std::string text = PropertyValueText(value);
  double number = 0;
  int32_t integer = 0;
  if (index == 2 || index == 5 || index == 6) number = TextToFloat(text);
  if (index == 3 || index == 4) integer = PropertyInteger(text);
  if (index == 7) TextToFloat(text);
  TDrawableHost* recorder = BeginChange();
  switch (index) {
    case 0: SetText(value); break;
    case 1: SetFontName(value); break;
    case 2: SetFontSize(number); break;
    case 3:
      // The style bits as property 3 gives them: e.g. 5 means bold (700) and underlined, not
      // italic, not struck out.
      Assign(recorder, FWeight, (integer & 1) ? 700 : 400);
      Assign(recorder, FItalic, (integer & 2) != 0);
      Assign(recorder, FUnderline, (integer & 4) != 0);
      Assign(recorder, FStrikeOut, (integer & 8) != 0);
      break;
    case 4: SetPenColor(static_cast<uint32_t>(integer)); break;
    case 5: SetShadow(0, number); break;
    case 6: SetShadow(1, number); break;
    case 7: TDrawable::SetProperty(7, value); break;
  }
  // Every property ends in a remeasure, so the box follows style bits and glow changes too.
  SetText(FText);
  EndChange(recorder);
}

// ---- Stored form.

void TText::Store(TODB& odb) {
  // Load reads these fields in exactly this order.
  TDrawable::Store(odb);
  odb.WriteWideString(FText);
  odb.WriteWideString(FFontName);
  odb.WriteDouble(FSize);
  odb.WriteBoolean(FItalic);
  odb.WriteBoolean(FUnderline);
  odb.WriteBoolean(FStrikeOut);
  odb.WriteInteger(FWeight);
}

void TText::Load(TODB& odb, int classVersion) {
  TDrawable::Load(odb, classVersion);
  // A text must have exactly two points; any other count marks the stored data as damaged.
  if (PointCount() != 2) odb.RaiseDamaged();
  // Text before version 24 and font names before version 63 were stored in the narrow code page.
  FText = classVersion <= 23 ? Utf16(odb.ReadString()) : odb.ReadWideString();
  FFontName = classVersion < 63 ? Utf16(odb.ReadString()) : odb.ReadWideString();
  FSize = odb.ReadDouble();
  if (!std::isfinite(FSize)) odb.RaiseDamaged();
  FItalic = odb.ReadBoolean();
  FUnderline = odb.ReadBoolean();
  FStrikeOut = odb.ReadBoolean();
  FWeight = odb.ReadInteger();
  if (classVersion >= 31 && classVersion <= 47) {
    // Example: radius 3 moves point 0 from (10, 20) to (13, 17) in the unrotated frame; SetText
    // then places point 1 again and a nonzero radius becomes the shadow.
    const int32_t radius = odb.ReadInteger();
    // The glow used to lie inside the box: the text moves in by the radius.
    const double angle = RotationAngle();
    double x = 0, y = 0;
    RotatePoints(x, y, nullptr, -angle);
    const TDoublePoint p0 = GetPoint(0);
    SetPointRaw(0, p0.X + radius, p0.Y - radius);
    RotatePoints(x, y, nullptr, angle);
    SetText(FText);
    if (radius != 0) SetShadow(0, radius);
  }
  if (classVersion < 59)
    if (TDrawableShadow* glow = ShadowLink()) glow->SetColour(2, 0xFFFFFF);
  // Points and fields were replaced without the change methods, so the cached bounds go.
  InvalidateBounds();
}

// ---- Exports.

std::string HtmlTextOf(const std::u16string& text, bool xmlSpelling) {
  const std::string lineBreak = xmlSpelling ? "<br/>" : "<br>";
  const std::string nbsp = xmlSpelling ? "&#160; " : "&nbsp; ";
  std::string out;
  std::u16string run;  // characters waiting for their UTF-8 form
  // Plain characters wait in run and are converted together, so a surrogate pair is never split
  // between conversions.
  const auto flush = [&] {
    out += WideToUtf8(run);
    run.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      // CR LF and LF CR are one break.
      const char16_t pair = c == u'\r' ? u'\n' : u'\r';
      if (i + 1 < text.size() && text[i + 1] == pair) ++i;
      flush();
      out += lineBreak;
    } else if (c == u'&' || c == u'<' || c == u'>') {
      flush();
      out += c == u'&' ? "&amp;" : c == u'<' ? "&lt;" : "&gt;";
    } else if (c == u' ' && i + 1 < text.size() && text[i + 1] == u' ') {
      flush();
      out += nbsp;
      ++i;
    } else if (c < 0x20 && c != u'\t') {
      // No markup form: dropped.
    } else {
      run += c;
    }
  }
  flush();
  return out;
}

std::string TText::HtmlElement(const TLayoutMapping& mapping, bool xmlSpelling) const {
  TDoublePoint a, b;
  UnrotatedBox(a, b);
  // Left is the smaller X and top the larger Y, since Y grows upwards.
  const int left = mapping.WorldToPixelX(std::min(a.X, b.X));
  const int top = mapping.WorldToPixelY(std::max(a.Y, b.Y));
  // The transform origin is Origin's pixel position relative to the box's top-left pixel.
  const std::string origin = IntToText(mapping.WorldToPixelX(Origin().X) - left) + "px " +
                             IntToText(mapping.WorldToPixelY(Origin().Y) - top) + "px;";
  const std::string rotate = "rotate(" + FloatText(0, RotationAngle() * DegreesPerRadian) + "deg);";
  std::string e = "<div id=\"d" + TXmlWriter::Escape(ExportName) + "\"";
  // Inside an SVG document the element says that it is XHTML.
  if (xmlSpelling) e += " xmlns=\"http://www.w3.org/1999/xhtml\"";
  e += " style=\"position:absolute;white-space:nowrap;";
  // Each declaration is written plain, with -webkit- and with -ms-.
  for (const char* prefix : {"", "-webkit-", "-ms-"}) e += std::string(prefix) + "transform:" + rotate;
  for (const char* prefix : {"", "-webkit-", "-ms-"}) e += std::string(prefix) + "transform-origin:" + origin;
  e += "left:" + IntToText(left) + "px;top:" + IntToText(top) + "px;text-align:left\">";
  const std::string colour = HexColourText(PenColor() & 0xFFFFFF);
  e += "<span style=\"font-family:" + TXmlWriter::Escape(WideToUtf8(FFontName)) + ";font-size:" +
       FloatText(0, FSize) + "pt;color:#" + colour.substr(1) + ";";
  e += FWeight > 400 ? "font-weight:bold;" : "font-weight:normal;";
  e += FItalic ? "font-style:italic;" : "font-style:normal;";
  e += FUnderline ? "text-decoration:underline;" : "text-decoration:none;";
  e += "\">" + HtmlTextOf(FText, xmlSpelling) + "</span></div>";
  return e;
}

void TText::WriteHTML(THtmlWriter& writer, const std::u16string& folder, std::string& script) {
  if (Shadow()) Shadow()->WriteHTML(writer, folder, script);
  // A text with no layer is put on layer "i".
  if (ExportLayer.empty()) ExportLayer = "i";
  const std::string element = HtmlElement(writer.Mapping, false);
  if (!writer.TimedScript) {
    writer.Write(element);
    return;
  }
  TDoubleRect bounds;
  GetBounds(true, bounds);
  const TLayoutMapping& m = writer.Mapping;
  std::string quoted;
  for (char c : element) {
    // Double quotes are backslash-escaped so the element fits inside the double-quoted script
    // string.
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  const std::string slide = IntToText(writer.SlideNumber);
  const std::string function = "tr" + ExportUniqueName + "_" + slide;
  script += "function " + function + "(z){trt(z,\"" + ExportName + "\"," + slide + ",\"" + writer.NamePrefix +
            "\"," + IntToText(m.WorldToPixelX(bounds.X0)) + "," + IntToText(m.WorldToPixelY(bounds.Y1)) + "," +
            IntToText(m.WorldToPixelX(bounds.X1)) + "," + IntToText(m.WorldToPixelY(bounds.Y0)) + ",\"" + quoted +
            "\",\"\"," + (writer.TimingFlag1 ? "1" : "0") + "," + (writer.TimingFlag2 ? "1" : "0") + "," +
            (writer.SlideFade ? "1" : "0") + ");}";
  // The function is queued to run with argument 1.
  writer.StartCalls.push_back(function + "(1);");
}

void TText::WriteSVG(TSvgWriter& writer) {
  if (Shadow()) Shadow()->WriteSVG(writer);
  writer.Write(HtmlElement(writer.Mapping, true));
}

namespace {

// A DXF text value: one line (breaks become blanks, other control characters
// go), characters beyond ASCII as \U+XXXX.
std::string DxfTextValue(const std::u16string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      // CR LF is one blank; a lone CR or LF is a blank each.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      out += ' ';
    } else if (c < 0x20) {
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += "\\U+";
      // Four hex digits from the highest nibble, e.g. é (0x00E9) becomes \U+00E9.
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(c >> shift) & 0xF];
    }
  }
  return out;
}

}  // namespace

void TText::WriteDXF(TDxfWriter& writer) {
  TDoubleRect bounds;
  GetBounds(false, bounds);
  writer.Group(0, "TEXT");
  writer.Group(5, ExportName);
  writer.Group(100, "AcDbEntity");
  if (!ExportLayer.empty()) writer.Group(8, ExportLayer);
  writer.Group(62, IntToText(DxfColorIndex(PenColor())));
  writer.Group(100, "AcDbText");
  writer.Coordinate(10, GetPoint(0).X);
  // The text height is centred in the box's plain height: a height of 14 with size 10 puts the
  // base 2 above point 1's Y.
  writer.Coordinate(20, GetPoint(1).Y + (bounds.Height() - FSize) / 2);
  writer.Coordinate(40, FSize);
  writer.Group(1, DxfTextValue(FText));
  // Degrees with the sign flipped, four decimals; the added 0.0 makes a zero angle print without a
  // minus sign.
  writer.Group(50, FloatText(4, 0.0 - RotationAngle() * DegreesPerRadian + 0.0));
  writer.Group(100, "AcDbText");
}
