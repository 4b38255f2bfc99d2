// Texts: measuring and fitting the box (with the measurement cache), fonts,
// the change protocol, properties, hit tests and bounds, the stored form with
// its older versions, the exports read by outside programs and drawing
// against a reference image. Rich texts: rendering through the stand-in
// renderer library, the fallback without it, the stored form and damaged
// content.
#include <windows.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

// Before <windows.h> renames RegisterClass: the stream's member is meant.
#include "odb/TODB.h"
#undef RegisterClass

#include "DrawableTestHost.h"
#include "GraphicsTestSupport.h"
#include "TestSupport.h"
#include "VeltrimTest.h"
#include "classlib/TCanvas.h"
#include "classlib/TFont.h"
#include "common/Numbers.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/Exception.h"
#include "core/TMemoryStream.h"
#include "graphics/drawables/ExportWriters.h"
#include "classlib/TMetafile.h"
#include "common/Paths.h"
#include "graphics/drawables/TDRichText.h"
#include "graphics/drawables/TLayout.h"
#include "graphics/drawables/TBkgEffect.h"
#include "graphics/drawables/TText.h"
#include "odb/TUndoRedo.h"

namespace {

// A glow as the texts see it: the tests' shadow whose bounds are the owner's
// box grown by the radius.
class TTestGlow : public TSerializeableOf<TTestGlow, TTestShadow> {
public:
  // The name AddGraphicsClass registers below, under which stored objects of this class are read
  // back as TTestGlow.
  static const char* StaticClassName() { return "TTestGlow"; }
  // Starts with a pen width of 0, so no outline is drawn, and a fixed colour in slot 1 until a
  // property or SetShadow changes it.
  TTestGlow() {
    SetPenWidth(0);
    SetColour(1, 0x00FFFF);
  }
  // Sets two points: the owner's plain bounds (false leaves the glow out) grown by Radius on every
  // side. For example, a box from (0,-20) to (40,0) with radius 6 gives (-6,-26) and (46,6).
  // Without an owner the points are left as they were.
  void FitToOwner() override {
    if (!Owner()) return;
    TDoubleRect box;
    Owner()->GetBounds(false, box);
    SetPointCount(2);
    SetPointRaw(0, box.X0 - Radius(), box.Y0 - Radius());
    SetPointRaw(1, box.X1 + Radius(), box.Y1 + Radius());
  }
};

// Runs once at static initialisation, before any test. It registers the class so stored glows can
// be read, and it makes every new text's shadow a TTestGlow. RotatedMultiLineTextWithGlow replaces
// this factory for its run and puts it back afterwards.
const bool GlowInstalled = [] {
  AddGraphicsClass("TTestGlow", DrawableClassVersion, [] { return std::make_unique<TTestGlow>(); });
  TDrawable::SetShadowFactory([] { return std::make_unique<TTestGlow>(); });
  return true;
}();

// Texts placed in a host are taken out again before it goes.
using TTextHost = TTestHost;

// A text placed at the top level of a host for the time of a test.
struct THostedText {
  TTextHost Host;
  // Made with the struct and attached to Host in the constructor, so tests can watch the host's
  // history and its count of open updates.
  std::unique_ptr<TText> Text = std::make_unique<TText>();
  THostedText() { Text->SetControl(&Host); }
  // The destructor body runs before either member is destroyed, so the text is detached while the
  // host still exists.
  ~THostedText() { Text->SetControl(nullptr); }
};

// Both points start at the corner. Setting the size and then the text fits point 1 to the measured
// box, which the measuring tests read through BoxWidth and BoxHeight.
std::unique_ptr<TText> NewText(const std::u16string& content, double size, TDoublePoint at = {10, -10}) {
  auto text = std::make_unique<TText>();
  text->SetPointRaw(0, at.X, at.Y);
  text->SetPointRaw(1, at.X, at.Y);
  text->SetFontSize(size);
  text->SetText(content);
  return text;
}

// Point 0 is the top-left and point 1 the bottom-right in a world whose y grows upward. For
// example, at (10,-10) with a box 14 high, point 1 lies at y -24 and BoxHeight gives 14.
double BoxWidth(const TText& t) { return t.GetPoint(1).X - t.GetPoint(0).X; }
double BoxHeight(const TText& t) { return t.GetPoint(0).Y - t.GetPoint(1).Y; }

// For the time of a test, texts at the screen's resolution take this one.
struct TScreenResolution {
  // Sets the resolution only for the lifetime of this object. The destructor sets it back to 0,
  // even when an assertion ends the test early.
  explicit TScreenResolution(int ppi) { SetScreenPixelsPerInch(ppi); }
  ~TScreenResolution() { SetScreenPixelsPerInch(0); }
};

// Loads the drawable from the start of the stream as the class version gives;
// whether it read the stream to its end without an error.
::testing::AssertionResult LoadAtVersion(TDrawable& drawable, TMemoryStream& stream, int version) {
  // Rewinds first, because the caller has just written the stream and it stands at its end.
  stream.SetPosition(0);
  TODB odb("1");
  odb.AttachStream(&stream, false);
  // The reader must know the graphics classes to rebuild stored objects, such as a glow, found
  // inside the drawable's fields.
  RegisterGraphicsClasses(odb);
  TDrawableReadSession session;  // the drawable, made before, is not one it reads
  try {
    // The version is given explicitly, so a stream written in an older field order is read by that
    // order's rules.
    drawable.Load(odb, version);
  } catch (const Exception& e) {
    // A failed read becomes a failed assertion carrying the exception's message, instead of an
    // exception escaping into the test.
    return ::testing::AssertionFailure() << e.Message();
  }
  // A read that stops short of the end means the fields read differ from the fields written, even
  // though nothing threw.
  if (stream.Position() != stream.Size()) return ::testing::AssertionFailure() << "not read to its end";
  return ::testing::AssertionSuccess();
}

// A layout of width x height pixels with the toolkit's world, white.
std::unique_ptr<TLayout> WhiteLayout(int width, int height) {
  auto layout = std::make_unique<TLayout>();
  layout->SetPixelSize(width, height);
  // World x runs from 0 to width and y from -height to 0: one unit per pixel, with the top edge at
  // y 0. This is why the tests place texts at negative y.
  layout->SetWorld({0, -static_cast<double>(height), static_cast<double>(width), 0});
  layout->Clear(0xFFFFFFFF);
  return layout;
}

// The pixels darker than mid-grey.
std::vector<TPoint> Ink(TBitmap& bitmap) {
  // Flushed first so that pending drawing reaches the pixels read below.
  bitmap.Flush();
  std::vector<TPoint> ink;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      if (PixelAt(bitmap, x, y).R < 128) ink.push_back({x, y});
  return ink;
}

}  // namespace

// ---- Measuring and fitting.

TEST(TextMeasure, BoxFollowsTheMeasureWithSmallSizesMagnified) {
  // Above 5 points the font is measured as it is; at 5 points and below
  // magnified 100 times and the box divided again.
  struct Case {
    double Size, Factor;
  } cases[] = {{4, 100}, {5, 100}, {5.5, 1}, {12, 1}};
  // For each size, MeasureText with that case's factor must give the box once divided back by the
  // factor. Sizes 4 and 5 use 100, the magnification the text itself applies; 5.5 and 12 use 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Size);
    auto text = NewText(u"Wykres & oś", c.Size);
    double width = 0, height = 0;
    text->MeasureText(c.Factor, width, height);
    EXPECT_DOUBLE_EQ(BoxWidth(*text), width / c.Factor);
    EXPECT_DOUBLE_EQ(BoxHeight(*text), height / c.Factor);
    // Guards against the equalities above passing only because the box and the measure are both
    // zero.
    EXPECT_GT(width, 0);
  }
  // The magnified measure of a smallText text is not the coarse one: at 4
  // points the font is 5 pixels high and its own widths are whole pixels.
  auto smallText = NewText(u"Wykres & oś", 4);
  double coarseWidth = 0, coarseHeight = 0;
  smallText->MeasureText(1, coarseWidth, coarseHeight);
  // A box equal to the unmagnified measure would mean the 4-point text was not measured magnified.
  EXPECT_NE(BoxWidth(*smallText), coarseWidth);
}

TEST(TextMeasure, LinesAreCarriageReturnsAndLineFeedsAreIgnored) {
  auto one = NewText(u"Ay", 12);
  auto lines = NewText(u"krótka\r\nnajdłuższa linia\r\n\rx", 12);
  auto sameLines = NewText(u"krótka\rnajdłuższa linia\r\rx", 12);
  auto widest = NewText(u"najdłuższa linia", 12);
  // Each \r breaks a line and each \n is skipped. The text splits into 'krótka', the long line, an
  // empty line and 'x': four lines, each as high as one line of "Ay".
  EXPECT_DOUBLE_EQ(BoxHeight(*lines), 4 * BoxHeight(*one)) << "four lines of the height of \"Ay\"";
  EXPECT_DOUBLE_EQ(BoxWidth(*lines), BoxWidth(*widest));
  // Lone carriage returns give the same box as \r\n pairs.
  EXPECT_EQ(sameLines->GetPoint(1), lines->GetPoint(1));
  // A line feed alone does not break the line.
  auto feed = NewText(u"a\nb", 12);
  auto joined = NewText(u"ab", 12);
  EXPECT_DOUBLE_EQ(BoxHeight(*feed), BoxHeight(*one));
  EXPECT_DOUBLE_EQ(BoxWidth(*feed), BoxWidth(*joined));
}

TEST(TextMeasure, TheWidthCountsTheOverhangsOfTheOuterCharacters) {
  // An italic "f" leans out on the right: the box is wider than the
  // advance of the characters by the overhangs.
  auto text = NewText(u"ff", 40);
  // The fifth flag of SetTextFont is italic, as the style tests below show. The weight is 400, so
  // the text is a plain italic at 40 points.
  text->SetTextFont(u"Arial", 400, false, false, true, 40);
  TLayout layout;
  layout.SetFont("Arial", false, false, false, false, true, 400, 40);
  RECT r{0, 0, 0, 0};
  ::DrawTextW(layout.Canvas().Handle(), W(u"ff"), 2, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  // Overhangs may come back negative, so their magnitudes are added. For example, an advance of 30
  // with overhangs of 1 and -4 gives a box 35 wide.
  const int overhangs = std::abs(layout.TextOverhangLeft(u"ff")) + std::abs(layout.TextOverhangRight(u"ff"));
  EXPECT_GT(overhangs, 0);
  EXPECT_DOUBLE_EQ(BoxWidth(*text), r.right - r.left + overhangs);
}

TEST(TextMeasure, ScreenResolutionFlagTakesTheScreensPixelsPerInch) {
  // 144 pixels per inch against the standard 96 is a factor of 1.5. This is why the heights below
  // are bounded between 1.4 and 1.6 times the 96 height.
  const TScreenResolution screen(144);
  auto at96 = NewText(u"Podpis", 12);
  auto atScreen = TText::CreateText(true, true);
  atScreen->SetFontSize(12);
  atScreen->SetText(u"Podpis");
  EXPECT_GT(BoxHeight(*atScreen), 1.4 * BoxHeight(*at96));
  EXPECT_LT(BoxHeight(*atScreen), 1.6 * BoxHeight(*at96));
  {
    // At 96 both texts must measure alike. SetText refits the box, because changing the resolution
    // alone does not re-measure an existing text.
    const TScreenResolution standard(96);
    atScreen->SetText(u"Podpis");
    EXPECT_EQ(BoxWidth(*atScreen), BoxWidth(*at96)) << "on a screen of 96 the two agree";
    EXPECT_EQ(BoxHeight(*atScreen), BoxHeight(*at96));
  }
}

TEST(TextMeasure, CacheAnswersRepeatedLinesAndKeysOnEveryFontAttribute) {
  // Emptied first, so the miss and hit counts below come only from this test.
  ResetTextMeasureCache();
  auto text = NewText(u"Przycisk", 12);
  const TTextMeasureStatistics first = TextMeasureCacheStatistics();
  EXPECT_GT(first.Misses, 0u);
  auto again = NewText(u"Przycisk", 12);
  const TTextMeasureStatistics second = TextMeasureCacheStatistics();
  // Compared against the first miss count: the second identical text may add hits, but no misses.
  EXPECT_EQ(second.Misses, first.Misses) << "a repeated caption asks the system nothing";
  EXPECT_GT(second.Hits, first.Hits);
  EXPECT_EQ(again->GetPoint(1), text->GetPoint(1));

  // Each attribute of the font makes another font: measured anew, and the
  // box is that of a text made fresh with it (no stale answer).
  struct Case {
    const char* Name;
    std::function<void(TText&)> Change;
  } cases[] = {
      {"name", [](TText& t) { t.SetFontName(u"Courier New"); }},
      {"size", [](TText& t) { t.SetFontSize(13); }},
      {"weight", [](TText& t) { t.SetTextFont(u"Arial", 700, false, false, false, 12); }},
      {"italic", [](TText& t) { t.SetTextFont(u"Arial", 400, false, false, true, 12); }},
      {"underline", [](TText& t) { t.SetTextFont(u"Arial", 400, false, true, false, 12); }},
      {"strike-out", [](TText& t) { t.SetTextFont(u"Arial", 400, true, false, false, 12); }},
      {"no prefix", [](TText& t) { t.SetNoPrefix(false), t.SetText(t.Text()); }},
      {"screen resolution", [](TText& t) { t.SetScreenResolution(true), t.SetText(t.Text()); }},
  };
  // Set before the loop, so the "screen resolution" case measures at 120 rather than 96 and really
  // asks for a different font.
  const TScreenResolution screen(120);
  // The changes to no-prefix and screen resolution do not refit the box themselves, which is why
  // those cases call SetText with the same text afterwards.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The ampersand makes the no-prefix setting matter to the measured line, so that case changes
    // the cache key.
    auto changed = NewText(u"&Przycisk", 12);
    // Each change must reach the system at least once: a new miss, never a hit on the old font's
    // entry.
    const uint64_t misses = TextMeasureCacheStatistics().Misses;
    c.Change(*changed);
    EXPECT_GT(TextMeasureCacheStatistics().Misses, misses);
    const TDoublePoint corner = changed->GetPoint(1);
    // After emptying the cache the same text is measured from scratch, and its corner must match
    // the one the cached path gave.
    ResetTextMeasureCache();
    changed->SetText(changed->Text());
    EXPECT_EQ(changed->GetPoint(1), corner) << "measured from scratch";
  }
}

TEST(TextMeasure, CacheStaysBounded) {
  ResetTextMeasureCache();
  auto text = NewText(u"0", 12);
  // Writes capacity plus 100 distinct numbers ("0", "1", ...). Each is a new key, so the cache
  // must drop entries to stay within its capacity.
  for (size_t i = 0; i < TextMeasureCacheCapacity + 100; ++i) text->SetText(TestWide(IntToText(static_cast<int64_t>(i))));
  EXPECT_LE(TextMeasureCacheStatistics().Entries, TextMeasureCacheCapacity);
  // And still right after it started over.
  auto fresh = NewText(u"12345", 12);
  ResetTextMeasureCache();
  auto measured = NewText(u"12345", 12);
  EXPECT_EQ(fresh->GetPoint(1), measured->GetPoint(1));
}

TEST(TextMeasure, HugeOrBrokenSizesStayWithinTheHeightLimit) {
  // Huge, negative, zero and infinite sizes: each must give a finite box no higher than twice
  // MaxTextPixelHeight.
  for (const double size : {1e9, -50.0, 0.0, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(size);
    auto text = NewText(u"Ay", size);
    EXPECT_TRUE(std::isfinite(BoxHeight(*text)));
    EXPECT_LE(BoxHeight(*text), 2.0 * MaxTextPixelHeight);
    auto layout = WhiteLayout(50, 50);
    text->Draw(*layout, true);  // draws without asking for a giant glyph
  }
}

// ---- Fonts and the change protocol.

TEST(TextFont, SameFontAgainRecordsNothingAndChangesAreUndone) {
  THostedText hosted;
  TText& text = *hosted.Text;
  text.SetText(u"Etykieta");
  TUndoRedo& history = hosted.Host.History();
  // The defaults passed again must record nothing; EndGroup returns how many changes the group
  // holds.
  history.BeginGroup("Czcionka");
  text.SetTextFont(u"Arial", 400, false, false, false, 10);  // the defaults
  EXPECT_EQ(history.EndGroup(), 0) << "nothing recorded";
  EXPECT_FALSE(history.CanUndo());

  // The corner before the change, which Undo must bring back exactly.
  const TDoublePoint before = text.GetPoint(1);
  history.BeginGroup("Czcionka");
  text.SetFontSize(20);
  EXPECT_GT(history.EndGroup(), 0);
  // The box refitted at 20 points must be more than 1.5 times as high as the 10-point one.
  EXPECT_GT(BoxHeight(text), 1.5 * (text.GetPoint(0).Y - before.Y));
  history.Undo();
  EXPECT_EQ(text.FontSize(), 10);
  EXPECT_EQ(text.GetPoint(1), before);
  history.Redo();
  EXPECT_EQ(text.FontSize(), 20);
  // Zero once everything is done, meaning every update begun by the changes, undo and redo was
  // also ended.
  EXPECT_EQ(hosted.Host.Updates, 0);
}

TEST(TextFont, ClassLibraryFontBothWays) {
  TFont font;
  font.SetName("Times New Roman");
  font.SetSize(15);
  font.SetStyle(fsBold | fsUnderline);
  font.SetColor(0x123456);
  auto text = NewText(u"x", 10);
  // With false the colour is not taken, so the pen colour stays 0. The true call below takes it.
  text->AssignFromFont(font, false);
  EXPECT_EQ(text->FontName(), u"Times New Roman");
  EXPECT_EQ(text->FontSize(), 15);
  EXPECT_EQ(text->Weight(), 700);
  // The style bits number the attributes 1 bold, 2 italic, 4 underline, 8 strike-out, so 1 | 4 is
  // bold underlined.
  EXPECT_EQ(text->FontStyleBits(), 1u | 4u);
  EXPECT_EQ(text->PenColor(), 0u) << "without the colour";
  text->AssignFromFont(font, true);
  EXPECT_EQ(text->PenColor(), 0x123456u);

  // Weight 600 with strike-out and italic at 8.5 points, to test rounding and the bold threshold
  // on the way back.
  text->SetTextFont(u"Arial", 600, true, false, true, 8.5);
  TFont back;
  text->AssignToFont(back);
  EXPECT_EQ(back.Name(), "Arial");
  EXPECT_EQ(back.Size(), 9) << "8.5 rounded half away";
  EXPECT_EQ(back.Style(), static_cast<TFontStyles>(fsBold | fsItalic | fsStrikeOut)) << "bold above 400";
  // The colour comes from the earlier AssignFromFont with true, which set the pen colour.
  EXPECT_EQ(back.Color(), static_cast<TColor>(0x123456));
}

TEST(TextFont, BaselineIsTheDescentAboveTheBottom) {
  auto text = NewText(u"gy", 30);
  TLayout layout;
  layout.SetFont("Arial", false, false, false, false, false, 400, 30);
  TEXTMETRICW metrics{};
  GetTextMetricsW(layout.Canvas().Handle(), &metrics);
  EXPECT_GT(metrics.tmDescent, 0);
  // The baseline is the bottom edge plus the font's descent. For example, a bottom at y -45 with a
  // descent of 7 gives a baseline at -38.
  EXPECT_DOUBLE_EQ(text->GetBaseline(), text->GetPoint(1).Y + metrics.tmDescent);
}

TEST(TextGeometry, MovingAPointMovesTheText) {
  auto text = NewText(u"Ruch", 12);
  const TDoublePoint a = text->GetPoint(0), b = text->GetPoint(1);
  // Moving point 1 shifts the whole text: both points move by (5,-7) and the box keeps its size.
  text->SetPoint(1, {b.X + 5, b.Y - 7});
  EXPECT_EQ(text->GetPoint(0), (TDoublePoint{a.X + 5, a.Y - 7}));
  EXPECT_EQ(text->GetPoint(1), (TDoublePoint{b.X + 5, b.Y - 7}));
  // MakeCurve on a text leaves it with its two points.
  text->MakeCurve(0);
  EXPECT_EQ(text->PointCount(), 2);
}

TEST(TextGeometry, ScalingByDragScalesTheFontByTheVerticalFactor) {
  auto text = NewText(u"Skala", 10, {0, 0});
  TDoublePoint factors;
  // Measured about (0,0), y going from -20 to -60 is a vertical factor of 3. Only that factor
  // scales the font, so 10 points become 30, and the box is then refitted.
  text->ScaleByDrag({0, 0}, {40, -60}, factors, {20, -20});
  EXPECT_DOUBLE_EQ(factors.Y, 3);
  EXPECT_DOUBLE_EQ(text->FontSize(), 30);
  auto reference = NewText(u"Skala", 30, {0, 0});
  EXPECT_EQ(text->GetPoint(1), reference->GetPoint(1)) << "the box fitted to the new size";
}

// ---- Hit tests and bounds.

TEST(TextGeometry, HitTestsInsideTheBoxAtAnyRotation) {
  auto layout = WhiteLayout(300, 300);
  auto text = NewText(u"Trafienie", 20, {100, -100});
  const double w = BoxWidth(*text), h = BoxHeight(*text);
  auto turned = NewText(u"Trafienie", 20, {100, -100});
  // After this turn the test expects the box, w by h, to lie at x from 100-h to 100 and y from
  // -100-w to -100.
  turned->RotateAround({100, -100}, std::numbers::pi / 2);  // clockwise: the box hangs down-left
  struct Case {
    const char* Name;
    TText* Text;
    TDoublePoint At;
    bool Hits;
    // True where the point lies inside the box, so the reported distance must be 0; otherwise the
    // hit is within the tolerance.
    bool AtZero;
  } cases[] = {
      {"inside", text.get(), {100 + w / 2, -100 - h / 2}, true, true},
      {"just outside, within the tolerance", text.get(), {100 + w + 4, -100 - h / 2}, true, false},
      {"far outside", text.get(), {100 + w + 40, -100 - h / 2}, false, false},
      {"inside when turned", turned.get(), {100 - h / 2, -100 - w / 2}, true, true},
      {"where it lay unturned", turned.get(), {100 + w / 2, -100 - h / 2}, false, false},
  };
  // HitTest is given a tolerance of 0, yet a point 4 units past the right edge still hits with a
  // distance above 0. A point 40 units past the edge misses.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    double distance = -1;
    EXPECT_EQ(c.Text->HitTest(*layout, 0, distance, c.At.X, c.At.Y), c.Hits);
    // The distance is checked only on hits, because nothing is expected of it on a miss.
    if (c.Hits) EXPECT_EQ(distance == 0, c.AtZero) << distance;
  }
}

TEST(TextGeometry, BoundsOfTheTurnedBoxWidenedByTheGlowWhenFull) {
  auto text = NewText(u"Granice", 20, {0, 0});
  const double w = BoxWidth(*text), h = BoxHeight(*text);
  TDoubleRect bounds;
  text->GetBounds(false, bounds);
  EXPECT_EQ(bounds, (TDoubleRect{0, -h, w, 0})) << "no pen";
  // A quarter turn about the corner: the w-by-h box now spans x from -h to 0 and y from -w to 0.
  text->RotateAround({0, 0}, std::numbers::pi / 2);
  text->GetBounds(false, bounds);
  EXPECT_NEAR(bounds.X0, -h, 1e-9);
  EXPECT_NEAR(bounds.X1, 0, 1e-9);
  EXPECT_NEAR(bounds.Y0, -w, 1e-9);
  EXPECT_NEAR(bounds.Y1, 0, 1e-9);
  // Slot 0 of SetShadow is the glow radius (the property list below shows it). A radius of 6 makes
  // a glow whose fitted box grows the full bounds by 6 on each side.
  text->SetShadow(0, 6);
  TDoubleRect full;
  text->GetBounds(true, full);
  EXPECT_NEAR(full.X0, -h - 6, 1e-9);
  EXPECT_NEAR(full.Y1, 6, 1e-9);
  TDoubleRect plain;
  text->GetBounds(false, plain);
  EXPECT_EQ(plain, bounds) << "the glow counts only in the full bounds";
  // After a move of 10 the full bounds must move with it. A stale cached value would leave X0 at
  // -h-6.
  text->MoveBy(10, 0);
  text->GetBounds(true, full);
  EXPECT_NEAR(full.X0, -h - 6 + 10, 1e-9) << "the cache goes with a change";
}

// ---- Properties.

TEST(TextProperties, NamesKindsValuesAndStyleBits) {
  auto text = NewText(u"Właściwości", 12);
  // Radius 4, then colour 0x00FF00, which the property reports in decimal as 65280.
  text->SetShadow(0, 4);
  text->SetShadow(1, 0x00FF00);
  struct Entry {
    std::string Name;
    int Kind;
    std::u16string Value;
  } entries[] = {
      {"tekst", 5, u"Właściwości"},
      {"czcionka - nazwa", 9, u"Arial"},
      {"czcionka - rozmiar", 10, u"12"},
      {"czcionka - styl", 11, u"0"},
      {"czcionka - kolor", 6, u"0"},
      {"poświata - promień"_cp, 32, u"4"},
      {"poświata - kolor"_cp, 6, u"65280"},
      {"kąt obrotu"_cp, 15, u"0"},
  };
  // Eight properties in this order; index 3 is the style bits used below.
  ASSERT_EQ(text->PropertyCount(), 8);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    std::u16string name, value;
    int kind = -1;
    text->GetProperty(i, name, kind, value);
    EXPECT_EQ(name, TestWide(entries[i].Name));
    EXPECT_EQ(kind, entries[i].Kind);
    EXPECT_EQ(value, entries[i].Value);
  }

  // Style bits written and read back; bold is exactly weight 700.
  for (int bits = 0; bits < 16; ++bits) {
    SCOPED_TRACE(bits);
    text->SetProperty(3, TestWide(IntToText(bits)));
    EXPECT_EQ(text->Weight(), (bits & 1) ? 700 : 400);
    EXPECT_EQ(text->Italic(), (bits & 2) != 0);
    EXPECT_EQ(text->Underline(), (bits & 4) != 0);
    EXPECT_EQ(text->StrikeOut(), (bits & 8) != 0);
    EXPECT_EQ(text->FontStyleBits(), static_cast<unsigned>(bits));
    std::u16string name, value;
    int kind = 0;
    text->GetProperty(3, name, kind, value);
    EXPECT_EQ(value, TestWide(IntToText(bits)));
  }
  // At weight 600 FontStyleBits already counts the text as bold (1), while the style property,
  // which treats only 700 as bold, shows 0.
  text->SetTextFont(u"Arial", 600, false, false, false, 12);
  std::u16string name, value;
  int kind = 0;
  text->GetProperty(3, name, kind, value);
  EXPECT_EQ(value, u"0") << "weight 600 is bold to the font, not to the property";
  EXPECT_EQ(text->FontStyleBits(), 1u);
}

TEST(TextProperties, SettingFitsTheBoxAndBadValuesChangeNothing) {
  THostedText hosted;
  TText& text = *hosted.Text;
  text.SetText(u"abc");
  // One group holds all five changes, so the single Undo below reverts them together.
  hosted.Host.History().BeginGroup("Właściwość"_cp);
  text.SetProperty(0, u"dłuższy tekst");
  EXPECT_EQ(text.Text(), u"dłuższy tekst");
  // The reference uses 10 points, the default size the hosted text started with, and the same
  // corner, so the box must be refitted to the new text.
  auto reference = NewText(u"dłuższy tekst", 10, text.GetPoint(0));
  EXPECT_EQ(text.GetPoint(1), reference->GetPoint(1));
  text.SetProperty(2, u"24");
  EXPECT_EQ(text.FontSize(), 24);
  text.SetProperty(4, u"255");
  EXPECT_EQ(text.PenColor(), 255u);
  // Setting the radius property on a text without a glow creates one through the shadow factory.
  text.SetProperty(5, u"3");
  ASSERT_TRUE(text.ShadowLink());
  EXPECT_EQ(text.ShadowLink()->Radius(), 3);
  // The angle property is in degrees: 90 becomes pi/2 radians.
  text.SetProperty(7, u"90");
  EXPECT_NEAR(text.RotationAngle(), std::numbers::pi / 2, 1e-12);
  hosted.Host.History().EndGroup();

  const TDoublePoint corner = text.GetPoint(1);
  // Size, style, colour and radius all reject a non-numeric value with EConvertError.
  for (const int index : {2, 3, 4, 5}) {
    SCOPED_TRACE(index);
    EXPECT_THROW(text.SetProperty(index, u"duży"), EConvertError);
  }
  // After the failed sets nothing has changed: the size and the corner are as before, and no
  // update is left begun.
  EXPECT_EQ(text.FontSize(), 24);
  EXPECT_EQ(text.GetPoint(1), corner);
  EXPECT_EQ(hosted.Host.Updates, 0) << "no update left open";
  // Undoes the whole group, the creation of the glow included, so no shadow is left.
  hosted.Host.History().Undo();
  EXPECT_EQ(text.Text(), u"abc");
  EXPECT_EQ(text.FontSize(), 10);
  EXPECT_FALSE(text.Shadow());
}

// ---- Stored form.

TEST(TextStoredForm, RoundTripsEveryStoredField) {
  auto text = NewText(u"Zapis\r\nzażółć & <b>", 13.5, {3, -4});
  text->SetTextFont(u"Courier New", 700, true, true, true, 13.5);
  text->SetPenColor(0x3366CC);
  text->SetShadow(0, 5);
  text->SetShadow(1, 0x00FFFF);
  text->RotateAround({3, -4}, 0.3);
  // Stored writes the drawables to their stored form and Read rebuilds them from it.
  const std::string stored = Stored({text.get()});
  std::vector<std::unique_ptr<TDrawable>> read;
  Read(stored, read);
  ASSERT_EQ(read.size(), 1u);
  auto* copy = dynamic_cast<TText*>(read[0].get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Text(), text->Text());
  EXPECT_EQ(copy->FontName(), u"Courier New");
  EXPECT_EQ(copy->FontSize(), 13.5);
  EXPECT_EQ(copy->FontStyleBits(), 15u);
  EXPECT_EQ(copy->Weight(), 700);
  EXPECT_EQ(copy->Points(), text->Points());
  EXPECT_EQ(copy->RotationAngle(), 0.3);
  ASSERT_TRUE(copy->ShadowLink());
  EXPECT_EQ(copy->ShadowLink()->Radius(), 5);
  // The glow read back belongs to the copy, not to the original.
  EXPECT_EQ(copy->ShadowLink()->Owner(), copy);
  EXPECT_TRUE(copy->NoPrefix()) << "not stored: the default";
  // Storing the copy again must give the very same bytes, so one round trip neither loses nor adds
  // anything.
  EXPECT_EQ(Stored({copy}), stored);
}

namespace {

// The base fields of the older order (below 63) for a text at (10, -10)
// to (20, -20) with no attributes, connectors or group; with a glow object
// from version 41 on.
void WriteOldBase(TODB& odb, int version, TDrawable* glow,
                  const std::vector<TDoublePoint>& points = {{10, -10}, {20, -20}}) {
  // From 56 on, an extra integer leads the fields; it is written as 0 here.
  if (version > 55) odb.WriteInteger(0);
  // The point count, then each point's coordinates, followed by one flag from 16 on and another
  // from 33 on.
  odb.WriteInteger(static_cast<int32_t>(points.size()));
  for (const TDoublePoint p : points) {
    odb.WriteDouble(p.X);
    odb.WriteDouble(p.Y);
    if (version > 15) odb.WriteBoolean(false);
    if (version > 32) odb.WriteBoolean(false);
  }
  odb.WriteInteger(0);
  if (version < 5) odb.WriteObject(nullptr);
  // The pen colour, the same 0x0000FF that the present-order case sets through SetPenColor.
  odb.WriteInteger(0x0000FF);
  odb.WriteInteger(static_cast<int32_t>(DrawableNoColour));
  if (version < 22) odb.WriteBoolean(false);
  odb.WriteDouble(10);
  odb.WriteDouble(-10);
  odb.WriteDouble(0);
  odb.WriteInteger(0);
  // The same field is stored as an integer below 60 and as a double from 60 on.
  if (version < 60)
    odb.WriteInteger(0);
  else
    odb.WriteDouble(0);
  if (version < 2) odb.WriteBoolean(true);
  odb.WriteObject(nullptr);
  // A string from 8 to 52, then an integer from 53 on, so exactly one of the two is ever written.
  if (version >= 8 && version <= 52) odb.WriteString("");
  if (version > 52) odb.WriteInteger(7);
  // An empty compressed block, present only from 14 to 54.
  if (version >= 14 && version <= 54) {
    TMemoryStream none;
    odb.WriteCompressed(none);
  }
  // The glow object from 41 on; null when the case has none.
  if (version > 40) odb.WriteObject(glow);
}

}  // namespace

TEST(TextStoredForm, OlderVersionsRead) {
  struct Case {
    int Version;
    int32_t GlowRadius;   // written between 31 and 47
    bool StoredGlow;      // a glow object (from 41 on)
    double ExpectedGlow;  // 0: none
    int32_t SecondColour;
  } cases[] = {
      {23, 0, false, 0, 0},          // 8-bit text and font name
      {24, 0, false, 0, 0},          // a wide text, an 8-bit font name
      {40, 3, false, 3, 0xFFFFFF},   // the glow radius makes a glow, moved in
      {45, 0, false, 0, 0},          // radius 0: no glow, nothing moves
      {50, 0, true, 6, 0xFFFFFF},    // a stored glow below 59 turns its second colour white
      {62, 0, true, 6, 0x202020},    // from 59 on the glow keeps it
      {68, 0, false, 0, 0},          // the present order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Version);
    TMemoryStream stream;
    {
      TODB odb("1");
      odb.AttachStream(&stream, true);
      RegisterGraphicsClasses(odb);
      // A glow of radius 6, written only by the cases that store one.
      TTestGlow glow;
      glow.SetRadius(6);
      // From 63 on the base is written by the present TDrawable::Store, so these cases check only
      // the text's own fields in the present order.
      if (c.Version >= 63) {
        TText present;
        present.SetPointRaw(0, 10, -10);
        present.SetPointRaw(1, 20, -20);
        present.SetPenColor(0x0000FF);
        present.TDrawable::Store(odb);
      } else {
        WriteOldBase(odb, c.Version, c.StoredGlow ? &glow : nullptr);
      }
      // The text is 8-bit up to 23 and wide from 24; the font name is 8-bit below 63 and wide from
      // 63.
      if (c.Version <= 23)
        odb.WriteString("Stary tekst ż"_cp);
      else
        odb.WriteWideString(u"Stary tekst ż");
      if (c.Version < 63)
        odb.WriteString("Arial");
      else
        odb.WriteWideString(u"Arial");
      // Size 12, three flags and weight 700. The read text has style bits 3 and the fitted
      // reference is italic, so the true flag is italic.
      odb.WriteDouble(12);
      odb.WriteBoolean(true);
      odb.WriteBoolean(false);
      odb.WriteBoolean(false);
      odb.WriteInteger(700);
      // The glow radius field exists only from 31 to 47.
      if (c.Version >= 31 && c.Version <= 47) odb.WriteInteger(c.GlowRadius);
    }
    TText text;
    ASSERT_TRUE(LoadAtVersion(text, stream, c.Version));
    EXPECT_EQ(text.Text(), u"Stary tekst ż");
    EXPECT_EQ(text.FontName(), u"Arial");
    EXPECT_EQ(text.FontSize(), 12);
    EXPECT_EQ(text.FontStyleBits(), 3u);
    if (c.ExpectedGlow == 0) {
      EXPECT_FALSE(text.Shadow());
    } else {
      ASSERT_TRUE(text.ShadowLink());
      EXPECT_EQ(text.ShadowLink()->Radius(), c.ExpectedGlow);
      EXPECT_EQ(text.ShadowLink()->Colour(2), c.SecondColour);
    }
    // For example, radius 3 at version 40 moves point 0 from (10,-10) to (13,-13). Point 1 is then
    // refitted to the bold italic text at that place.
    if (c.Version >= 31 && c.Version <= 47) {
      // Moved by the radius right and down, and fitted to the text.
      const double r = c.GlowRadius;
      EXPECT_EQ(text.GetPoint(0), (TDoublePoint{10 + r, -10 - r}));
      auto fitted = NewText(text.Text(), 12, {10 + r, -10 - r});
      fitted->SetTextFont(u"Arial", 700, false, false, true, 12);
      EXPECT_EQ(text.GetPoint(1), fitted->GetPoint(1));
    } else {
      EXPECT_EQ(text.GetPoint(1), (TDoublePoint{20, -20})) << "as stored";
    }
  }
}

// ---- Exports.

TEST(TextExports, HtmlTextIsEscapedWithLineBreaks) {
  struct Case {
    std::u16string Text;
    std::string Html, Xml;
  } cases[] = {
      {u"a & b", "a &amp; b", "a &amp; b"},
      {u"<i>x</i>", "&lt;i&gt;x&lt;/i&gt;", "&lt;i&gt;x&lt;/i&gt;"},
      {u"a  b", "a&nbsp; b", "a&#160; b"},
      {u"a   b", "a&nbsp;  b", "a&#160;  b"},
      {u"1\r\n2", "1<br>2", "1<br/>2"},
      {u"1\n\r2", "1<br>2", "1<br/>2"},
      {u"1\r\r2", "1<br><br>2", "1<br/><br/>2"},
      {u"1\n2\r", "1<br>2<br>", "1<br/>2<br/>"},
      {u"zażółć", "zażółć", "zażółć"},
      {u"a\x01\tb", "a\tb", "a\tb"},
  };
  // Each case is checked twice: false gives HTML and true gives XML, which differ only in <br>
  // against <br/> and &nbsp; against &#160;. In a run of spaces only the first becomes
  // non-breaking, each \r or \n breaks the line with a \r\n or \n\r pair counted once, and control
  // characters other than tab are dropped.
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.Text));
    EXPECT_EQ(HtmlTextOf(c.Text, false), c.Html);
    EXPECT_EQ(HtmlTextOf(c.Text, true), c.Xml);
  }
}

TEST(TextExports, HtmlElementCarriesFontColourPlaceAndRotation) {
  auto text = NewText(u"Tytuł", 14, {20, -30});
  text->SetTextFont(u"Arial", 700, false, true, false, 14);
  text->SetPenColor(0x3366CC);
  text->RotateAround({20, -30}, std::numbers::pi / 6);
  // The element's id is this name behind a "d", here "d7".
  text->ExportName = "7";
  // A 300-by-200 world onto 300-by-200 pixels is one unit per pixel, so the corner (20,-30)
  // becomes left 20px and top 30px.
  TLayoutMapping mapping;
  mapping.World = {0, -200, 300, 0};
  mapping.Width = 300;
  mapping.Height = 200;
  mapping.ComputeScales();
  const std::string e = text->HtmlElement(mapping, false);
  // rfind with position 0 finds only a match at the start, so the element must begin with this
  // text. Pi/6 is shown as 30deg, and the pen colour 0x3366CC is written with its bytes reversed
  // as #CC6633.
  EXPECT_EQ(e.rfind("<div id=\"d7\" style=\"position:absolute;white-space:nowrap;transform:rotate(30deg);"
                    "-webkit-transform:rotate(30deg);-ms-transform:rotate(30deg);transform-origin:0px 0px;"
                    "-webkit-transform-origin:0px 0px;-ms-transform-origin:0px 0px;left:20px;top:30px;"
                    "text-align:left\"><span style=\"font-family:Arial;font-size:14pt;color:#CC6633;"
                    "font-weight:bold;font-style:normal;text-decoration:underline;\">Tytuł</span></div>",
                    0),
            0u)
      << e;
}

TEST(TextExports, OutsideReadersAcceptThem) {
  THostFolder folder("vt-text-export");
  auto a = NewText(u"Pierwsza & druga\r\nlinia  z odstępem", 12, {20, -20});
  a->RotateAround({20, -20}, 0.2);
  a->ExportName = "A1";
  a->ExportLayer = "opisy";
  auto b = NewText(u"<b>nie znacznik</b>", 9, {40, -120});
  b->ExportName = "B2";
  b->ExportLayer = "i";
  b->SetPenColor(0x0000FF);
  TLayoutMapping mapping;
  mapping.World = {0, -200, 300, 0};
  mapping.Width = 300;
  mapping.Height = 200;
  mapping.ComputeScales();

  // The SVG is parsed with Python's ElementTree, printing each XHTML div's id and text. The line
  // break adds no text and the first of two spaces becomes U+00A0.
  TSvgWriter svg;
  svg.Mapping = mapping;
  a->WriteSVG(svg);
  b->WriteSVG(svg);
  WriteTestFile(folder.Windows + u"\\t.svg", svg.Document());
  const TProgramRun parsed = RunHostCommand(
      folder, "/usr/bin/python3 -c \"import sys,xml.etree.ElementTree as E;r=E.parse(sys.argv[1]).getroot();"
              "print(';'.join(d.get('id')+':'+''.join(d.itertext()) for d in r.iter('{http://www.w3.org/1999/xhtml}div')))\" " +
                  folder.Unix + "/t.svg");
  EXPECT_EQ(parsed.ExitCode, 0) << parsed.Errors;
  EXPECT_EQ(parsed.Output, "dA1:Pierwsza & drugalinia\u00a0 z odstępem;dB2:<b>nie znacznik</b>\n") << parsed.Errors;

  // The DXF is read with ezdxf, printing each entity's type, layer, handle, text, height and
  // rotation. The handle is the export name and the line break becomes a space.
  TDxfWriter dxf;
  a->WriteDXF(dxf);
  b->WriteDXF(dxf);
  WriteTestFile(folder.Windows + u"\\t.dxf", dxf.Document({"opisy", "i"}));
  const TProgramRun dxfRead = RunHostCommand(
      folder, "/usr/bin/python3 -c \"import sys,ezdxf;from ezdxf.lldxf.encoding import decode_dxf_unicode as u;"
              "d=ezdxf.readfile(sys.argv[1]);"
              "print(';'.join('%s,%s,%s,%s,%g,%.2f' % (e.dxftype(),e.dxf.layer,e.dxf.handle,u(e.dxf.text),"
              "e.dxf.height,e.dxf.rotation) for e in d.modelspace()))\" " +
                  folder.Unix + "/t.dxf");
  EXPECT_EQ(dxfRead.ExitCode, 0) << dxfRead.Errors;
  // A turn of 0.2 radians is 11.46 degrees, written as -11.46 in the DXF rotation.
  EXPECT_EQ(dxfRead.Output,
            "TEXT,opisy,A1,Pierwsza & druga linia  z odstępem,12,-11.46;TEXT,i,B2,<b>nie znacznik</b>,9,0.00\n")
      << dxfRead.Errors;

  THtmlWriter html;
  html.Mapping = mapping;
  std::string script;
  a->WriteHTML(html, folder.Windows, script);
  b->WriteHTML(html, folder.Windows, script);
  WriteTestFile(folder.Windows + u"\\t.html", html.Document("Teksty"));
  // The page is loaded in a headless browser and its DOM printed. Both texts must appear escaped,
  // and the log must show no console message or uncaught error.
  const TProgramRun page = RunHostCommand(
      folder, "/usr/bin/chromium --no-sandbox --disable-gpu --headless=new --enable-logging=stderr --v=0 "
              "--user-data-dir=" + folder.Unix + "/profile --dump-dom file://" + folder.Unix + "/t.html");
  EXPECT_EQ(page.ExitCode, 0) << page.Errors;
  EXPECT_NE(page.Output.find("linia&nbsp; z odstępem</span>"), std::string::npos) << page.Output;
  EXPECT_NE(page.Output.find("&lt;b&gt;nie znacznik&lt;/b&gt;"), std::string::npos) << page.Output;
  EXPECT_EQ(page.Errors.find("CONSOLE"), std::string::npos) << page.Errors;
  EXPECT_EQ(page.Errors.find("Uncaught"), std::string::npos) << page.Errors;
}

// ---- Drawing.

// A rotated text of three lines, without its glow (the glow is drawn by the
// background effects, which this suite does not have). Reference made by
// this code and looked at: the lines turned 25 degrees clockwise about the
// first corner. Text drawn by the system's font rasteriser: a tolerance of
// 8 per channel allows for its rounding.
TEST(TextDrawing, RotatedMultiLineTextMatchesReferenceAndStaysInItsBounds) {
  auto text = NewText(u"Veltrim\r\nzażółć gęślą\r\n& jaźń", 16, {30, -20});
  text->SetPenColor(0x802000);
  // 25 degrees in radians, turned about the first corner.
  text->RotateAround({30, -20}, 25 * std::numbers::pi / 180);
  auto layout = WhiteLayout(220, 160);
  text->Draw(*layout, true);
  EXPECT_TRUE(MatchesReference(*layout->Bitmap(), "text-rotated.png", 8));
  TDoubleRect bounds;
  text->GetBounds(false, bounds);
  const std::vector<TPoint> ink = Ink(*layout->Bitmap());
  // At least 200 inked pixels, so the bounds and hit checks below are not passed vacuously.
  ASSERT_GT(ink.size(), 200u);
  for (const TPoint& p : ink) {
    // Every inked pixel lies within the bounds mapped to pixels, allowing 2 pixels for rounding.
    // Y1, the top, maps to the smaller pixel row.
    ASSERT_GE(p.X, layout->WorldToPixelX(bounds.X0) - 2);
    ASSERT_LE(p.X, layout->WorldToPixelX(bounds.X1) + 2);
    ASSERT_GE(p.Y, layout->WorldToPixelY(bounds.Y1) - 2);
    ASSERT_LE(p.Y, layout->WorldToPixelY(bounds.Y0) + 2);
  }
  // Every inked pixel is one the text hits.
  size_t hit = 0;
  for (const TPoint& p : ink) {
    double distance = -1;
    // Only hits at distance 0 count, meaning pixels inside the turned box rather than within a
    // tolerance of it.
    hit += text->HitTest(*layout, 0, distance, layout->PixelToWorldX(p.X), layout->PixelToWorldY(p.Y)) && distance == 0;
  }
  EXPECT_GT(hit, ink.size() * 85 / 100) << "turned the way of its box";
}

// The same text with its glow, the real shadow class drawing it: a soft
// orange halo around every line, turned with the text. Reference made by
// this code and looked at; 8 per channel for the rasteriser's rounding.
TEST(TextDrawing, RotatedMultiLineTextWithGlow) {
  // Puts the tests' glow factory back at the end of the scope, even on failure, because
  // InstallBkgEffectShadows replaces it for every later text.
  struct TTestGlowsBack {
    ~TTestGlowsBack() { TDrawable::SetShadowFactory([] { return std::make_unique<TTestGlow>(); }); }
  } restore;
  InstallBkgEffectShadows();
  auto text = NewText(u"Veltrim\r\nzażółć gęślą\r\n& jaźń", 16, {30, -20});
  text->SetPenColor(0x802000);
  text->SetShadow(0, 4);
  // Both colours the glow's, as the toolkit sets a caption's glow.
  text->SetShadow(1, 0x00D0FF);
  text->SetShadow(2, 0x00D0FF);
  ASSERT_NE(text->Shadow(), nullptr);
  // Confirms the glow now comes from the factory just installed, not from TTestGlow.
  EXPECT_EQ(text->Shadow()->ClassName(), "TBkgEffect");
  text->RotateAround({30, -20}, 25 * std::numbers::pi / 180);
  auto layout = WhiteLayout(220, 160);
  text->Draw(*layout, true);
  EXPECT_TRUE(MatchesReference(*layout->Bitmap(), "text-rotated-glow.png", 8));
}

TEST(TextDrawing, TextScalesWithTheView) {
  auto text = NewText(u"Zoom", 12, {0, 0});
  auto zoomed = std::make_unique<TLayout>();
  zoomed->SetPixelSize(200, 100);
  zoomed->SetWorld({0, -50, 100, 0});  // two pixels per unit
  zoomed->Clear(0xFFFFFFFF);
  text->Draw(*zoomed, false);
  auto plain = WhiteLayout(200, 100);
  text->Draw(*plain, false);
  // The rightmost inked column. Both texts start at x 0, so this is the drawn width.
  const auto extent = [](const std::vector<TPoint>& ink) {
    int right = 0;
    for (const TPoint& p : ink) right = std::max(right, p.X);
    return right;
  };
  // At two pixels per unit the text must reach about twice as far right, within 4 pixels.
  const int big = extent(Ink(*zoomed->Bitmap())), smallText = extent(Ink(*plain->Bitmap()));
  EXPECT_NEAR(big, 2 * smallText, 4);
}

// ---- Rich texts.

namespace {

// RTF with an 8-bit code page header, one font, one extra colour and two paragraphs. The \'b3 is
// an 8-bit character written as hex.
const char SampleRtf[] =
    "{\\rtf1\\ansi\\ansicpg1250{\\fonttbl{\\f0\\fswiss\\fcharset238 Arial;}}{\\colortbl;\\red200\\green0\\blue0;}"
    "\\f0\\fs24 Zwyk\\'b3y tekst i {\\cf1 czerwony}\\par Druga linia\\par}";

// A missing folder counts as empty: FindFirstFileW fails and empty stays true.
bool FolderIsEmpty(const std::u16string& folder) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(W(folder + u"\\*"), &found);
  bool empty = true;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::u16string name = FromW(found.cFileName);
      if (name != u"." && name != u"..") empty = false;
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  return empty;
}

// The probe and the stand-in renderer side by side in a folder of their own,
// with a temporary folder of their own.
struct TRendererFolder {
  TTestFolder Folder{"richtext"};
  TRendererFolder() {
    // The probe and the renderer library are copied into a fresh folder, so the probe finds the
    // library beside it while the tests' own folder has none.
    CreateDirectoryW(W(Folder / "temp"), nullptr);
    CopyFileW(W(ExecutableFolder() + u"\\drawables_richtext_probe.exe"), W(Folder / "probe.exe"), FALSE);
    CopyFileW(W(ExecutableFolder() + u"\\..\\standin\\Mirelto8.dll"), W(Folder / "Mirelto8.dll"), FALSE);
  }
  // Runs the probe with its temporary folder; the output's numbers.
  std::vector<double> Probe(const std::u16string& arguments, int& exitCode) {
    // The temporary folder is redirected only for this run, so the probe's temporary files land
    // where TempIsEmpty looks.
    const TTempFolderOverride temp(Folder / "temp");
    // The old report is removed first, so a run that writes none yields no numbers instead of the
    // last run's.
    DeleteFileW(W(Folder / "report.txt"));
    const TProgramRun run = RunConsoleProgram(
        u"\"" + (Folder / "probe.exe") + u"\" " + arguments + u" \"" + (Folder / "report.txt") + u"\"", Folder.Path());
    exitCode = run.ExitCode;
    const std::string report = ReadTestFile(Folder / "report.txt");
    std::vector<double> numbers;
    double value = 0;
    // Splits the report at spaces and newlines and keeps every token that parses as a number. For
    // example, "w 1.5\n-3" gives 1.5 and -3.
    for (size_t at = 0, end = 0; at < report.size(); at = end + 1) {
      end = report.find_first_of(" \n", at);
      if (end == std::string::npos) end = report.size();
      if (TryTextToFloat(report.substr(at, end - at), value)) numbers.push_back(value);
    }
    return numbers;
  }
  bool TempIsEmpty() { return FolderIsEmpty(Folder / "temp"); }
};

std::unique_ptr<TDRichText> ReadRichText(const std::u16string& file) {
  std::vector<std::unique_ptr<TDrawable>> drawing;
  Read(ReadTestFile(file), drawing);
  // Null unless the file holds exactly one drawable and it is a rich text; the release then hands
  // ownership to the returned pointer.
  if (drawing.size() != 1 || !dynamic_cast<TDRichText*>(drawing[0].get())) return nullptr;
  return std::unique_ptr<TDRichText>(static_cast<TDRichText*>(drawing[0].release()));
}

// A picture of the size, a red bar on white.
void Picture(TMetafile& picture, int width, int height) {
  // White over the whole picture, then a red bar one unit inside the top, bottom and left edges,
  // reaching half the width. For example, 60 by 4 gives a bar from (1,1) to (30,3).
  picture.SetSize(width, height);
  TCanvas& c = picture.Canvas();
  c.Brush().SetColor(clWhite);
  c.FillRect({0, 0, width, height});
  c.Brush().SetColor(clRed);
  c.FillRect({1, 1, width / 2, height - 1});
  picture.CloseCanvas();
}

// Four corners clockwise from the top-left: (x,y), (x+w,y), (x+w,y-h), (x,y-h).
std::unique_ptr<TDRichText> NewFrame(double width, double height, TDoublePoint at = {0, 0}) {
  auto frame = std::make_unique<TDRichText>();
  frame->SetPointRaw(0, at.X, at.Y);
  frame->SetPointRaw(1, at.X + width, at.Y);
  frame->SetPointRaw(2, at.X + width, at.Y - height);
  frame->SetPointRaw(3, at.X, at.Y - height);
  return frame;
}

bool RendererBesideTests() {
  // True when the renderer library lies in the test program's own folder; the tests that rely on
  // its absence assert the opposite.
  return GetFileAttributesW(W(ExecutableFolder() + u"\\Mirelto8.dll")) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

// Rendered by the stand-in renderer (the system's RichEdit control) in the
// probe's process; read back here, where no renderer lies beside the tests,
// and drawn, plain and turned. References made by this code and looked at:
// both lines whole (the Polish letters too) in the frame, the turned one
// about the frame's first corner. Text drawn by the system's font
// rasteriser, pictures resampled when turned: 8 per channel.
TEST(RichText, RendersThroughTheRendererLibraryAndKeepsItsPictureWithoutIt) {
  TRendererFolder renderer;
  WriteTestFile(renderer.Folder / "a.rtf", SampleRtf);
  int exitCode = -1;
  const std::vector<double> rendered =
      renderer.Probe(u"render \"" + (renderer.Folder / "a.rtf") + u"\" \"" + (renderer.Folder / "a.odb") + u"\" 200",
                     exitCode);
  // The probe's report must hold six numbers. The fifth and sixth are taken as the picture's width
  // and height.
  ASSERT_EQ(exitCode, 0);
  ASSERT_EQ(rendered.size(), 6u);
  const double width = rendered[4], height = rendered[5];
  EXPECT_GT(width, 100);
  EXPECT_GT(height, 2 * 12) << "two lines";
  // The fourth number must equal minus the height, the frame having been fitted to the picture.
  EXPECT_EQ(rendered[3], -height) << "fitted to the picture";
  EXPECT_TRUE(renderer.TempIsEmpty()) << "the temporary files are gone";

  std::unique_ptr<TDRichText> frame = ReadRichText(renderer.Folder / "a.odb");
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->Content(), SampleRtf);
  EXPECT_EQ(frame->Image().Height(), height);
  // Moved inside the grey background, so the frame's white picture stands out from it in the
  // reference.
  frame->MoveBy(20, -15);
  auto layout = WhiteLayout(280, 110);
  layout->Clear(0xFFE0E0E0);
  frame->Draw(*layout, true);
  EXPECT_TRUE(MatchesReference(*layout->Bitmap(), "richtext-frame.png", 8));
  {
    std::unique_ptr<TDRichText> turned = ReadRichText(renderer.Folder / "a.odb");
    turned->MoveBy(60, -15);
    turned->RotateAround(turned->GetPoint(0), 20 * std::numbers::pi / 180);
    auto turnedLayout = WhiteLayout(280, 140);
    turnedLayout->Clear(0xFFE0E0E0);
    turned->Draw(*turnedLayout, true);
    EXPECT_TRUE(MatchesReference(*turnedLayout->Bitmap(), "richtext-frame-turned.png", 8));
  }

  // Without the library: no output file, the picture and the frame stay.
  ASSERT_TRUE(DeleteFileW(W(renderer.Folder / "Mirelto8.dll")));
  const std::vector<double> again = renderer.Probe(
      u"rerender \"" + (renderer.Folder / "a.odb") + u"\" \"" + (renderer.Folder / "b.odb") + u"\"", exitCode);
  ASSERT_EQ(exitCode, 0);
  EXPECT_EQ(again, rendered);
  EXPECT_EQ(ReadTestFile(renderer.Folder / "b.odb"), ReadTestFile(renderer.Folder / "a.odb"));
  EXPECT_TRUE(renderer.TempIsEmpty());
}

TEST(RichText, DamagedRtfNeverCrashesOrHangs) {
  TRendererFolder renderer;
  // A fixed seed, so the noise, and any failure it causes, repeat from run to run.
  std::mt19937 random(1717);
  std::string noise(4000, '\0');
  // Each 32-bit draw is truncated to one byte, so zeros and high bytes occur too.
  for (char& c : noise) c = static_cast<char>(random());
  struct Case {
    const char* Name;
    std::string Rtf;
  } cases[] = {
      {"empty", ""},
      {"noise", noise},
      {"noise behind a header", "{\\rtf1\\ansi " + noise},
      {"cut short", std::string(SampleRtf).substr(0, 40)},
      {"deep groups", std::string(20000, '{') + "x"},
      {"huge binary claim", "{\\rtf1\\bin2147483647 x}"},
      {"huge numbers", "{\\rtf1\\fs999999999\\u-99999999\\sl2147483647 x\\par}"},
      {"picture garbage", "{\\rtf1{\\pict\\emfblip\\picw-5\\pich99999999 0102zz}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteTestFile(renderer.Folder / "d.rtf", c.Rtf);
    int exitCode = -1;
    const std::vector<double> out = renderer.Probe(
        u"render \"" + (renderer.Folder / "d.rtf") + u"\" \"" + (renderer.Folder / "d.odb") + u"\" 150", exitCode);
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(out.size(), 6u);
    // Whatever the content, the frame ends at least MinimumHeight high.
    EXPECT_LE(out[3], -TDRichText::MinimumHeight);
    EXPECT_TRUE(renderer.TempIsEmpty());
  }
}

TEST(RichText, FrameIsAtLeastTenHighAndShrinksOnlyWhenFitted) {
  ASSERT_FALSE(RendererBesideTests()) << "this suite runs without the renderer beside it";
  TTestFolder temp("richtemp");
  // Temporary files go to a folder of the test's own, checked at the end to be empty.
  const TTempFolderOverride override(temp.Path());
  struct Case {
    double PictureHeight, FrameHeight;
    bool Fit;
    double Expected;
  } cases[] = {
      {4, 20, true, 10},   // a picture 4 high: 10
      {4, 20, false, 20},  // never shrinks without fit
      {4, 5, false, 10},   // but grows
      {30, 20, false, 30},
      {30, 50, true, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.PictureHeight << " " << c.FrameHeight << " " << c.Fit);
    auto frame = NewFrame(60, c.FrameHeight, {5, -5});
    Picture(frame->Image(), 60, static_cast<int>(c.PictureHeight));
    // Turned before rendering, so the fitting below must work along the frame's own unturned axes.
    frame->RotateAround({5, -5}, 0.4);
    frame->RenderContent(c.Fit);
    EXPECT_EQ(frame->Image().Height(), c.PictureHeight) << "no renderer: the picture stays";
    // Turning the points back by -0.4 about Origin gives the frame's own axes. In those axes the
    // height is p0.Y - p2.Y, and point 3 lies under point 0 at point 2's height.
    const TDoublePoint p0 = RotatePoint(frame->GetPoint(0), frame->Origin(), -0.4);
    const TDoublePoint p2 = RotatePoint(frame->GetPoint(2), frame->Origin(), -0.4);
    const TDoublePoint p3 = RotatePoint(frame->GetPoint(3), frame->Origin(), -0.4);
    EXPECT_NEAR(p0.Y - p2.Y, c.Expected, 1e-9);
    EXPECT_NEAR(p3.Y, p2.Y, 1e-9);
    EXPECT_NEAR(p3.X, p0.X, 1e-9);
  }
  // With neither picture nor renderer, the 4-high frame still grows to 10, so point 2 moves from y
  // 0 to -10.
  auto empty = NewFrame(60, 4);
  empty->RenderContent(true);
  EXPECT_TRUE(empty->Image().Empty());
  EXPECT_EQ(empty->GetPoint(2).Y, -10);
  EXPECT_TRUE(FolderIsEmpty(temp.Path())) << "the temporary files are gone";
}

TEST(RichText, StoredFormRoundTripsAndOlderVersionsRead) {
  ASSERT_FALSE(RendererBesideTests());
  TTestFolder temp("richtemp");
  const TTempFolderOverride override(temp.Path());
  auto frame = NewFrame(80, 30, {2, -3});
  TMemoryStream content;
  // sizeof minus one leaves the terminating zero out of the content.
  content.WriteBuffer(SampleRtf, sizeof SampleRtf - 1);
  frame->LoadContent(&content, u"");
  Picture(frame->Image(), 70, 25);
  frame->SetPenWidth(2);
  const std::string stored = Stored({frame.get()});
  std::vector<std::unique_ptr<TDrawable>> read;
  Read(stored, read);
  ASSERT_EQ(read.size(), 1u);
  auto* copy = dynamic_cast<TDRichText*>(read[0].get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Content(), SampleRtf);
  EXPECT_EQ(copy->Image().Width(), 70);
  EXPECT_EQ(copy->Image().Height(), 25);
  EXPECT_EQ(copy->Points(), frame->Points());
  EXPECT_EQ(copy->PenWidth(), 2) << "the present version keeps the pen";
  EXPECT_EQ(Stored({copy}), stored);

  // Older versions: the pen and fill reset below 68, an 8-bit list to drop
  // from 9 to 34; an empty picture block renders again (no renderer here:
  // no picture, the frame at least 10 high).
  struct Case {
    int Version;
    bool WithPicture;
  } cases[] = {{67, true}, {45, true}, {30, true}, {9, false}, {68, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Version);
    TMemoryStream stream;
    {
      TODB odb("1");
      odb.AttachStream(&stream, true);
      RegisterGraphicsClasses(odb);
      auto old = NewFrame(50, 4);
      old->SetPenWidth(3);
      old->SetFillColor(0x00FF00);
      // From 63 on, the base and edge fields come from the present TEdgedable::Store; below 63,
      // from WriteOldBase with the frame's four points.
      if (c.Version >= 63) {
        old->TEdgedable::Store(odb);
      } else {
        WriteOldBase(odb, c.Version, nullptr, old->Points());
        if (c.Version > 11) odb.WriteInteger(0);  // the corner radius
      }
      // The RTF goes in compressed, followed by the integers 40 and 12 and then the picture block,
      // which stays empty when the case has no picture.
      TMemoryStream rtf;
      rtf.WriteBuffer("{\\rtf1 x}", 9);
      rtf.SetPosition(0);
      odb.WriteCompressed(rtf);
      odb.WriteInteger(40);
      odb.WriteInteger(12);
      TMemoryStream image;
      if (c.WithPicture) {
        TMetafile picture;
        Picture(picture, 40, 12);
        picture.SaveToStream(image);
        image.SetPosition(0);
      }
      odb.WriteCompressed(image);
      // The string list exists only from 9 to 34; the reader must read and drop it.
      if (c.Version >= 9 && c.Version <= 34) {
        TStringList list;
        list.Add("stary");
        odb.WriteStrings(list);
      }
    }
    TDRichText richText;
    ASSERT_TRUE(LoadAtVersion(richText, stream, c.Version));
    EXPECT_EQ(richText.Content(), "{\\rtf1 x}") << "no editor library: kept as stored";
    // Below 68 the stored pen and fill are not kept: pen 0 and fill white.
    EXPECT_EQ(richText.PenWidth(), c.Version < 68 ? 0 : 3);
    EXPECT_EQ(richText.FillColor(), c.Version < 68 ? 0xFFFFFFu : 0x00FF00u);
    EXPECT_EQ(richText.GetPoint(1), (TDoublePoint{50, 0}));
    EXPECT_EQ(richText.Image().Height(), c.WithPicture ? 12 : 0);
    // With a picture kept, the 4-high frame stays at -4. Without one it is rendered again, and
    // with no renderer it ends 10 high.
    EXPECT_EQ(richText.GetPoint(2).Y, c.WithPicture ? -4 : -10) << "rendered again only without a picture";
  }
  EXPECT_TRUE(FolderIsEmpty(temp.Path()));
}

TEST(RichText, DamagedDocumentsAreErrorsOrRenderAgain) {
  TTestFolder temp("richtemp");
  const TTempFolderOverride override(temp.Path());
  auto frame = NewFrame(80, 30);
  TMemoryStream content;
  content.WriteBuffer(SampleRtf, sizeof SampleRtf - 1);
  frame->LoadContent(&content, u"");
  Picture(frame->Image(), 70, 25);
  auto text = NewText(u"Podpis", 10);
  const std::string good = Stored({frame.get(), text.get()});
  std::mt19937 random(1818);
  int errors = 0;
  for (int round = 0; round < 600; ++round) {
    std::string bytes = good;
    // Every tenth round cuts the bytes at a random length. The others change one to four bytes
    // from a quarter of the way in to the end.
    if (round % 10 == 0) {
      bytes.resize(random() % bytes.size());
    } else {
      // Mostly inside the rich text's blocks, behind the header.
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < changes; ++i) bytes[bytes.size() / 4 + random() % (bytes.size() * 3 / 4)] = static_cast<char>(random());
    }
    std::vector<std::unique_ptr<TDrawable>> read;
    try {
      // Only EODBError is allowed, and it must leave nothing read; any other exception fails the
      // test.
      Read(bytes, read);
    } catch (const EODBError& e) {
      ++errors;
      EXPECT_TRUE(read.empty());
      continue;
    }
    for (const auto& drawable : read)
      if (auto* richText = dynamic_cast<TDRichText*>(drawable.get())) {
        auto layout = WhiteLayout(40, 40);
        // Every rich text that did read must draw without crashing.
        richText->Draw(*layout, true);
      }
  }
  // More than 100 of the 600 damaged copies must be rejected as errors.
  EXPECT_GT(errors, 100);
  EXPECT_TRUE(FolderIsEmpty(temp.Path()));
}

TEST(RichText, PropertiesContentUndoAndTheEditorReference) {
  TTestFolder temp("richtemp");
  const TTempFolderOverride override(temp.Path());
  TTextHost host;
  auto frame = NewFrame(60, 20);
  frame->SetControl(&host);
  ASSERT_EQ(frame->PropertyCount(), 2);
  std::u16string name, value;
  int kind = 0;
  frame->GetProperty(0, name, kind, value);
  EXPECT_EQ(name, TestWide("treść"_cp));
  EXPECT_EQ(kind, 17);
  EXPECT_TRUE(value.empty());
  frame->GetProperty(1, name, kind, value);
  EXPECT_EQ(name, TestWide("kąt obrotu"_cp));
  EXPECT_EQ(kind, 15);
  // The content is not set through the property, so it stays empty.
  frame->SetProperty(0, u"cokolwiek");
  EXPECT_TRUE(frame->Content().empty()) << "the content is not set as a property";
  frame->SetProperty(1, u"90");
  EXPECT_NEAR(frame->RotationAngle(), std::numbers::pi / 2, 1e-12);

  // From a file, which goes; undone and done again.
  const std::u16string file = WriteTestFile(temp / "edited.rtf", SampleRtf);
  host.History().BeginGroup("Treść"_cp);
  // LoadContent given a file reads it and then deletes it, as the check below shows.
  frame->LoadContent(nullptr, file);
  host.History().EndGroup();
  EXPECT_EQ(frame->Content(), SampleRtf);
  EXPECT_FALSE(TestFileExists(file));
  host.History().Undo();
  EXPECT_TRUE(frame->Content().empty());
  host.History().Redo();
  EXPECT_EQ(frame->Content(), SampleRtf);
  EXPECT_EQ(host.Updates, 0);

  // The editor's reference: kept for another control, cleared for its own;
  // with no editor library loaded nothing is asked and the content stays.
  TTextHost other;
  SetRichTextUnderEditing(frame.get(), nullptr);
  // Closing the editor for another control leaves the reference as it was.
  CloseRichTextEditor(&other);
  EXPECT_EQ(RichTextUnderEditing(), frame.get());
  host.History().BeginGroup("Edycja");
  // Closing it for its own control records one change and clears the reference, while the content
  // stays as it was.
  CloseRichTextEditor(&host);
  EXPECT_EQ(host.History().EndGroup(), 1) << "a call of the root's Changed";
  EXPECT_EQ(RichTextUnderEditing(), nullptr);
  EXPECT_EQ(frame->Content(), SampleRtf);
  CloseRichTextEditor(nullptr);  // nothing under editing: nothing happens
  // The frame is put under editing again, then detached and destroyed, to check that its
  // destruction clears the reference.
  SetRichTextUnderEditing(frame.get(), nullptr);
  frame->SetControl(nullptr);
  frame.reset();
  EXPECT_EQ(RichTextUnderEditing(), nullptr) << "a rich text that goes clears it";
}
