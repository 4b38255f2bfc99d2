// Typing one character into the gallery's plain edit box: the character
// sent to the system's edit window inside it (which inserts it and reports
// the change), the root's pending render and the edit window's own paint,
// as the median over the rounds against the gallery's full render measured
// in the same run. Beside it, the toolkit controls other than the edit box
// that a typed character asked to rebuild their drawables (none should).
#include "EditTyping.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <vector>

#include "controls/TGCControl.h"
#include "controls/TGCEdit.h"

namespace {

using TClock = std::chrono::steady_clock;
double Since(TClock::time_point start) { return std::chrono::duration<double>(TClock::now() - start).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void CollectControls(TWinControl& parent, std::vector<TGCControl*>& out) {
  for (int i = 0; i < parent.ControlCount(); ++i)
    if (auto* c = dynamic_cast<TGCControl*>(parent.Controls(i))) {
      out.push_back(c);
      CollectControls(*c, out);
    }
}

// The controls waiting for a rebuild.
std::set<TGCControl*> Waiting(const std::vector<TGCControl*>& controls) {
  std::set<TGCControl*> waiting;
  for (TGCControl* c : controls)
    if (c->NeedsBuild()) waiting.insert(c);
  return waiting;
}

}  // namespace

void BenchEditTyping(TGalleryForm& form, double fullRender, int rounds) {
  auto* edit = dynamic_cast<TGCEdit*>(form.FindComponent("EditPlain"));
  if (!edit || !edit->InnerHandle() || fullRender <= 0) {
    std::printf("edit typing: no edit box\n");
    return;
  }
  TGCControl& root = *edit->RootControl();
  std::vector<TGCControl*> controls;
  CollectControls(root, controls);
  edit->SetFocus();
  edit->SetText(u"");
  root.IdlePaint();
  UpdateWindow(edit->InnerHandle());

  std::vector<double> typing;
  int otherRebuilds = 0, editRebuilds = 0, changes = 0, seen = 0;
  const auto keep = edit->OnChange;
  edit->OnChange = [&](TObject*) { ++seen; };
  for (int r = 0; r < rounds; ++r) {
    // Each round starts from a short text, outside the timing.
    if (r % 16 == 0) {
      edit->SetText(u"");
      root.IdlePaint();
      UpdateWindow(edit->InnerHandle());
    }
    const std::set<TGCControl*> before = Waiting(controls);
    const int seenBefore = seen;
    const auto start = TClock::now();
    SendMessageW(edit->InnerHandle(), WM_CHAR, static_cast<WPARAM>(u'a' + r % 26), 1);
    const std::set<TGCControl*> after = Waiting(controls);
    root.IdlePaint();
    UpdateWindow(edit->InnerHandle());
    typing.push_back(Since(start));
    changes += seen - seenBefore;
    for (TGCControl* c : after)
      if (!before.count(c)) ++(c == edit ? editRebuilds : otherRebuilds);
  }
  edit->OnChange = keep;
  std::printf("typing one character into the edit box (%d rounds, %d changes reported):\n", rounds, changes);
  std::printf("  character + repaints      %8.3f ms   ratio %6.3f of the full render\n", Median(typing) * 1000,
              Median(typing) / fullRender);
  std::printf("  rebuilds of other controls %d  (goal 0; the edit box itself: %d)\n", otherRebuilds, editRebuilds);
}
