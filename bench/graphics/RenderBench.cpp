// Renders the benchmark scene with the rendering surface and with cairo and
// prints the times and their ratio.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "BenchScene.h"
#include "CairoPeer.h"
#include "classlib/TBitmap.h"
#include "graphics/TAgg2D.h"

namespace {

double AggRenderSeconds(const std::vector<TBenchPath>& scene, int frames, uint32_t& checksum) {
  TBitmap bitmap(SceneWidth, SceneHeight, TPixelFormat::pf32bit);
  TAgg2D agg;
  agg.Attach(&bitmap);
  const auto start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < frames; ++frame) {
    agg.ClearAll(255, 255, 255, 255);
    for (const TBenchPath& path : scene) {
      agg.ResetPath();
      agg.MoveTo(path.StartX, path.StartY);
      for (const TBenchSegment& s : path.Segments) {
        if (s.Curve)
          agg.CubicCurveTo(s.X1, s.Y1, s.X2, s.Y2, s.X, s.Y);
        else
          agg.LineTo(s.X, s.Y);
      }
      agg.ClosePolygon();
      agg.FillColor(path.Fill[0], path.Fill[1], path.Fill[2], path.Fill[3]);
      agg.LineColor(path.Line[0], path.Line[1], path.Line[2], path.Line[3]);
      agg.LineWidth(path.Width);
      agg.UseDashedStroke(path.Dashed);
      if (path.Dashed) {
        agg.RemoveAllDashes();
        agg.AddDash(BenchDashes[0], BenchDashes[1]);
        agg.AddDash(BenchDashes[2], BenchDashes[3]);
      }
      agg.DrawPath(TAgg2D::FillAndStroke);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  checksum = 0;
  for (int y = 0; y < SceneHeight; ++y) {
    const auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
    for (int x = 0; x < SceneWidth; ++x) checksum += row[x * 4 + 1];
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 3000;
  const int frames = argc > 2 ? std::atoi(argv[2]) : 2;
  const std::vector<TBenchPath> scene = MakeScene(count);
  std::printf("scene: %d paths (fill + stroke, curves, every third stroke dashed), %d x %d BGRA, %d frames\n", count,
              SceneWidth, SceneHeight, frames);
  uint32_t aggSum = 0, cairoSum = 0;
  // One warm-up frame each, then the best of three timed runs.
  AggRenderSeconds(scene, 1, aggSum);
  CairoRenderSeconds(scene, 1, cairoSum);
  double agg = 1e9, cairo = 1e9;
  for (int run = 0; run < 3; ++run) {
    const double a = AggRenderSeconds(scene, frames, aggSum) / frames;
    const double c = CairoRenderSeconds(scene, frames, cairoSum) / frames;
    if (a < agg) agg = a;
    if (c < cairo) cairo = c;
  }
  std::printf("TAgg2D: %8.2f ms per frame\n", agg * 1000);
  std::printf("cairo:  %8.2f ms per frame\n", cairo * 1000);
  std::printf("ratio TAgg2D / cairo: %.2f (below 1: faster than cairo)\n", agg / cairo);
  // Both drew the same picture: the mean green level should nearly agree.
  const double pixels = double(SceneWidth) * SceneHeight;
  std::printf("mean green level: TAgg2D %.2f, cairo %.2f\n", aggSum / pixels, cairoSum / pixels);
  return 0;
}
