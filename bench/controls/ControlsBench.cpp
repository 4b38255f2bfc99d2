// The toolkit bench: the gallery with 40 controls on one root, shown under
// the session's display. Prints the median full render of the root's
// bitmap (validation, clearing, every control at its offset with its clip)
// as a ratio to drawing the same drawables straight on a layout's TAgg2D
// surface, measured in the same run; and the renders that moving the
// pointer across all 40 controls causes, against the hover changes.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "GalleryForm.h"
#include "EditTyping.h"
#include "TreeScroll.h"
#include "classlib/TApplication.h"
#include "common/Win32Text.h"
#include "controls/TGCBorderControl.h"
#include "controls/GCCommonForm.h"
#include "controls/TGCComboBox.h"
#include "controls/TGCControl.h"
#include "graphics/TAgg2D.h"
#include "graphics/drawables/TDrawable.h"
#include "graphics/drawables/TLayout.h"

namespace {

using TClock = std::chrono::steady_clock;
double Since(TClock::time_point start) { return std::chrono::duration<double>(TClock::now() - start).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool PumpUntil(const std::function<bool()>& condition, DWORD limit = 5000) {
  const DWORD start = GetTickCount();
  for (;;) {
    Application().ProcessMessages();
    if (condition()) return true;
    if (GetTickCount() - start > limit) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

bool IdlePaintQueued(HWND window) {
  MSG m;
  return PeekMessageW(&m, window, WM_GCIDLEPAINT, WM_GCIDLEPAINT, PM_NOREMOVE) != FALSE;
}

// The same drawables of every shown control drawn straight on a layout of
// the root's size, each control's world put at its place.
double StraightSeconds(TGCControl& root, const std::vector<TGCControl*>& controls, TLayout& layout) {
  const auto start = TClock::now();
  const double w = root.Width(), h = root.Height();
  layout.SetWorld({0, -h, w, 0});
  layout.Clear(0xFF000000u | (root.RootBackground() & 0xFFFFFF));
  for (TGCControl* c : controls) {
    if (!c->Visible()) continue;
    const double x = c->Left(), y = c->Top();
    layout.SetWorld({-x, y - h, w - x, y});
    for (TDrawable* d : c->Drawables())
      if (d && d->Visible()) d->Draw(layout, true);
  }
  return Since(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  const int rounds = argc > 2 ? std::max(3, std::atoi(argv[2])) : 21;
  RegisterGCClasses();
  TGalleryOptions options;
  options.MinControls = count;
#ifdef VELTRIM_GALLERY_ICONS
  options.IconFolder = AnsiToWide(VELTRIM_GALLERY_ICONS);
#endif
  auto* form = new TGalleryForm(&Application(), options);
  form->Show();
  TGCControl& root = form->Root();
  PumpUntil([&] { return !root.RepaintPending() && !IdlePaintQueued(root.Handle()); });
  std::vector<TGCControl*> controls = form->Controls();
  if (static_cast<int>(controls.size()) > count) controls.resize(static_cast<size_t>(count));

  TLayout layout;
  layout.SetPixelSize(root.Width(), root.Height());
  std::vector<double> straight, full;
  for (int r = 0; r < rounds; ++r) {
    straight.push_back(StraightSeconds(root, form->Controls(), layout));
    root.RequestRepaint();
    const auto start = TClock::now();
    root.IdlePaint();
    full.push_back(Since(start));
  }
  PumpUntil([&] { return !root.RepaintPending() && !IdlePaintQueued(root.Handle()); });

  // The pointer across every shown control, from outside the window.
  int enters = 0;
  for (TGCControl* c : controls) c->OnMouseEnter = [&](TObject*) { ++enters; };
  const TPoint away = form->ClientToScreen({root.Width() + 50, root.Height() + 50});
  SetCursorPos(away.X, away.Y);
  PumpUntil([&] { return false; }, 300);
  const int rendersBefore = root.RootRenders();
  int shown = 0;
  for (TGCControl* c : controls) {
    if (!c->Visible()) continue;
    ++shown;
    const TPoint centre = c->ClientToScreen({c->Width() / 2, c->Height() / 2});
    SetCursorPos(centre.X, centre.Y);
    PumpUntil([&] { return c->MouseInClient(); });
    PumpUntil([&] { return !root.RepaintPending() && !IdlePaintQueued(root.Handle()); });
  }
  SetCursorPos(away.X, away.Y);
  PumpUntil([&] { return !controls.back()->MouseInClient(); });
  PumpUntil([&] { return !root.RepaintPending() && !IdlePaintQueued(root.Handle()); });
  const int renders = root.RootRenders() - rendersBefore;

  const double peer = Median(straight);
  std::printf("controls on the root       %d (%d shown)\n", static_cast<int>(controls.size()), shown);
  std::printf("straight on TAgg2D         %8.3f ms\n", peer * 1000);
  std::printf("full render of the root    %8.3f ms   ratio %6.3f  (goal <= 1.3)\n", Median(full) * 1000,
              Median(full) / peer);
  std::printf("pointer across %d controls: %d hover changes (enters), %d renders, %.2f per change  (goal <= 1)\n",
              shown, enters, renders, enters ? static_cast<double>(renders) / enters : 0.0);
  BenchTreeScroll(*form, Median(full), rounds);
  BenchEditTyping(*form, Median(full), rounds);
  delete form;
  return 0;
}
