// The peer renderer: cairo's image surface drawing the benchmark scene.
#include "HostHeaders.h"

#include <cairo.h>

#include <chrono>

#include "BenchScene.h"
#include "CairoPeer.h"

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
