#include "TreeCheckBoxPool.h"

#include <algorithm>
#include <cstdint>

#include "controls/TGCCheckBox.h"

namespace {

// A row's check box. Rows that shift with a scroll take their boxes along
// without the class library's bookkeeping of a move (alignment of the
// tree, redrawing of the windows' old and new places): the scroll repaints
// the whole root, every child window included, anyway.
class TGCTreeCheckBox : public TGCCheckBox {
public:
  explicit TGCTreeCheckBox(TComponent* owner) : TGCCheckBox(owner) {}
  // Moves the box's window (it has one) to the place; the caller repaints.
  void MoveQuietly(int left, int top) {
    StoreBounds(left, top, Width(), Height());
    SetWindowPos(Handle(), nullptr, left, top, 0, 0,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOREDRAW | SWP_NOCOPYBITS | SWP_DEFERERASE);
  }
};

}  // namespace

TGCCheckBox* TTreeCheckBoxPool::BoxOf(const TGCTreeNode& node) const {
  for (const TPlaced& p : FPlaced)
    if (p.Node == &node) return p.Box;
  return nullptr;
}

void TTreeCheckBoxPool::Bind(TGCCheckBox& box, bool checked) {
  FBinding = true;
  box.SetChecked(checked);
  FBinding = false;
}

void TTreeCheckBoxPool::ShowChecked(const TGCTreeNode& node, bool checked) {
  if (TGCCheckBox* box = BoxOf(node)) Bind(*box, checked);
}

void TTreeCheckBoxPool::BoxClicked(TGCCheckBox& box) {
  if (FBinding) return;
  for (const TPlaced& p : FPlaced)
    if (p.Box == &box) {
      FClicked(*p.Node, box.Checked());
      return;
    }
}

TGCCheckBox* TTreeCheckBoxPool::MakeBox(int size) {
  auto* box = new TGCTreeCheckBox(&FOwner);
  box->SetTabStop(false);
  box->SetAutoSize(false);
  box->SetTransparent(true);
  box->SetVisible(false);
  box->SetBounds(0, -size, size, size);
  box->OnClick = [this](TObject* sender) {
    if (auto* b = dynamic_cast<TGCCheckBox*>(sender)) BoxClicked(*b);
  };
  box->SetParent(&FOwner);
  return box;
}

void TTreeCheckBoxPool::Release(const TGCTreeNode& node) {
  for (auto at = FPlaced.begin(); at != FPlaced.end(); ++at)
    if (at->Node == &node) {
      TGCCheckBox* box = at->Box;
      FPlaced.erase(at);
      box->Tag = 0;
      box->SetVisible(false);
      FSpare.push_back(box);
      return;
    }
}

void TTreeCheckBoxPool::ReleaseAll() {
  while (!FPlaced.empty()) Release(*FPlaced.back().Node);
}

void TTreeCheckBoxPool::FreeSpare() {
  for (TGCCheckBox* box : FSpare) delete box;
  FSpare.clear();
}

void TTreeCheckBoxPool::Forget() {
  FPlaced.clear();
  FSpare.clear();
}

void TTreeCheckBoxPool::Sync(const std::vector<TPlace>& page, int size) {
  // Showing, hiding, making and sizing boxes align the owner once at the
  // end; boxes that only move do not.
  bool holding = false;
  const auto hold = [&] {
    if (!holding) FOwner.DisableAlign();
    holding = true;
  };
  bool moved = false;
  // The boxes of rows that left the page serve the rows that came on it.
  std::vector<TGCCheckBox*> freed;
  std::vector<TPlaced> kept;
  for (const TPlaced& p : FPlaced) {
    const bool onPage =
        std::any_of(page.begin(), page.end(), [&](const TPlace& place) { return place.Node == p.Node; });
    if (onPage) {
      kept.push_back(p);
    } else {
      p.Box->Tag = 0;
      freed.push_back(p.Box);
    }
  }
  FPlaced = kept;
  for (const TPlace& place : page) {
    TGCCheckBox* box = BoxOf(*place.Node);
    if (!box) {
      if (!freed.empty()) {
        box = freed.back();
        freed.pop_back();
      } else if (!FSpare.empty()) {
        box = FSpare.back();
        FSpare.pop_back();
      } else {
        hold();
        box = MakeBox(size);
      }
      FPlaced.push_back({place.Node, box});
      // Callers may find a box's node by its Tag; the pool keeps its own.
      box->Tag = reinterpret_cast<intptr_t>(place.Node);
      Bind(*box, place.Checked);
    }
    // The boxes keep the size they were made with.
    if (box->Left() != place.Left || box->Top() != place.Top) {
      if (box->HandleAllocated()) {
        static_cast<TGCTreeCheckBox*>(box)->MoveQuietly(place.Left, place.Top);
        moved = true;
      } else {
        hold();
        box->SetBounds(place.Left, place.Top, box->Width(), box->Height());
      }
    }
    if (!box->Visible()) {
      hold();
      box->SetVisible(true);
    }
  }
  for (TGCCheckBox* box : freed) {
    hold();
    box->SetVisible(false);
    FSpare.push_back(box);
  }
  if (holding) FOwner.EnableAlign();
  if (moved) FOwner.RequestRepaint();
}
