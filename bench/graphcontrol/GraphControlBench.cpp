// A drawing of 10,000 rectangles in a graph control shown in a window:
// median times of a full repaint (into the view and onto the window), of a
// hit test at a random point, and of a drag step of one selected drawable
// (its corner dragged by the editor), each against drawing the same paths
// once straight on TAgg2D, measured in the same run.
//
//   graphcontrol_bench.exe [DRAWABLES] [ROUNDS]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "classlib/TBitmap.h"
#include "classlib/TForm.h"
#include "graphics/TAgg2D.h"
#include "graphics/drawables/TDrawable.h"
#include "graphics/drawables/TRectangle.h"
#include "graphics/graphcontrol/TGraphControl.h"

namespace {

constexpr int Width = 1024, Height = 768;
using TClock = std::chrono::steady_clock;
double Since(TClock::time_point start) { return std::chrono::duration<double>(TClock::now() - start).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The same rectangles straight on the surface, as the layout maps them
// (world y up over the view's height).
double SurfaceSeconds(const std::vector<TDrawable*>& drawing, TAgg2D& agg) {
  const auto start = TClock::now();
  agg.ClearAll(0xC0, 0xC0, 0xC0, 255);
  for (const TDrawable* d : drawing) {
    const auto& q = d->Points();
    agg.ResetPath();
    agg.MoveTo(q[0].X, Height - q[0].Y);
    for (size_t i = 1; i < q.size(); ++i) agg.LineTo(q[i].X, Height - q[i].Y);
    agg.ClosePolygon();
    agg.LineWidth(1);
    const uint32_t pen = d->PenColor(), fill = d->FillColor();
    agg.LineColor(pen & 0xFF, (pen >> 8) & 0xFF, (pen >> 16) & 0xFF, 255);
    if (fill != DrawableNoColour) agg.FillColor(fill & 0xFF, (fill >> 8) & 0xFF, (fill >> 16) & 0xFF, 255);
    agg.DrawPath(fill != DrawableNoColour ? TAgg2D::FillAndStroke : TAgg2D::StrokeOnly);
  }
  return Since(start);
}

void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  const int rounds = argc > 2 ? std::max(3, std::atoi(argv[2])) : 9;
  std::mt19937 random(1919);
  const auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };

  TForm* form = TForm::CreateNew<TForm>(nullptr);
  form->SetPosition(TPosition::poDesigned);
  form->SetBorderStyle(TFormBorderStyle::bsNone);
  form->SetBounds(0, 0, Width, Height);
  auto* control = new TGraphControl(form);
  control->SetBounds(0, 0, Width, Height);
  control->SetParent(form);
  form->Show();
  PumpMessages();

  control->BeginUpdate("", false);
  for (int i = 0; i < count; ++i) {
    TRectangle* r = control->AddRectangle();
    const double x = uniform(0, Width - 60), y = uniform(0, Height - 60);
    r->SetCorners(x, y, x + uniform(10, 60), y + uniform(10, 60));
    r->SetPenColor(static_cast<uint32_t>(random()) & 0x7F7F7F);
    if (i % 2 == 0) r->SetFillColor(static_cast<uint32_t>(random()) & 0xFFFFFF);
  }
  control->EndUpdate();
  control->History().Clear();
  PumpMessages();
  const std::vector<TDrawable*> drawing = control->Drawables();

  TBitmap bitmap(Width, Height, TPixelFormat::pf32bit);
  TAgg2D agg;
  agg.Attach(&bitmap);
  std::vector<double> surface, full;
  for (int r = 0; r < rounds; ++r) {
    surface.push_back(SurfaceSeconds(drawing, agg));
    const auto start = TClock::now();
    control->Redraw();
    full.push_back(Since(start));
  }

  std::vector<double> hits;
  int found = 0;
  for (int i = 0; i < 20 * rounds; ++i) {
    const double x = uniform(0, Width), y = uniform(0, Height);
    const auto start = TClock::now();
    found += control->HitDrawable(drawing, x, y) != nullptr;
    hits.push_back(Since(start));
  }

  // A drag: the corner of one selected drawable, chosen at random, taken by
  // its grip and moved a pixel at a time.
  TDrawable* chosen = drawing[std::uniform_int_distribution<size_t>(0, drawing.size() - 1)(random)];
  control->Selection().Select(chosen, false);
  control->Redraw();
  const TDoublePoint corner = chosen->GetPoint(2);
  control->EditPointerDown(TMouseButton::mbLeft, 0, corner.X, corner.Y);
  std::vector<double> steps;
  int drawn = 0;
  for (int i = 1; i <= 10 * rounds; ++i) {
    const auto start = TClock::now();
    control->EditPointerMove(ssLeft, corner.X + i % 15, corner.Y - i % 11);
    steps.push_back(Since(start));
    drawn += control->LastRenderDrawn();
  }
  control->EditPointerUp(TMouseButton::mbLeft, 0, corner.X, corner.Y);
  const bool dragged = control->Selection().EditState == esIdle && steps.size() > 1;

  const double peer = Median(surface);
  std::printf("drawing: %d rectangles (every second filled) in a graph control of %d x %d, medians of %d rounds\n",
              count, Width, Height, rounds);
  std::printf("TAgg2D straight          %8.2f ms\n", peer * 1000);
  std::printf("full repaint             %8.2f ms   ratio %6.3f  (goal <= 1.3)\n", Median(full) * 1000,
              Median(full) / peer);
  std::printf("hit test                 %8.4f ms   ratio %6.4f  (goal <= 0.05; %d of %zu points hit)\n",
              Median(hits) * 1000, Median(hits) / peer, found, hits.size());
  std::printf("drag step                %8.2f ms   ratio %6.3f  (goal <= 0.3; %.1f drawables drawn per step%s)\n",
              Median(steps) * 1000, Median(steps) / peer, static_cast<double>(drawn) / steps.size(),
              dragged ? "" : "; THE DRAG DID NOT RUN");
  delete form;
  return 0;
}
