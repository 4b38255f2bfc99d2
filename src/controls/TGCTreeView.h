// The toolkit's tree and list control: nodes with one text per column, an
// expand/collapse triangle, optional check boxes, columns with headers and
// draggable dividers, a selection bar, keyboard navigation, rename in place
// by a slow second click and dragging of nodes. The content scrolls with the
// panel's toolkit scroll bars.
//
// Every node's drawables live in the tree's column regions (one clipping
// region per column), so the tree paints like any toolkit control. A region
// draws only the rows that meet its clip rectangle: the tree keeps its
// visible nodes in display order (Rows) with their texts placed top to
// bottom, so the rows of a page are found by a binary search and a render
// costs the same with ten or ten thousand nodes. A vertical scroll moves no
// drawable at once: the tree keeps the distance scrolled, and each node's
// drawables catch up with it when they are drawn or read (Text), so a page
// scroll costs the same with ten or ten thousand rows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TGCCustomPanel.h"
#include "graphics/drawables/TRegion.h"

class TDrawableGroup;
class TGCCheckBox;
class TGCEdit;
class TGCTreeNode;
class TGCTreeView;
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

// ---- A node.
class TGCTreeNode : public TObject {
public:
  ~TGCTreeNode() override;

  TGCTreeView& Tree() const { return FTree; }
  TGCTreeNode* Parent() const { return FParent; }
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool value);
  // Shown in the tree (every ancestor expanded, the root shown or not).
  bool NodeVisible() const;
  void SetNodeVisible(bool value);

  // The texts, one per column (the first made with the node), at their
  // place for the tree's scroll position.
  int TextCount() const { return static_cast<int>(FTexts.size()); }
  TText* Text(int column) const;
  std::u16string NodeText(int column = 0) const;
  void SetNodeText(int column, const std::u16string& text);

  // The group of the triangle (a line of three points).
  TDrawableGroup& ButtonGroup() const {
    CatchUp();
    return *FButtonGroup;
  }
  TLine& Button() const {
    CatchUp();
    return *FButton;
  }
  // The check box that shows the node's check state while its row is on
  // the page (the tree keeps one box per row of the page), or none.
  TGCCheckBox* CheckBox() const { return FCheckBox; }
  // The check state (kept with the node; the box shows it). Setting it fires
  // OnCheckBoxClick as a click on the box does.
  bool Checked() const { return FChecked; }
  void SetChecked(bool value);

  int ChildCount() const { return static_cast<int>(FChildren.size()); }
  TGCTreeNode* Child(int index) const { return FChildren.at(static_cast<size_t>(index)).get(); }
  bool HasChildren() const { return !FChildren.empty(); }

  // Display order: the first child, else the next sibling, else the next
  // sibling of the nearest ancestor that has one.
  TGCTreeNode* NextNode() const;
  // The previous sibling's last descendant, else the parent.
  TGCTreeNode* PrevNode() const;
  // The same among the visible nodes.
  TGCTreeNode* NextVisibleNode() const;
  TGCTreeNode* PrevVisibleNode() const;
  TGCTreeNode* LastDescendant() const;
  int Index() const;
  // Ancestors (one less without ShowRoot).
  int Level() const;
  double Indent() const;

  // The position of the node among the rows (valid while it is shown).
  int Row() const { return FRow; }

private:
  friend class TGCTreeView;
  friend class TGCColumnRegion;
  TGCTreeNode(TGCTreeView& tree, TGCTreeNode* parent);
  void SetChildrenVisible(bool value);
  // Moves the node's drawables by the distance the tree scrolled since
  // they were last placed.
  void CatchUp() const;
  // Where the first text's top and bottom are for the tree's scroll
  // position (whether or not the drawables caught up yet).
  double RowTop() const;
  double RowBottom() const;

  TGCTreeView& FTree;
  bool FExpanded = false;
  TGCTreeNode* FParent;
  std::vector<TText*> FTexts;          // owned by the column regions
  TDrawableGroup* FButtonGroup = nullptr;  // owned by the first region
  TLine* FButton = nullptr;
  std::vector<std::unique_ptr<TGCTreeNode>> FChildren;
  TGCCheckBox* FCheckBox = nullptr;
  bool FChecked = false;
  int FRow = -1;
  // The tree's scrolled distance when the drawables were last placed.
  mutable double FPlacedShift = 0;
};

// ---- Columns.
class TGCColumns;

class TGCColumn : public TPersistent {
public:
  explicit TGCColumn(TGCColumns* owner = nullptr) : FOwner(owner) {}
  VELTRIM_CLASS_INFO_DECL()

  // The title.
  const std::u16string& Text() const { return FText; }
  void SetText(const std::u16string& text);
  double Width() const { return FWidth; }
  void SetWidth(double width);
  // The x of the column region's start.
  double Left() const;
  int Index() const;

private:
  friend class TGCTreeView;
  friend class TGCColumns;
  TGCColumns* FOwner;
  std::u16string FText;
  double FWidth = 100;
};

class TGCColumns : public TPersistent {
public:
  explicit TGCColumns(TGCTreeView* tree = nullptr) : FTree(tree) {}
  VELTRIM_CLASS_INFO_DECL()

  int Count() const { return static_cast<int>(FItems.size()); }
  TGCColumn* Items(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
  // Adding or deleting an item sets the tree's column count to the count.
  TGCColumn* Add();
  void Delete(int index);
  void Clear();
  void Assign(const TGCColumns& source);
  TGCTreeView* Tree() const { return FTree; }

private:
  friend class TGCTreeView;
  friend class TGCColumn;
  TGCTreeView* FTree;
  std::vector<std::unique_ptr<TGCColumn>> FItems;
};

// ---- The clipping region of one column: draws only the rows in its clip.
class TGCColumnRegion : public TRectRegion {
public:
  TGCColumnRegion(TGCTreeView& tree, int column) : FTree(&tree), FColumn(column) {}
  void Draw(TLayout& layout, bool withShadow) override;
  void SetColumn(int column) { FColumn = column; }
  int Column() const { return FColumn; }
  // The tree is gone (the region is being freed with the control).
  void Detach() { FTree = nullptr; }

private:
  TGCTreeView* FTree;
  int FColumn;
};

// The colouring of one node: its texts take crSelectedText when the node is
// selected, else the given colour (crListText for clNone); the triangle's pen
// crTreeButtonEdge. True when a stored colour changed.
bool ApplyGCTreeNodeColors(TGCTreeNode& node, TColor colour);

class TGCTreeView : public TGCCustomPanel {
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
  // The height of the visible drawables of the first column region.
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
  bool Dragging() const { return FDragging; }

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

  // The process-wide rename timer (interval: the double-click time).
  static TTimer& RenameTimer();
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
  friend class TGCTreeNode;
  friend class TGCColumnRegion;
  friend class TGCColumns;
  friend class TGCColumn;
  struct TColumnParts {
    TGCColumnRegion* Region = nullptr;
    TLine* Divider = nullptr;
    TRectRegion* Header = nullptr;
    TRectangle* Cell = nullptr;
    TText* Title = nullptr;
  };
  enum class TState { Idle, Pressed, PendingRename, Dragging };

  void LayoutColumns();
  void UpdateSelectionBar();
  void PlaceTriangle(TGCTreeNode* node);
  double NodeX(const TGCTreeNode* node) const;
  double StartTop(TGCTreeNode* node) const;
  // Gives every row on the page a check box at its place (from the pool of
  // boxes of rows that left the page) and takes the others' back.
  void SyncCheckBoxes();
  void ReleaseCheckBox(TGCTreeNode* node);
  int CheckBoxSize() const;
  void MoveContentVertically(double dy);
  // The node's drawables placed for the present scroll position from here.
  void MarkPlaced(TGCTreeNode* node) const;
  void ResizeColumns(int oldWidth);
  void CheckBoxClicked(TObject* sender);
  void RenameTimerFired();
  void EditorKeyDown(uint16_t& key);
  void NodeLeaving(TGCTreeNode* node);
  int DividerNear(double x) const;
  // Ends the panning of the panel that a press on a node began.
  void CancelPan();
  uint32_t Now() const;

  bool FReadOnly = true;
  bool FShowRoot = true;
  bool FShowButtons = true;
  bool FCheckBoxes = false;
  bool FDragging = false;
  std::vector<TColumnParts> FParts;
  TRectangle* FSelectionBar = nullptr;
  std::unique_ptr<TGCColumns> FColumns;
  TGCEdit* FEditor = nullptr;
  std::unique_ptr<TGCTreeNode> FRoot;
  TGCTreeNode* FSelected = nullptr;
  std::vector<TGCTreeNode*> FRows;
  // Nodes whose check boxes were put on the screen by the last sync.
  std::vector<TGCTreeNode*> FPlacedBoxes;
  // The vertical distance scrolled: a node's drawables are placed for the
  // value in its FPlacedShift and move by the difference when they catch up.
  double FShift = 0;
  // Boxes of no row, hidden, for the next rows that come on the page.
  std::vector<TGCCheckBox*> FBoxPool;
  bool FBinding = false;
  // The right end of the widest text of the last column among the rows.
  double FContentRight = 0;
  int FUpdateCount = 0;
  TGCTreeNode* FPendingLayout = nullptr;
  bool FPendingAll = false;
  int FLastWidth = 0;
  bool FSettingColumns = false;
  // Interaction.
  TState FState = TState::Idle;
  TGCTreeNode* FPressedNode = nullptr;
  int FPressedDivider = -1;
  uint32_t FLastPress = 0;
  bool FAnyPress = false;
  bool FClearing = false;
  bool FPanCancelled = false;
  double FPressX = 0;
  double FPressY = 0;
};
