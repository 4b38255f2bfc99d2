/*
 * Resampling kernels as functions of the signed distance from a sample, each zero beyond its
 * support, and a table that pairs each kernel with a name and that support and is looked up by
 * index.
 */
#include "ResampleFilters.h"

#include <cmath>

namespace {

const float Pi = 3.14159265358979f;

float Sinc(float x) {
  if (x == 0) return 1;
  const float px = x * Pi;
  return std::sin(px) / px;
}

// The order sets the index callers pass: Lanczos3 sits at LanczosFilterIndex (5). Each support is
// the distance from which the function returns 0.
const TResampleFilter Filters[ResampleFilterCount] = {
    {"Box", BoxFilter, 0.5f},           {"Triangle", TriangleFilter, 1.0f}, {"Hermite", HermiteFilter, 1.0f},
    {"Bell", BellFilter, 1.5f},         {"B-spline", SplineFilter, 2.0f},   {"Lanczos3", Lanczos3Filter, 3.0f},
    {"Mitchell", MitchellFilter, 2.0f},
};

}  // namespace

// Half-open: x = 0.5 gives 1 but -0.5 gives 0, so a point midway between two samples counts once.
float BoxFilter(float x) { return x > -0.5f && x <= 0.5f ? 1.0f : 0.0f; }

float TriangleFilter(float x) {
  const float a = std::fabs(x);
  return a < 1 ? 1 - a : 0;
}

float HermiteFilter(float x) {
  const float a = std::fabs(x);
  return a < 1 ? (2 * a - 3) * a * a + 1 : 0;
}

float BellFilter(float x) {
  const float a = std::fabs(x);
  if (a < 0.5f) return 0.75f - a * a;
  if (a < 1.5f) {
    const float t = a - 1.5f;
    return 0.5f * t * t;
  }
  return 0;
}

float SplineFilter(float x) {
  const float a = std::fabs(x);
  // Both pieces give 1/6 at |x| = 1, so the kernel is continuous there.
  if (a < 1) return a * a * a / 2 - a * a + 2.0f / 3.0f;
  if (a < 2) {
    const float t = 2 - a;
    return t * t * t / 6;
  }
  return 0;
}

float Lanczos3Filter(float x) {
  const float a = std::fabs(x);
  return a < 3 ? Sinc(x) * Sinc(x / 3) : 0;
}

float MitchellFilter(float x) {
  const float B = 1.0f / 3.0f, C = 1.0f / 3.0f;
  const float a = std::fabs(x), a2 = a * a, a3 = a2 * a;
  if (a < 1)
    return ((12 - 9 * B - 6 * C) * a3 + (-18 + 12 * B + 6 * C) * a2 + (6 - 2 * B)) / 6;
  if (a < 2)
    return ((-B - 6 * C) * a3 + (6 * B + 30 * C) * a2 + (-12 * B - 48 * C) * a + (8 * B + 24 * C)) / 6;
  return 0;
}

const TResampleFilter& ResampleFilter(int index) {
  return Filters[index >= 0 && index < ResampleFilterCount ? index : 0];
}
