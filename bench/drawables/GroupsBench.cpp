// Groups drawn plainly and kept as monoliths: 1,000 groups of 10 members
// each, painted into a 1024 x 768 view again and again as the graph control
// paints (the view cleared, everything drawn). The monoliths are ten, each
// holding 100 of the groups scattered over more than the view, so that each
// caches the pixels it shows; the second and later paints are what a
// person scrolling nothing and editing elsewhere waits for.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "classlib/TBitmap.h"
#include "graphics/drawables/TDrawableGroup.h"
#include "graphics/drawables/TEdgedable.h"
#include "graphics/drawables/TFormula.h"
#include "graphics/drawables/TLayout.h"
#include "graphics/drawables/TMonolith.h"
#include "graphics/drawables/TRectangle.h"

namespace {

constexpr int Width = 1024, Height = 768;
using TClock = std::chrono::steady_clock;

// A group of ten members near (x, y): rounded outlines, filled boxes.
std::unique_ptr<TDrawableGroup> MakeGroup(std::mt19937& random, double x, double y) {
  auto group = std::make_unique<TDrawableGroup>();
  std::uniform_real_distribution<double> offset(-40, 40), size(8, 40);
  for (int i = 0; i < 10; ++i) {
    const double cx = x + offset(random), cy = y + offset(random), w = size(random), h = size(random);
    if (i % 2 == 0) {
      auto* box = new TRectangle;
      box->SetCorners(cx, cy, cx + w, cy - h);
      box->SetFillColorRaw(static_cast<uint32_t>(random()) & 0xFFFFFF);
      box->SetCornerRadiusRaw(i % 4 == 0 ? 4 : 0);
      group->AddMember(box);
    } else {
      auto* path = new TEdgedable;
      path->SetPointCount(4);
      path->SetPointRaw(0, cx, cy);
      path->SetPointRaw(1, cx + w, cy);
      path->SetPointRaw(2, cx + w, cy - h);
      path->SetPointRaw(3, cx, cy - h / 2);
      path->SetCornerRadiusRaw(3);
      path->SetPenWidth(1 + i % 3);
      group->AddMember(path);
    }
  }
  return group;
}

double MedianPaint(std::vector<std::unique_ptr<TDrawable>>& drawing, TLayout& layout, int paints) {
  std::vector<double> times;
  for (int p = 0; p < paints; ++p) {
    const auto start = TClock::now();
    layout.Clear(0xFFC0C0C0);
    for (auto& d : drawing) {
      TDoubleRect bounds;
      d->GetBounds(true, bounds);
      if (layout.IsVisibleIn(bounds)) d->Draw(layout, true);
    }
    layout.Bitmap()->Flush();
    times.push_back(std::chrono::duration<double>(TClock::now() - start).count());
  }
  // The first paint fills the caches: the median of the later ones counts.
  times.erase(times.begin());
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int groups = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
  const int paints = argc > 2 ? std::max(3, std::atoi(argv[2])) : 9;
  TLayout layout;
  layout.SetPixelSize(Width, Height);
  layout.SetWorld({0, -static_cast<double>(Height), static_cast<double>(Width), 0});

  // The same groups twice: loose, and ten to a monolith. Each monolith's
  // groups spread over 10% more than the view on every side.
  std::vector<std::unique_ptr<TDrawable>> plain, monoliths;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> x(-0.1 * Width, 1.1 * Width), y(-1.1 * Height, 0.1 * Height);
  const int perMonolith = std::max(1, groups / 10);
  for (int m = 0; m < groups / perMonolith; ++m) {
    auto monolith = std::make_unique<TMonolith>();
    for (int g = 0; g < perMonolith; ++g) {
      const double gx = x(random), gy = y(random);
      std::mt19937 copy = random;
      plain.push_back(MakeGroup(random, gx, gy));
      monolith->AddMember(MakeGroup(copy, gx, gy).release());
    }
    monoliths.push_back(std::move(monolith));
  }

  const double plainMs = MedianPaint(plain, layout, paints) * 1000;
  const TBitmap& bitmap = *layout.Bitmap();
  std::vector<uint32_t> plainPixels;
  for (int row = 0; row < Height; ++row) {
    const auto* line = static_cast<const uint32_t*>(bitmap.ScanLine(row));
    plainPixels.insert(plainPixels.end(), line, line + Width);
  }
  const double monolithMs = MedianPaint(monoliths, layout, paints) * 1000;
  long differing = 0;
  for (int row = 0; row < Height; ++row) {
    const auto* line = static_cast<const uint32_t*>(bitmap.ScanLine(row));
    for (int col = 0; col < Width; ++col) differing += line[col] != plainPixels[static_cast<size_t>(row) * Width + col];
  }
  int renders = 0;
  for (auto& m : monoliths) renders += static_cast<TMonolith*>(m.get())->CacheRenders();
  std::printf("drawing: %d groups of 10 members, %d x %d, median of paints 2 to %d\n", groups, Width, Height, paints);
  std::printf("plain groups         %8.2f ms\n", plainMs);
  std::printf("as %zu monoliths      %8.2f ms  (%d cache renders: one per monolith)\n", monoliths.size(), monolithMs,
              renders);
  std::printf("pixels of the two paints: %s\n", differing == 0 ? "identical" : "DIFFER");
  std::printf("ratio monolith / plain %6.3f  (goal <= 0.2)\n", monolithMs / plainMs);

  // Laying out formulas: texts measured, scripts and fractions placed.
  const std::u16string texts[] = {u"m_0 = E_0/c^2", u"x_i^2 + y_i^2 = r^2", u"1/(1+1/x)", u"a/b + c/d >= e",
                                  u"(a+b)^2 = a^2 + 2ab + b^2"};
  const int formulas = 1000;
  const auto start = TClock::now();
  for (int i = 0; i < formulas; ++i) {
    TFormula formula;
    formula.SetFormulaText(texts[i % 5]);
  }
  const double formulaMs = std::chrono::duration<double>(TClock::now() - start).count() * 1000;
  std::printf("laying out %d formulas  %8.2f ms  (%.3f ms each)\n", formulas, formulaMs, formulaMs / formulas);
  return 0;
}
