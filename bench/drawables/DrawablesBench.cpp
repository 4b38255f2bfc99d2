// A drawing of base drawables (closed paths with two Bézier segments, every
// second filled, every third dashed) drawn through the layout into a
// 1024 x 768 bitmap, and the same paths drawn straight on the rendering
// surface; prints both times and their ratio (goal: the layout costs at most
// 1.2 times the surface). With an output folder it also writes the drawing's
// SVG export (drawing.svg) and the layout's pixels (ours.png) there, for
// run.sh to time rsvg-convert on the same drawing and to compare the images.
//   drawables_bench [DRAWABLES] [ROUNDS] [FOLDER]
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "classlib/PngCodec.h"
#include "classlib/TBitmap.h"
#include "classlib/TCanvas.h"
#include "common/Numbers.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "graphics/TAgg2D.h"
#include "graphics/drawables/ExportWriters.h"
#include "graphics/drawables/TDrawable.h"
#include "graphics/drawables/TDBitmap.h"
#include "graphics/drawables/TLayout.h"
#include "graphics/drawables/TText.h"

namespace {

constexpr int Width = 1024, Height = 768;

// The flags of a drawable as the layout takes them: plain arrays, on the
// stack for short paths.
class TFlagArrays {
public:
  explicit TFlagArrays(const TDrawable& d) {
    const size_t n = d.Points().size();
    if (n + 1 > FSmallCurves.size()) {
      FBigCurves.reset(new bool[n + 1]());
      FBigSharp.reset(new bool[n + 1]());
      FCurves = FBigCurves.get();
      FSharp = FBigSharp.get();
    }
    std::copy(d.CurveStarts().begin(), d.CurveStarts().end(), FCurves);
    std::copy(d.SharpCorners().begin(), d.SharpCorners().end(), FSharp);
  }
  const bool* Curves() const { return FCurves; }
  const bool* Sharp() const { return FSharp; }

private:
  std::array<bool, 32> FSmallCurves{}, FSmallSharp{};
  bool* FCurves = FSmallCurves.data();
  bool* FSharp = FSmallSharp.data();
  std::unique_ptr<bool[]> FBigCurves, FBigSharp;
};

// The bench's drawable: its points drawn as one path in its pen and fill,
// and the same outline written as a plain SVG path in drawing pixels.
class TBenchPath : public TSerializeableOf<TBenchPath, TDrawable> {
public:
  static const char* StaticClassName() { return "TBenchPath"; }

  void Draw(TLayout& layout, bool) override {
    TOutlinePaint paint;
    paint.Pen = {static_cast<TPenStyle>(PenStyle()), static_cast<TColor>(PenColor() & 0xFFFFFF), PenWidth()};
    paint.Fill = FillColor() == DrawableNoColour ? clNone : static_cast<TColor>(FillColor() & 0xFFFFFF);
    const TFlagArrays flags(*this);
    layout.DrawPath(Points().data(), PointCount(), paint, 0, flags.Curves(), flags.Sharp());
  }

  // Round caps and joins and the dash lengths of the surface, so that an SVG
  // renderer paints the same pixels.
  void WriteSVG(TSvgWriter& writer) override {
    const TFlagArrays flags(*this);
    TPathOutline outline;
    BuildPathOutline(writer.Mapping, Points().data(), PointCount(), flags.Curves(), flags.Sharp(), 0, outline);
    if (outline.Commands.empty()) return;
    std::string e = "<path d=\"" + PathText(outline, 0, 0) + (outline.Closed ? " Z" : "") + "\" style=\"";
    e += FillColor() == DrawableNoColour ? std::string("fill:none;") : "fill:" + HexColourText(FillColor()) + ";";
    e += "stroke:" + HexColourText(PenColor()) + ";stroke-width:" + IntToText(writer.Mapping.PenPixels(PenWidth())) +
         ";stroke-linecap:round;stroke-linejoin:round;";
    if (PenStyle() == static_cast<int32_t>(TPenStyle::psDash)) e += "stroke-dasharray:10,10;";
    writer.Write(e + "\"/>\n");
  }
};

// Closed outlines of 10 points about 40 pixels across: a line, a curve, a
// line, a curve back to the start. World coordinates are (column, -row).
std::vector<std::unique_ptr<TBenchPath>> MakeDrawing(int count) {
  std::mt19937 random(1234);
  std::uniform_real_distribution<double> x(20, Width - 60), y(20, Height - 60), d(0, 40);
  std::vector<std::unique_ptr<TBenchPath>> drawing;
  drawing.reserve(count);
  for (int i = 0; i < count; ++i) {
    auto p = std::make_unique<TBenchPath>();
    const double x0 = x(random), y0 = y(random);
    const TDoublePoint points[10] = {{x0, -y0},
                                     {x0 + d(random), -y0},
                                     {x0 + 40, -(y0 + d(random) / 4)},
                                     {x0 + 40, -(y0 + 20)},
                                     {x0 + 40, -(y0 + 40)},
                                     {x0 + d(random), -(y0 + 40)},
                                     {x0, -(y0 + 40 - d(random) / 4)},
                                     {x0 - d(random) / 4, -(y0 + 20)},
                                     {x0, -(y0 + 10)},
                                     {x0, -y0}};
    p->SetPointCount(10);
    for (int k = 0; k < 10; ++k) p->SetPointRaw(k, points[k].X, points[k].Y);
    p->SetCurveStart(1, true);
    p->SetCurveStart(5, true);
    p->SetPenColor(random() & 0xFFFFFF);
    p->SetFillColor(i % 2 ? random() & 0xFFFFFF : DrawableNoColour);
    p->SetPenStyle(static_cast<int32_t>(i % 3 == 0 ? TPenStyle::psDash : TPenStyle::psSolid));
    p->SetPenWidth(1 + (i % 3));
    drawing.push_back(std::move(p));
  }
  return drawing;
}

using TClock = std::chrono::steady_clock;
double Since(TClock::time_point start) { return std::chrono::duration<double>(TClock::now() - start).count(); }

double LayoutSeconds(const std::vector<std::unique_ptr<TBenchPath>>& drawing, TLayout& layout) {
  const auto start = TClock::now();
  layout.Clear(0xFFFFFFFF);
  for (const auto& d : drawing) d->Draw(layout, false);
  return Since(start);
}

// The same pixels straight on the surface: the drawables' points rounded as
// the layout maps them, the same dashes, colours and widths.
double SurfaceSeconds(const std::vector<std::unique_ptr<TBenchPath>>& drawing, TAgg2D& agg) {
  const auto start = TClock::now();
  agg.ClearAll(255, 255, 255, 255);
  const auto px = [](double v) { return static_cast<double>(RoundHalfAway(v)); };
  for (const auto& d : drawing) {
    const auto& q = d->Points();
    agg.ResetPath();
    agg.MoveTo(px(q[0].X), px(-q[0].Y));
    agg.LineTo(px(q[1].X), px(-q[1].Y));
    agg.CubicCurveTo(px(q[2].X), px(-q[2].Y), px(q[3].X), px(-q[3].Y), px(q[4].X), px(-q[4].Y));
    agg.LineTo(px(q[5].X), px(-q[5].Y));
    agg.CubicCurveTo(px(q[6].X), px(-q[6].Y), px(q[7].X), px(-q[7].Y), px(q[8].X), px(-q[8].Y));
    agg.LineTo(px(q[9].X), px(-q[9].Y));
    agg.ClosePolygon();
    const bool dashed = d->PenStyle() == static_cast<int32_t>(TPenStyle::psDash);
    agg.RemoveAllDashes();
    agg.UseDashedStroke(dashed);
    if (dashed) agg.AddDash(10, 10);
    agg.LineWidth(static_cast<double>(RoundHalfAway(d->PenWidth())));
    const uint32_t pen = d->PenColor(), fill = d->FillColor();
    agg.LineColor(pen & 0xFF, (pen >> 8) & 0xFF, (pen >> 16) & 0xFF, 255);
    if (fill != DrawableNoColour) agg.FillColor(fill & 0xFF, (fill >> 8) & 0xFF, (fill >> 16) & 0xFF, 255);
    agg.DrawPath(fill != DrawableNoColour ? TAgg2D::FillAndStroke : TAgg2D::StrokeOnly);
  }
  return Since(start);
}

bool SameBitmaps(const TBitmap& a, const TBitmap& b) {
  for (int y = 0; y < a.Height(); ++y) {
    const auto* ra = static_cast<const uint8_t*>(a.ScanLine(y));
    const auto* rb = static_cast<const uint8_t*>(b.ScanLine(y));
    if (!std::equal(ra, ra + a.Width() * 4, rb)) return false;
  }
  return true;
}

// The bitmap's colours as an opaque PNG.
std::string EncodeOpaque(const TBitmap& bitmap) {
  TPngPixels pixels;
  pixels.Width = bitmap.Width();
  pixels.Height = bitmap.Height();
  pixels.ColorType = COLOR_RGB;
  pixels.RowBytes = static_cast<size_t>(pixels.Width) * 3;
  pixels.Rows.resize(pixels.RowBytes * pixels.Height);
  for (int y = 0; y < pixels.Height; ++y) {
    const auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
    uint8_t* out = pixels.Rows.data() + pixels.RowBytes * y;
    for (int x = 0; x < pixels.Width; ++x) std::copy(row + 4 * x, row + 4 * x + 3, out + 3 * x);
  }
  return EncodePng(pixels);
}

bool WriteBytes(const std::u16string& path, const std::string& bytes) {
  TKernelHandle file(CreateFileW(W(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  file.Reset();
  return ok;
}

// The picture section: 200 PNG frames, each turned, drawn through the layout
// from their picture data (decoding, scaling and turning included: the caches
// are released before each round), and the SVG export of the same drawing
// with its pattern images written into the folder.
void PictureSection(int rounds, const std::u16string& folder) {
  constexpr int Count = 200;
  TPngObject source(COLOR_RGBALPHA, 8, 64, 48);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* p = source.Scanline(y) + 3 * x;
      p[0] = static_cast<uint8_t>(x * 4), p[1] = static_cast<uint8_t>(y * 5), p[2] = static_cast<uint8_t>(255 - x * 3);
      source.AlphaScanline(y)[x] = 255;
    }
  const std::string png = source.SaveToMemory();
  std::vector<std::unique_ptr<TDBitmap>> pictures;
  for (int i = 0; i < Count; ++i) {
    auto picture = std::make_unique<TDBitmap>();
    const double x = 20 + (i % 20) * 50, y = -20 - (i / 20) * 72;
    picture->SetFrame(x, y, x + 60, y - 45);
    TMemoryStream stream;
    stream.WriteBuffer(png.data(), static_cast<int64_t>(png.size()));
    stream.SetPosition(0);
    picture->LoadPictureStream(stream, 2);
    picture->RotateAround({x + 30, y - 22.5}, (i % 12 - 6) * 0.13);
    picture->ExportName = "i" + IntToText(i);
    pictures.push_back(std::move(picture));
  }
  TLayout layout;
  layout.SetPixelSize(Width, Height);
  layout.SetWorld({0, -static_cast<double>(Height), static_cast<double>(Width), 0});
  double best = 1e30, cached = 1e30;
  for (int r = 0; r < rounds; ++r) {
    for (auto& p : pictures) p->ReleaseCaches();
    auto start = TClock::now();
    layout.Clear(0xFFFFFFFF);
    for (auto& p : pictures) p->Draw(layout, true);
    best = std::min(best, Since(start));
    start = TClock::now();
    layout.Clear(0xFFFFFFFF);
    for (auto& p : pictures) p->Draw(layout, true);
    cached = std::min(cached, Since(start));
  }
  std::printf("pictures: %d PNG frames of 64 x 48 pixels, turned, %d x %d, best of %d\n", Count, Width, Height, rounds);
  std::printf("pictures_ms %.2f\npictures_cached_ms %.2f\n", best * 1000, cached * 1000);
  if (folder.empty()) return;
  TSvgWriter svg;
  svg.Mapping.World = layout.World();
  svg.Mapping.Width = Width;
  svg.Mapping.Height = Height;
  svg.Mapping.ComputeScales();
  svg.Folder = folder;
  for (auto& p : pictures) p->WriteSVG(svg);
  if (!WriteBytes(folder + u"\\pictures.svg", svg.Document())) std::fprintf(stderr, "cannot write pictures.svg\n");
}

// A text-heavy drawing: 2,000 captions of mixed sizes (6 to 28 points) taken
// from 60 captions, so that they repeat as the captions of a toolkit do;
// every fifth turned, every seventh glowing. Made, measured and drawn
// through the layout; with a folder also written as plain SVG text elements
// (texts.svg: the texts' own SVG form carries their HTML, which an SVG
// renderer does not paint). Prints the times and the measurement cache's
// hits.
void TextSection(int rounds, const std::u16string& folder) {
  constexpr int Count = 2000;
  std::mt19937 random(4321);
  std::uniform_real_distribution<double> x(10, Width - 200), y(10, Height - 40);
  ResetTextMeasureCache();
  const auto makeStart = TClock::now();
  std::vector<std::unique_ptr<TText>> texts;
  for (int i = 0; i < Count; ++i) {
    auto t = TText::CreateText(true, false);
    const double x0 = x(random), y0 = y(random);
    t->SetPointRaw(0, x0, -y0);
    t->SetPointRaw(1, x0, -y0);
    t->SetFontSize(6 + static_cast<int>(random() % 12) * 2);
    t->SetPenColor(random() & 0x7F7F7F);
    t->SetText(Utf8ToWide("Etykieta " + IntToText(static_cast<int64_t>(random() % 60))));
    if (i % 5 == 0) t->RotateAround({x0, -y0}, (static_cast<int>(random() % 90) - 45) * 3.14159265358979 / 180);
    // Every seventh glows as the toolkit's hovered captions do.
    if (i % 7 == 0) {
      t->SetShadow(0, 3);
      t->SetShadow(1, 0x40E0FF);
      t->SetShadow(2, 0x40E0FF);
    }
    texts.push_back(std::move(t));
  }
  const double make = Since(makeStart);
  const TTextMeasureStatistics stats = TextMeasureCacheStatistics();

  TLayout layout;
  layout.SetPixelSize(Width, Height);
  layout.SetWorld({0, -static_cast<double>(Height), static_cast<double>(Width), 0});
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto start = TClock::now();
    layout.Clear(0xFFFFFFFF);
    for (const auto& t : texts) t->Draw(layout, true);
    best = std::min(best, Since(start));
  }
  std::printf("texts: %d texts (6 to 28 points, every fifth turned, every seventh glowing), %d x %d, best of %d\n", Count, Width,
              Height, rounds);
  std::printf("texts_make_ms %.2f\ntexts_layout_ms %.2f\n", make * 1000, best * 1000);
  std::printf("texts_cache_hits %llu\ntexts_cache_misses %llu\ntexts_cache_hit_rate %.3f\n",
              static_cast<unsigned long long>(stats.Hits), static_cast<unsigned long long>(stats.Misses),
              stats.Hits + stats.Misses ? static_cast<double>(stats.Hits) / (stats.Hits + stats.Misses) : 0.0);
  if (folder.empty()) return;
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    IntToText(Width) + "\" height=\"" + IntToText(Height) + "\"><rect width=\"" + IntToText(Width) +
                    "\" height=\"" + IntToText(Height) + "\" fill=\"#FFFFFF\"/>\n";
  // A glow as a renderer of SVG draws it at a like cost: the text stroked
  // wide and half transparent in the glow's colour under the text (a blur
  // filter would cost rsvg-convert many times more).
  for (const auto& t : texts) {
    const TDoublePoint o = t->Origin();
    const TDoublePoint p = RotatePoint(t->GetPoint(0), o, -t->RotationAngle());
    svg += "<text x=\"" + FloatText(2, p.X) + "\" y=\"" + FloatText(2, -p.Y + t->FontSize() * 96 / 72) +
           "\" font-family=\"Arial\" font-size=\"" + FloatText(2, t->FontSize() * 96 / 72) + "px\" fill=\"" +
           HexColourText(t->PenColor()) + "\" transform=\"rotate(" + FloatText(3, t->RotationAngle() * 57.29577951308232) +
           " " + FloatText(2, o.X) + " " + FloatText(2, -o.Y) + ")\">" + TXmlWriter::Escape(WideToUtf8(t->Text())) +
           "</text>\n";
    if (t->Shadow()) {
      const size_t at = svg.rfind("<text ");
      std::string glow = svg.substr(at);
      glow.replace(glow.find("<text "), 6,
                   "<text stroke=\"#FFE040\" stroke-width=\"6\" stroke-opacity=\"0.5\" stroke-linejoin=\"round\" ");
      svg.insert(at, glow);
    }
  }
  svg += "</svg>\n";
  if (!WriteBytes(folder + u"\\texts.svg", svg)) std::fprintf(stderr, "cannot write texts.svg\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::u16string folder = argc > 3 ? Utf8ToWide(argv[3]) : std::u16string();
  const auto drawing = MakeDrawing(count);

  TLayout layout;
  layout.SetPixelSize(Width, Height);
  layout.SetWorld({0, -static_cast<double>(Height), static_cast<double>(Width), 0});
  TBitmap bitmap(Width, Height, TPixelFormat::pf32bit);
  TAgg2D agg;
  agg.Attach(&bitmap);

  // Alternating rounds; the best of each counts.
  double bestLayout = 1e30, bestSurface = 1e30;
  for (int r = 0; r < rounds; ++r) {
    bestLayout = std::min(bestLayout, LayoutSeconds(drawing, layout));
    bestSurface = std::min(bestSurface, SurfaceSeconds(drawing, agg));
  }
  std::printf("drawing: %d drawables (10 points, two curves, every second filled, every third dashed), %d x %d, "
              "best of %d\n",
              count, Width, Height, rounds);
  std::printf("layout_ms %.2f\nsurface_ms %.2f\n", bestLayout * 1000, bestSurface * 1000);
  std::printf("pixels_layout_vs_surface %s\n", SameBitmaps(*layout.Bitmap(), bitmap) ? "identical" : "differ");

  if (!folder.empty()) {
    // The PNG of the layout's pixels, timed as rsvg-convert's own output is
    // part of its time.
    double bestPng = 1e30;
    std::string png;
    for (int r = 0; r < rounds; ++r) {
      const auto start = TClock::now();
      png = EncodeOpaque(*layout.Bitmap());
      bestPng = std::min(bestPng, Since(start));
    }
    std::printf("png_ms %.2f\n", bestPng * 1000);
    TSvgWriter svg;
    svg.Mapping.World = layout.World();
    svg.Mapping.Width = Width;
    svg.Mapping.Height = Height;
    svg.Mapping.ComputeScales();
    // The white the layout is cleared to.
    svg.Write("<rect width=\"" + IntToText(Width) + "\" height=\"" + IntToText(Height) + "\" fill=\"#FFFFFF\"/>\n");
    for (const auto& d : drawing) d->WriteSVG(svg);
    if (!WriteBytes(folder + u"\\ours.png", png) || !WriteBytes(folder + u"\\drawing.svg", svg.Document())) {
      std::fprintf(stderr, "cannot write into the folder %s\n", argv[3]);
      return 1;
    }
  }
  PictureSection(rounds, folder);
  TextSection(rounds, folder);
  return 0;
}
