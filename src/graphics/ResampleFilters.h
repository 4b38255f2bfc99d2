// The seven resampling kernels, indexed as callers pass them: box, triangle,
// Hermite, bell, B-spline, Lanczos3 and Mitchell. Values are single precision.
#pragma once

using TFilterFunction = float (*)(float x);

struct TResampleFilter {
  const char* Name;
  TFilterFunction Function;
  float Support;
};

constexpr int ResampleFilterCount = 7;
constexpr int LanczosFilterIndex = 5;

float BoxFilter(float x);
float TriangleFilter(float x);
float HermiteFilter(float x);
float BellFilter(float x);
float SplineFilter(float x);
float Lanczos3Filter(float x);
float MitchellFilter(float x);

// The filter of an index 0..6; the box filter for any other index.
const TResampleFilter& ResampleFilter(int index);
