// AGG's dash generator (agg_vcgen_dash.h): cuts each sub-path into the
// pattern's dashes, each dash an open polyline starting with a move. The
// pattern restarts at the dash start on every sub-path; a negative dash start
// is taken once (at dash_start) and the phase then runs on from one sub-path
// to the next. The vertices are those of AGG 2.4 for every pattern with a
// positive length and every path of finite coordinates; a pattern without a
// positive length gives nothing and a segment of infinite length is not cut
// (where AGG would loop for ever), and a start of thousands of periods is
// first reduced modulo the period.
#include <agg_shorten_path.h>
#include <agg_vcgen_dash.h>

#include <cmath>

namespace agg {

namespace {

// A dash start of more periods than this is reduced modulo the period.
constexpr double MaxWalkedPeriods = 4096;

}  // namespace

vcgen_dash::vcgen_dash()
    : m_total_dash_len(0.0),
      m_num_dashes(0),
      m_dash_start(0.0),
      m_shorten(0.0),
      m_curr_dash_start(0.0),
      m_curr_dash(0),
      m_curr_rest(0.0),
      m_v1(nullptr),
      m_v2(nullptr),
      m_src_vertices(),
      m_closed(0),
      m_status(initial),
      m_src_vertex(0) {}

void vcgen_dash::remove_all_dashes() {
  m_total_dash_len = 0.0;
  m_num_dashes = 0;
  m_curr_dash_start = 0.0;
  m_curr_dash = 0;
}

void vcgen_dash::add_dash(double dash_len, double gap_len) {
  if (m_num_dashes < max_dashes) {
    m_total_dash_len += dash_len + gap_len;
    m_dashes[m_num_dashes++] = dash_len;
    m_dashes[m_num_dashes++] = gap_len;
  }
}

void vcgen_dash::dash_start(double ds) {
  m_dash_start = ds;
  calc_dash_start(std::fabs(ds));
}

// Sets the current dash and the distance already covered in it for a start
// `ds` along the pattern.
void vcgen_dash::calc_dash_start(double ds) {
  m_curr_dash = 0;
  m_curr_dash_start = 0.0;
  if (m_num_dashes == 0 || !(m_total_dash_len > 0.0) || !std::isfinite(m_total_dash_len) || !std::isfinite(ds))
    return;
  // Whole periods change nothing: a start of very many periods is reduced
  // first so that the walk below stays short. (Fewer are walked, as AGG
  // walks them, for the same rounding.)
  if (ds > m_total_dash_len * MaxWalkedPeriods) ds = std::fmod(ds, m_total_dash_len);
  while (ds > 0.0) {
    if (ds > m_dashes[m_curr_dash]) {
      ds -= m_dashes[m_curr_dash];
      ++m_curr_dash;
      m_curr_dash_start = 0.0;
      if (m_curr_dash >= m_num_dashes) m_curr_dash = 0;
    } else {
      m_curr_dash_start = ds;
      ds = 0.0;
    }
  }
}

void vcgen_dash::remove_all() {
  m_status = initial;
  m_src_vertices.remove_all();
  m_closed = 0;
}

void vcgen_dash::add_vertex(double x, double y, unsigned cmd) {
  m_status = initial;
  if (is_move_to(cmd)) {
    m_src_vertices.modify_last(vertex_dist(x, y));
  } else if (is_vertex(cmd)) {
    m_src_vertices.add(vertex_dist(x, y));
  } else {
    m_closed = get_close_flag(cmd);
  }
}

void vcgen_dash::rewind(unsigned) {
  if (m_status == initial) {
    m_src_vertices.close(m_closed != 0);
    shorten_path(m_src_vertices, m_shorten, m_closed);
  }
  m_status = ready;
  m_src_vertex = 0;
}

unsigned vcgen_dash::vertex(double* x, double* y) {
  for (;;) {
    switch (m_status) {
      case initial:
        rewind(0);
        [[fallthrough]];
      case ready:
        // A pattern of no length would never advance along the path.
        if (m_num_dashes < 2 || m_src_vertices.size() < 2 || !(m_total_dash_len > 0.0) ||
            !std::isfinite(m_total_dash_len)) {
          m_status = stop;
          break;
        }
        m_status = polyline;
        m_src_vertex = 1;
        m_v1 = &m_src_vertices[0];
        m_v2 = &m_src_vertices[1];
        m_curr_rest = m_v1->dist;
        *x = m_v1->x;
        *y = m_v1->y;
        if (m_dash_start >= 0.0) calc_dash_start(m_dash_start);
        return path_cmd_move_to;

      case polyline: {
        // Even dashes draw, odd ones (the gaps) move.
        const double dashRest = m_dashes[m_curr_dash] - m_curr_dash_start;
        const unsigned cmd = (m_curr_dash & 1) ? path_cmd_move_to : path_cmd_line_to;
        // (A segment of infinite length is not cut: it would never end.)
        if (m_curr_rest > dashRest && std::isfinite(m_curr_rest)) {
          // The dash ends inside the current segment.
          m_curr_rest -= dashRest;
          ++m_curr_dash;
          if (m_curr_dash >= m_num_dashes) m_curr_dash = 0;
          m_curr_dash_start = 0.0;
          *x = m_v2->x - (m_v2->x - m_v1->x) * m_curr_rest / m_v1->dist;
          *y = m_v2->y - (m_v2->y - m_v1->y) * m_curr_rest / m_v1->dist;
        } else {
          // The segment ends inside the dash: on to the next one.
          m_curr_dash_start += m_curr_rest;
          *x = m_v2->x;
          *y = m_v2->y;
          ++m_src_vertex;
          m_v1 = m_v2;
          m_curr_rest = m_v1->dist;
          if (m_closed) {
            // The closing segment back to the first vertex comes last.
            if (m_src_vertex > m_src_vertices.size())
              m_status = stop;
            else
              m_v2 = &m_src_vertices[(m_src_vertex >= m_src_vertices.size()) ? 0 : m_src_vertex];
          } else {
            if (m_src_vertex >= m_src_vertices.size())
              m_status = stop;
            else
              m_v2 = &m_src_vertices[m_src_vertex];
          }
        }
        return cmd;
      }

      case stop:
        return path_cmd_stop;
    }
  }
}

}  // namespace agg
