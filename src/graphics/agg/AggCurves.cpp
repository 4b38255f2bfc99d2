// The curve flatteners that AGG's header declares (agg_curves.h) and its
// conv_curve uses: the incremental ones (forward differences with a step
// count from the control polygon's length) and the subdividing ones
// (recursive halving until a piece is flat within the approximation scale,
// optionally until the turn between its pieces is below the angle tolerance,
// with a cusp limit for the cubic). The results are the points AGG 2.4
// produces for the same input, except that an incremental curve takes at most
// MaxIncrementalSteps steps (AGG's count grows with the curve's length
// without bound).
#include <agg_curves.h>
#include <agg_math.h>

#include <cmath>

namespace agg {

namespace {

// Below this the cross product of a piece counts as zero: its control points
// lie on one line.
constexpr double CollinearityEpsilon = 1e-30;
// An angle tolerance below this means "no angle condition".
constexpr double AngleToleranceEpsilon = 0.01;
// Subdivision stops at this depth whatever the flatness.
constexpr unsigned RecursionLimit = 32;
// The incremental curves never take more steps than this (a curve millions of
// pixels long would otherwise cost as many vertices).
constexpr double MaxIncrementalSteps = 1 << 22;

int StepCount(double length) {
  if (!(length < MaxIncrementalSteps)) return static_cast<int>(MaxIncrementalSteps);
  const int steps = uround(length);
  return steps < 4 ? 4 : steps;
}

// The turn from direction (ax, ay) to (bx, by), in [0, pi].
double Turn(double ax, double ay, double bx, double by) {
  double a = std::fabs(std::atan2(by, bx) - std::atan2(ay, ax));
  if (a >= pi) a = 2 * pi - a;
  return a;
}

}  // namespace

// ---------------------------------------------------------------- quadratic

void curve3_inc::approximation_scale(double s) { m_scale = s; }
double curve3_inc::approximation_scale() const { return m_scale; }

void curve3_inc::init(double x1, double y1, double x2, double y2, double x3, double y3) {
  m_start_x = x1;
  m_start_y = y1;
  m_end_x = x3;
  m_end_y = y3;
  const double ax = x2 - x1, ay = y2 - y1, bx = x3 - x2, by = y3 - y2;
  const double polygon = std::sqrt(ax * ax + ay * ay) + std::sqrt(bx * bx + by * by);
  m_num_steps = StepCount(polygon * 0.25 * m_scale);
  const double step = 1.0 / m_num_steps;
  const double step2 = step * step;
  // Second difference of x(t) = x1 (1-t)^2 + 2 x2 t (1-t) + x3 t^2 per step.
  const double secondX = (x1 - x2 * 2.0 + x3) * step2;
  const double secondY = (y1 - y2 * 2.0 + y3) * step2;
  m_saved_fx = m_fx = x1;
  m_saved_fy = m_fy = y1;
  m_saved_dfx = m_dfx = secondX + (x2 - x1) * (2.0 * step);
  m_saved_dfy = m_dfy = secondY + (y2 - y1) * (2.0 * step);
  m_ddfx = secondX * 2.0;
  m_ddfy = secondY * 2.0;
  m_step = m_num_steps;
}

void curve3_inc::rewind(unsigned) {
  if (m_num_steps == 0) {
    m_step = -1;
    return;
  }
  m_step = m_num_steps;
  m_fx = m_saved_fx;
  m_fy = m_saved_fy;
  m_dfx = m_saved_dfx;
  m_dfy = m_saved_dfy;
}

unsigned curve3_inc::vertex(double* x, double* y) {
  if (m_step < 0) return path_cmd_stop;
  if (m_step == m_num_steps) {
    *x = m_start_x;
    *y = m_start_y;
    --m_step;
    return path_cmd_move_to;
  }
  if (m_step == 0) {
    // The end point exactly, not the sum of the differences.
    *x = m_end_x;
    *y = m_end_y;
    --m_step;
    return path_cmd_line_to;
  }
  m_fx += m_dfx;
  m_fy += m_dfy;
  m_dfx += m_ddfx;
  m_dfy += m_ddfy;
  *x = m_fx;
  *y = m_fy;
  --m_step;
  return path_cmd_line_to;
}

void curve3_div::init(double x1, double y1, double x2, double y2, double x3, double y3) {
  m_points.remove_all();
  const double tolerance = 0.5 / m_approximation_scale;
  m_distance_tolerance_square = tolerance * tolerance;
  bezier(x1, y1, x2, y2, x3, y3);
  m_count = 0;
}

void curve3_div::bezier(double x1, double y1, double x2, double y2, double x3, double y3) {
  m_points.add(point_d(x1, y1));
  recursive_bezier(x1, y1, x2, y2, x3, y3, 0);
  m_points.add(point_d(x3, y3));
}

void curve3_div::recursive_bezier(double x1, double y1, double x2, double y2, double x3, double y3, unsigned level) {
  if (level > RecursionLimit) return;

  // The halves meet at (x123, y123).
  const double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
  const double x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
  const double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;

  const double dx = x3 - x1, dy = y3 - y1;
  // Twice the area of the control triangle: the control point's distance from
  // the chord times the chord's length.
  double d = std::fabs((x2 - x3) * dy - (y2 - y3) * dx);
  if (d > CollinearityEpsilon) {
    if (d * d <= m_distance_tolerance_square * (dx * dx + dy * dy)) {
      // Flat enough; the angle condition, when asked for, must hold too.
      if (m_angle_tolerance < AngleToleranceEpsilon) {
        m_points.add(point_d(x123, y123));
        return;
      }
      if (Turn(x2 - x1, y2 - y1, x3 - x2, y3 - y2) < m_angle_tolerance) {
        m_points.add(point_d(x123, y123));
        return;
      }
    }
  } else {
    // The control point lies on the chord's line: between the ends the chord
    // is the curve; beyond them the curve turns back at a point near it.
    const double chord2 = dx * dx + dy * dy;
    if (chord2 == 0) {
      d = calc_sq_distance(x1, y1, x2, y2);
    } else {
      d = ((x2 - x1) * dx + (y2 - y1) * dy) / chord2;
      if (d > 0 && d < 1) return;
      if (d <= 0)
        d = calc_sq_distance(x2, y2, x1, y1);
      else if (d >= 1)
        d = calc_sq_distance(x2, y2, x3, y3);
      else
        d = calc_sq_distance(x2, y2, x1 + d * dx, y1 + d * dy);
    }
    if (d < m_distance_tolerance_square) {
      m_points.add(point_d(x2, y2));
      return;
    }
  }

  recursive_bezier(x1, y1, x12, y12, x123, y123, level + 1);
  recursive_bezier(x123, y123, x23, y23, x3, y3, level + 1);
}

// -------------------------------------------------------------------- cubic

void curve4_inc::approximation_scale(double s) { m_scale = s; }
double curve4_inc::approximation_scale() const { return m_scale; }

void curve4_inc::init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  m_start_x = x1;
  m_start_y = y1;
  m_end_x = x4;
  m_end_y = y4;
  const double ax = x2 - x1, ay = y2 - y1, bx = x3 - x2, by = y3 - y2, cx = x4 - x3, cy = y4 - y3;
  const double polygon =
      (std::sqrt(ax * ax + ay * ay) + std::sqrt(bx * bx + by * by) + std::sqrt(cx * cx + cy * cy)) * 0.25 * m_scale;
  m_num_steps = StepCount(polygon);
  const double step = 1.0 / m_num_steps;
  const double step2 = step * step;
  const double step3 = step * step * step;
  const double pre1 = 3.0 * step, pre2 = 3.0 * step2, pre4 = 6.0 * step2, pre5 = 6.0 * step3;
  // x(t) = x1 + 3 (x2 - x1) t + 3 a t^2 + b t^3 with these two:
  const double ax2 = x1 - x2 * 2.0 + x3, ay2 = y1 - y2 * 2.0 + y3;
  const double bx3 = (x2 - x3) * 3.0 - x1 + x4, by3 = (y2 - y3) * 3.0 - y1 + y4;
  m_saved_fx = m_fx = x1;
  m_saved_fy = m_fy = y1;
  m_saved_dfx = m_dfx = (x2 - x1) * pre1 + ax2 * pre2 + bx3 * step3;
  m_saved_dfy = m_dfy = (y2 - y1) * pre1 + ay2 * pre2 + by3 * step3;
  m_saved_ddfx = m_ddfx = ax2 * pre4 + bx3 * pre5;
  m_saved_ddfy = m_ddfy = ay2 * pre4 + by3 * pre5;
  m_dddfx = bx3 * pre5;
  m_dddfy = by3 * pre5;
  m_step = m_num_steps;
}

void curve4_inc::rewind(unsigned) {
  if (m_num_steps == 0) {
    m_step = -1;
    return;
  }
  m_step = m_num_steps;
  m_fx = m_saved_fx;
  m_fy = m_saved_fy;
  m_dfx = m_saved_dfx;
  m_dfy = m_saved_dfy;
  m_ddfx = m_saved_ddfx;
  m_ddfy = m_saved_ddfy;
}

unsigned curve4_inc::vertex(double* x, double* y) {
  if (m_step < 0) return path_cmd_stop;
  if (m_step == m_num_steps) {
    *x = m_start_x;
    *y = m_start_y;
    --m_step;
    return path_cmd_move_to;
  }
  if (m_step == 0) {
    *x = m_end_x;
    *y = m_end_y;
    --m_step;
    return path_cmd_line_to;
  }
  m_fx += m_dfx;
  m_fy += m_dfy;
  m_dfx += m_ddfx;
  m_dfy += m_ddfy;
  m_ddfx += m_dddfx;
  m_ddfy += m_dddfy;
  *x = m_fx;
  *y = m_fy;
  --m_step;
  return path_cmd_line_to;
}

void curve4_div::init(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  m_points.remove_all();
  const double tolerance = 0.5 / m_approximation_scale;
  m_distance_tolerance_square = tolerance * tolerance;
  bezier(x1, y1, x2, y2, x3, y3, x4, y4);
  m_count = 0;
}

void curve4_div::bezier(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
  m_points.add(point_d(x1, y1));
  recursive_bezier(x1, y1, x2, y2, x3, y3, x4, y4, 0);
  m_points.add(point_d(x4, y4));
}

void curve4_div::recursive_bezier(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                                  double y4, unsigned level) {
  if (level > RecursionLimit) return;

  // de Casteljau at t = 1/2: the halves meet at (x1234, y1234).
  const double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
  const double x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
  const double x34 = (x3 + x4) / 2, y34 = (y3 + y4) / 2;
  const double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;
  const double x234 = (x23 + x34) / 2, y234 = (y23 + y34) / 2;
  const double x1234 = (x123 + x234) / 2, y1234 = (y123 + y234) / 2;

  const double dx = x4 - x1, dy = y4 - y1;
  // Each inner control point's distance from the chord, times the chord.
  double d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
  double d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
  const bool off2 = d2 > CollinearityEpsilon, off3 = d3 > CollinearityEpsilon;
  const double chord2 = dx * dx + dy * dy;

  if (!off2 && !off3) {
    // All four on one line (or the ends coincide).
    if (chord2 == 0) {
      d2 = calc_sq_distance(x1, y1, x2, y2);
      d3 = calc_sq_distance(x4, y4, x3, y3);
    } else {
      const double k = 1 / chord2;
      d2 = k * ((x2 - x1) * dx + (y2 - y1) * dy);
      d3 = k * ((x3 - x1) * dx + (y3 - y1) * dy);
      // Both inner points between the ends: the chord is the curve.
      if (d2 > 0 && d2 < 1 && d3 > 0 && d3 < 1) return;
      if (d2 <= 0)
        d2 = calc_sq_distance(x2, y2, x1, y1);
      else if (d2 >= 1)
        d2 = calc_sq_distance(x2, y2, x4, y4);
      else
        d2 = calc_sq_distance(x2, y2, x1 + d2 * dx, y1 + d2 * dy);
      if (d3 <= 0)
        d3 = calc_sq_distance(x3, y3, x1, y1);
      else if (d3 >= 1)
        d3 = calc_sq_distance(x3, y3, x4, y4);
      else
        d3 = calc_sq_distance(x3, y3, x1 + d3 * dx, y1 + d3 * dy);
    }
    if (d2 > d3) {
      if (d2 < m_distance_tolerance_square) {
        m_points.add(point_d(x2, y2));
        return;
      }
    } else if (d3 < m_distance_tolerance_square) {
      m_points.add(point_d(x3, y3));
      return;
    }
  } else if (!off2) {
    // Only the third control point is off the chord.
    if (d3 * d3 <= m_distance_tolerance_square * chord2) {
      if (m_angle_tolerance < AngleToleranceEpsilon) {
        m_points.add(point_d(x23, y23));
        return;
      }
      const double turn = Turn(x3 - x2, y3 - y2, x4 - x3, y4 - y3);
      if (turn < m_angle_tolerance) {
        m_points.add(point_d(x2, y2));
        m_points.add(point_d(x3, y3));
        return;
      }
      if (m_cusp_limit != 0.0 && turn > m_cusp_limit) {
        m_points.add(point_d(x3, y3));
        return;
      }
    }
  } else if (!off3) {
    // Only the second control point is off the chord.
    if (d2 * d2 <= m_distance_tolerance_square * chord2) {
      if (m_angle_tolerance < AngleToleranceEpsilon) {
        m_points.add(point_d(x23, y23));
        return;
      }
      const double turn = Turn(x2 - x1, y2 - y1, x3 - x2, y3 - y2);
      if (turn < m_angle_tolerance) {
        m_points.add(point_d(x2, y2));
        m_points.add(point_d(x3, y3));
        return;
      }
      if (m_cusp_limit != 0.0 && turn > m_cusp_limit) {
        m_points.add(point_d(x2, y2));
        return;
      }
    }
  } else {
    // The regular case: both inner points off the chord.
    if ((d2 + d3) * (d2 + d3) <= m_distance_tolerance_square * chord2) {
      if (m_angle_tolerance < AngleToleranceEpsilon) {
        m_points.add(point_d(x23, y23));
        return;
      }
      const double middle = std::atan2(y3 - y2, x3 - x2);
      double turn1 = std::fabs(middle - std::atan2(y2 - y1, x2 - x1));
      double turn2 = std::fabs(std::atan2(y4 - y3, x4 - x3) - middle);
      if (turn1 >= pi) turn1 = 2 * pi - turn1;
      if (turn2 >= pi) turn2 = 2 * pi - turn2;
      if (turn1 + turn2 < m_angle_tolerance) {
        m_points.add(point_d(x23, y23));
        return;
      }
      if (m_cusp_limit != 0.0) {
        if (turn1 > m_cusp_limit) {
          m_points.add(point_d(x2, y2));
          return;
        }
        if (turn2 > m_cusp_limit) {
          m_points.add(point_d(x3, y3));
          return;
        }
      }
    }
  }

  recursive_bezier(x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1);
  recursive_bezier(x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1);
}

}  // namespace agg
