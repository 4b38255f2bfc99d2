// Scrolling the gallery's tree of ten thousand nodes (every group open) by
// one page: the scroll itself (the position's change moves the rows) and the
// render of the tree into the root's bitmap, as the median over the rounds
// against the gallery's full render measured in the same run. A second
// figure adds the rest of the root's repaint (every other control drawn
// again).
#include "TreeScroll.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "controls/TGCScrollBar.h"
#include "controls/TGCTreeView.h"

namespace {

using TClock = std::chrono::steady_clock;
double Since(TClock::time_point start) { return std::chrono::duration<double>(TClock::now() - start).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

void BenchTreeScroll(TGalleryForm& form, double fullRender, int rounds) {
  auto* tree = dynamic_cast<TGCTreeView*>(form.FindComponent("BigTree"));
  if (!tree || !tree->Root() || fullRender <= 0) {
    std::printf("tree scroll: no tree\n");
    return;
  }
  int nodes = 1;
  tree->BeginUpdate();
  for (int i = 0; i < tree->Root()->ChildCount(); ++i) {
    TGCTreeNode* group = tree->Root()->Child(i);
    group->SetExpanded(true);
    nodes += 1 + group->ChildCount();
  }
  tree->EndUpdate();
  TGCControl& root = *tree->RootControl();
  root.RequestRepaint();
  root.IdlePaint();
  TGCScrollBar* bar = tree->VerticalBar();
  if (!bar) {
    std::printf("tree scroll: no scroll bar\n");
    return;
  }
  std::vector<double> own, whole, moves;
  for (int r = 0; r < rounds; ++r) {
    const double next = bar->Position() + bar->PageSize() > bar->Max() ? 0 : bar->Position() + bar->PageSize();
    auto start = TClock::now();
    bar->SetPosition(next);
    moves.push_back(Since(start));
    tree->Validate();
    tree->RenderInto(root);
    own.push_back(Since(start));
    const double back = bar->Position() + bar->PageSize() > bar->Max() ? 0 : bar->Position() + bar->PageSize();
    start = TClock::now();
    bar->SetPosition(back);
    root.IdlePaint();
    whole.push_back(Since(start));
  }
  std::printf("tree of %d nodes (%zu rows), one page down:\n", nodes, tree->Rows().size());
  std::printf("  scroll + tree render      %8.3f ms   ratio %6.3f of the full render  (goal <= 1.0)\n",
              Median(own) * 1000, Median(own) / fullRender);
  std::printf("  of which the scroll        %8.3f ms\n", Median(moves) * 1000);
  std::printf("  scroll + root repaint     %8.3f ms   ratio %6.3f of the full render\n", Median(whole) * 1000,
              Median(whole) / fullRender);
}
