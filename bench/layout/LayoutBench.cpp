// Draws the same paths (curves, fills, dashes) through the layout and
// straight on the rendering surface into a 1024 x 768 bitmap and prints the
// times and their ratio; the goal is a layout costing at most 1.2 times the
// surface.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "classlib/TBitmap.h"
#include "classlib/TCanvas.h"
#include "common/Numbers.h"
#include "graphics/TAgg2D.h"
#include "graphics/drawables/TLayout.h"

namespace {

constexpr int Width = 1024, Height = 768;

struct TScenePath {
  std::vector<TDoublePoint> Points;  // world: (column, -row)
  std::vector<bool> Curves;
  TColor Pen = 0, Fill = clNone;
  TPenStyle Style = TPenStyle::psSolid;
  double PenWidth = 1;
};

// Closed outlines of 7 points with one curve, about 40 pixels across;
// every third one dashed, every second one filled.
std::vector<TScenePath> MakeScene(int count) {
  std::mt19937 random(1234);
  std::uniform_real_distribution<double> x(20, Width - 60), y(20, Height - 60), d(0, 40);
  std::vector<TScenePath> scene(count);
  for (int i = 0; i < count; ++i) {
    TScenePath& p = scene[i];
    const double x0 = x(random), y0 = y(random);
    p.Points = {{x0, -y0},
                {x0 + d(random), -y0},
                {x0 + 40, -(y0 + d(random) / 4)},
                {x0 + 40, -(y0 + 20)},
                {x0 + 40, -(y0 + 40)},
                {x0 + d(random), -(y0 + 40)},
                {x0, -y0}};
    p.Curves = {false, true, false, false, false, false, false};
    p.Pen = static_cast<TColor>(random() & 0xFFFFFF);
    p.Fill = i % 2 ? static_cast<TColor>(random() & 0xFFFFFF) : clNone;
    p.Style = i % 3 == 0 ? TPenStyle::psDash : TPenStyle::psSolid;
    p.PenWidth = 1 + (i % 3);
  }
  return scene;
}

uint32_t Checksum(const TBitmap& bitmap) {
  uint32_t sum = 0;
  for (int y = 0; y < bitmap.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
    for (int x = 0; x < bitmap.Width(); ++x) sum += row[x * 4 + 1];
  }
  return sum;
}

double LayoutSeconds(const std::vector<TScenePath>& scene, TLayout& layout) {
  const auto start = std::chrono::steady_clock::now();
  layout.Clear(0xFFFFFFFF);
  TCanvas& canvas = layout.Canvas();
  for (const TScenePath& p : scene) {
    canvas.Pen().SetColor(p.Pen);
    canvas.Pen().SetStyle(p.Style);
    if (p.Fill == clNone)
      canvas.Brush().SetStyle(TBrushStyle::bsClear);
    else
      canvas.Brush().SetColor(p.Fill);
    bool curves[7];
    std::copy(p.Curves.begin(), p.Curves.end(), curves);
    layout.DrawPath(p.Points.data(), static_cast<int>(p.Points.size()), nullptr, 0, 0, false, p.PenWidth, 0, curves,
                    nullptr);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same pixels straight on the surface: coordinates rounded as the
// layout maps them, the same dash pattern, colours and widths.
double SurfaceSeconds(const std::vector<TScenePath>& scene, TAgg2D& agg) {
  const auto start = std::chrono::steady_clock::now();
  agg.ClearAll(255, 255, 255, 255);
  const auto px = [](double v) { return static_cast<double>(RoundHalfAway(v)); };
  for (const TScenePath& p : scene) {
    agg.ResetPath();
    const auto& q = p.Points;
    agg.MoveTo(px(q[0].X), px(-q[0].Y));
    agg.LineTo(px(q[1].X), px(-q[1].Y));
    agg.CubicCurveTo(px(q[2].X), px(-q[2].Y), px(q[3].X), px(-q[3].Y), px(q[4].X), px(-q[4].Y));
    agg.LineTo(px(q[5].X), px(-q[5].Y));
    agg.LineTo(px(q[6].X), px(-q[6].Y));
    agg.ClosePolygon();
    agg.RemoveAllDashes();
    agg.UseDashedStroke(p.Style == TPenStyle::psDash);
    if (p.Style == TPenStyle::psDash) agg.AddDash(10, 10);
    agg.LineWidth(static_cast<double>(RoundHalfAway(p.PenWidth)));
    agg.LineColor(p.Pen & 0xFF, (p.Pen >> 8) & 0xFF, (p.Pen >> 16) & 0xFF, 255);
    if (p.Fill != clNone) agg.FillColor(p.Fill & 0xFF, (p.Fill >> 8) & 0xFF, (p.Fill >> 16) & 0xFF, 255);
    agg.DrawPath(p.Fill != clNone ? TAgg2D::FillAndStroke : TAgg2D::StrokeOnly);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::vector<TScenePath> scene = MakeScene(count);

  TLayout layout;
  layout.SetPixelSize(Width, Height);
  layout.SetWorld({0, -static_cast<double>(Height), static_cast<double>(Width), 0});
  TBitmap bitmap(Width, Height, TPixelFormat::pf32bit);
  TAgg2D agg;
  agg.Attach(&bitmap);

  // Alternating rounds; the best of each counts.
  double bestLayout = 1e30, bestSurface = 1e30;
  for (int r = 0; r < rounds; ++r) {
    bestLayout = std::min(bestLayout, LayoutSeconds(scene, layout));
    bestSurface = std::min(bestSurface, SurfaceSeconds(scene, agg));
  }
  const uint32_t a = Checksum(*layout.Bitmap()), b = Checksum(bitmap);
  std::printf("scene: %d paths (7 points, one curve, every second filled, every third dashed), %d x %d, best of %d\n",
              count, Width, Height, rounds);
  std::printf("layout:  %.1f ms\nsurface: %.1f ms\n", bestLayout * 1000, bestSurface * 1000);
  std::printf("pixels: %s\n", a == b ? "identical" : "differ");
  std::printf("ratio layout / surface: %.3f (goal <= 1.2)\n", bestLayout / bestSurface);
  return 0;
}
