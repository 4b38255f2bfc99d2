// The toolkit's tree and list control: nodes with one text per column, an
// expand/collapse triangle, optional check boxes, columns with headers and
// draggable dividers, a selection bar, keyboard navigation, rename in place
// by a slow second click and dragging of nodes. The content scrolls with the
// panel's toolkit scroll bars.
//
// The tree is made of these units:
//   TGCTreeNode           the nodes: texts, shown, expanded and checked
//                         state, children (ForEachNode walks them);
//   TGCColumns/TGCColumn  the columns' titles and widths;
//   TTreeRows             the shown nodes' rows: y to row and back, and the
//                         vertical scroll as one shift of every row;
//   TTreeRowPainter and TGCColumnRegion   the painting of the rows of a page;
//   TTreeCheckBoxPool     the check boxes of the rows on the page;
//   TTreeInteraction      press, drag, resize and rename by a slow click.
// The tree itself ties them together: it lays the shown nodes out in rows,
// keeps each node's drawables (a cache in the column regions) in line with
// the node and its row, and fires the events.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TGCColumnRegion.h"
#include "TGCColumns.h"
#include "TGCCustomPanel.h"
#include "TGCTreeNode.h"
#include "treeview/TreeCheckBoxPool.h"
#include "treeview/TreeInteraction.h"
#include "treeview/TreeNodeHost.h"
#include "treeview/TreeRowPainter.h"
#include "treeview/TreeRows.h"

class TGCEdit;
class TLine;
class TRectangle;
class TText;
class TTimer;

using TGCTreeViewNodeEvent = TEvent<TGCTreeView*, TGCTreeNode*>;
// Sender, AllowEdit.
using TGCTreeViewEditingEvent = TEvent<TGCTreeView*, bool&>;
// Sender, NewText (the handler may change it).
using TGCTreeViewEditedEvent = TEvent<TGCTreeView*, std::u16string&>;
// Sender, X, Y (pixels of the control).
using TGCDragEvent = TEvent<TGCControl*, int, int>;

// The colouring of one node: its texts take crSelectedText when the node is
// selected, else the given colour (crListText for clNone); the triangle's pen
// crTreeButtonEdge. True when a stored colour changed.
bool ApplyGCTreeNodeColors(TGCTreeNode& node, TColor colour);

class TGCTreeView : public TGCCustomPanel, private TTreeNodeHost, private TGCColumnsObserver {
public:
  explicit TGCTreeView(TComponent* owner);
  ~TGCTreeView() override;
  VELTRIM_CLASS_INFO_DECL()

  // ---- Nodes.
  // The first node added is the root; any other goes under the parent (the
  // root when none).
  TGCTreeNode* AddNode(TGCTreeNode* parent, const std::u16string& text);
  // Frees every node.
  void ClearNodes();
  TGCTreeNode* Root() const { return FRoot.get(); }
  TGCTreeNode* Selected() const { return FSelected; }
  void SelectNode(TGCTreeNode* node);
  // The first shown node whose text reaches below the top of the first
  // column's visible region.
  TGCTreeNode* FirstVisibleNode() const;
  // The height of the rows, from the first row's top to the last's bottom.
  double ContentHeight() const;
  // The shown nodes in display order.
  const std::vector<TGCTreeNode*>& Rows() const { return FRows; }
  // The shown node whose first text spans this world y, or none.
  TGCTreeNode* NodeAtY(double y) const;
  // Additions between BeginUpdate and EndUpdate lay out once, at the end.
  void BeginUpdate();
  void EndUpdate();

  // ---- Columns.
  int ColumnCount() const { return static_cast<int>(FParts.size()); }
  void SetColumnCount(int count);
  double ColumnWidth(int column) const;
  double ColumnLeft(int column) const;
  void SetColumnWidth(int column, double width);
  TGCColumns& Columns() { return *FColumns; }
  void SetColumns(const TGCColumns& columns) { FColumns->Assign(columns); }
  double HeaderHeight() const;
  TGCColumnRegion& ColumnRegion(int column) const { return *FParts.at(static_cast<size_t>(column)).Region; }
  TLine& Divider(int column) const { return *FParts.at(static_cast<size_t>(column)).Divider; }
  TRectRegion& HeaderRegion(int column) const { return *FParts.at(static_cast<size_t>(column)).Header; }
  TRectangle& HeaderCell(int column) const { return *FParts.at(static_cast<size_t>(column)).Cell; }
  TText& HeaderTitle(int column) const { return *FParts.at(static_cast<size_t>(column)).Title; }
  TRectangle& SelectionBar() const { return *FSelectionBar; }

  // ---- Properties.
  bool CheckBoxes() const { return FCheckBoxes; }
  void SetCheckBoxes(bool value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool ShowButtons() const { return FShowButtons; }
  void SetShowButtons(bool value);
  bool ShowRoot() const { return FShowRoot; }
  void SetShowRoot(bool value);
  bool Dragging() const { return FInteraction.State() == TTreeInteraction::TState::Dragging; }

  // ---- Layout and formatting.
  void LayoutFrom(TGCTreeNode* node);
  void LayoutAll();
  void FormatNode(TGCTreeNode* node);
  void ScrollIntoView(TGCTreeNode* node);
  // The vertical and horizontal scroll positions (0 without a bar).
  double VerticalPosition() const;
  double HorizontalPosition() const;

  // ---- Rename in place.
  void BeginRename();
  void EndRename();
  bool Renaming() const;
  TGCEdit& Editor() const { return *FEditor; }
  // The tree or its rename editor has the focus.
  bool HasFocus() const override;

  // ---- The control.
  void BuildDrawables() override;
  void UpdateScrollBars() override;
  void ScrollChildren(TGCScrollBar* sender, double delta) override;
  void SetBounds(int left, int top, int width, int height) override;
  void EditPointerDown(TMouseButton button, TShiftState shift, double x, double y) override;
  void EditPointerMove(TShiftState shift, double x, double y) override;
  void EditPointerUp(TMouseButton button, TShiftState shift, double x, double y) override;
  void DblClick() override;
  void WndProc(TMessage& message) override;
  // Down/Up/Left/Right as the tree's navigation; other keys as any control.
  void KeyDown(uint16_t& key, TShiftState shift) override;

  // The tree's rename timer (interval: the double-click time): it runs from
  // the release of a slow second click to the start of the rename.
  TTimer& RenameTimer() const { return *FRenameTimer; }
  // Where the press times are read from (milliseconds; the system's tick
  // count unless a test gives its own clock).
  std::function<uint32_t()> Clock;

  TGCTreeViewNodeEvent OnFormatNode;
  TNotifyEvent OnChange;
  TGCTreeViewNodeEvent OnCheckBoxClick;
  TGCTreeViewEditingEvent OnEditing;
  TGCTreeViewEditedEvent OnEdited;
  TGCDragEvent OnDragOver;
  TGCDragEvent OnEndDrag;
  TNotifyEvent OnItemClick;
  // A node was expanded or collapsed (by the user or by code).
  TGCTreeViewNodeEvent OnExpandedChange;

private:
  struct TColumnParts {
    TGCColumnRegion* Region = nullptr;
    TLine* Divider = nullptr;
    TRectRegion* Header = nullptr;
    TRectangle* Cell = nullptr;
    TText* Title = nullptr;
  };

  // TTreeNodeHost.
  TGCTreeView& HostView() override { return *this; }
  bool HostShowsRoot() const override { return FShowRoot; }
  int HostColumnCount() const override { return ColumnCount(); }
  const std::vector<TGCTreeNode*>& HostRows() const override { return FRows; }
  TTreeNodeDrawables& PlacedDrawables(const TGCTreeNode& node) override;
  TGCCheckBox* CheckBoxOf(const TGCTreeNode& node) const override { return FBoxes.BoxOf(node); }
  void NodeTextChanged(TGCTreeNode& node, int column, bool added) override;
  void NodeShownChanged(TGCTreeNode& node, bool was) override;
  void NodeCollapsing(TGCTreeNode& node) override;
  void NodeExpandedChanged(TGCTreeNode& node) override;
  void NodeCheckedChanged(TGCTreeNode& node) override;
  void NodeLeaving(TGCTreeNode& node) override;
  // TGCColumnsObserver.
  void ColumnsCounted(int count) override;
  void ColumnTitleChanged(int index) override;
  void ColumnWidthChanged(int index) override;
  double ColumnsOrigin() const override { return -HorizontalPosition(); }

  // The node's drawables: made with the node, a text added per column.
  void MakeDrawables(TGCTreeNode& node);
  void AddTextDrawable(TGCTreeNode& node, int column);
  // Puts the node's drawables on its row (when it has one) and shows its
  // triangle as the node's state asks.
  void PlaceDrawables(const TGCTreeNode& node);
  void PlaceTriangle(const TGCTreeNode& node, double top, double height);
  void LayoutColumns();
  void UpdateSelectionBar();
  double NodeX(const TGCTreeNode& node) const;
  double FirstRowTop() const;
  // Gives every row on the page a check box at its place and takes the
  // others' back.
  void SyncCheckBoxes();
  int CheckBoxSize() const;
  void ResizeColumns(int oldWidth);
  void CheckBoxClicked(TGCTreeNode& node, bool checked);
  void RenameTimerFired();
  void EditorKeyDown(uint16_t& key);
  int DividerNear(double x) const;
  uint32_t Now() const;

  bool FReadOnly = true;
  bool FShowRoot = true;
  bool FShowButtons = true;
  bool FCheckBoxes = false;
  std::vector<TColumnParts> FParts;
  TRectangle* FSelectionBar = nullptr;
  std::unique_ptr<TGCColumns> FColumns;
  TGCEdit* FEditor = nullptr;
  std::unique_ptr<TGCTreeNode> FRoot;
  TGCTreeNode* FSelected = nullptr;
  // The shown nodes in display order, and their rows' places.
  std::vector<TGCTreeNode*> FRows;
  TTreeRows FRowSpans;
  TTreeRowPainter FPainter{FRowSpans, FRows, *this};
  TTreeCheckBoxPool FBoxes;
  // The right end of the widest text of the last column among the rows.
  double FContentRight = 0;
  int FUpdateCount = 0;
  TGCTreeNode* FPendingLayout = nullptr;
  bool FPendingAll = false;
  // The tree is setting the columns itself (their notices are its own).
  bool FSettingColumns = false;
  // The nodes are being freed all at once.
  bool FClearing = false;
  // Interaction.
  TTreeInteraction FInteraction;
  // The node held by the pointer while FInteraction.HoldsNode().
  TGCTreeNode* FPressedNode = nullptr;
  std::unique_ptr<TTimer> FRenameTimer;
  // A press on a node pans nothing: the moves of that press reach the panel
  // without the button.
  bool FPanCancelled = false;
};
