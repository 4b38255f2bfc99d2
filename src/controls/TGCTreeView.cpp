#include "TGCTreeView.h"

#include <algorithm>
#include <cmath>

#include "GCApplyColors.h"
#include "GCColors.h"
#include "TGCCheckBox.h"
#include "TGCEdit.h"
#include "TGCScrollBar.h"
#include "classlib/TTimer.h"
#include "graphics/TAgg2D.h"
#include "graphics/drawables/TDrawableGroup.h"
#include "graphics/drawables/TLayout.h"
#include "graphics/drawables/TLine.h"
#include "graphics/drawables/TRectangle.h"
#include "graphics/drawables/TText.h"

namespace {

// The box of a text: point 0 its top-left, point 1 its bottom-right corner.
double TopOf(const TText* t) { return t->GetPoint(0).Y; }
double BottomOf(const TText* t) { return t->GetPoint(1).Y; }
double LeftOf(const TText* t) { return t->GetPoint(0).X; }
double RightOf(const TText* t) { return t->GetPoint(1).X; }

// Moves a text's box without recording (its top-left to x, top).
void PlaceText(TText* t, double x, double top) {
  const TDoublePoint p0 = t->GetPoint(0), p1 = t->GetPoint(1);
  const double dx = x - p0.X, dy = top - p0.Y;
  if (dx == 0 && dy == 0) return;
  t->SetPointRaw(0, p0.X + dx, p0.Y + dy);
  t->SetPointRaw(1, p1.X + dx, p1.Y + dy);
  t->InvalidateBounds();
}

void ShiftDrawable(TDrawable* d, double dy) {
  for (int i = 0; i < d->PointCount(); ++i) {
    const TDoublePoint p = d->GetPoint(i);
    d->SetPointRaw(i, p.X, p.Y + dy);
  }
  d->InvalidateBounds();
}

// Node drawables join and leave their region without the drawing's
// bookkeeping (IDs, placement): a tree may hold tens of thousands.
void AddRaw(TDrawableGroup& group, TDrawable* d) {
  d->SetGroupRaw(&group);
  group.Members().push_back(d);
  group.InvalidateBounds();
}

void RemoveRaw(TDrawableGroup& group, TDrawable* d) {
  std::vector<TDrawable*>& members = group.Members();
  // Nodes leave from the end more often than not.
  for (auto at = members.rbegin(); at != members.rend(); ++at)
    if (*at == d) {
      members.erase(std::next(at).base());
      d->SetGroupRaw(nullptr);
      delete d;
      group.InvalidateBounds();
      return;
    }
}

void SetRectCorners(TDrawable& d, double x0, double y0, double x1, double y1) {
  if (auto* r = dynamic_cast<TRectangle*>(&d)) r->SetCorners(x0, y0, x1, y1);
  d.InvalidateBounds();
}

// A node's check box. Rows that shift with a scroll take their boxes along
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

// The tree that the running rename timer serves.
TGCTreeView* RenameTarget = nullptr;

bool TreeRule(TControl& control, bool, bool& changed) {
  auto* tree = dynamic_cast<TGCTreeView*>(&control);
  if (!tree) return false;
  changed = StoreGCEdges(*tree, GCColors[crPanelEdge]) || changed;
  for (int i = 0; i < tree->ColumnCount(); ++i) {
    changed = StoreGCPen(&tree->HeaderCell(i), GCColors[crListHeaderEdge]) || changed;
    changed = StoreGCFill(&tree->HeaderCell(i), GCColors[crListHeaderFill]) || changed;
    changed = StoreGCPen(&tree->HeaderTitle(i), GCColors[crListHeaderText]) || changed;
    changed = StoreGCPen(&tree->Divider(i), GCColors[crListHeaderEdge]) || changed;
  }
  changed = StoreGCFill(&tree->SelectionBar(), GCColors[crSelectedFill]) || changed;
  return true;
}

}  // namespace

bool ApplyGCTreeNodeColors(TGCTreeNode& node, TColor colour) {
  const bool selected = node.Tree().Selected() == &node;
  const TColor text = selected ? GCColors[crSelectedText] : (colour == clNone ? GCColors[crListText] : colour);
  bool changed = false;
  for (int i = 0; i < node.TextCount(); ++i) changed = StoreGCPen(node.Text(i), text) || changed;
  changed = StoreGCPen(&node.Button(), GCColors[crTreeButtonEdge]) || changed;
  return changed;
}

// ---- Nodes.

TGCTreeNode::TGCTreeNode(TGCTreeView& tree, TGCTreeNode* parent) : FTree(tree), FParent(parent) {
  FPlacedShift = tree.FShift;
}

void TGCTreeNode::CatchUp() const {
  const double dy = FTree.FShift - FPlacedShift;
  if (dy == 0) return;
  FPlacedShift = FTree.FShift;
  for (TText* t : FTexts) ShiftDrawable(t, dy);
  if (FButton) {
    ShiftDrawable(FButton, dy);
    FButtonGroup->InvalidateBounds();
  }
}

double TGCTreeNode::RowTop() const { return TopOf(FTexts.front()) + (FTree.FShift - FPlacedShift); }
double TGCTreeNode::RowBottom() const { return BottomOf(FTexts.front()) + (FTree.FShift - FPlacedShift); }

TGCTreeNode::~TGCTreeNode() {
  FChildren.clear();
  if (!FTree.FClearing) {
    FTree.NodeLeaving(this);
    TGCColumnRegion* first = FTree.FParts.empty() ? nullptr : FTree.FParts[0].Region;
    for (size_t i = 0; i < FTexts.size(); ++i)
      if (i < FTree.FParts.size()) RemoveRaw(*FTree.FParts[i].Region, FTexts[i]);
    if (first && FButtonGroup) RemoveRaw(*first, FButtonGroup);
  }
  if (FCheckBox) FTree.ReleaseCheckBox(this);
}

TText* TGCTreeNode::Text(int column) const {
  if (column < 0 || column >= TextCount()) return nullptr;
  CatchUp();
  return FTexts[static_cast<size_t>(column)];
}

std::u16string TGCTreeNode::NodeText(int column) const {
  const TText* t = Text(column);
  return t ? t->Text() : std::u16string();
}

bool TGCTreeNode::NodeVisible() const { return FTexts.front()->Visible(); }

void TGCTreeNode::SetNodeText(int column, const std::u16string& text) {
  if (column < 0 || column >= FTree.ColumnCount()) return;
  bool made = false;
  while (TextCount() <= column) {
    const int c = TextCount();
    std::unique_ptr<TText> t = TText::CreateText(true, true);
    const TText* first = FTexts.front();
    t->SetTextFont(first->FontName(), first->Weight(), first->StrikeOut(), first->Underline(), first->Italic(),
                   first->FontSize());
    t->SetPenColor(first->PenColor());
    t->SetVisible(NodeVisible());
    // Set before it joins the region: a change inside the region costs a
    // pass over the region's members.
    if (c == column) t->SetText(text);
    FTexts.push_back(t.get());
    AddRaw(*FTree.FParts[static_cast<size_t>(c)].Region, t.release());
    made = true;
  }
  TText* t = FTexts[static_cast<size_t>(column)];
  if (!made && t->Text() == text) return;
  if (!made) t->SetText(text);
  if (!NodeVisible()) return;
  FTree.FormatNode(this);
  FTree.RequestRebuild();
}

void TGCTreeNode::SetExpanded(bool value) {
  if (value == FExpanded) return;
  FExpanded = value;
  if (FChildren.empty()) return;
  if (!value && FTree.FSelected)
    for (TGCTreeNode* p = FTree.FSelected->FParent; p; p = p->FParent)
      if (p == this) {
        FTree.SelectNode(this);
        break;
      }
  // A hidden root keeps its children shown.
  const bool shown = value && (NodeVisible() || !FParent);
  for (auto& child : FChildren) child->SetNodeVisible(shown);
  FTree.LayoutFrom(this);
  FTree.OnExpandedChange(&FTree, this);
}

void TGCTreeNode::SetChildrenVisible(bool value) {
  for (auto& child : FChildren) child->SetNodeVisible(value);
}

void TGCTreeNode::SetNodeVisible(bool value) {
  const bool was = NodeVisible();
  if (!value && was && FTree.FSelected == this) {
    FTree.FSelected = nullptr;
    FTree.UpdateSelectionBar();
  }
  FButtonGroup->SetVisible(value && FTree.FShowButtons && !FChildren.empty());
  if (!value && FCheckBox) FTree.ReleaseCheckBox(this);
  for (TText* t : FTexts) t->SetVisible(value);
  if (!value) FRow = -1;
  // Below a hidden node every node is hidden already.
  if (!value && !was) return;
  SetChildrenVisible(value && FExpanded);
}

TGCTreeNode* TGCTreeNode::LastDescendant() const {
  const TGCTreeNode* n = this;
  while (!n->FChildren.empty()) n = n->FChildren.back().get();
  return const_cast<TGCTreeNode*>(n);
}

int TGCTreeNode::Index() const {
  if (!FParent) return 0;
  const auto& list = FParent->FChildren;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return -1;
}

TGCTreeNode* TGCTreeNode::NextNode() const {
  if (!FChildren.empty()) return FChildren.front().get();
  for (const TGCTreeNode* n = this; n->FParent; n = n->FParent) {
    const auto& list = n->FParent->FChildren;
    const int i = n->Index();
    if (i >= 0 && static_cast<size_t>(i) + 1 < list.size()) return list[static_cast<size_t>(i) + 1].get();
  }
  return nullptr;
}

TGCTreeNode* TGCTreeNode::PrevNode() const {
  if (!FParent) return nullptr;
  const int i = Index();
  if (i > 0) return FParent->FChildren[static_cast<size_t>(i) - 1]->LastDescendant();
  return FParent;
}

TGCTreeNode* TGCTreeNode::NextVisibleNode() const {
  const auto& rows = FTree.FRows;
  if (FRow < 0 || static_cast<size_t>(FRow) + 1 >= rows.size() || rows[static_cast<size_t>(FRow)] != this)
    return nullptr;
  return rows[static_cast<size_t>(FRow) + 1];
}

TGCTreeNode* TGCTreeNode::PrevVisibleNode() const {
  const auto& rows = FTree.FRows;
  if (FRow <= 0 || static_cast<size_t>(FRow) >= rows.size() || rows[static_cast<size_t>(FRow)] != this)
    return nullptr;
  return rows[static_cast<size_t>(FRow) - 1];
}

int TGCTreeNode::Level() const {
  int level = 0;
  for (const TGCTreeNode* p = FParent; p; p = p->FParent) ++level;
  if (!FTree.FShowRoot) --level;
  return level;
}

double TGCTreeNode::Indent() const { return Level() * Scaled(20); }

void TGCTreeNode::SetChecked(bool value) {
  if (value == FChecked) return;
  FChecked = value;
  if (FCheckBox) {
    FTree.FBinding = true;
    FCheckBox->SetChecked(value);
    FTree.FBinding = false;
  }
  if (FTree.OnCheckBoxClick) FTree.OnCheckBoxClick(&FTree, this);
}

// ---- Columns.

VELTRIM_CLASS_INFO_IMPL(TGCColumn, TPersistent, [](TPublisher<TGCColumn>& p) {
  p.WideString("Text", [](TGCColumn& c) { return c.Text(); },
               [](TGCColumn& c, const std::u16string& v) { c.SetText(v); });
  p.Float("Width", [](TGCColumn& c) { return c.Width(); }, [](TGCColumn& c, double v) { c.SetWidth(v); });
}, false)

void TGCColumn::SetText(const std::u16string& text) {
  if (text == FText) return;
  FText = text;
  if (FOwner && FOwner->FTree) FOwner->FTree->RequestRebuild();
}

void TGCColumn::SetWidth(double width) {
  TGCTreeView* tree = FOwner ? FOwner->FTree : nullptr;
  const int index = Index();
  if (tree && index >= 0 && index < tree->ColumnCount())
    tree->SetColumnWidth(index, width);
  else
    FWidth = std::max(10.0, width);
}

int TGCColumn::Index() const {
  if (!FOwner) return -1;
  for (int i = 0; i < FOwner->Count(); ++i)
    if (FOwner->Items(i) == this) return i;
  return -1;
}

double TGCColumn::Left() const {
  TGCTreeView* tree = FOwner ? FOwner->FTree : nullptr;
  const int index = Index();
  return tree && index >= 0 && index < tree->ColumnCount() ? tree->ColumnLeft(index) : 0;
}

namespace {
struct TColumnsRegistration {
  TColumnsRegistration() {
    TGCColumns::StaticClass().Collection = TCollectionAccess{
        [](TObject* c) { return static_cast<TGCColumns*>(c)->Count(); },
        [](TObject* c, int i) -> TObject* { return static_cast<TGCColumns*>(c)->Items(i); },
        [](TObject* c) -> TObject* { return static_cast<TGCColumns*>(c)->Add(); },
        [](TObject* c) { static_cast<TGCColumns*>(c)->Clear(); }};
  }
};
}  // namespace

VELTRIM_CLASS_INFO_IMPL(TGCColumns, TPersistent, nullptr, false)

TGCColumn* TGCColumns::Add() {
  FItems.push_back(std::make_unique<TGCColumn>(this));
  if (FTree && !FTree->FSettingColumns) FTree->SetColumnCount(Count());
  return FItems.back().get();
}

void TGCColumns::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  FItems.erase(FItems.begin() + index);
  if (FTree && !FTree->FSettingColumns) FTree->SetColumnCount(std::max(1, Count()));
}

void TGCColumns::Clear() {
  // A tree keeps one column.
  while (Count() > 1) Delete(Count() - 1);
}

void TGCColumns::Assign(const TGCColumns& source) {
  if (&source == this) return;
  const int n = std::max(1, source.Count());
  while (Count() < n) Add();
  while (Count() > n) Delete(Count() - 1);
  for (int i = 0; i < source.Count(); ++i) {
    Items(i)->SetText(source.Items(i)->Text());
    Items(i)->SetWidth(source.Items(i)->Width());
  }
}

// ---- The column region.

void TGCColumnRegion::Draw(TLayout& layout, bool withShadow) {
  TAgg2D* surface = layout.BitmapMode() ? layout.Surface() : nullptr;
  if (!FTree || !surface || FTree->FClearing) return TRectRegion::Draw(layout, withShadow);
  const TDrawable& clip = ClipRectangle();
  const TDoublePoint p0 = clip.GetPoint(0), p2 = clip.GetPoint(2);
  const TDoubleRect kept = surface->GetClipBox();
  const double left = layout.WorldToPixelX(p0.X), top = layout.WorldToPixelY(p0.Y);
  const double right = layout.WorldToPixelX(p2.X), bottom = layout.WorldToPixelY(p2.Y);
  surface->ClipBox(std::max(kept.X0, left), std::max(kept.Y0, top), std::min(kept.X1, right),
                   std::min(kept.Y1, bottom));
  BuildClip(layout);
  layout.PushClip();
  // The members that are no node's (the divider).
  for (TDrawable* m : MemberList())
    if (m && m->Visible() && dynamic_cast<TLine*>(m)) m->Draw(layout, withShadow);
  // The rows that meet the clip: their tops fall from row to row.
  const auto& rows = FTree->FRows;
  const double clipTop = p0.Y, clipBottom = p2.Y;
  auto first = std::partition_point(rows.begin(), rows.end(),
                                    [&](const TGCTreeNode* n) { return n->RowBottom() >= clipTop; });
  for (auto at = first; at != rows.end(); ++at) {
    const TGCTreeNode* n = *at;
    if (n->RowTop() <= clipBottom) break;
    n->CatchUp();
    if (FColumn == 0 && n->FButtonGroup->Visible()) n->FButtonGroup->Draw(layout, withShadow);
    if (FColumn < n->TextCount()) {
      TText* t = n->FTexts[static_cast<size_t>(FColumn)];
      if (t->Visible()) t->Draw(layout, withShadow);
    }
  }
  layout.PopClip();
  surface->ClipBox(kept.X0, kept.Y0, kept.X1, kept.Y1);
}

// ---- The tree.

VELTRIM_CLASS_INFO_IMPL(TGCTreeView, TGCCustomPanel, [](TPublisher<TGCTreeView>& p) {
  static TColumnsRegistration registration;
  p.Bool("CheckBoxes", [](TGCTreeView& t) { return t.CheckBoxes(); },
         [](TGCTreeView& t, int64_t v) { t.SetCheckBoxes(v != 0); }, false);
  p.Object("Columns", [](TGCTreeView& t) { return &t.Columns(); }, TPropKind::Collection);
  p.Bool("ReadOnly", [](TGCTreeView& t) { return t.ReadOnly(); },
         [](TGCTreeView& t, int64_t v) { t.SetReadOnly(v != 0); }, true);
  p.Bool("ShowButtons", [](TGCTreeView& t) { return t.ShowButtons(); },
         [](TGCTreeView& t, int64_t v) { t.SetShowButtons(v != 0); }, true);
  p.Bool("ShowRoot", [](TGCTreeView& t) { return t.ShowRoot(); },
         [](TGCTreeView& t, int64_t v) { t.SetShowRoot(v != 0); }, true);
  p.Event("OnFormatNode", &TGCTreeView::OnFormatNode);
  p.Event("OnChange", &TGCTreeView::OnChange);
  p.Event("OnCheckBoxClick", &TGCTreeView::OnCheckBoxClick);
  p.Event("OnEditing", &TGCTreeView::OnEditing);
  p.Event("OnEdited", &TGCTreeView::OnEdited);
  p.Event("OnDragOver", &TGCTreeView::OnDragOver);
  p.Event("OnEndDrag", &TGCTreeView::OnEndDrag);
  p.Event("OnItemClick", &TGCTreeView::OnItemClick);
})


TTimer& TGCTreeView::RenameTimer() {
  static TTimer* timer = [] {
    auto* t = new TTimer(nullptr);  // lives as long as the process
    t->SetEnabled(false);
    t->SetInterval(GetDoubleClickTime());
    t->OnTimer = [](TObject*) {
      if (RenameTarget) RenameTarget->RenameTimerFired();
    };
    return t;
  }();
  return *timer;
}

TGCTreeView::TGCTreeView(TComponent* owner) : TGCCustomPanel(owner) {
  static const bool rule = (RegisterGCColorRule(gcoPanels - 1, TreeRule), true);
  (void)rule;
  RenameTimer();
  SetBorders(0);
  SetTabStop(true);
  SetScrollBox(true);
  Clock = [] { return static_cast<uint32_t>(GetTickCount()); };
  auto bar = std::make_unique<TRectangle>();
  bar->SetPenWidth(0);
  bar->SetVisible(false);
  FSelectionBar = bar.get();
  AddDrawable(bar.release());
  FColumns = std::make_unique<TGCColumns>(this);
  FColumns->Add();
  FEditor = new TGCEdit(this);
  FEditor->SetVisible(false);
  FEditor->SetParent(this);
  FEditor->OnKeyDown = [this](TObject*, uint16_t& key, TShiftState) { EditorKeyDown(key); };
  FEditor->OnExit = [this](TObject*) { EndRename(); };
}

TGCTreeView::~TGCTreeView() {
  if (RenameTarget == this) {
    RenameTarget = nullptr;
    RenameTimer().SetEnabled(false);
  }
  FClearing = true;
  FSelected = nullptr;
  FRows.clear();
  FPlacedBoxes.clear();
  FRoot.reset();
  for (auto& parts : FParts) parts.Region->Detach();
}

uint32_t TGCTreeView::Now() const { return Clock ? Clock() : static_cast<uint32_t>(GetTickCount()); }

// ---- Nodes.

TGCTreeNode* TGCTreeView::AddNode(TGCTreeNode* parent, const std::u16string& text) {
  auto owned = std::unique_ptr<TGCTreeNode>(new TGCTreeNode(*this, nullptr));
  TGCTreeNode* node = owned.get();
  auto group = std::make_unique<TDrawableGroup>();
  auto button = std::make_unique<TLine>();
  button->SetPointCount(3);
  button->SetFillColor(GCColorNone);
  button->SetPenColor(StoredColour(ResolveGCColor(GCColors[crTreeButtonEdge])));
  node->FButton = button.get();
  group->AddMember(button.release());
  group->SetVisible(false);
  node->FButtonGroup = group.get();
  AddRaw(*FParts[0].Region, group.release());
  std::unique_ptr<TText> first = TText::CreateText(true, true);
  first->AssignFromFont(Font(), false);
  first->SetPenColor(StoredColour(ResolveGCColor(GCColors[crListText])));
  // Set before it joins the region: a change inside the region costs a pass
  // over the region's members.
  first->SetText(text);
  node->FTexts.push_back(first.get());
  AddRaw(*FParts[0].Region, first.release());
  if (!FRoot) {
    FRoot = std::move(owned);
    if (!FShowRoot) {
      node->FExpanded = true;
      node->SetNodeVisible(false);
    }
  } else {
    if (!parent) parent = FRoot.get();
    node->FParent = parent;
    parent->FChildren.push_back(std::move(owned));
    node->SetNodeVisible(parent->FExpanded && (parent->NodeVisible() || !parent->FParent));
    if (parent->NodeVisible()) {
      parent->FButtonGroup->SetVisible(FShowButtons);
      if (FUpdateCount == 0) FormatNode(parent);
    }
  }
  LayoutFrom(node);
  return node;
}

void TGCTreeView::ClearNodes() {
  EndRename();
  while (!FPlacedBoxes.empty()) ReleaseCheckBox(FPlacedBoxes.back());
  FClearing = true;
  FSelected = nullptr;
  FPressedNode = nullptr;
  FRows.clear();
  FPlacedBoxes.clear();
  FRoot.reset();
  // The nodes' drawables go in one pass; the dividers stay.
  for (auto& parts : FParts) {
    std::vector<TDrawable*>& members = parts.Region->Members();
    std::vector<TDrawable*> kept;
    for (TDrawable* m : members) {
      if (m == parts.Divider) {
        kept.push_back(m);
      } else {
        m->SetGroupRaw(nullptr);
        delete m;
      }
    }
    members = kept;
    parts.Region->InvalidateBounds();
  }
  FClearing = false;
  UpdateSelectionBar();
  UpdateScrollBars();
  RequestRebuild();
}

void TGCTreeView::NodeLeaving(TGCTreeNode* node) {
  if (FSelected == node) FSelected = nullptr;
  if (FPressedNode == node) {
    FPressedNode = nullptr;
    FState = TState::Idle;
  }
  if (node->FRow >= 0 && static_cast<size_t>(node->FRow) < FRows.size() && FRows[static_cast<size_t>(node->FRow)] == node) {
    FRows.erase(FRows.begin() + node->FRow);
    for (size_t i = static_cast<size_t>(node->FRow); i < FRows.size(); ++i) FRows[i]->FRow = static_cast<int>(i);
  }
  if (FPendingLayout == node) FPendingAll = true;
}

void TGCTreeView::SelectNode(TGCTreeNode* node) {
  EndRename();
  if (node && node == FRoot.get() && !FShowRoot) node = nullptr;
  if (node == FSelected) return;
  TGCTreeNode* old = FSelected;
  FSelected = node;
  if (old && old->NodeVisible()) FormatNode(old);
  if (node) {
    std::vector<TGCTreeNode*> ancestors;
    for (TGCTreeNode* p = node->FParent; p; p = p->FParent) ancestors.push_back(p);
    for (auto at = ancestors.rbegin(); at != ancestors.rend(); ++at) (*at)->SetExpanded(true);
    if (node->NodeVisible()) FormatNode(node);
    if (!FDragging) ScrollIntoView(node);
  }
  UpdateSelectionBar();
  RequestRebuild();
  if (!Loading()) OnChange(this);
}

TGCTreeNode* TGCTreeView::FirstVisibleNode() const {
  const double top = ColumnRegion(0).ClipRectangle().GetPoint(0).Y;
  auto first = std::partition_point(FRows.begin(), FRows.end(),
                                    [&](const TGCTreeNode* n) { return n->RowBottom() >= top; });
  return first == FRows.end() ? nullptr : *first;
}

double TGCTreeView::ContentHeight() const {
  if (FRows.empty()) return 0;
  return FRows.front()->RowTop() - FRows.back()->RowBottom();
}

TGCTreeNode* TGCTreeView::NodeAtY(double y) const {
  auto first = std::partition_point(FRows.begin(), FRows.end(),
                                    [&](const TGCTreeNode* n) { return n->RowBottom() > y; });
  if (first == FRows.end()) return nullptr;
  return (*first)->RowTop() >= y ? *first : nullptr;
}

void TGCTreeView::BeginUpdate() { ++FUpdateCount; }

void TGCTreeView::EndUpdate() {
  if (FUpdateCount <= 0) return;
  if (--FUpdateCount > 0) return;
  const bool all = FPendingAll;
  TGCTreeNode* from = FPendingLayout;
  FPendingAll = false;
  FPendingLayout = nullptr;
  if (all)
    LayoutAll();
  else if (from)
    LayoutFrom(from);
}

// ---- Columns.

double TGCTreeView::ColumnWidth(int column) const {
  if (column < 0 || column >= FColumns->Count()) return 0;
  return FColumns->Items(column)->FWidth;
}

double TGCTreeView::ColumnLeft(int column) const {
  double x = -HorizontalPosition();
  for (int i = 0; i < column; ++i) x += ColumnWidth(i);
  return x;
}

double TGCTreeView::HeaderHeight() const {
  if (FParts.size() < 2) return 0;
  const TText* title = FParts[0].Title;
  double h = TopOf(title) - BottomOf(title);
  for (const auto& parts : FParts) h = std::max(h, TopOf(parts.Title) - BottomOf(parts.Title));
  return Scaled(4) + h + Scaled(4);
}

void TGCTreeView::SetColumnCount(int count) {
  count = std::max(1, count);
  if (count == ColumnCount()) return;
  FSettingColumns = true;
  while (FColumns->Count() < count) FColumns->Add();
  while (ColumnCount() < count) {
    const int i = ColumnCount();
    TColumnParts parts;
    auto region = std::make_unique<TGCColumnRegion>(*this, i);
    auto divider = std::make_unique<TLine>();
    divider->SetPenWidth(2);
    divider->SetPointCount(2);
    parts.Divider = divider.get();
    region->AddMember(divider.release());
    auto header = std::make_unique<TRectRegion>();
    auto cell = std::make_unique<TRectangle>();
    auto title = TText::CreateText(true, true);
    title->AssignFromFont(Font(), false);
    title->SetText(FColumns->Items(i)->Text());
    parts.Cell = cell.get();
    parts.Title = title.get();
    header->AddMember(cell.release());
    header->AddMember(title.release());
    parts.Region = region.get();
    parts.Header = header.get();
    AddDrawable(region.release());
    AddDrawable(header.release());
    FParts.push_back(parts);
  }
  while (ColumnCount() > count) {
    TColumnParts parts = FParts.back();
    const size_t column = FParts.size() - 1;
    FParts.pop_back();
    // The nodes' texts of that column go with its region.
    std::vector<TGCTreeNode*> stack;
    if (FRoot) stack.push_back(FRoot.get());
    while (!stack.empty()) {
      TGCTreeNode* n = stack.back();
      stack.pop_back();
      if (n->FTexts.size() > column) n->FTexts.resize(column);
      for (auto& c : n->FChildren) stack.push_back(c.get());
    }
    parts.Region->Detach();
    RemoveDrawable(*parts.Region);
    RemoveDrawable(*parts.Header);
  }
  while (FColumns->Count() > count) FColumns->Delete(FColumns->Count() - 1);
  FSettingColumns = false;
  // Drawing order: the frame and the selection bar, the column regions, the
  // header regions.
  std::vector<TDrawable*>& list = Drawables();
  std::vector<TDrawable*> ordered;
  for (TDrawable* d : list) {
    bool column = false;
    for (const auto& parts : FParts) column = column || d == parts.Region || d == parts.Header;
    if (!column) ordered.push_back(d);
  }
  for (const auto& parts : FParts) ordered.push_back(parts.Region);
  for (const auto& parts : FParts) ordered.push_back(parts.Header);
  list = ordered;
  LayoutColumns();
  LayoutAll();
  RequestRebuild();
}

void TGCTreeView::SetColumnWidth(int column, double width) {
  if (column < 0 || column >= FColumns->Count()) return;
  width = std::max(10.0, width);
  TGCColumn* item = FColumns->Items(column);
  if (width == item->FWidth) return;
  item->FWidth = width;
  if (column >= ColumnCount()) return;
  LayoutColumns();
  LayoutAll();
  RequestRebuild();
}

void TGCTreeView::LayoutColumns() {
  const int count = ColumnCount();
  const bool headers = count > 1;
  for (int i = 0; i < count; ++i) {
    TColumnParts& parts = FParts[static_cast<size_t>(i)];
    parts.Title->AssignFromFont(Font(), false);
    if (parts.Title->Text() != FColumns->Items(i)->Text()) parts.Title->SetText(FColumns->Items(i)->Text());
  }
  const double hh = HeaderHeight();
  const double ch = ClientRect().Bottom - ClientRect().Top;
  for (int i = 0; i < count; ++i) {
    TColumnParts& parts = FParts[static_cast<size_t>(i)];
    const double l = ColumnLeft(i), r = l + ColumnWidth(i);
    PlaceText(parts.Title, l + Scaled(4), -Scaled(4));
    parts.Cell->SetCorners(l, 0, r, -hh);
    parts.Cell->InvalidateBounds();
    SetRectCorners(parts.Header->ClipRectangle(), l, 0, r, -hh);
    parts.Header->SetVisible(headers);
    parts.Header->InvalidateBounds();
    SetRectCorners(parts.Region->ClipRectangle(), l, -hh, r, -ch);
    parts.Divider->SetVisible(headers);
    const double pen = parts.Divider->PenWidth();
    parts.Divider->SetPointRaw(0, r - pen / 2, -pen);
    parts.Divider->SetPointRaw(1, r - pen / 2, -ch + pen);
    parts.Divider->InvalidateBounds();
    parts.Region->InvalidateBounds();
  }
  UpdateSelectionBar();
}

void TGCTreeView::BuildDrawables() {
  TGCCustomPanel::BuildDrawables();
  LayoutColumns();
}

// ---- Layout.

double TGCTreeView::NodeX(const TGCTreeNode* node) const {
  double x = ColumnLeft(0) + Scaled(20) * (FShowButtons ? 1 : 0) + node->Indent() + Scaled(4);
  if (FCheckBoxes) x += CheckBoxSize();
  return x;
}

void TGCTreeView::PlaceTriangle(TGCTreeNode* node) {
  if (!node->FButtonGroup->Visible()) return;
  const TText* t = node->FTexts.front();
  const double h = TopOf(t) - BottomOf(t), y0 = TopOf(t);
  const double bx = ColumnLeft(0) + node->Indent() + Scaled(4);
  TLine* b = node->FButton;
  if (node->FExpanded) {
    b->SetPointRaw(0, bx, y0 - h / 3);
    b->SetPointRaw(1, bx + h / 3, y0 - 2 * h / 3);
    b->SetPointRaw(2, bx + 2 * h / 3, y0 - h / 3);
  } else {
    const double ym = y0 - h / 2;
    b->SetPointRaw(0, bx, ym + h / 3);
    b->SetPointRaw(1, bx + h / 3, ym);
    b->SetPointRaw(2, bx, ym - h / 3);
  }
  b->InvalidateBounds();
}

void TGCTreeView::FormatNode(TGCTreeNode* node) {
  if (!node || !node->NodeVisible()) return;
  node->CatchUp();
  TText* first = node->FTexts.front();
  const double size = Font().Size();
  if (first->FontSize() != size) first->SetFontSize(size);
  PlaceTriangle(node);
  for (size_t c = 1; c < node->FTexts.size() && c < FParts.size(); ++c) {
    TText* t = node->FTexts[c];
    t->SetTextFont(first->FontName(), first->Weight(), first->StrikeOut(), first->Underline(), first->Italic(),
                   first->FontSize());
    PlaceText(t, ColumnLeft(static_cast<int>(c)) + Scaled(4), TopOf(first));
    t->SetVisible(true);
  }
  if (OnFormatNode)
    OnFormatNode(this, node);
  else
    ApplyGCTreeNodeColors(*node, clNone);
}

void TGCTreeView::LayoutAll() {
  if (!FRoot) return;
  if (FUpdateCount > 0) {
    FPendingAll = true;
    return;
  }
  FRows.clear();
  LayoutFrom(FRoot.get());
}

namespace {
// The node after this one's subtree in display order.
TGCTreeNode* AfterSubtree(TGCTreeNode* node) {
  for (TGCTreeNode* n = node; n->Parent(); n = n->Parent()) {
    TGCTreeNode* parent = n->Parent();
    const int i = n->Index();
    if (i >= 0 && i + 1 < parent->ChildCount()) return parent->Child(i + 1);
  }
  return nullptr;
}

// The nearest shown node before this one in display order.
TGCTreeNode* PrevShown(TGCTreeNode* node) {
  for (TGCTreeNode* n = node; n;) {
    TGCTreeNode* parent = n->Parent();
    if (!parent) return nullptr;
    const int i = n->Index();
    if (i > 0) {
      // The previous sibling's last shown descendant.
      TGCTreeNode* s = parent->Child(i - 1);
      if (s->NodeVisible()) {
        while (s->Expanded() && s->HasChildren() && s->Child(s->ChildCount() - 1)->NodeVisible())
          s = s->Child(s->ChildCount() - 1);
        return s;
      }
      if (!s->HasChildren() || !s->Child(s->ChildCount() - 1)->NodeVisible()) {
        n = s;
        continue;
      }
      // A hidden root's children are shown.
      s = s->Child(s->ChildCount() - 1);
      while (s->Expanded() && s->HasChildren() && s->Child(s->ChildCount() - 1)->NodeVisible())
        s = s->Child(s->ChildCount() - 1);
      return s;
    }
    if (parent->NodeVisible()) return parent;
    n = parent;
  }
  return nullptr;
}
}  // namespace

double TGCTreeView::StartTop(TGCTreeNode* node) const {
  (void)node;
  return -HeaderHeight() + VerticalPosition();
}

void TGCTreeView::LayoutFrom(TGCTreeNode* node) {
  if (!node) return;
  if (FUpdateCount > 0) {
    // One layout at the end: from this node, or of everything when several
    // nodes asked.
    if (!FPendingLayout)
      FPendingLayout = node;
    else if (FPendingLayout != node)
      FPendingAll = true;
    return;
  }
  if (!node->NodeVisible() && node->FRow < 0 && (!node->HasChildren() || !node->Child(0)->NodeVisible())) {
    // Nothing of it shows: the rows stay as they are.
    UpdateScrollBars();
    RequestRebuild();
    return;
  }
  TGCTreeNode* prev = PrevShown(node);
  size_t rowCount = 0;
  double top = StartTop(node);
  if (prev && prev->FRow >= 0 && static_cast<size_t>(prev->FRow) < FRows.size() &&
      FRows[static_cast<size_t>(prev->FRow)] == prev) {
    rowCount = static_cast<size_t>(prev->FRow) + 1;
    top = prev->RowBottom() - Scaled(4);
  } else if (prev) {
    // The rows before are not known: lay out everything.
    FRows.clear();
    node = FRoot.get();
  }
  for (size_t i = rowCount; i < FRows.size(); ++i) FRows[i]->FRow = -1;
  FRows.resize(rowCount);
  if (rowCount == 0) FContentRight = 0;
  const size_t lastColumn = FParts.size() - 1;
  for (TGCTreeNode* n = node; n;) {
    if (!n->NodeVisible()) {
      // A hidden root's children show; below any other hidden node nothing.
      if (n->HasChildren() && n->Child(0)->NodeVisible()) {
        n = n->Child(0);
        continue;
      }
      n = AfterSubtree(n);
      continue;
    }
    TText* first = n->FTexts.front();
    PlaceText(first, NodeX(n), top);
    // The other drawables follow the first text in FormatNode.
    MarkPlaced(n);
    FormatNode(n);
    const TText* lastText = lastColumn < n->FTexts.size() ? n->FTexts[lastColumn] : first;
    FContentRight = std::max(FContentRight, RightOf(lastText));
    n->FRow = static_cast<int>(FRows.size());
    FRows.push_back(n);
    top = BottomOf(first) - Scaled(4);
    n = n->FExpanded && n->HasChildren() ? n->Child(0) : AfterSubtree(n);
  }
  UpdateSelectionBar();
  UpdateScrollBars();
  SyncCheckBoxes();
  RequestRebuild();
}

void TGCTreeView::UpdateSelectionBar() {
  TGCTreeNode* node = FSelected;
  if (!node || !node->NodeVisible() || node->FTexts.empty()) {
    FSelectionBar->SetVisible(false);
    return;
  }
  node->CatchUp();
  const TText* t = node->FTexts.front();
  const double top = TopOf(t) + 2, bottom = BottomOf(t) - 2;
  double left, right;
  if (ColumnCount() > 1 || node->TextCount() > 1) {
    left = 0;
    right = Width();
  } else {
    left = LeftOf(t) - 2;
    right = std::max(RightOf(t), LeftOf(t) + 3) + 2;
  }
  FSelectionBar->SetCorners(left, top, right, bottom);
  FSelectionBar->InvalidateBounds();
  FSelectionBar->SetVisible(true);
}

void TGCTreeView::ScrollIntoView(TGCTreeNode* node) {
  if (!node || !node->NodeVisible() || !VerticalBar()) return;
  node->CatchUp();
  const TText* t = node->FTexts.front();
  const TDrawable& clip = ColumnRegion(0).ClipRectangle();
  const double regionTop = clip.GetPoint(0).Y, regionBottom = clip.GetPoint(2).Y;
  TGCScrollBar* bar = VerticalBar();
  if (BottomOf(t) < regionBottom)
    bar->SetPosition(bar->Position() + (regionBottom - BottomOf(t)));
  else if (TopOf(t) > regionTop)
    bar->SetPosition(bar->Position() - (TopOf(t) - regionTop));
}

double TGCTreeView::VerticalPosition() const { return VerticalBar() ? VerticalBar()->Position() : 0; }
double TGCTreeView::HorizontalPosition() const { return HorizontalBar() ? HorizontalBar()->Position() : 0; }

// ---- Scrolling.

void TGCTreeView::UpdateScrollBars() {
  if (FClearing || FParts.empty()) return;
  // The content: the shown texts of the last column, from the top of the
  // scrolled content (the rows start at the position) to the last row.
  int contentWidth = 0, contentHeight = 0;
  if (!FRows.empty()) {
    const size_t last = FParts.size() - 1;
    const double h = HorizontalPosition();
    // The widest text, kept by the layout.
    double right = FContentRight;
    // Several columns reach to the end of the last; one column is as wide as
    // its texts (its width follows the client area).
    if (FParts.size() > 1) right = std::max(right, ColumnLeft(static_cast<int>(last)) + ColumnWidth(static_cast<int>(last)));
    const double bottom = FRows.back()->RowBottom();
    contentWidth = static_cast<int>(std::ceil(right + h));
    contentHeight = static_cast<int>(std::ceil(VerticalPosition() - bottom));
  }
  SetUpScrollBars(contentWidth, contentHeight);
}

void TGCTreeView::MoveContentVertically(double dy) {
  // The rows' drawables move when they are drawn or read; the regions'
  // bounds are their clip rectangles, which stay.
  FShift += dy;
}

void TGCTreeView::MarkPlaced(TGCTreeNode* node) const { node->FPlacedShift = FShift; }

int TGCTreeView::CheckBoxSize() const { return Scaled(16); }

void TGCTreeView::ReleaseCheckBox(TGCTreeNode* node) {
  TGCCheckBox* box = node->FCheckBox;
  if (!box) return;
  node->FCheckBox = nullptr;
  box->Tag = 0;
  if (FClearing) return;
  box->SetVisible(false);
  FBoxPool.push_back(box);
  FPlacedBoxes.erase(std::remove(FPlacedBoxes.begin(), FPlacedBoxes.end(), node), FPlacedBoxes.end());
}

void TGCTreeView::SyncCheckBoxes() {
  if (FClearing) return;
  if (!FCheckBoxes) {
    while (!FPlacedBoxes.empty()) ReleaseCheckBox(FPlacedBoxes.back());
    return;
  }
  const double ch = ClientRect().Bottom - ClientRect().Top;
  const int size = CheckBoxSize();
  // The rows on the page get a box; the others give theirs back, and those
  // boxes serve the rows that came on the page (moved, not hidden and shown).
  std::vector<TGCTreeNode*> page;
  auto first = std::partition_point(FRows.begin(), FRows.end(),
                                    [&](const TGCTreeNode* n) { return n->RowBottom() >= size; });
  for (auto at = first; at != FRows.end() && (*at)->RowTop() > -ch - size; ++at) page.push_back(*at);
  // Showing, hiding, making and sizing boxes align the tree once at the
  // end; boxes that only move do not.
  bool holding = false;
  const auto hold = [&] {
    if (!holding) DisableAlign();
    holding = true;
  };
  bool moved = false;
  std::vector<TGCCheckBox*> freed;
  std::vector<TGCTreeNode*> kept;
  for (TGCTreeNode* n : FPlacedBoxes) {
    if (n->FCheckBox && std::find(page.begin(), page.end(), n) == page.end()) {
      freed.push_back(n->FCheckBox);
      n->FCheckBox->Tag = 0;
      n->FCheckBox = nullptr;
    } else if (n->FCheckBox) {
      kept.push_back(n);
    }
  }
  FPlacedBoxes = kept;
  for (TGCTreeNode* n : page) {
    TGCCheckBox* box = n->FCheckBox;
    if (!box) {
      if (!freed.empty()) {
        box = freed.back();
        freed.pop_back();
      } else if (!FBoxPool.empty()) {
        box = FBoxPool.back();
        FBoxPool.pop_back();
      } else {
        hold();
        box = new TGCTreeCheckBox(this);
        box->SetTabStop(false);
        box->SetAutoSize(false);
        box->SetTransparent(true);
        box->SetVisible(false);
        box->SetBounds(0, -size, size, size);
        box->OnClick = [this](TObject* sender) { CheckBoxClicked(sender); };
        box->SetParent(this);
      }
      n->FCheckBox = box;
      box->Tag = reinterpret_cast<intptr_t>(n);
      FBinding = true;
      box->SetChecked(n->FChecked);
      FBinding = false;
      FPlacedBoxes.push_back(n);
    }
    const int left = static_cast<int>(std::lround(NodeX(n) - Scaled(4) - size));
    const int row = static_cast<int>(std::lround(-n->RowTop()));
    // The boxes keep the size they were made with.
    if (box->Left() != left || box->Top() != row) {
      if (box->HandleAllocated()) {
        static_cast<TGCTreeCheckBox*>(box)->MoveQuietly(left, row);
        moved = true;
      } else {
        hold();
        box->SetBounds(left, row, box->Width(), box->Height());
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
    FBoxPool.push_back(box);
  }
  if (holding) EnableAlign();
  if (moved) RequestRepaint();
}

void TGCTreeView::ScrollChildren(TGCScrollBar* sender, double delta) {
  const bool vertical = sender && sender == VerticalBar();
  // The editor (while it shows: a rename places it anew) moves as any
  // child; the check boxes follow their rows.
  if (FEditor && FEditor->Visible()) {
    if (vertical)
      FEditor->SetBounds(FEditor->Left(), static_cast<int>(std::lround(FEditor->Top() - delta)), FEditor->Width(),
                         FEditor->Height());
    else
      FEditor->SetBounds(static_cast<int>(std::lround(FEditor->Left() - delta)), FEditor->Top(), FEditor->Width(),
                         FEditor->Height());
  }
  if (vertical) {
    MoveContentVertically(delta);
    SyncCheckBoxes();
    UpdateSelectionBar();
    RequestRepaint();
  } else {
    LayoutColumns();
    LayoutAll();
    SyncCheckBoxes();
  }
}

void TGCTreeView::SetBounds(int left, int top, int width, int height) {
  const int oldWidth = Width(), oldHeight = Height();
  TGCCustomPanel::SetBounds(left, top, width, height);
  if (Width() != oldWidth) ResizeColumns(oldWidth);
  if (Width() != oldWidth || Height() != oldHeight) {
    LayoutColumns();
    SyncCheckBoxes();
  }
}

void TGCTreeView::ResizeColumns(int oldWidth) {
  if (ColumnCount() == 1) {
    double content = 0;
    for (const TGCTreeNode* n : FRows) content = std::max(content, RightOf(n->FTexts.front()) - ColumnLeft(0));
    const double client = ClientRect().Right - ClientRect().Left;
    FColumns->Items(0)->FWidth = std::max(10.0, std::max(client, content));
  } else {
    const double factor = oldWidth > 0 ? static_cast<double>(Width()) / oldWidth : 1.0;
    for (int i = 0; i < FColumns->Count(); ++i)
      FColumns->Items(i)->FWidth = std::max(10.0, FColumns->Items(i)->FWidth * factor);
  }
  LayoutColumns();
  LayoutAll();
}

// ---- Properties.

void TGCTreeView::SetCheckBoxes(bool value) {
  if (value == FCheckBoxes) return;
  FCheckBoxes = value;
  if (!value) {
    while (!FPlacedBoxes.empty()) ReleaseCheckBox(FPlacedBoxes.back());
    for (TGCCheckBox* box : FBoxPool) delete box;
    FBoxPool.clear();
  }
  LayoutAll();
  SyncCheckBoxes();
}

void TGCTreeView::SetShowButtons(bool value) {
  if (value == FShowButtons) return;
  FShowButtons = value;
  std::vector<TGCTreeNode*> stack;
  if (FRoot) stack.push_back(FRoot.get());
  while (!stack.empty()) {
    TGCTreeNode* n = stack.back();
    stack.pop_back();
    n->FButtonGroup->SetVisible(value && n->NodeVisible() && n->HasChildren());
    for (auto& c : n->FChildren) stack.push_back(c.get());
  }
  LayoutAll();
}

void TGCTreeView::SetShowRoot(bool value) {
  if (value == FShowRoot) return;
  FShowRoot = value;
  if (FRoot) {
    if (!value) {
      if (FSelected == FRoot.get()) SelectNode(nullptr);
      FRoot->FExpanded = true;
      FRoot->SetNodeVisible(false);
      FRoot->SetChildrenVisible(true);
    } else {
      FRoot->SetNodeVisible(true);
    }
  }
  LayoutAll();
}

// ---- Rename in place.

bool TGCTreeView::Renaming() const { return FEditor && FEditor->Visible(); }

bool TGCTreeView::HasFocus() const { return Focused() || (FEditor && FEditor->HasFocus()); }

void TGCTreeView::BeginRename() {
  if (!FSelected || !FSelected->NodeVisible() || !FEditor) return;
  bool allow = true;
  if (OnEditing) OnEditing(this, allow);
  if (!allow) return;
  FSelected->CatchUp();
  const TText* t = FSelected->FTexts.front();
  const int left = static_cast<int>(std::lround(LeftOf(t))) - 2;
  const int top = static_cast<int>(std::lround(-TopOf(t))) - 2;
  const int width = std::max(50, static_cast<int>(std::lround(RightOf(t) - LeftOf(t))) + 4);
  const int height = std::max(FEditor->Height(), static_cast<int>(std::lround(TopOf(t) - BottomOf(t))) + 6);
  FEditor->SetBounds(left, top, width, height);
  FEditor->SetText(FSelected->NodeText(0));
  FEditor->SetVisible(true);
  if (HandleAllocated() && FEditor->HandleAllocated() && FEditor->InnerHandle()) ::SetFocus(FEditor->InnerHandle());
  FEditor->SelectAll();
  RequestRepaint();
}

void TGCTreeView::EndRename() {
  if (!FEditor || !FEditor->Visible()) return;
  const bool hadFocus = FEditor->HasFocus();
  FEditor->SetVisible(false);
  std::u16string text = FEditor->Text();
  if (OnEdited) OnEdited(this, text);
  if (FSelected) FSelected->SetNodeText(0, text);
  if (hadFocus && HandleAllocated() && IsWindowVisible(Handle())) ::SetFocus(Handle());
  LayoutFrom(FSelected ? FSelected : FRoot.get());
  RequestRebuild();
}

void TGCTreeView::EditorKeyDown(uint16_t& key) {
  if (key == VK_RETURN) {
    key = 0;
    EndRename();
  } else if (key == VK_ESCAPE) {
    key = 0;
    if (FSelected) FEditor->SetText(FSelected->NodeText(0));
    EndRename();
  }
}

void TGCTreeView::RenameTimerFired() {
  RenameTimer().SetEnabled(false);
  RenameTarget = nullptr;
  BeginRename();
}

// ---- Check boxes.

void TGCTreeView::CheckBoxClicked(TObject* sender) {
  auto* box = dynamic_cast<TGCCheckBox*>(sender);
  if (!box || FClearing) return;
  if (FBinding) return;
  auto* node = reinterpret_cast<TGCTreeNode*>(box->Tag);
  if (!node) return;
  node->FChecked = box->Checked();
  if (OnCheckBoxClick) OnCheckBoxClick(this, node);
}

// ---- Keys.

void TGCTreeView::KeyDown(uint16_t& key, TShiftState shift) {
  switch (key) {
    case VK_DOWN:
      if (FSelected)
        if (TGCTreeNode* next = FSelected->NextVisibleNode()) SelectNode(next);
      key = 0;
      return;
    case VK_UP:
      if (FSelected)
        if (TGCTreeNode* prev = FSelected->PrevVisibleNode()) SelectNode(prev);
      key = 0;
      return;
    case VK_LEFT:
      if (FSelected) {
        if (FSelected->Expanded() && FSelected->HasChildren())
          FSelected->SetExpanded(false);
        else if (FSelected->FParent && FSelected->FParent->NodeVisible())
          SelectNode(FSelected->FParent);
      }
      key = 0;
      return;
    case VK_RIGHT:
      if (FSelected && FSelected->HasChildren()) FSelected->SetExpanded(true);
      key = 0;
      return;
    default:
      TGCCustomPanel::KeyDown(key, shift);
  }
}

// ---- Mouse.

int TGCTreeView::DividerNear(double x) const {
  if (ColumnCount() < 2) return -1;
  for (int i = 0; i < ColumnCount(); ++i)
    if (std::fabs(x - (ColumnLeft(i) + ColumnWidth(i))) <= 10) return i;
  return -1;
}

void TGCTreeView::EditPointerDown(TMouseButton button, TShiftState shift, double x, double y) {
  if (button != TMouseButton::mbLeft) return;
  EndRename();
  FPressX = x;
  FPressY = y;
  EditPointerMove(shift, x, y);
  const uint32_t now = Now();
  if (FPressedDivider >= 0) {
    FState = TState::Pressed;
  } else if (TGCTreeNode* node = NodeAtY(y)) {
    node->CatchUp();
    const TText* first = node->FTexts.front();
    const double bx = ColumnLeft(0) + node->Indent() + Scaled(4);
    const double h = TopOf(first) - BottomOf(first);
    const bool onButton = FShowButtons && node->HasChildren() && x >= bx - Scaled(4) && x <= bx + h;
    if (onButton) {
      node->SetExpanded(!node->Expanded());
    } else if (x >= LeftOf(first) && x <= RightOf(node->FTexts.back())) {
      FPressedNode = node;
      const bool slow = now - FLastPress > GetDoubleClickTime();
      FState = !FReadOnly && node == FSelected && slow ? TState::PendingRename : TState::Pressed;
      CancelPan();
    }
  }
  FLastPress = now;
}

void TGCTreeView::EditPointerMove(TShiftState, double x, double y) {
  if (FState == TState::Pressed && FPressedDivider >= 0) {
    SetColumnWidth(FPressedDivider, x - ColumnLeft(FPressedDivider));
    SetCursor(crSizeWE);
    return;
  }
  if (FPressedNode && FState != TState::Idle) {
    // A move counts once the pointer left the pixel of the press.
    if (FState != TState::Dragging && std::fabs(x - FPressX) < 1 && std::fabs(y - FPressY) < 1) return;
    SelectNode(FPressedNode);
    FState = TState::Dragging;
    FDragging = true;
    if (OnDragOver) {
      SetCursor(crHandPoint);
      OnDragOver(this, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(-y)));
      if (FSelected) {
        FPressedNode = FSelected;
      } else {
        FDragging = false;
        FState = TState::Idle;
        FPressedNode = nullptr;
        SetCursor(crDefault);
        OnEndDrag(this, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(-y)));
      }
    }
    return;
  }
  if (FState == TState::Idle) {
    FPressedDivider = DividerNear(x);
    SetCursor(FPressedDivider >= 0 ? crSizeWE : crDefault);
  }
}

void TGCTreeView::EditPointerUp(TMouseButton button, TShiftState, double x, double y) {
  if (button != TMouseButton::mbLeft) return;
  if (TGCTreeNode* node = FPressedNode) {
    const TState state = FState;
    FPressedNode = nullptr;
    FState = TState::Idle;
    SelectNode(node);
    OnItemClick(this);
    if (state == TState::PendingRename) {
      RenameTarget = this;
      RenameTimer().SetInterval(GetDoubleClickTime());
      RenameTimer().SetEnabled(false);
      RenameTimer().SetEnabled(true);
    }
    if (state == TState::Dragging) {
      FDragging = false;
      SetCursor(crDefault);
      OnEndDrag(this, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(-y)));
    }
  }
  if (FPressedDivider >= 0 && FState == TState::Pressed) SetCursor(crDefault);
  FPressedNode = nullptr;
  FPressedDivider = -1;
  FState = TState::Idle;
}

void TGCTreeView::DblClick() {
  if (RenameTarget == this) {
    RenameTimer().SetEnabled(false);
    RenameTarget = nullptr;
  }
  if (FSelected && FSelected->HasChildren()) FSelected->SetExpanded(!FSelected->Expanded());
  FLastPress = Now();
  TGCCustomPanel::DblClick();
}

void TGCTreeView::CancelPan() { FPanCancelled = true; }

void TGCTreeView::WndProc(TMessage& message) {
  // A press on a node pans nothing: the panel sees the moves of that press
  // without the button.
  if (message.Msg == WM_LBUTTONDOWN) FPanCancelled = false;
  if (message.Msg == WM_MOUSEMOVE && FPanCancelled) message.WParam &= ~static_cast<WPARAM>(MK_LBUTTON);
  if (message.Msg == WM_KILLFOCUS) {
    const HWND to = reinterpret_cast<HWND>(message.WParam);
    const bool toEditor = FEditor && FEditor->HandleAllocated() &&
                          (to == FEditor->Handle() || (FEditor->InnerHandle() && to == FEditor->InnerHandle()));
    TGCCustomPanel::WndProc(message);
    if (!toEditor && !HasState(csDestroying)) EndRename();
    return;
  }
  if (message.Msg == CM_FONTCHANGED) {
    TGCCustomPanel::WndProc(message);
    std::vector<TGCTreeNode*> stack;
    if (FRoot) stack.push_back(FRoot.get());
    while (!stack.empty()) {
      TGCTreeNode* n = stack.back();
      stack.pop_back();
      n->FTexts.front()->AssignFromFont(Font(), false);
      for (auto& c : n->FChildren) stack.push_back(c.get());
    }
    LayoutColumns();
    LayoutAll();
    return;
  }
  TGCCustomPanel::WndProc(message);
}
