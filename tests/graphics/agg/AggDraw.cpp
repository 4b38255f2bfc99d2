// The drawing of one comparison case with AGG's pipeline. This file is
// compiled twice: with AGG_SIDE=debian against Debian's libagg.a, and with
// AGG_SIDE=own and -Dagg=aggown against our stages built the same way, so that
// both sets of the same symbols live in one program.
#include <agg_conv_curve.h>
#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_gray.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "AggCase.h"

namespace aggcompare::AGG_SIDE {

namespace {

// With Parallelograms set, the matrix maps the three corners in ParlFrom onto those in ParlTo.
// Otherwise each `*=` applies its step after the earlier ones: a point is moved by minus the
// pivot, rotated, scaled, skewed, then moved by the pivot plus the shift. Example: rotation 0,
// scales 1 and skew 0 leave only a translation by (ShiftX, ShiftY), because the two pivot moves
// cancel.
agg::trans_affine CaseMatrix(const TAggCase& c) {
  if (c.Parallelograms) return agg::trans_affine(c.ParlFrom, c.ParlTo);
  agg::trans_affine m = agg::trans_affine_translation(-c.PivotX, -c.PivotY);
  m *= agg::trans_affine_rotation(c.Rotation);
  m *= agg::trans_affine_scaling(c.ScaleX, c.ScaleY);
  m *= agg::trans_affine_skewing(c.Skew, 0);
  m *= agg::trans_affine_translation(c.PivotX + c.ShiftX, c.PivotY + c.ShiftY);
  return m;
}

// The case's pixel coordinates mapped into the world by the inverse matrix.
void BuildPath(const TAggCase& c, const agg::trans_affine& matrix, agg::path_storage& path) {
  // The inverse is taken from a copy, so the pipeline's mapping through `matrix` puts every point
  // back on the pixel position the case chose for it.
  agg::trans_affine inverse = matrix;
  inverse.invert();
  auto world = [&](double x, double y) {
    inverse.transform(&x, &y);
    return std::pair<double, double>(x, y);
  };
  for (const TSubPath& sub : c.Paths) {
    auto [sx, sy] = world(sub.StartX, sub.StartY);
    path.move_to(sx, sy);
    for (const TSegment& s : sub.Segments) {
      // All three points pass through the inverse for every kind, but a line uses only the third
      // and a quadratic only the first and third. The same case data can therefore drive any kind.
      auto [x0, y0] = world(s.X[0], s.Y[0]);
      auto [x1, y1] = world(s.X[1], s.Y[1]);
      auto [x2, y2] = world(s.X[2], s.Y[2]);
      if (s.Kind == TSegmentKind::Line)
        path.line_to(x2, y2);
      else if (s.Kind == TSegmentKind::Quadratic)
        path.curve3(x0, y0, x2, y2);
      else
        path.curve4(x0, y0, x1, y1, x2, y2);
    }
    // A closed subpath gets joins where its end meets its start. An open one gets the stroker's
    // caps at both ends instead.
    if (sub.Closed) path.close_polygon();
  }
}

template <class Curve>
void SetUpCurve(const TAggCase& c, Curve& curve) {
  // The method picks the incremental or the subdividing flattener. The scale and both limits are
  // set whichever method runs.
  curve.approximation_method(c.Incremental ? agg::curve_inc : agg::curve_div);
  curve.approximation_scale(c.CurveScale);
  curve.angle_tolerance(c.AngleTolerance);
  curve.cusp_limit(c.CuspLimit);
}

template <class Stroke>
void SetUpStroke(const TAggCase& c, Stroke& stroke) {
  // Cap, Join and InnerJoin are plain integers from MakeCase (0 to 2, 0 to 4 and 0 to 3). They are
  // cast straight to AGG's enums, so those ranges must stay within the enums' values.
  stroke.width(c.Width_);
  stroke.line_cap(static_cast<agg::line_cap_e>(c.Cap));
  stroke.line_join(static_cast<agg::line_join_e>(c.Join));
  stroke.inner_join(static_cast<agg::inner_join_e>(c.InnerJoin));
  stroke.miter_limit(c.MiterLimit);
  stroke.inner_miter_limit(c.InnerMiterLimit);
  stroke.approximation_scale(c.StrokeScale);
  stroke.shorten(c.StrokeShorten);
}

template <class Dash>
void SetUpDash(const TAggCase& c, Dash& dash) {
  // Lengths are taken in dash and gap pairs. `i + 1 < size` would skip an odd last length, but
  // MakeCase always stores an even number of them.
  for (size_t i = 0; i + 1 < c.Dashes.size(); i += 2) dash.add_dash(c.Dashes[i], c.Dashes[i + 1]);
  dash.dash_start(c.DashStart);
  dash.shorten(c.DashShorten);
}

// Where the vertices that reach the rasterizer are recorded, when asked for.
std::vector<double>* Recorded = nullptr;

template <class Source, class Renderer>
void Rasterize(Source& source, Renderer& renderer, const agg::rgba8& colour) {
  // The recording walks the source once from rewind(0), and add_path rewinds it and walks it
  // again. Both passes see the same vertices because each stage restarts on rewind.
  if (Recorded) {
    double x = 0, y = 0;
    source.rewind(0);
    // Every command is stored as a number, followed by x and y only for vertex commands.
    // End-of-polygon commands carry their flags and no point. AggCompare compares the resulting
    // mixed vector element by element.
    for (unsigned cmd; !agg::is_stop(cmd = source.vertex(&x, &y));) {
      Recorded->push_back(cmd);
      if (agg::is_vertex(cmd)) {
        Recorded->push_back(x);
        Recorded->push_back(y);
      }
    }
  }
  agg::rasterizer_scanline_aa<agg::rasterizer_sl_clip_dbl> rasterizer;
  agg::scanline_u8 scanline;
  rasterizer.add_path(source);
  agg::render_scanlines_aa_solid(rasterizer, scanline, renderer, colour);
}

template <class Renderer>
void DrawWith(const TAggCase& c, Renderer& renderer, const agg::rgba8& colour) {
  agg::trans_affine matrix = CaseMatrix(c);
  agg::path_storage path;
  BuildPath(c, matrix, path);
  // Transforming first means the flattening tolerance, the stroke width and the dash lengths all
  // count in pixels. In the other branch they count in world units and are scaled afterwards: with
  // both scales at 3 and no skew, a width of 2 comes out 6 pixels wide.
  if (!c.TransformAfterStroke) {
    // world -> pixels, then curves, dashes and the stroke in pixels
    agg::conv_transform<agg::path_storage> moved(path, matrix);
    agg::conv_curve<decltype(moved)> curve(moved);
    SetUpCurve(c, curve);
    if (c.Mode == TMode::Fill) {
      Rasterize(curve, renderer, colour);
    } else if (c.Mode == TMode::Stroke) {
      agg::conv_stroke<decltype(curve)> stroke(curve);
      SetUpStroke(c, stroke);
      Rasterize(stroke, renderer, colour);
    } else {
      // The dasher sits between the curves and the stroker. It cuts the flattened lines into
      // pieces, and each piece is then stroked with its own caps.
      agg::conv_dash<decltype(curve)> dash(curve);
      SetUpDash(c, dash);
      agg::conv_stroke<decltype(dash)> stroke(dash);
      SetUpStroke(c, stroke);
      Rasterize(stroke, renderer, colour);
    }
  } else {
    // curves, dashes and the stroke in the world, then mapped to pixels
    agg::conv_curve<agg::path_storage> curve(path);
    SetUpCurve(c, curve);
    if (c.Mode == TMode::Fill) {
      agg::conv_transform<decltype(curve)> moved(curve, matrix);
      Rasterize(moved, renderer, colour);
    } else if (c.Mode == TMode::Stroke) {
      agg::conv_stroke<decltype(curve)> stroke(curve);
      SetUpStroke(c, stroke);
      agg::conv_transform<decltype(stroke)> moved(stroke, matrix);
      Rasterize(moved, renderer, colour);
    } else {
      agg::conv_dash<decltype(curve)> dash(curve);
      SetUpDash(c, dash);
      agg::conv_stroke<decltype(dash)> stroke(dash);
      SetUpStroke(c, stroke);
      agg::conv_transform<decltype(stroke)> moved(stroke, matrix);
      Rasterize(moved, renderer, colour);
    }
  }
}

}  // namespace

// Recorded is set on every call, so a call without a vector clears the pointer left by an earlier
// call. The stride is the width times the bytes per pixel, with no padding, as AggCase.h requires.
void Draw(const TAggCase& c, uint8_t* pixels, std::vector<double>* vertices) {
  Recorded = vertices;
  const agg::rgba8 background(c.Background[0], c.Background[1], c.Background[2], c.Background[3]);
  const agg::rgba8 colour(c.Colour[0], c.Colour[1], c.Colour[2], c.Colour[3]);
  if (c.Rgba) {
    agg::rendering_buffer buffer(pixels, c.Width, c.Height, c.Width * 4);
    agg::pixfmt_rgba32 format(buffer);
    agg::renderer_base<agg::pixfmt_rgba32> renderer(format);
    // The whole buffer is filled before drawing. A case with its paths removed therefore yields
    // just this background, which is AggCompare's blank picture.
    renderer.clear(background);
    DrawWith(c, renderer, colour);
  } else {
    agg::rendering_buffer buffer(pixels, c.Width, c.Height, c.Width);
    agg::pixfmt_gray8 format(buffer);
    agg::renderer_base<agg::pixfmt_gray8> renderer(format);
    // In a grey case, the background and the colour pass through gray8's conversion from rgba8,
    // which turns the three channels into one level.
    renderer.clear(agg::gray8(background));
    DrawWith(c, renderer, agg::gray8(colour));
  }
}

// Each matrix result is stored as its six numbers, and each query is stored as one number, in a
// fixed order. Both sides compile this same function, so their vectors line up element by element.
std::vector<double> AffineResults(const double* m, const double* other, const double* parl) {
  std::vector<double> out;
  auto put = [&out](const agg::trans_affine& t) {
    double v[6];
    t.store_to(v);
    out.insert(out.end(), v, v + 6);
  };
  const agg::trans_affine a(m), b(other);
  put(~a);
  put(a * b);
  put(a / b);
  // premultiply, flip_x, flip_y and reset change t in place, so t is set back to `a` before each
  // of them.
  agg::trans_affine t = a;
  put(t.premultiply(b));
  t = a;
  put(t.flip_x());
  t = a;
  put(t.flip_y());
  t = a;
  put(t.reset());
  // The three parallelogram constructors: rectangle to parallelogram, parallelogram to rectangle,
  // and parallelogram to parallelogram, with m's six numbers as the second parallelogram.
  put(agg::trans_affine(0, 0, 10, 20, parl));
  put(agg::trans_affine(parl, -5, 3, 7, 11));
  put(agg::trans_affine(parl, m));
  out.push_back(a.is_identity());
  out.push_back(agg::trans_affine(1, 0, 0, 1, 0, 0).is_identity());
  out.push_back(a.is_valid());
  // An epsilon taken from m[0] makes the result depend on the given threshold, not only on the
  // default one.
  out.push_back(a.is_valid(std::fabs(m[0]) * 2));
  out.push_back(a.is_equal(b));
  out.push_back(a.is_equal(a));
  // The second matrix differs only by 1e-3 in its last member, which tests the comparison's
  // tolerance.
  out.push_back(a == agg::trans_affine(m[0], m[1], m[2], m[3], m[4], m[5] + 1e-3));
  out.push_back(a.rotation());
  double x = 0, y = 0;
  a.translation(&x, &y);
  out.push_back(x);
  out.push_back(y);
  a.scaling(&x, &y);
  out.push_back(x);
  out.push_back(y);
  return out;
}

#ifdef AGG_OWN_STAGES
// Each check counts a stage's vertices under a cap, so runaway output becomes a failure message. A
// stage that loops inside a single vertex() call still hangs.
std::vector<std::string> LimitFailures() {
  std::vector<std::string> failures;
  // Counts the vertices of a source, giving up (and failing) past `most`.
  auto count = [&failures](auto& source, unsigned long most, const char* what) {
    double x = 0, y = 0;
    unsigned long n = 0;
    source.rewind(0);
    // Counting stops as soon as it passes `most`, so the returned count is at most most + 1.
    while (!agg::is_stop(source.vertex(&x, &y)))
      if (++n > most) {
        failures.push_back(std::string(what) + ": more than " + std::to_string(most) + " vertices");
        return n;
      }
    return n;
  };
  // Two segments of 100 each, 200 units in all.
  agg::path_storage line;
  line.move_to(0, 0);
  line.line_to(100, 0);
  line.line_to(100, 100);
  {
    // A pattern without length gives nothing.
    agg::conv_dash<agg::path_storage> dash(line);
    dash.add_dash(0, 0);
    dash.add_dash(0, 0);
    dash.dash_start(5);
    if (count(dash, 1000, "dash pattern of length 0") != 0) failures.push_back("dash pattern of length 0 drew");
  }
  {
    agg::conv_dash<agg::path_storage> dash(line);
    dash.add_dash(std::nan(""), 1);
    count(dash, 1000, "dash pattern of length NaN");
  }
  {
    // A start of 1e300 periods: the phase of a start within one.
    agg::conv_dash<agg::path_storage> far(line), near(line);
    far.add_dash(3, 2);
    near.add_dash(3, 2);
    far.dash_start(1e300 + 0);
    near.dash_start(std::fmod(1e300, 5.0));
    if (count(far, 1000, "dash start of 1e300") != count(near, 1000, "dash start within a period"))
      failures.push_back("dash start of 1e300: not the phase of the same start within one period");
  }
  {
    agg::path_storage endless;
    endless.move_to(0, 0);
    endless.line_to(std::numeric_limits<double>::infinity(), 0);
    agg::conv_dash<agg::path_storage> dash(endless);
    dash.add_dash(3, 2);
    count(dash, 1000, "dashed segment of infinite length");
  }
  {
    // Incremental curves millions of pixels long take a bounded number of steps.
    agg::curve4_inc curve(0, 0, 1e9, 0, 1e9, 1e9, 0, 1e9);
    // The cap is (1 << 22) + 2 = 4194306 vertices. The cubic's control polygon is three sides of
    // 1e9 each.
    count(curve, (1ul << 22) + 2, "incremental cubic of length 3e9");
    agg::curve3_inc quadratic(0, 0, 1e9, 0, 1e9, 1e9);
    count(quadratic, (1ul << 22) + 2, "incremental quadratic of length 2e9");
    agg::curve3_inc farther(0, 0, 1e300, 0, 1e300, 1e300);
    count(farther, (1ul << 22) + 2, "incremental quadratic of length 2e300");
  }
  return failures;
}
#endif

}  // namespace aggcompare::AGG_SIDE
