/*
 * The panel keeps its children in its own ordered list (FOrdered), kept in step with the class
 * library's control list and with z-order moves, and lays them out either with the class library's
 * alignment or, as a flow panel, in rows in reading order. Alignment runs in passes, because the
 * auto height and a vertical scroll bar appearing or going change the client rectangle; the passes
 * stop once neither changed, or after four. As a scroll box, it creates and drops its own scroll
 * bars to fit the children's extent, and it scrolls by moving the children; the bars are built,
 * coloured, validated and rendered together with the panel. A pannable panel drags the scroll bars
 * of the nearest scrolling panel, itself or an ancestor, while the left button is held.
 */
#include "TGCCustomPanel.h"

#include <algorithm>
#include <cmath>

#include "GCApplyColors.h"
#include "TGCScrollBar.h"
#include "classlib/ControlHelpers.h"

namespace {

// The panel where a left-button drag began on a pannable panel. Only that panel pans on mouse
// moves, and the pointer is cleared on button up, on a move without the button, or when that panel
// is destroyed.
TGCCustomPanel* PanSourcePanel = nullptr;

// A toolkit panel never passes this many nested passes of its alignment.
constexpr int MaxAlignPasses = 4;

struct TMarginsOf {
  int L = 0, T = 0, R = 0, B = 0;
};

// A child's margins count only when it aligns with margins; otherwise all four are zero.
TMarginsOf MarginsOf(TControl& c) {
  if (!c.AlignWithMargins()) return {};
  return {c.Margins().Left(), c.Margins().Top(), c.Margins().Right(), c.Margins().Bottom()};
}

// Containers: their edges (a panel's own rule, before this one, colours
// its body and title too).
bool ContainerRule(TControl& control, bool, bool& changed) {
  // Applies only to toolkit panels; false leaves other controls to other rules, and `changed` is
  // ORed so that a change made by an earlier rule is kept.
  auto* panel = dynamic_cast<TGCCustomPanel*>(&control);
  if (!panel) return false;
  changed = StoreGCEdges(*panel, GCColors[crPanelEdge]) || changed;
  return true;
}

}  // namespace

VELTRIM_CLASS_INFO_IMPL(TGCCustomPanel, TGCBorderControl, [](TPublisher<TGCCustomPanel>&) {}, false)


TGCCustomPanel::TGCCustomPanel(TComponent* owner) : TGCBorderControl(owner) {
  // A function-local static, so the first panel made registers the rule once for the whole
  // program.
  static const bool rule = (RegisterGCColorRule(gcoPanels, ContainerRule), true);
  (void)rule;
  SetBorders(GCAllBorders);
}

TGCCustomPanel::~TGCCustomPanel() {
  // Set first: SetUpScrollBars and the list-change handling both check csDestroying, so deleting
  // the bars below does not call back into them.
  SetState(csDestroying, true);
  if (PanSourcePanel == this) PanSourcePanel = nullptr;
  delete FVertBar;
  FVertBar = nullptr;
  delete FHorzBar;
  FHorzBar = nullptr;
}

TGCCustomPanel* TGCCustomPanel::PanSource() { return PanSourcePanel; }

// ---- Properties.

void TGCCustomPanel::SetFlowPanel(bool value) {
  if (value == FFlowPanel) return;
  FFlowPanel = value;
  // Reading order, pairwise (insertion sort).
  for (size_t i = 1; i < FOrdered.size(); ++i)
    for (size_t j = i; j > 0 && ReadsBefore(FOrdered[j], FOrdered[j - 1]); --j) std::swap(FOrdered[j], FOrdered[j - 1]);
  // The sort runs on every change of the flag, so FOrdered is in reading order whether the flag
  // was turned on or off.
  Realign();
}

void TGCCustomPanel::SetFlowPanelAlignment(TAlignment value) {
  if (value == FFlowPanelAlignment) return;
  FFlowPanelAlignment = value;
  Realign();
}

void TGCCustomPanel::SetScrollBox(bool value) {
  if (value == FScrollBox) return;
  FScrollBox = value;
  UpdateScrollBars();
}

// Unknown children are ignored. For example, with [A, B, C], moving A to the top gives [B, C, A],
// and moving C to the bottom gives [C, A, B].
void TGCCustomPanel::MoveChildInOrder(TControl* child, bool topMost) {
  auto it = std::find(FOrdered.begin(), FOrdered.end(), child);
  if (it == FOrdered.end()) return;
  FOrdered.erase(it);
  if (topMost)
    FOrdered.push_back(child);
  else
    FOrdered.insert(FOrdered.begin(), child);
  Realign();
}

void TGCCustomPanel::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  // Streams only the children owned by `root`, in the panel's own order; it iterates a copy so
  // that `proc` may change the list.
  for (TControl* c : std::vector<TControl*>(FOrdered))
    if (c->Owner() == root) proc(c);
}

TRect TGCCustomPanel::ClientRect() const {
  TRect r = TGCBorderControl::ClientRect();
  // Clamped so the width never goes negative: a client 10 wide with a 15-wide vertical bar ends up
  // 0 wide.
  if (FVertBar) r.Right = std::max(r.Left, r.Right - FVertBar->Width());
  if (FHorzBar) r.Bottom = std::max(r.Top, r.Bottom - FHorzBar->Height());
  return r;
}

// ---- Alignment.

void TGCCustomPanel::AlignControls(TControl* control, TRect& rect) {
  // The outer value is saved so that a re-entrant call restores it. While the flag is set,
  // SetUpScrollBars only records a vertical bar change, and the pass loop below handles it.
  const bool nested = FAligningChildren;
  FAligningChildren = true;
  try {
    for (int pass = 0; pass < MaxAlignPasses; ++pass) {
      TRect r = rect;
      // Later passes start from the current client rectangle minus padding, since the bars or the
      // height changed during the pass before.
      if (pass > 0) {
        // Again with the client rectangle as it is now.
        r = ClientRect();
        r.Left += Padding().Left();
        r.Top += Padding().Top();
        r.Right -= Padding().Right();
        r.Bottom -= Padding().Bottom();
      }
      if (!AlignOnce(control, r)) break;
    }
  } catch (...) {
    // Catches all and rethrows: the state is restored for every error, which goes on to the caller.
    FAligningChildren = nested;
    throw;
  }
  FAligningChildren = nested;
}

// Returns true when another pass is needed. A flow panel sets its children to alNone, so the class
// library leaves their positions to FlowLayout.
bool TGCCustomPanel::AlignOnce(TControl* control, TRect& rect) {
  if (FFlowPanel)
    for (TControl* c : FOrdered) c->SetAlign(TAlign::alNone);
  // The class library's alignment keeps the height limits as they were.
  const int minHeight = Constraints().MinHeight(), maxHeight = Constraints().MaxHeight();
  TGCBorderControl::AlignControls(control, rect);
  Constraints().SetMinHeight(minHeight);
  Constraints().SetMaxHeight(maxHeight);
  // After the class library has placed them, toolkit children are built and coloured as needed,
  // before FlowLayout and AutoHeight read their sizes.
  for (TControl* c : std::vector<TControl*>(FOrdered))
    if (auto* gc = dynamic_cast<TGCControl*>(c)) gc->Validate();
  if (FFlowPanel) {
    FlowLayout();
    // Tab order in reading order among the windowed children.
    std::vector<TWinControl*> windows;
    for (int i = 0; i < ControlCount(); ++i)
      if (auto* win = dynamic_cast<TWinControl*>(Controls(i))) windows.push_back(win);
    // Tab order follows reading order: windowed children sorted by ReadsBefore get tab orders 0,
    // 1, 2 and so on.
    for (size_t i = 1; i < windows.size(); ++i)
      for (size_t j = i; j > 0 && ReadsBefore(windows[j], windows[j - 1]); --j) std::swap(windows[j], windows[j - 1]);
    for (size_t i = 0; i < windows.size(); ++i) windows[i]->SetTabOrder(static_cast<int>(i));
  } else {
    FFlowHeight = 0;
  }
  const bool heightChanged = AutoHeight();
  // Reset before UpdateScrollBars, so that only a bar change during this call asks for another
  // pass.
  FVertBarChanged = false;
  UpdateScrollBars();
  const bool again = FVertBarChanged || heightChanged;
  FVertBarChanged = false;
  return again;
}

// Fills rows left to right. A control starts a new row when the row's width would reach the
// available width, but a row always holds at least one control. With 100 available and widths 40,
// 40, 30: 40 + 40 = 80 fits, and 80 + 30 = 110 ≥ 100 starts a second row. FFlowHeight is the
// bottom of the last row, without padding or scrolling.
void TGCCustomPanel::FlowLayout() {
  const int clientWidth = ClientWidth();
  const int padLeft = Padding().Left(), padTop = Padding().Top();
  const int available = clientWidth - padLeft - Padding().Right();
  // The vertical scroll position is subtracted, so that rows scroll with the bar.
  const int offset = (FScrollBox && FVertBar) ? static_cast<int>(std::lround(FVertBar->Position())) : 0;
  std::vector<TControl*> row;
  int x = 0, rowTop = 0, rowBottom = 0;
  const auto placeRow = [&] {
    const int rowWidth = x;
    int at = 0;
    for (TControl* c : row) {
      const TMarginsOf m = MarginsOf(*c);
      const int top = rowTop + m.T - offset + padTop;
      int left;
      switch (FFlowPanelAlignment) {
        // For taCenter, with a client 200 wide and a row 120 wide, the row starts at 40 plus the
        // left padding.
        case taCenter: left = (clientWidth - rowWidth) / 2 + at + padLeft; break;
        // For taRightJustify, each next control is placed further left, so the row's first control
        // ends up rightmost.
        case taRightJustify: left = clientWidth - c->Width() - m.R - at + padLeft; break;
        default: left = at + m.L + padLeft; break;
      }
      at += m.L + c->Width() + m.R;
      PlaceAligned(*c, left, top, c->Width(), c->Height());
    }
  };
  for (TControl* c : std::vector<TControl*>(FOrdered)) {
    if (!c->Visible()) continue;
    const TMarginsOf m = MarginsOf(*c);
    const int width = m.L + c->Width() + m.R;
    if (!row.empty() && x + width >= available) {
      placeRow();
      rowTop = rowBottom;
      row.clear();
      x = 0;
    }
    row.push_back(c);
    x += width;
    rowBottom = std::max(rowBottom, rowTop + m.T + c->Height() + m.B);
  }
  if (!row.empty()) placeRow();
  FFlowHeight = rowBottom;
}

// Zero means there is no natural height, and AutoHeight leaves the height alone. That is the case
// for a scroll box, a panel aligned left or right, any child aligned alNone or alCustom, and any
// child with no positive height. Otherwise the children's heights are stacked: two top-aligned
// children of 20 and 30, each with margins of 2, give 20 + 4 + 30 + 4 = 58.
int TGCCustomPanel::NaturalHeight() const {
  if (FScrollBox || Align() == TAlign::alLeft || Align() == TAlign::alRight) return 0;
  if (FFlowPanel) return FFlowHeight;
  int sum = 0;
  for (TControl* c : FOrdered) {
    const TAlign a = c->Align();
    if (a == TAlign::alLeft || a == TAlign::alRight) continue;
    if (a == TAlign::alNone || a == TAlign::alCustom) return 0;
    const auto* panel = dynamic_cast<const TGCCustomPanel*>(c);
    const int height = panel ? panel->NaturalHeight() : c->Height();
    if (height <= 0) return 0;
    const TMarginsOf m = MarginsOf(*c);
    sum += height + m.T + m.B;
  }
  return sum;
}

// Child panels are resized first. The result is true if any panel in the subtree changed height.
// The new height adds the padding and is at least MinHeight.
bool TGCCustomPanel::AutoHeight() {
  bool changed = false;
  for (TControl* c : std::vector<TControl*>(FOrdered))
    if (auto* panel = dynamic_cast<TGCCustomPanel*>(c)) changed = panel->AutoHeight() || changed;
  const int natural = NaturalHeight();
  if (natural > 0) {
    const int height = std::max(natural + Padding().Top() + Padding().Bottom(), Constraints().MinHeight());
    if (height != Height()) {
      SetHeight(height);
      changed = true;
    }
  }
  return changed;
}

// ---- Scroll bars.

void TGCCustomPanel::UpdateScrollBars() {
  int contentWidth = 0, contentHeight = 0;
  if (FScrollBox && ControlCount() > 0) {
    const int h = FHorzBar ? static_cast<int>(std::lround(FHorzBar->Position())) : 0;
    const int v = FVertBar ? static_cast<int>(std::lround(FVertBar->Position())) : 0;
    // The extent starts at the unscrolled origin, so the area scrolled away still counts. With v =
    // 50 and one child at top −50 and 300 high, the content height is 300.
    TRect extent{-h, -v, 0, 0};
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      if (!c->Visible()) continue;
      const TRect b = c->BoundsRect();
      extent.Left = std::min(extent.Left, b.Left);
      extent.Top = std::min(extent.Top, b.Top);
      extent.Right = std::max(extent.Right, b.Right);
      extent.Bottom = std::max(extent.Bottom, b.Bottom);
    }
    contentWidth = extent.Width();
    contentHeight = extent.Height();
  }
  SetUpScrollBars(contentWidth, contentHeight);
}

void TGCCustomPanel::SetUpScrollBars(int contentWidth, int contentHeight) {
  // Re-entry is blocked by FUpdatingBars, which is reset on every exit.
  if (!Parent() || FUpdatingBars || HasState(csDestroying)) return;
  FUpdatingBars = true;
  bool vertChanged = false;
  try {
    const int s = Scaled(15);
    bool needH = false, needV = false;
    // Each bar takes space from the other's direction. With width 100, content width 90 and
    // content too high: pass one needs only the vertical bar; pass two sees 90 > 100 − 15 and adds
    // the horizontal bar; pass three is stable.
    for (int guard = 0; guard < 4; ++guard) {
      const bool h = contentWidth > Width() - s * (needV ? 1 : 0);
      const bool v = contentHeight > Height() - s * (h ? 1 : 0);
      if (h == needH && v == needV) break;
      needH = h;
      needV = v;
    }
    const auto make = [this](bool horizontal) {
      auto* bar = new TGCScrollBar(this);
      if (horizontal) bar->SetKind(TScrollBarKind::sbHorizontal);
      // Moving a bar shifts the children by the change in position.
      bar->OnChange = [this](TGCScrollBar* sender, double delta) { ScrollChildren(sender, delta); };
      // A bar made before the panel has a window gets its window later, in Validate.
      if (HandleAllocated()) {
        bar->SetParentWindow(Handle());
        bar->HandleNeeded();
      }
      return bar;
    };
    const auto drop = [](TGCScrollBar*& bar) {
      TGCScrollBar* going = bar;
      // Back to the start: the children scroll back.
      going->SetPosition(0);
      bar = nullptr;
      delete going;
    };
    if (needV && !FVertBar) {
      FVertBar = make(false);
      vertChanged = true;
    } else if (!needV && FVertBar) {
      drop(FVertBar);
      vertChanged = true;
    }
    if (needH && !FHorzBar)
      FHorzBar = make(true);
    else if (!needH && FHorzBar)
      drop(FHorzBar);
    const int w = Width(), h = Height();
    if (FVertBar) {
      const int barH = FHorzBar ? FHorzBar->Height() : 0;
      FVertBar->SetBounds(w - FVertBar->Width(), 0, FVertBar->Width(), h);
      // With content 500 high, a panel 200 high and a horizontal bar 15 high, the range is 315 and
      // the page is 185.
      FVertBar->SetMax(contentHeight - h + barH);
      FVertBar->SetPageSize(h - barH);
    }
    if (FHorzBar) {
      const int barW = FVertBar ? FVertBar->Width() : 0;
      FHorzBar->SetBounds(0, h - FHorzBar->Height(), w - barW, FHorzBar->Height());
      FHorzBar->SetMax(contentWidth - w + barW);
      FHorzBar->SetPageSize(w - barW);
    }
    // A position beyond a smaller range comes back within it.
    for (TGCScrollBar* bar : {FVertBar, FHorzBar})
      if (bar) bar->SetPosition(bar->Position());
  } catch (...) {
    // Catches all and rethrows: the state is restored for every error, which goes on to the caller.
    FUpdatingBars = false;
    throw;
  }
  FUpdatingBars = false;
  // A vertical bar changes the client width. During alignment, the pass loop picks this up;
  // otherwise the panel realigns now.
  if (vertChanged) {
    if (FAligningChildren)
      FVertBarChanged = true;
    else
      Realign();
  }
}

void TGCCustomPanel::ScrollChildren(TGCScrollBar* sender, double delta) {
  const bool vertical = sender == FVertBar;
  // With alignment disabled, the class library does not move aligned children back while they
  // scroll. A delta of 30 moves a child at top 10 to −20.
  DisableAlign();
  try {
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      if (vertical)
        c->SetBounds(c->Left(), static_cast<int>(std::lround(c->Top() - delta)), c->Width(), c->Height());
      else
        c->SetBounds(static_cast<int>(std::lround(c->Left() - delta)), c->Top(), c->Width(), c->Height());
    }
  } catch (...) {
    // Catches all and rethrows: the state is restored for every error, which goes on to the caller.
    EnableAlign();
    throw;
  }
  EnableAlign();
}

bool TGCCustomPanel::MouseWheelStep(bool down, bool underPointer) {
  (void)underPointer;
  // Without a vertical bar, the panel declines the step, so an ancestor is asked. Each step moves
  // the bar by 200.
  if (!FVertBar) return false;
  FVertBar->SetPosition(FVertBar->Position() + (down ? 200 : -200));
  return true;
}

// ---- The toolkit's operations, bars included.

void TGCCustomPanel::BuildDrawables() {
  TGCBorderControl::BuildDrawables();
  // The bars are built together with the panel.
  for (TGCScrollBar* bar : {FVertBar, FHorzBar})
    if (bar) bar->BuildDrawables();
}

bool TGCCustomPanel::ApplyColors(bool hover) {
  bool changed = TGCBorderControl::ApplyColors(hover);
  for (TGCScrollBar* bar : {FVertBar, FHorzBar})
    if (bar) changed = bar->ApplyColors(hover) || changed;
  return changed;
}

void TGCCustomPanel::Validate() {
  TGCBorderControl::Validate();
  if (!Visible()) return;
  for (TGCScrollBar* bar : {FVertBar, FHorzBar}) {
    if (!bar) continue;
    // A bar's window is parented to the panel's window once that window exists, and is moved there
    // when its parent is another window.
    if (HandleAllocated()) {
      bar->SetParentWindow(Handle());
      if (!bar->HandleAllocated())
        bar->HandleNeeded();
      else if (GetParent(bar->Handle()) != Handle())
        ::SetParent(bar->Handle(), Handle());
    }
    bar->Validate();
  }
}

void TGCCustomPanel::RenderInto(TGCControl& root) {
  TGCBorderControl::RenderInto(root);
  if (!Visible()) return;
  // Bars are drawn after the panel, over its content, and only once they have a window.
  for (TGCScrollBar* bar : {FVertBar, FHorzBar})
    if (bar && bar->HandleAllocated()) bar->RenderInto(root);
}

// ---- Messages.

namespace {

// Where the pointer was when the mouse message in hand happened: the pointer
// may have moved on while the message waited in the queue.
POINT MessagePoint() {
  const DWORD at = GetMessagePos();
  // GetMessagePos packs screen coordinates; the short casts keep negative coordinates negative.
  return {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
}

}  // namespace

// The nearest panel from this one upward that has a bar follows the pointer: moving the pointer
// down by 10 lowers that panel's positions by 10. FPanAt is updated even when no such panel is
// found.
void TGCCustomPanel::Pan() {
  const POINT now = MessagePoint();
  for (TControl* c = this; c; c = c->Parent()) {
    auto* panel = dynamic_cast<TGCCustomPanel*>(c);
    if (!panel || (!panel->FVertBar && !panel->FHorzBar)) continue;
    if (panel->FVertBar) panel->FVertBar->SetPosition(panel->FVertBar->Position() - (now.y - FPanAt.Y));
    if (panel->FHorzBar) panel->FHorzBar->SetPosition(panel->FHorzBar->Position() - (now.x - FPanAt.X));
    break;
  }
  FPanAt = {now.x, now.y};
}

void TGCCustomPanel::WndProc(TMessage& message) {
  // Keeps FOrdered in step with the class library's list: an inserted child goes to the end, and a
  // removed one leaves the list. Nothing is done during destruction.
  if (message.Msg == CM_CONTROLLISTCHANGING && !HasState(csDestroying)) {
    const auto* change = reinterpret_cast<const TControlListChanging*>(message.WParam);
    if (change && change->Parent == this && change->Control) {
      auto it = std::find(FOrdered.begin(), FOrdered.end(), change->Control);
      bool changed = false;
      if (change->Inserting && it == FOrdered.end()) {
        FOrdered.push_back(change->Control);
        changed = true;
      } else if (!change->Inserting && it != FOrdered.end()) {
        FOrdered.erase(it);
        changed = true;
      }
      if (changed && Visible()) RequestRepaint();
    }
  }
  // Panning works only at run time, not at design time.
  if (!HasState(csDesigning) && !HasState(csDestroying)) {
    switch (message.Msg) {
      case WM_LBUTTONDOWN:
        if (FPannable) {
          const POINT at = MessagePoint();
          FPanAt = {at.x, at.y};
          PanSourcePanel = this;
        }
        break;
      case WM_MOUSEMOVE:
        // A move without the left button ends a drag whose button-up never arrived here.
        if (PanSourcePanel == this) {
          if (message.WParam & MK_LBUTTON)
            Pan();
          else
            PanSourcePanel = nullptr;
        }
        break;
      case WM_LBUTTONUP:
        if (PanSourcePanel == this) Pan();
        PanSourcePanel = nullptr;
        break;
      default:
        break;
    }
  }
  // Every message is passed on, including the ones handled above.
  TGCBorderControl::WndProc(message);
}
