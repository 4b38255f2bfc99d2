// The peer of the rendering benchmark: a host program (cairo has no build for
// Windows) drawing the same scene with cairo's image surface, started by the
// benchmark in the same run. Arguments: paths frames. Prints
//   cairo <milliseconds per frame> <checksum>
// (best of three timed runs after one warm-up frame; checksum: sum of the
// green bytes of the last frame).
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "BenchScene.h"

namespace {

double CairoRenderSeconds(const std::vector<TBenchPath>& scene, int frames, uint32_t& checksum) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, SceneWidth, SceneHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  const auto start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < frames; ++frame) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    for (const TBenchPath& path : scene) {
      cairo_new_path(cr);
      cairo_move_to(cr, path.StartX, path.StartY);
      for (const TBenchSegment& s : path.Segments) {
        if (s.Curve)
          cairo_curve_to(cr, s.X1, s.Y1, s.X2, s.Y2, s.X, s.Y);
        else
          cairo_line_to(cr, s.X, s.Y);
      }
      cairo_close_path(cr);
      cairo_set_source_rgba(cr, path.Fill[0] / 255.0, path.Fill[1] / 255.0, path.Fill[2] / 255.0,
                            path.Fill[3] / 255.0);
      cairo_fill_preserve(cr);
      cairo_set_source_rgba(cr, path.Line[0] / 255.0, path.Line[1] / 255.0, path.Line[2] / 255.0,
                            path.Line[3] / 255.0);
      cairo_set_line_width(cr, path.Width);
      if (path.Dashed)
        cairo_set_dash(cr, BenchDashes, 4, 0);
      else
        cairo_set_dash(cr, nullptr, 0, 0);
      cairo_stroke(cr);
    }
    cairo_surface_flush(surface);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const unsigned char* data = cairo_image_surface_get_data(surface);
  checksum = 0;
  for (int i = 0; i < SceneWidth * SceneHeight * 4; i += 4) checksum += data[i + 1];
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 3000;
  const int frames = argc > 2 ? std::atoi(argv[2]) : 2;
  if (count < 1 || count > 1000000 || frames < 1 || frames > 1000) {
    std::fprintf(stderr, "usage: %s [paths 1..1000000] [frames 1..1000]\n", argv[0]);
    return 2;
  }
  const std::vector<TBenchPath> scene = MakeScene(count);
  uint32_t checksum = 0;
  CairoRenderSeconds(scene, 1, checksum);
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const double seconds = CairoRenderSeconds(scene, frames, checksum) / frames;
    if (seconds < best) best = seconds;
  }
  std::printf("cairo %.6f %u\n", best * 1000, checksum);
  return 0;
}
