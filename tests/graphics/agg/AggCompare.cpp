// Draws a few thousand random paths with AGG's pipeline twice, once through
// Debian's compiled stages (libagg.a) and once through ours, and compares the
// pixels: the run passes when at most 0.1 % of all pixels differ and none by
// more than one level. The vertices reaching the rasterizer are compared too
// (at most 0.5 % of the cases may differ), and the matrix members that do not
// draw as numbers. Arguments: [cases] [seed].
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AggCase.h"

using namespace aggcompare;

namespace {

// splitmix64: the same numbers on every machine.
class TRandom {
public:
  explicit TRandom(uint64_t seed) : FState(seed) {}
  uint64_t Next() {
    uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Unit() { return (Next() >> 11) * (1.0 / 9007199254740992.0); }
  double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  bool Chance(double p) { return Unit() < p; }

private:
  uint64_t FState;
};

TAggCase MakeCase(TRandom& r) {
  TAggCase c{};
  c.Width = 48 + r.Below(97);
  c.Height = 48 + r.Below(97);
  c.Rgba = r.Chance(0.5);
  for (int i = 0; i < 4; ++i) {
    c.Background[i] = static_cast<uint8_t>(r.Below(256));
    c.Colour[i] = static_cast<uint8_t>(r.Below(256));
  }
  c.Background[3] = 255;
  c.Colour[3] = static_cast<uint8_t>(r.Chance(0.7) ? 255 : 64 + r.Below(192));
  const int mode = r.Below(10);
  c.Mode = mode < 2 ? TMode::Fill : mode < 6 ? TMode::Stroke : TMode::DashedStroke;

  // Points mostly inside the picture, a few outside; now and then a point
  // repeated or put on the line of its neighbours (the flatteners' and the
  // stroker's degenerate branches).
  const double w = c.Width, h = c.Height;
  double lastX = 0, lastY = 0;
  auto point = [&](double& x, double& y) {
    const double p = r.Unit();
    if (p < 0.06) {
      x = lastX;
      y = lastY;
    } else if (p < 0.12) {
      const double t = r.Range(-0.5, 1.5);
      x = lastX + (w / 2 - lastX) * t;
      y = lastY + (h / 2 - lastY) * t;
    } else {
      x = r.Range(-0.15 * w, 1.15 * w);
      y = r.Range(-0.15 * h, 1.15 * h);
    }
    lastX = x;
    lastY = y;
  };
  const int paths = 1 + r.Below(3);
  for (int p = 0; p < paths; ++p) {
    TSubPath sub{};
    point(sub.StartX, sub.StartY);
    const int segments = 1 + r.Below(6);
    for (int s = 0; s < segments; ++s) {
      TSegment seg{};
      const int kind = r.Below(3);
      seg.Kind = kind == 0 ? TSegmentKind::Line : kind == 1 ? TSegmentKind::Quadratic : TSegmentKind::Cubic;
      for (int i = 0; i < 3; ++i) point(seg.X[i], seg.Y[i]);
      // Straight curves: control points on the chord, inside or beyond it.
      if (seg.Kind != TSegmentKind::Line && r.Chance(0.15)) {
        for (int i = 0; i < 2; ++i) {
          const double t = r.Chance(0.5) ? r.Range(0.1, 0.9) : r.Range(-0.8, 1.8);
          seg.X[i] = sub.StartX + (seg.X[2] - sub.StartX) * t;
          seg.Y[i] = sub.StartY + (seg.Y[2] - sub.StartY) * t;
        }
      }
      sub.Segments.push_back(seg);
    }
    sub.Closed = r.Chance(0.5);
    c.Paths.push_back(sub);
  }

  c.Parallelograms = r.Chance(0.25);
  c.Rotation = r.Range(-3.2, 3.2);
  c.ScaleX = r.Range(0.3, 3) * (r.Chance(0.15) ? -1 : 1);
  c.ScaleY = r.Range(0.3, 3);
  c.Skew = r.Chance(0.5) ? r.Range(-0.6, 0.6) : 0;
  c.PivotX = w / 2;
  c.PivotY = h / 2;
  c.ShiftX = r.Range(-5, 5);
  c.ShiftY = r.Range(-5, 5);
  // Parallelograms of sides 20 to 150 at 30 to 150 degrees: maps that
  // neither blow the picture up nor squash it flat.
  auto parallelogram = [&r](double* p) {
    const double a = r.Range(-3.2, 3.2), b = a + r.Range(0.52, 2.62) * (r.Chance(0.5) ? 1 : -1);
    const double l1 = r.Range(20, 150), l2 = r.Range(20, 150);
    p[0] = r.Range(-30, 100);
    p[1] = r.Range(-30, 100);
    p[2] = p[0] + l1 * std::cos(a);
    p[3] = p[1] + l1 * std::sin(a);
    p[4] = p[2] + l2 * std::cos(b);
    p[5] = p[3] + l2 * std::sin(b);
  };
  parallelogram(c.ParlFrom);
  parallelogram(c.ParlTo);
  c.TransformAfterStroke = r.Chance(0.4);

  c.Incremental = r.Chance(0.3);
  c.CurveScale = r.Chance(0.5) ? 1 : r.Range(0.2, 4);
  c.AngleTolerance = r.Chance(0.6) ? 0 : r.Range(0, 0.6);
  c.CuspLimit = r.Chance(0.6) ? 0 : r.Range(0.05, 3);

  c.Width_ = r.Chance(0.2) ? r.Range(0.1, 1.5) : r.Range(1.5, 18);
  c.Cap = r.Below(3);
  c.Join = r.Below(5);
  c.InnerJoin = r.Below(4);
  c.MiterLimit = r.Range(1, 8);
  c.InnerMiterLimit = r.Range(1.01, 3);
  c.StrokeScale = r.Chance(0.5) ? 1 : r.Range(0.2, 4);
  c.StrokeShorten = r.Chance(0.8) ? 0 : r.Range(0, 15);

  const int pairs = 1 + r.Below(4);
  for (int i = 0; i < 2 * pairs; ++i) c.Dashes.push_back(r.Chance(0.1) ? 0 : r.Range(0.5, 14));
  if (c.Dashes[0] + c.Dashes[1] == 0) c.Dashes[1] = 3;
  c.DashStart = r.Chance(0.3) ? 0 : r.Range(-25, 25);
  if (r.Chance(0.15)) {
    // Exactly at the end of a dash or gap.
    const int k = 1 + r.Below(static_cast<int>(c.Dashes.size()));
    c.DashStart = 0;
    for (int i = 0; i < k; ++i) c.DashStart += c.Dashes[i];
    if (r.Chance(0.5)) c.DashStart = -c.DashStart;
  }
  c.DashShorten = r.Chance(0.85) ? 0 : r.Range(0, 10);
  return c;
}

// The same commands (orientation flags included) and the same points to
// within a millionth of a pixel.
bool SameGeometry(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (!(std::fabs(a[k] - b[k]) <= 1e-6)) return false;
  return true;
}

const char* ModeName(TMode m) { return m == TMode::Fill ? "fill" : m == TMode::Stroke ? "stroke" : "dash"; }

}  // namespace

int main(int argc, char** argv) {
  const int cases = argc > 1 ? std::atoi(argv[1]) : 3000;
  const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20240611;
  if (cases < 1) {
    std::fprintf(stderr, "usage: %s [cases > 0] [seed]\n", argv[0]);
    return 2;
  }
  TRandom random(seed);
  uint64_t pixels = 0, differing = 0, inked = 0;
  int worst = 0, casesDiffering = 0, casesOtherVertices = 0, casesInked = 0, shown = 0;
  for (int i = 0; i < cases; ++i) {
    const TAggCase c = MakeCase(random);
    const size_t channels = c.Rgba ? 4 : 1;
    const size_t size = static_cast<size_t>(c.Width) * c.Height * channels;
    std::vector<uint8_t> theirs(size), ours(size), blank(size);
    std::vector<double> theirVertices, ourVertices;
    debian::Draw(c, theirs.data(), &theirVertices);
    own::Draw(c, ours.data(), &ourVertices);
    if (!SameGeometry(theirVertices, ourVertices)) {
      ++casesOtherVertices;
      if (std::getenv("AGG_COMPARE_VERBOSE") || casesOtherVertices <= 3) {
        size_t k = 0;
        while (k < theirVertices.size() && k < ourVertices.size() && theirVertices[k] == ourVertices[k]) ++k;
        std::printf("case %d: vertices differ from number %zu of %zu/%zu\n", i, k, theirVertices.size(),
                    ourVertices.size());
      }
    }
    TAggCase empty = c;
    empty.Paths.clear();
    debian::Draw(empty, blank.data());
    uint64_t caseDiffering = 0, caseInked = 0;
    int caseWorst = 0;
    for (size_t p = 0; p < size; p += channels) {
      int d = 0;
      bool ink = false;
      for (size_t k = 0; k < channels; ++k) {
        d = std::max(d, std::abs(theirs[p + k] - ours[p + k]));
        ink = ink || theirs[p + k] != blank[p + k];
      }
      caseDiffering += d != 0;
      caseInked += ink;
      caseWorst = std::max(caseWorst, d);
    }
    pixels += size / channels;
    differing += caseDiffering;
    inked += caseInked;
    casesInked += caseInked != 0;
    worst = std::max(worst, caseWorst);
    if (caseDiffering != 0) {
      ++casesDiffering;
      if (shown++ < 10)
        std::printf("case %d (%s, %s curves, join %d, inner join %d, cap %d, width %.2f): %" PRIu64
                    " pixels differ, by up to %d\n",
                    i, ModeName(c.Mode), c.Incremental ? "incremental" : "subdivided", c.Join, c.InnerJoin, c.Cap,
                    c.Width_, caseDiffering, caseWorst);
    }
  }

  // The matrix members that do not draw: the same numbers on both sides.
  int affineMismatches = 0;
  const int matrices = 500;
  for (int i = 0; i < matrices; ++i) {
    double m[6], other[6], parl[6];
    for (int k = 0; k < 6; ++k) {
      m[k] = random.Range(-4, 4);
      other[k] = random.Range(-4, 4);
      parl[k] = random.Range(-100, 100);
    }
    if (i % 7 == 0) m[1] = m[2] = 0;  // no shear: is_valid and scaling's easy branch
    if (i % 11 == 0) std::copy(m, m + 6, other);
    const std::vector<double> a = debian::AffineResults(m, other, parl), b = own::AffineResults(m, other, parl);
    bool same = a.size() == b.size();
    for (size_t k = 0; same && k < a.size(); ++k)
      same = a[k] == b[k] || (std::isnan(a[k]) && std::isnan(b[k])) ||
             std::fabs(a[k] - b[k]) <= 1e-12 * std::max(1.0, std::fabs(a[k]));
    if (!same && affineMismatches++ < 5) std::printf("matrix %d: the members' results differ\n", i);
  }

  const double share = 100.0 * double(differing) / double(pixels);
  std::printf("%d cases, %" PRIu64 " pixels, %" PRIu64 " inked (%d cases with ink)\n", cases, pixels, inked, casesInked);
  std::printf("differing pixels: %" PRIu64 " (%.4f %%) in %d cases, largest difference %d levels\n", differing, share,
              casesDiffering, worst);
  std::printf("cases whose rasterizer input differs (commands, or a point by more than 1e-6): %d\n",
              casesOtherVertices);
  std::printf("matrices: %d of %d differ\n", affineMismatches, matrices);
  bool ok = true;
  if (share > 0.1 || worst > 1) {
    std::printf("FAILED: more than 0.1 %% of the pixels differ, or one by more than 1 level\n");
    ok = false;
  }
  // Rounding may change the odd vertex, not more: the stages' output also
  // feeds other consumers than the rasterizer (orientation flags, contours).
  if (casesOtherVertices > cases / 200) {
    std::printf("FAILED: the vertices of more than 0.5 %% of the cases differ\n");
    ok = false;
  }
  for (const std::string& failure : own::LimitFailures()) {
    std::printf("FAILED: %s\n", failure.c_str());
    ok = false;
  }
  if (affineMismatches != 0) {
    std::printf("FAILED: the matrix members differ\n");
    ok = false;
  }
  // A comparison of blank pictures proves nothing.
  if (casesInked < cases * 9 / 10) {
    std::printf("FAILED: only %d of %d cases drew anything\n", casesInked, cases);
    ok = false;
  }
  std::printf(ok ? "PASSED\n" : "");
  return ok ? 0 : 1;
}
