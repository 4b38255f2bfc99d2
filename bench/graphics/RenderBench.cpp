// Renders the benchmark scene with the rendering surface and, in the same
// run, with cairo (the host program graphics-cairo-peer, started through the
// host's shell), and prints the times and their ratio; the goal is a ratio
// TAgg2D / cairo of at most 0.55. Arguments: [paths] [frames] [peer program].
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchScene.h"
#include "HostCommand.h"
#include "graphics/TAgg2D.h"

#ifndef VELTRIM_CAIRO_PEER
#define VELTRIM_CAIRO_PEER "graphics-cairo-peer"
#endif

namespace {

constexpr double RatioGoal = 0.55;

double AggRenderSeconds(const std::vector<TBenchPath>& scene, int frames, uint32_t& checksum) {
  // A 32-bit top-down buffer, as a device-independent bitmap's pixels.
  std::vector<uint8_t> pixels(static_cast<size_t>(SceneWidth) * SceneHeight * 4);
  TAgg2D agg;
  agg.Attach(pixels.data(), SceneWidth, SceneHeight, SceneWidth * 4, 32);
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
  for (size_t i = 0; i < pixels.size(); i += 4) checksum += pixels[i + 1];
  return seconds;
}

// Runs the cairo peer: its milliseconds per frame and checksum, or false.
bool CairoPeer(const std::string& program, int count, int frames, double& milliseconds, uint32_t& checksum) {
  const std::string folder = "/tmp/veltrim-render-bench-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(HostPathForWindows(folder).c_str(), nullptr);
  const THostRun run =
      RunHostShell(folder, "'" + program + "' " + std::to_string(count) + " " + std::to_string(frames), 600);
  RemoveDirectoryA(HostPathForWindows(folder).c_str());
  if (!run.Finished || run.ExitCode != 0 ||
      std::sscanf(run.Output.c_str(), "cairo %lf %u", &milliseconds, &checksum) != 2) {
    std::printf("the cairo peer %s could not be run (exit code %d): %s\n", program.c_str(), run.ExitCode,
                run.Errors.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 3000;
  const int frames = argc > 2 ? std::atoi(argv[2]) : 2;
  const std::string peer = argc > 3 ? argv[3] : VELTRIM_CAIRO_PEER;
  if (count < 1 || count > 1000000 || frames < 1 || frames > 1000) {
    std::printf("usage: %s [paths 1..1000000] [frames 1..1000] [cairo peer program]\n", argv[0]);
    return 2;
  }
  const std::vector<TBenchPath> scene = MakeScene(count);
  std::printf("scene: %d paths (fill + stroke, curves, every third stroke dashed), %d x %d BGRA, %d frames\n", count,
              SceneWidth, SceneHeight, frames);
  // One warm-up frame, then the best of three timed runs (the peer does the
  // same on its side).
  uint32_t aggSum = 0, cairoSum = 0;
  AggRenderSeconds(scene, 1, aggSum);
  double agg = 1e9;
  for (int run = 0; run < 3; ++run) {
    const double a = AggRenderSeconds(scene, frames, aggSum) / frames;
    if (a < agg) agg = a;
  }
  double cairoMs = 0;
  if (!CairoPeer(peer, count, frames, cairoMs, cairoSum)) return 1;
  const double ratio = agg * 1000 / cairoMs;
  std::printf("TAgg2D: %8.2f ms per frame\n", agg * 1000);
  std::printf("cairo:  %8.2f ms per frame (host program)\n", cairoMs);
  std::printf("ratio TAgg2D / cairo: %.2f (goal: at most %.2f; %s)\n", ratio, RatioGoal,
              ratio <= RatioGoal ? "met" : "not met");
  // Both drew the same picture: the mean green level should nearly agree.
  const double pixels = double(SceneWidth) * SceneHeight;
  std::printf("mean green level: TAgg2D %.2f, cairo %.2f\n", aggSum / pixels, cairoSum / pixels);
  return 0;
}
