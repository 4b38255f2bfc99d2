// The benchmark scene: some thousands of closed paths of cubic curves and
// lines, filled and stroked, every third stroke dashed, on 1024 x 768 pixels.
// The same numbers drive both renderers.
#pragma once

#include <cstdint>
#include <vector>

struct TBenchSegment {
  bool Curve;
  double X1, Y1, X2, Y2, X, Y;
};

struct TBenchPath {
  double StartX, StartY;
  std::vector<TBenchSegment> Segments;
  uint8_t Fill[4];
  uint8_t Line[4];
  double Width;
  bool Dashed;
};

constexpr int SceneWidth = 1024, SceneHeight = 768;

inline std::vector<TBenchPath> MakeScene(int count) {
  uint32_t state = 12345;
  auto next = [&state]() {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / double(1 << 24);
  };
  std::vector<TBenchPath> scene;
  for (int i = 0; i < count; ++i) {
    TBenchPath path;
    const double cx = next() * SceneWidth, cy = next() * SceneHeight, size = 10 + next() * 60;
    path.StartX = cx + size * (next() - 0.5);
    path.StartY = cy + size * (next() - 0.5);
    const int segments = 2 + static_cast<int>(next() * 4);
    for (int s = 0; s < segments; ++s) {
      TBenchSegment segment{next() < 0.6};
      auto point = [&](double& x, double& y) {
        x = cx + size * (next() - 0.5) * 2;
        y = cy + size * (next() - 0.5) * 2;
      };
      point(segment.X1, segment.Y1);
      point(segment.X2, segment.Y2);
      point(segment.X, segment.Y);
      path.Segments.push_back(segment);
    }
    for (int c = 0; c < 3; ++c) {
      path.Fill[c] = static_cast<uint8_t>(next() * 255);
      path.Line[c] = static_cast<uint8_t>(next() * 255);
    }
    path.Fill[3] = static_cast<uint8_t>(64 + next() * 191);
    path.Line[3] = 255;
    path.Width = 0.5 + next() * 3.5;
    path.Dashed = i % 3 == 0;
    scene.push_back(path);
  }
  return scene;
}

// Dash pattern of the dashed strokes: (dash, gap) pairs.
constexpr double BenchDashes[] = {8, 4, 2, 4};
