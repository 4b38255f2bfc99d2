/*
 * Shows a tree of TGCTreeNode objects in one or more columns and acts as the nodes' host: nodes
 * report text, visibility, expansion, check and removal changes here. The view keeps their
 * drawables as raw members of a region per column, the list of shown rows with their vertical
 * spans, a selection bar and a pool of check boxes for the rows on the page. LayoutFrom numbers
 * the rows from a node's predecessor to the end of the tree, formats each row, then refreshes the
 * selection bar, scroll bars and boxes; BeginUpdate and EndUpdate fold these into one pass. Y
 * grows upward: the header runs from 0 down to minus its height, with the rows below it. Mouse
 * presses go through FInteraction, which tells a select from a rename, a drag or a column resize.
 */
#include "TGCTreeView.h"

#include <algorithm>
#include <cmath>

#include "GCApplyColors.h"
#include "GCColors.h"
#include "TGCCheckBox.h"
#include "TGCEdit.h"
#include "TGCScrollBar.h"
#include "classlib/TTimer.h"
#include "graphics/drawables/TDrawableGroup.h"
#include "graphics/drawables/TLine.h"
#include "graphics/drawables/TRectangle.h"
#include "graphics/drawables/TText.h"

namespace {

// The box of a text: point 0 its top-left, point 1 its bottom-right corner.
double TopOf(const TText* t) { return t->GetPoint(0).Y; }
double BottomOf(const TText* t) { return t->GetPoint(1).Y; }
double LeftOf(const TText* t) { return t->GetPoint(0).X; }
double RightOf(const TText* t) { return t->GetPoint(1).X; }
// Positive, because the top has the larger Y.
double HeightOf(const TText* t) { return TopOf(t) - BottomOf(t); }

// Moves a text's box without recording (its top-left to x, top).
void PlaceText(TText* t, double x, double top) {
  const TDoublePoint p0 = t->GetPoint(0), p1 = t->GetPoint(1);
  const double dx = x - p0.X, dy = top - p0.Y;
  // An unchanged box keeps its cached bounds; layout calls this for every row on each pass.
  if (dx == 0 && dy == 0) return;
  t->SetPointRaw(0, p0.X + dx, p0.Y + dy);
  t->SetPointRaw(1, p1.X + dx, p1.Y + dy);
  t->InvalidateBounds();
}

// Node drawables join and leave their region without the drawing's
// bookkeeping (IDs, placement): a tree may hold tens of thousands.
void AddRaw(TDrawableGroup& group, TDrawable* d) {
  // The group owns the drawable from here on: RemoveRaw and ClearNodes delete it.
  d->SetGroupRaw(&group);
  group.Members().push_back(d);
  group.InvalidateBounds();
}

void RemoveRaw(TDrawableGroup& group, TDrawable* d) {
  std::vector<TDrawable*>& members = group.Members();
  // Nodes leave from the end more often than not.
  for (auto at = members.rbegin(); at != members.rend(); ++at)
    if (*at == d) {
      // Turns the reverse iterator into the forward one for the same element; a drawable that is
      // not found is neither removed nor deleted.
      members.erase(std::next(at).base());
      d->SetGroupRaw(nullptr);
      delete d;
      group.InvalidateBounds();
      return;
    }
}

void SetRectCorners(TDrawable& d, double x0, double y0, double x1, double y1) {
  // Only a rectangle takes corners; any other drawable just has its bounds invalidated.
  if (auto* r = dynamic_cast<TRectangle*>(&d)) r->SetCorners(x0, y0, x1, y1);
  d.InvalidateBounds();
}

bool TreeRule(TControl& control, bool, bool& changed) {
  auto* tree = dynamic_cast<TGCTreeView*>(&control);
  // Returning false leaves controls that are not trees to the other colour rules.
  if (!tree) return false;
  // Each store call comes before the `|| changed`, so every part is stored even after an earlier
  // one has already changed something.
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

struct TColumnsRegistration {
  TColumnsRegistration() {
    // Gives the class's collection access the count, item, add and clear operations of TGCColumns.
    TGCColumns::StaticClass().Collection = TCollectionAccess{
        [](TObject* c) { return static_cast<TGCColumns*>(c)->Count(); },
        [](TObject* c, int i) -> TObject* { return static_cast<TGCColumns*>(c)->Items(i); },
        [](TObject* c) -> TObject* { return static_cast<TGCColumns*>(c)->Add(); },
        [](TObject* c) { static_cast<TGCColumns*>(c)->Clear(); }};
  }
};

// The nearest shown node before this one in display order.
TGCTreeNode* PrevShown(TGCTreeNode* node) {
  // Walks back in display order, skipping hidden nodes and the children of collapsed ones;
  // reaching the root without a hit gives nothing.
  for (TGCTreeNode* n = node; n;) {
    TGCTreeNode* parent = n->Parent();
    if (!parent) return nullptr;
    const int i = n->Index();
    if (i > 0) {
      // The previous sibling's last shown descendant.
      TGCTreeNode* s = parent->Child(i - 1);
      if (s->NodeVisible()) {
        // Goes down last children while they are shown and their parent is expanded, to the node
        // drawn last in that sibling's subtree.
        while (s->Expanded() && s->HasChildren() && s->Child(s->ChildCount() - 1)->NodeVisible())
          s = s->Child(s->ChildCount() - 1);
        return s;
      }
      // A hidden sibling with no shown last child adds nothing shown, so the search goes on from
      // that sibling to the one before it.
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
    // Without an earlier sibling, the parent comes before this node when it is shown; otherwise
    // the search climbs to it.
    if (parent->NodeVisible()) return parent;
    n = parent;
  }
  return nullptr;
}

}  // namespace

bool ApplyGCTreeNodeColors(TGCTreeNode& node, TColor colour) {
  const bool selected = node.Tree().Selected() == &node;
  // The selected node takes the selected text colour whatever is passed; clNone stands for the
  // list's default text colour.
  const TColor text = selected ? GCColors[crSelectedText] : (colour == clNone ? GCColors[crListText] : colour);
  bool changed = false;
  for (int i = 0; i < node.TextCount(); ++i) changed = StoreGCPen(node.Text(i), text) || changed;
  changed = StoreGCPen(&node.Button(), GCColors[crTreeButtonEdge]) || changed;
  return changed;
}

// ---- The tree.

VELTRIM_CLASS_INFO_IMPL(TGCTreeView, TGCCustomPanel, [](TPublisher<TGCTreeView>& p) {
  // A function-local static, so the collection access is registered once, when the class info is
  // first built.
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

TGCTreeView::TGCTreeView(TComponent* owner)
    : TGCCustomPanel(owner), FBoxes(*this, [this](TGCTreeNode& node, bool checked) { CheckBoxClicked(node, checked); }) {
  // A static initializer registers the colour rule once for all trees, not once per instance.
  static const bool rule = (RegisterGCColorRule(gcoPanels - 1, TreeRule), true);
  (void)rule;
  SetBorders(0);
  SetTabStop(true);
  SetScrollBox(true);
  // Now() reads the time through Clock, so the source of time can be replaced; the default reads
  // the tick count.
  Clock = [] { return static_cast<uint32_t>(GetTickCount()); };
  FRenameTimer = std::make_unique<TTimer>(nullptr);
  FRenameTimer->SetEnabled(false);
  // The rename waits one double-click time after a release, so that a double click can cancel it.
  FRenameTimer->SetInterval(GetDoubleClickTime());
  FRenameTimer->OnTimer = [this](TObject*) { RenameTimerFired(); };
  auto bar = std::make_unique<TRectangle>();
  bar->SetPenWidth(0);
  bar->SetVisible(false);
  FSelectionBar = bar.get();
  // Added before any column region, so the bar is drawn beneath the rows' texts.
  AddDrawable(bar.release());
  FColumns = std::make_unique<TGCColumns>(this, static_cast<TGCColumnsObserver*>(this));
  FColumns->Add();
  FEditor = new TGCEdit(this);
  FEditor->SetVisible(false);
  FEditor->SetParent(this);
  FEditor->OnKeyDown = [this](TObject*, uint16_t& key, TShiftState) { EditorKeyDown(key); };
  FEditor->OnExit = [this](TObject*) { EndRename(); };
}

TGCTreeView::~TGCTreeView() {
  FRenameTimer->SetEnabled(false);
  // FClearing makes NodeLeaving return at once, so destroying the nodes below does no per-node
  // removal and no renumbering of rows.
  FClearing = true;
  FSelected = nullptr;
  FPressedNode = nullptr;
  FRows.clear();
  FRowSpans.Clear();
  // The boxes go with the tree's children.
  FBoxes.Forget();
  FRoot.reset();
  for (auto& parts : FParts) parts.Region->Detach();
}

uint32_t TGCTreeView::Now() const { return Clock ? Clock() : static_cast<uint32_t>(GetTickCount()); }

// ---- Nodes.

void TGCTreeView::MakeDrawables(TGCTreeNode& node) {
  TTreeNodeDrawables& d = node.FDrawables;
  auto group = std::make_unique<TDrawableGroup>();
  auto button = std::make_unique<TLine>();
  // Three points: PlaceTriangle sets them as a V when the node is expanded and a right-pointing
  // wedge when it is collapsed.
  button->SetPointCount(3);
  button->SetFillColor(GCColorNone);
  button->SetPenColor(StoredColour(ResolveGCColor(GCColors[crTreeButtonEdge])));
  d.Button = button.get();
  group->AddMember(button.release());
  // Hidden until PlaceDrawables or NodeShownChanged finds that the node is shown, buttons are on
  // and it has children.
  group->SetVisible(false);
  d.ButtonGroup = group.get();
  AddRaw(*FParts[0].Region, group.release());
  std::unique_ptr<TText> first = TText::CreateText(true, true);
  first->AssignFromFont(Font(), false);
  first->SetPenColor(StoredColour(ResolveGCColor(GCColors[crListText])));
  // Set before it joins the region: a change inside the region costs a pass
  // over the region's members.
  first->SetText(node.FTexts.front());
  first->SetVisible(node.FShown);
  d.Texts.push_back(first.get());
  AddRaw(*FParts[0].Region, first.release());
}

void TGCTreeView::AddTextDrawable(TGCTreeNode& node, int column) {
  TTreeNodeDrawables& d = node.FDrawables;
  std::unique_ptr<TText> t = TText::CreateText(true, true);
  // Other columns copy the first text's font and pen, so they look like column 0 even after
  // OnFormatNode has restyled it.
  const TText* first = d.Texts.front();
  t->SetTextFont(first->FontName(), first->Weight(), first->StrikeOut(), first->Underline(), first->Italic(),
                 first->FontSize());
  t->SetPenColor(first->PenColor());
  t->SetVisible(node.FShown);
  t->SetText(node.FTexts[static_cast<size_t>(column)]);
  d.Texts.push_back(t.get());
  AddRaw(*FParts[static_cast<size_t>(column)].Region, t.release());
}

TGCTreeNode* TGCTreeView::AddNode(TGCTreeNode* parent, const std::u16string& text) {
  // Made without a parent: the first node ever added becomes the root, whatever parent is passed.
  auto owned = std::unique_ptr<TGCTreeNode>(new TGCTreeNode(*this, nullptr));
  TGCTreeNode* node = owned.get();
  node->FTexts.push_back(text);
  MakeDrawables(*node);
  if (!FRoot) {
    FRoot = std::move(owned);
    if (!FShowRoot) {
      // A hidden root is always expanded, so that its children show as the top level.
      node->FExpanded = true;
      node->SetNodeVisible(false);
    }
  } else {
    // With a root present, a null parent means the root.
    if (!parent) parent = FRoot.get();
    node->FParent = parent;
    parent->FChildren.push_back(std::move(owned));
    // Shown only when the parent is expanded and either shown or the root; under a collapsed
    // parent it waits for an expand.
    node->SetNodeVisible(parent->FExpanded && (parent->FShown || !parent->FParent));
    // The parent's triangle comes with its first child.
    if (parent->FShown && FUpdateCount == 0) FormatNode(parent);
  }
  // Deferred while an update is open; otherwise it renumbers rows from this node's predecessor
  // onward.
  LayoutFrom(node);
  return node;
}

void TGCTreeView::ClearNodes() {
  // Ends a rename first, so OnEdited and the text change reach the selected node before it goes.
  EndRename();
  FBoxes.ReleaseAll();
  // With FClearing set, destroying the nodes skips NodeLeaving, whose linear search for each
  // drawable would turn a large clear quadratic.
  FClearing = true;
  FSelected = nullptr;
  FPressedNode = nullptr;
  FInteraction.NodeGone();
  FRows.clear();
  FRowSpans.Clear();
  FRoot.reset();
  // The nodes' drawables go in one pass; the dividers stay.
  for (auto& parts : FParts) {
    std::vector<TDrawable*>& members = parts.Region->Members();
    std::vector<TDrawable*> kept;
    for (TDrawable* m : members) {
      // The divider is the first member each region is made with and belongs to the column, not to
      // a node.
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

void TGCTreeView::NodeLeaving(TGCTreeNode& node) {
  if (FClearing) return;
  // Drops every pointer the view holds to the leaving node, so that none is left dangling.
  if (FSelected == &node) FSelected = nullptr;
  if (FPressedNode == &node) {
    FPressedNode = nullptr;
    FInteraction.NodeGone();
  }
  const int row = node.FRow;
  if (row >= 0 && static_cast<size_t>(row) < FRows.size() && FRows[static_cast<size_t>(row)] == &node) {
    // Later rows move up one and are renumbered: removing row 3 of 10 gives rows 3 to 8 the
    // numbers 3 to 8.
    FRows.erase(FRows.begin() + row);
    FRowSpans.Erase(static_cast<size_t>(row));
    for (size_t i = static_cast<size_t>(row); i < FRows.size(); ++i) FRows[i]->FRow = static_cast<int>(i);
  }
  // A pending layout from this node would point at freed memory, so it becomes a full layout
  // instead.
  if (FPendingLayout == &node) FPendingAll = true;
  FBoxes.Release(node);
  TTreeNodeDrawables& d = node.FDrawables;
  for (size_t i = 0; i < d.Texts.size() && i < FParts.size(); ++i) RemoveRaw(*FParts[i].Region, d.Texts[i]);
  if (!FParts.empty() && d.ButtonGroup) RemoveRaw(*FParts[0].Region, d.ButtonGroup);
  // Empty drawables make PlaceDrawables return early for this node.
  d = TTreeNodeDrawables();
}

void TGCTreeView::NodeTextChanged(TGCTreeNode& node, int column, bool added) {
  TTreeNodeDrawables& d = node.FDrawables;
  if (added) {
    while (static_cast<int>(d.Texts.size()) < node.TextCount()) AddTextDrawable(node, static_cast<int>(d.Texts.size()));
  } else {
    d.Texts[static_cast<size_t>(column)]->SetText(node.FTexts[static_cast<size_t>(column)]);
  }
  // A hidden node's drawable still holds the new text, but it is neither formatted nor redrawn
  // until it shows.
  if (!node.FShown) return;
  FormatNode(&node);
  RequestRebuild();
}

void TGCTreeView::NodeShownChanged(TGCTreeNode& node, bool was) {
  const bool shown = node.FShown;
  // The selection is cleared only when a node goes from shown to hidden.
  if (!shown && was && FSelected == &node) {
    FSelected = nullptr;
    UpdateSelectionBar();
  }
  if (!shown) FBoxes.Release(node);
  TTreeNodeDrawables& d = node.FDrawables;
  for (TText* t : d.Texts) t->SetVisible(shown);
  d.ButtonGroup->SetVisible(shown && FShowButtons && node.HasChildren());
}

void TGCTreeView::NodeCollapsing(TGCTreeNode& node) {
  // A selection inside goes to the collapsing node.
  if (FSelected)
    for (TGCTreeNode* p = FSelected->FParent; p; p = p->FParent)
      if (p == &node) {
        SelectNode(&node);
        break;
      }
}

void TGCTreeView::NodeExpandedChanged(TGCTreeNode& node) {
  LayoutFrom(&node);
  OnExpandedChange(this, &node);
}

void TGCTreeView::NodeCheckedChanged(TGCTreeNode& node) {
  FBoxes.ShowChecked(node, node.FChecked);
  if (OnCheckBoxClick) OnCheckBoxClick(this, &node);
}

void TGCTreeView::CheckBoxClicked(TGCTreeNode& node, bool checked) {
  if (FClearing) return;
  // Stored straight in the node instead of through SetChecked, so the box is not synced again and
  // OnCheckBoxClick fires once per click.
  node.FChecked = checked;
  if (OnCheckBoxClick) OnCheckBoxClick(this, &node);
}

void TGCTreeView::SelectNode(TGCTreeNode* node) {
  EndRename();
  // A hidden root cannot be selected; selecting it clears the selection.
  if (node && node == FRoot.get() && !FShowRoot) node = nullptr;
  if (node == FSelected) return;
  TGCTreeNode* old = FSelected;
  FSelected = node;
  // Reformats the old node so that it loses the selected colours.
  if (old && old->FShown) FormatNode(old);
  if (node) {
    std::vector<TGCTreeNode*> ancestors;
    for (TGCTreeNode* p = node->FParent; p; p = p->FParent) ancestors.push_back(p);
    // Expands from the topmost ancestor down: each SetExpanded shows children only under a shown
    // parent, so expanding bottom-up would leave the lower levels hidden.
    for (auto at = ancestors.rbegin(); at != ancestors.rend(); ++at) (*at)->SetExpanded(true);
    if (node->FShown) FormatNode(node);
    // No scrolling during a drag, so the rows stay under the pointer.
    if (!Dragging()) ScrollIntoView(node);
  }
  UpdateSelectionBar();
  RequestRebuild();
  if (!Loading()) OnChange(this);
}

TGCTreeNode* TGCTreeView::FirstVisibleNode() const {
  const size_t row = FRowSpans.FirstBelow(ColumnRegion(0).ClipRectangle().GetPoint(0).Y);
  return row < FRows.size() ? FRows[row] : nullptr;
}

double TGCTreeView::ContentHeight() const { return FRowSpans.Height(); }

TGCTreeNode* TGCTreeView::NodeAtY(double y) const {
  // A negative row, from a Y outside every row, gives nothing.
  const int row = FRowSpans.RowAt(y);
  return row >= 0 && static_cast<size_t>(row) < FRows.size() ? FRows[static_cast<size_t>(row)] : nullptr;
}

void TGCTreeView::BeginUpdate() { ++FUpdateCount; }

void TGCTreeView::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored; nested updates lay out only when the
  // outermost one ends.
  if (FUpdateCount <= 0) return;
  if (--FUpdateCount > 0) return;
  const bool all = FPendingAll;
  TGCTreeNode* from = FPendingLayout;
  // The pending state is cleared before the layout runs, so the next update starts empty.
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
  return FColumns->Items(column)->Width();
}

double TGCTreeView::ColumnLeft(int column) const {
  // Sums the widths before the column and subtracts the horizontal scroll: widths 100 and 80 with
  // a position of 30 put column 2 at -30 + 100 + 80 = 150.
  double x = -HorizontalPosition();
  for (int i = 0; i < column; ++i) x += ColumnWidth(i);
  return x;
}

double TGCTreeView::HeaderHeight() const {
  // With a single column the header is hidden, so it takes no height.
  if (FParts.size() < 2) return 0;
  double h = HeightOf(FParts[0].Title);
  for (const auto& parts : FParts) h = std::max(h, HeightOf(parts.Title));
  return Scaled(4) + h + Scaled(4);
}

void TGCTreeView::ColumnsCounted(int count) {
  // Counts reported while the view itself is changing the columns are ignored, so SetColumnCount
  // does not call itself again.
  if (!FSettingColumns) SetColumnCount(count);
}

void TGCTreeView::ColumnTitleChanged(int) { RequestRebuild(); }

void TGCTreeView::ColumnWidthChanged(int index) {
  // While ResizeColumns sets every width, each change is ignored; a single layout follows at the
  // end.
  if (FSettingColumns || index < 0 || index >= ColumnCount()) return;
  LayoutColumns();
  LayoutAll();
  RequestRebuild();
}

void TGCTreeView::SetColumnCount(int count) {
  // At least one column: column 0 holds the node texts with their indents and triangles.
  count = std::max(1, count);
  if (count == ColumnCount()) return;
  FSettingColumns = true;
  while (FColumns->Count() < count) FColumns->Add();
  while (ColumnCount() < count) {
    const int i = ColumnCount();
    TColumnParts parts;
    auto region = std::make_unique<TGCColumnRegion>(FPainter, i);
    auto divider = std::make_unique<TLine>();
    divider->SetPenWidth(2);
    divider->SetPointCount(2);
    parts.Divider = divider.get();
    // The divider is each region's first member, and ClearNodes keeps it.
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
    // The nodes' texts of that column go; their drawables go with its region.
    ForEachNode(FRoot.get(), [column](TGCTreeNode& n) {
      // Each node's texts and drawable pointers are cut back to the remaining columns; the
      // drawables themselves are deleted with the region.
      if (n.FTexts.size() > column) n.FTexts.resize(column);
      if (n.FDrawables.Texts.size() > column) n.FDrawables.Texts.resize(column);
    });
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
    // Keeps every drawable other than the columns' regions and headers in its current order, then
    // appends all regions and after them all headers, so headers draw over rows.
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
  FColumns->Items(column)->SetWidth(width);
}

void TGCTreeView::LayoutColumns() {
  const int count = ColumnCount();
  // Headers and dividers show only when there are several columns.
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
    // A header runs from y 0 down to -hh, and the rows' region from -hh down to the client's
    // bottom at -ch.
    parts.Cell->SetCorners(l, 0, r, -hh);
    parts.Cell->InvalidateBounds();
    SetRectCorners(parts.Header->ClipRectangle(), l, 0, r, -hh);
    parts.Header->SetVisible(headers);
    parts.Header->InvalidateBounds();
    SetRectCorners(parts.Region->ClipRectangle(), l, -hh, r, -ch);
    parts.Divider->SetVisible(headers);
    const double pen = parts.Divider->PenWidth();
    // Inset by half the pen width, so the 2-pixel divider stays inside the column's right edge.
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

double TGCTreeView::NodeX(const TGCTreeNode& node) const {
  // Column left, plus 20 for the triangle when buttons show, plus the indent, plus 4: scale 1, no
  // scrolling, buttons on and level 1 give 0 + 20 + 20 + 4 = 44, and boxes add 16.
  double x = ColumnLeft(0) + Scaled(20) * (FShowButtons ? 1 : 0) + node.Indent() + Scaled(4);
  if (FCheckBoxes) x += CheckBoxSize();
  return x;
}

void TGCTreeView::PlaceTriangle(const TGCTreeNode& node, double top, double height) {
  // The triangle starts at the indent, in the 20-pixel slot that NodeX leaves free when buttons
  // show.
  const double h = height, bx = ColumnLeft(0) + node.Indent() + Scaled(4);
  TDoublePoint p[3];
  if (node.FExpanded) {
    // Expanded, h = 15: (bx, top-5), (bx+5, top-10), (bx+10, top-5), a V pointing down.
    p[0] = {bx, top - h / 3};
    p[1] = {bx + h / 3, top - 2 * h / 3};
    p[2] = {bx + 2 * h / 3, top - h / 3};
  } else {
    const double ym = top - h / 2;
    p[0] = {bx, ym + h / 3};
    p[1] = {bx + h / 3, ym};
    p[2] = {bx, ym - h / 3};
  }
  TLine* b = node.FDrawables.Button;
  bool same = true;
  for (int i = 0; i < 3; ++i) same = same && b->GetPoint(i).X == p[i].X && b->GetPoint(i).Y == p[i].Y;
  // Unchanged points keep the cached bounds of the line and of its group.
  if (same) return;
  for (int i = 0; i < 3; ++i) b->SetPointRaw(i, p[i].X, p[i].Y);
  b->InvalidateBounds();
  node.FDrawables.ButtonGroup->InvalidateBounds();
}

TTreeNodeDrawables& TGCTreeView::PlacedDrawables(const TGCTreeNode& node) {
  // Drawables are placed when they are read, so scrolling need not move every row's drawables.
  PlaceDrawables(node);
  return node.FDrawables;
}

void TGCTreeView::PlaceDrawables(const TGCTreeNode& node) {
  TTreeNodeDrawables& d = node.FDrawables;
  if (d.Texts.empty()) return;
  const bool button = node.FShown && FShowButtons && node.HasChildren();
  if (d.ButtonGroup->Visible() != button) d.ButtonGroup->SetVisible(button);
  const int row = node.FRow;
  // A node without a current row, or with a row whose span is not yet recorded, keeps its old
  // place; only the triangle's visibility is updated.
  if (row < 0 || static_cast<size_t>(row) >= FRows.size() || FRows[static_cast<size_t>(row)] != &node ||
      static_cast<size_t>(row) >= FRowSpans.Count())
    return;
  const double top = FRowSpans.Top(static_cast<size_t>(row));
  TText* first = d.Texts.front();
  PlaceText(first, NodeX(node), top);
  for (size_t c = 1; c < d.Texts.size() && c < FParts.size(); ++c)
    PlaceText(d.Texts[c], ColumnLeft(static_cast<int>(c)) + Scaled(4), top);
  if (button) PlaceTriangle(node, top, HeightOf(first));
}

void TGCTreeView::FormatNode(TGCTreeNode* node) {
  if (!node || !node->FShown) return;
  TTreeNodeDrawables& d = node->FDrawables;
  TText* first = d.Texts.front();
  // Only the size follows the view's font; the face and style of the first text, which
  // OnFormatNode may have changed, are kept.
  const double size = Font().Size();
  if (first->FontSize() != size) first->SetFontSize(size);
  for (size_t c = 1; c < d.Texts.size() && c < FParts.size(); ++c) {
    TText* t = d.Texts[c];
    // Copied before OnFormatNode runs, so a style the handler gives the first text reaches the
    // other columns at the node's next format.
    t->SetTextFont(first->FontName(), first->Weight(), first->StrikeOut(), first->Underline(), first->Italic(),
                   first->FontSize());
    t->SetVisible(true);
  }
  PlaceDrawables(*node);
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
  FRowSpans.Clear();
  LayoutFrom(FRoot.get());
}

// Scrolling down raises the rows: with a header of 23 and a position of 100, the first row's top
// is at 77, above the region's top at -23.
double TGCTreeView::FirstRowTop() const { return -HeaderHeight() + VerticalPosition(); }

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
  // A hidden node with no row whose first child is hidden as well adds no rows, so only the scroll
  // bars and the drawing are refreshed.
  if (!node->FShown && node->FRow < 0 && (!node->HasChildren() || !node->Child(0)->FShown)) {
    // Nothing of it shows: the rows stay as they are.
    UpdateScrollBars();
    RequestRebuild();
    return;
  }
  TGCTreeNode* prev = PrevShown(node);
  size_t rowCount = 0;
  double top = FirstRowTop();
  if (prev && prev->FRow >= 0 && static_cast<size_t>(prev->FRow) < FRows.size() &&
      FRows[static_cast<size_t>(prev->FRow)] == prev) {
    rowCount = static_cast<size_t>(prev->FRow) + 1;
    // Rows up to the predecessor stay; the next starts 4 scaled pixels below its bottom: a row
    // with its top at -23 and a height of 16 ends at -39, and the next starts at -43.
    top = FRowSpans.Bottom(static_cast<size_t>(prev->FRow)) - Scaled(4);
  } else if (prev) {
    // The rows before are not known: lay out everything.
    FRows.clear();
    // With a predecessor whose row is stale, nothing before can be trusted, so every row is laid
    // out again from the root.
    node = FRoot.get();
  }
  // Rows past the kept ones lose their numbers, because the loop below may leave out nodes that
  // have gone.
  for (size_t i = rowCount; i < FRows.size(); ++i) FRows[i]->FRow = -1;
  FRows.resize(rowCount);
  FRowSpans.Truncate(rowCount);
  if (rowCount == 0) FContentRight = 0;
  const size_t lastColumn = FParts.size() - 1;
  // Runs from the node to the end of the tree, not only through its subtree, because every later
  // row moves.
  for (TGCTreeNode* n = node; n;) {
    if (!n->FShown) {
      // A hidden root's children show; below any other hidden node nothing.
      if (n->HasChildren() && n->Child(0)->FShown) {
        n = n->Child(0);
        continue;
      }
      n = n->AfterSubtree();
      continue;
    }
    const TText* first = n->FDrawables.Texts.front();
    const size_t row = FRows.size();
    n->FRow = static_cast<int>(row);
    FRows.push_back(n);
    FRowSpans.Append(top, HeightOf(first));
    FormatNode(n);
    // Formatting may have changed the text's height.
    if (HeightOf(first) != FRowSpans.Top(row) - FRowSpans.Bottom(row)) {
      FRowSpans.Truncate(row);
      FRowSpans.Append(top, HeightOf(first));
      PlaceDrawables(*n);
    }
    const TText* lastText = lastColumn < n->FDrawables.Texts.size() ? n->FDrawables.Texts[lastColumn] : first;
    // The widest right edge of the last column's texts feeds the scroll bars' content width.
    FContentRight = std::max(FContentRight, RightOf(lastText));
    top = FRowSpans.Bottom(row) - Scaled(4);
    n = n->FExpanded && n->HasChildren() ? n->Child(0) : n->AfterSubtree();
  }
  UpdateSelectionBar();
  UpdateScrollBars();
  SyncCheckBoxes();
  RequestRebuild();
}

void TGCTreeView::UpdateSelectionBar() {
  TGCTreeNode* node = FSelected;
  if (!node || !node->FShown || node->FDrawables.Texts.empty()) {
    FSelectionBar->SetVisible(false);
    return;
  }
  const TText* t = PlacedDrawables(*node).Texts.front();
  const double top = TopOf(t) + 2, bottom = BottomOf(t) - 2;
  double left, right;
  // Spans the whole width when there are several columns or texts, otherwise hugs the text: an
  // empty text at x 44 gives a bar from 42 to 49, at least 3 pixels plus a margin of 2.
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
  if (!node || !node->FShown || !VerticalBar()) return;
  const TText* t = PlacedDrawables(*node).Texts.front();
  const TDrawable& clip = ColumnRegion(0).ClipRectangle();
  // Point 0 of the clip rectangle is its top and point 2 its bottom.
  const double regionTop = clip.GetPoint(0).Y, regionBottom = clip.GetPoint(2).Y;
  TGCScrollBar* bar = VerticalBar();
  // A text below the region raises the position by the overhang: a bottom at -215 against a region
  // bottom of -200 scrolls by 15.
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
  // The content: from the top of the scrolled content (the rows start at the
  // position) to the last row, as wide as the widest text of the last column.
  int contentWidth = 0, contentHeight = 0;
  if (!FRows.empty() && !FRowSpans.Empty()) {
    const size_t last = FParts.size() - 1;
    const double h = HorizontalPosition();
    // The widest text, kept by the layout.
    double right = FContentRight;
    // Several columns reach to the end of the last; one column is as wide as
    // its texts (its width follows the client area).
    if (FParts.size() > 1) right = std::max(right, ColumnLeft(static_cast<int>(last)) + ColumnWidth(static_cast<int>(last)));
    const double bottom = FRowSpans.Bottom(FRowSpans.Count() - 1);
    // Adds the horizontal position back, because right was measured in scrolled coordinates.
    contentWidth = static_cast<int>(std::ceil(right + h));
    // From the scrolled top to the last row's bottom: a position of 50 and a bottom at -450 give
    // 500.
    contentHeight = static_cast<int>(std::ceil(VerticalPosition() - bottom));
  }
  SetUpScrollBars(contentWidth, contentHeight);
}

int TGCTreeView::CheckBoxSize() const { return Scaled(16); }

void TGCTreeView::SyncCheckBoxes() {
  if (FClearing) return;
  if (!FCheckBoxes) {
    FBoxes.ReleaseAll();
    return;
  }
  const double ch = ClientRect().Bottom - ClientRect().Top;
  const int size = CheckBoxSize();
  // The rows on the page (and a box's height beyond its edges).
  const TTreeRows::TBand band = FRowSpans.Band(size, -ch - size);
  std::vector<TTreeCheckBoxPool::TPlace> page;
  for (size_t row = band.First; row < band.End && row < FRows.size(); ++row) {
    TGCTreeNode* n = FRows[row];
    // The box sits in the slot NodeX added before the text; its top is the row's top in client
    // coordinates, with Y pointing down.
    page.push_back({n, static_cast<int>(std::lround(NodeX(*n) - Scaled(4) - size)),
                    static_cast<int>(std::lround(-FRowSpans.Top(row))), n->FChecked});
  }
  FBoxes.Sync(page, size);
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
    // The rows' drawables follow when they are drawn or read; the regions'
    // bounds are their clip rectangles, which stay.
    FRowSpans.Scroll(delta);
    SyncCheckBoxes();
    UpdateSelectionBar();
    RequestRepaint();
  } else {
    // A horizontal scroll moves every column's left edge, so columns and rows are laid out anew.
    LayoutColumns();
    LayoutAll();
    SyncCheckBoxes();
  }
}

void TGCTreeView::SetBounds(int left, int top, int width, int height) {
  const int oldWidth = Width(), oldHeight = Height();
  TGCCustomPanel::SetBounds(left, top, width, height);
  // Columns are resized before the layout below, which uses the new widths.
  if (Width() != oldWidth) ResizeColumns(oldWidth);
  if (Width() != oldWidth || Height() != oldHeight) {
    LayoutColumns();
    SyncCheckBoxes();
  }
}

void TGCTreeView::ResizeColumns(int oldWidth) {
  // The widths change together: one layout at the end.
  FSettingColumns = true;
  if (ColumnCount() == 1) {
    double content = 0;
    for (const TGCTreeNode* n : FRows) {
      const TText* t = n->FDrawables.Texts.front();
      // The widest shown row, from the column's left to the end of its first text.
      content = std::max(content, NodeX(*n) + (RightOf(t) - LeftOf(t)) - ColumnLeft(0));
    }
    const double client = ClientRect().Right - ClientRect().Left;
    // A single column fills the client area, or more when some row is wider.
    FColumns->Items(0)->SetWidth(std::max(client, content));
  } else {
    // Several columns keep their proportions: going from 400 to 600 pixels multiplies each width
    // by 1.5, so 100 becomes 150.
    const double factor = oldWidth > 0 ? static_cast<double>(Width()) / oldWidth : 1.0;
    for (int i = 0; i < FColumns->Count(); ++i) FColumns->Items(i)->SetWidth(FColumns->Items(i)->Width() * factor);
  }
  FSettingColumns = false;
  LayoutColumns();
  LayoutAll();
}

// ---- Properties.

void TGCTreeView::SetCheckBoxes(bool value) {
  if (value == FCheckBoxes) return;
  FCheckBoxes = value;
  if (!value) {
    FBoxes.ReleaseAll();
    // Turning boxes off also frees the spare boxes held for later rows.
    FBoxes.FreeSpare();
  }
  // NodeX moves every text by the box size, so all rows are laid out again.
  LayoutAll();
  SyncCheckBoxes();
}

void TGCTreeView::SetShowButtons(bool value) {
  if (value == FShowButtons) return;
  FShowButtons = value;
  // Each node's triangle follows when its drawables are placed.
  LayoutAll();
}

void TGCTreeView::SetShowRoot(bool value) {
  if (value == FShowRoot) return;
  FShowRoot = value;
  if (FRoot) {
    if (!value) {
      if (FSelected == FRoot.get()) SelectNode(nullptr);
      // The root must be expanded and hidden, and its children shown by hand, because hiding a
      // node hides its children too.
      FRoot->FExpanded = true;
      FRoot->SetNodeVisible(false);
      FRoot->SetChildrenVisible(true);
    } else {
      // Showing the root shows its children again, as the root is still expanded.
      FRoot->SetNodeVisible(true);
    }
  }
  LayoutAll();
}

// ---- Rename in place.

bool TGCTreeView::Renaming() const { return FEditor && FEditor->Visible(); }

// The editor's focus counts as the tree's, so a rename does not look like a loss of focus.
bool TGCTreeView::HasFocus() const { return Focused() || (FEditor && FEditor->HasFocus()); }

void TGCTreeView::BeginRename() {
  if (!FSelected || !FSelected->FShown || !FEditor) return;
  bool allow = true;
  // OnEditing may clear the flag to refuse the rename.
  if (OnEditing) OnEditing(this, allow);
  if (!allow) return;
  const TText* t = PlacedDrawables(*FSelected).Texts.front();
  const int left = static_cast<int>(std::lround(LeftOf(t))) - 2;
  // The text's Y is flipped into client coordinates; the editor is 2 pixels larger on each side.
  const int top = static_cast<int>(std::lround(-TopOf(t))) - 2;
  // The editor is at least 50 pixels wide, even for an empty text.
  const int width = std::max(50, static_cast<int>(std::lround(RightOf(t) - LeftOf(t))) + 4);
  const int height = std::max(FEditor->Height(), static_cast<int>(std::lround(HeightOf(t))) + 6);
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
  // Hidden first, so that a re-entry through OnExit or WM_KILLFOCUS returns at the check above.
  FEditor->SetVisible(false);
  std::u16string text = FEditor->Text();
  if (OnEdited) OnEdited(this, text);
  // Stored through the node, which notifies the view only when the text differs.
  if (FSelected) FSelected->SetNodeText(0, text);
  if (hadFocus && HandleAllocated() && IsWindowVisible(Handle())) ::SetFocus(Handle());
  // The new text may change the row's width or height, so rows are laid out from the node onward.
  LayoutFrom(FSelected ? FSelected : FRoot.get());
  RequestRebuild();
}

void TGCTreeView::EditorKeyDown(uint16_t& key) {
  if (key == VK_RETURN) {
    // Zero marks the key as handled, so the editor does not act on it as well.
    key = 0;
    EndRename();
  } else if (key == VK_ESCAPE) {
    key = 0;
    // Escape puts the old text back before ending, so OnEdited still fires, with the old text.
    if (FSelected) FEditor->SetText(FSelected->NodeText(0));
    EndRename();
  }
}

void TGCTreeView::RenameTimerFired() {
  FRenameTimer->SetEnabled(false);
  // The rename begins only while the interaction still wants it; a double click or a new press can
  // withdraw it.
  if (FInteraction.RenameDue()) BeginRename();
}

// ---- Keys.

void TGCTreeView::KeyDown(uint16_t& key, TShiftState shift) {
  switch (key) {
    case VK_DOWN:
      if (FSelected)
        if (TGCTreeNode* next = FSelected->NextVisibleNode()) SelectNode(next);
      // Arrow keys are consumed even when there is nowhere to go.
      key = 0;
      return;
    case VK_UP:
      if (FSelected)
        if (TGCTreeNode* prev = FSelected->PrevVisibleNode()) SelectNode(prev);
      key = 0;
      return;
    case VK_LEFT:
      if (FSelected) {
        // Left collapses an expanded node, otherwise moves to a shown parent; a hidden root is
        // never selected.
        if (FSelected->Expanded() && FSelected->HasChildren())
          FSelected->SetExpanded(false);
        else if (FSelected->FParent && FSelected->FParent->FShown)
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
  // The pointer's place decides the divider under it.
  EditPointerMove(shift, x, y);
  bool onText = false, selected = false;
  if (FInteraction.Divider() < 0)
    if (TGCTreeNode* node = NodeAtY(y)) {
      const TTreeNodeDrawables& d = PlacedDrawables(*node);
      const TText* first = d.Texts.front();
      const double bx = ColumnLeft(0) + node->Indent() + Scaled(4);
      // The triangle's hit area runs from 4 pixels before it to one text height past its start.
      const bool onButton = FShowButtons && node->HasChildren() && x >= bx - Scaled(4) && x <= bx + HeightOf(first);
      if (onButton) {
        node->SetExpanded(!node->Expanded());
      } else if (x >= LeftOf(first) && x <= RightOf(d.Texts.back())) {
        onText = true;
        selected = node == FSelected;
        FPressedNode = node;
        // Stops the panel from panning with this press; WndProc strips the button from later
        // moves.
        FPanCancelled = true;
      }
    }
  // A press on the text of a node that was already selected, in an editable tree, can lead to a
  // rename.
  FInteraction.Press(Now(), GetDoubleClickTime(), onText, selected, !FReadOnly, x, y);
}

void TGCTreeView::EditPointerMove(TShiftState, double x, double y) {
  switch (FInteraction.Move(x, y)) {
    case TTreeInteraction::TMove::Hover: {
      const int divider = DividerNear(x);
      FInteraction.Hover(divider);
      SetCursor(divider >= 0 ? crSizeWE : crDefault);
      return;
    }
    case TTreeInteraction::TMove::Resize: {
      const int divider = FInteraction.Divider();
      // The column's new width is the distance from its left edge to the pointer.
      SetColumnWidth(divider, x - ColumnLeft(divider));
      SetCursor(crSizeWE);
      return;
    }
    case TTreeInteraction::TMove::StartDrag:
      // A drag takes the pressed node as the selection before the first drag-over.
      SelectNode(FPressedNode);
      FInteraction.BeginDrag();
      [[fallthrough]];
    case TTreeInteraction::TMove::Drag:
      if (OnDragOver) {
        SetCursor(crHandPoint);
        OnDragOver(this, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(-y)));
        if (FSelected) {
          // The handler may change the selection; the dragged node follows it.
          FPressedNode = FSelected;
        } else {
          // The handler left nothing to drag.
          FInteraction.CancelDrag();
          FPressedNode = nullptr;
          SetCursor(crDefault);
          OnEndDrag(this, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(-y)));
        }
      }
      return;
    case TTreeInteraction::TMove::Nothing:
      return;
  }
}

void TGCTreeView::EditPointerUp(TMouseButton button, TShiftState, double x, double y) {
  if (button != TMouseButton::mbLeft) return;
  // Only a press that still holds its node (no drag away, no resize) counts as a click.
  TGCTreeNode* node = FInteraction.HoldsNode() ? FPressedNode : nullptr;
  FPressedNode = nullptr;
  // The click selects while the press still counts (no scroll after a drag).
  if (node) {
    SelectNode(node);
    OnItemClick(this);
  }
  const TTreeInteraction::TState ended = FInteraction.Release();
  if (node && ended == TTreeInteraction::TState::PendingRename) {
    FRenameTimer->SetInterval(GetDoubleClickTime());
    // Disabling and then enabling the timer starts the wait anew from this release.
    FRenameTimer->SetEnabled(false);
    FRenameTimer->SetEnabled(true);
  }
  if (node && ended == TTreeInteraction::TState::Dragging) {
    SetCursor(crDefault);
    OnEndDrag(this, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(-y)));
  }
  if (ended == TTreeInteraction::TState::Resizing) SetCursor(crDefault);
}

void TGCTreeView::DblClick() {
  // A double click stops a pending rename before it can start.
  if (FInteraction.RenameWaiting()) FRenameTimer->SetEnabled(false);
  FInteraction.DoubleClick(Now());
  if (FSelected && FSelected->HasChildren()) FSelected->SetExpanded(!FSelected->Expanded());
  TGCCustomPanel::DblClick();
}

void TGCTreeView::WndProc(TMessage& message) {
  // A press on a node pans nothing: the panel sees the moves of that press
  // without the button.
  if (message.Msg == WM_LBUTTONDOWN) FPanCancelled = false;
  if (message.Msg == WM_MOUSEMOVE && FPanCancelled) message.WParam &= ~static_cast<WPARAM>(MK_LBUTTON);
  if (message.Msg == WM_KILLFOCUS) {
    // The window that receives the focus; focus passing to the editor keeps the rename going.
    const HWND to = reinterpret_cast<HWND>(message.WParam);
    const bool toEditor = FEditor && FEditor->HandleAllocated() &&
                          (to == FEditor->Handle() || (FEditor->InnerHandle() && to == FEditor->InnerHandle()));
    TGCCustomPanel::WndProc(message);
    // Not while destroying, because the editor and its events may already be gone.
    if (!toEditor && !HasState(csDestroying)) EndRename();
    return;
  }
  if (message.Msg == CM_FONTCHANGED) {
    TGCCustomPanel::WndProc(message);
    // Only each node's first text takes the font; FormatNode copies it to the other columns during
    // the layout below.
    ForEachNode(FRoot.get(), [this](TGCTreeNode& n) { n.FDrawables.Texts.front()->AssignFromFont(Font(), false); });
    LayoutColumns();
    LayoutAll();
    return;
  }
  TGCCustomPanel::WndProc(message);
}
