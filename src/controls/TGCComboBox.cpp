/*
 * Builds the combo box on the edit box: an arrow button whose window procedure is wrapped by
 * ArrowWndProc, and a popup form holding a tree view in list mode whose hidden root has one child
 * node per item. ItemsChanged copies FItems into the nodes. A list click or selection change
 * writes the node's text into the edit, and DoChange maps the text back to an item, selects its
 * node and fires OnChange. DropDown sizes the popup to the list's content, capped by the scaled
 * maximum height. The key, mouse-wheel, focus and hover handling all go through the same open and
 * close paths.
 */
#include "TGCComboBox.h"

#include <algorithm>
#include <cmath>

#include "GCColors.h"
#include "TGCArrowButton.h"
#include "TGCPopupForm.h"
#include "TGCScrollBar.h"
#include "TGCTreeView.h"
#include "common/Win32Text.h"
#include "core/Exception.h"

namespace {

// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& StyleNames() {
  // The order follows TComboBoxStyle, so an index read from a stream maps straight onto the enum;
  // the setter accepts only 0 to 4.
  static const std::vector<std::string> names = {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed",
                                             "csOwnerDrawVariable"};
  return names;
}

bool SameIgnoringCase(const std::u16string& a, const std::u16string& b) {
  // The lengths are passed explicitly, so no terminator is needed; case is ignored under the
  // user's locale.
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, W(a), static_cast<int>(a.size()), W(b),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}

bool Inside(HWND container, HWND window) {
  // True for the container itself or any window below it; a null handle on either side gives
  // false.
  return container && window && (window == container || IsChild(container, window));
}

}  // namespace

VELTRIM_CLASS_INFO_IMPL(TGCComboBox, TGCEdit, [](TPublisher<TGCComboBox>& p) {
  // Stream values are 64-bit: each is clamped before it is narrowed to int.
  p.Int("DropDownMaxHeight", [](TGCComboBox& c) { return c.DropDownMaxHeight(); },
        [](TGCComboBox& c, int64_t v) { c.SetDropDownMaxHeight(static_cast<int>(std::clamp<int64_t>(v, 0, 100000))); },
        300);
  p.Int("DropDownWidth", [](TGCComboBox& c) { return c.DropDownWidth(); },
        [](TGCComboBox& c, int64_t v) { c.SetDropDownWidth(static_cast<int>(std::clamp<int64_t>(v, -1, 100000))); },
        0);
  p.Bool("FocusToPrevious", [](TGCComboBox& c) { return c.FocusToPrevious(); },
         [](TGCComboBox& c, int64_t v) { c.SetFocusToPrevious(v != 0); }, false);
  // The items travel in streams as ANSI lines and are converted one by one each way.
  p.Strings("Items",
            [](TGCComboBox& c) {
              std::vector<std::string> lines;
              for (const std::u16string& item : c.Items()) lines.push_back(WideToAnsi(item));
              return lines;
            },
            [](TGCComboBox& c, const std::vector<std::string>& lines) {
              std::vector<std::u16string> items;
              for (const std::string& line : lines) items.push_back(AnsiToWide(line));
              c.SetItems(items);
            });
  // Not written to streams, since the index is always derived from the text.
  p.Int("ItemIndex", [](TGCComboBox& c) { return c.ItemIndex(); },
        [](TGCComboBox& c, int64_t v) { c.SetItemIndex(static_cast<int>(std::clamp<int64_t>(v, -1, 1 << 30))); })
      .Stored = [](TObject*) { return false; };
  p.Enum("Style", StyleNames(), [](TGCComboBox& c) { return static_cast<int>(c.Style()); },
         [](TGCComboBox& c, int64_t v) {
           // Any value outside 0 to 4 is ignored, which leaves the style as it was.
           if (v >= 0 && v <= 4) c.SetStyle(static_cast<TComboBoxStyle>(v));
         },
         0);
  p.Event("OnClose", &TGCComboBox::OnClose);
})

void RegisterGCEditClasses() {
  TGCEdit::StaticClass();
  TGCComboBox::StaticClass();
  TGCPopupForm::StaticClass();
}

TGCComboBox::TGCComboBox(TComponent* owner) : TGCEdit(owner) {
  FArrow = new TGCArrowButton(this);
  FArrow->SetKind(TGCArrowKind::akDown);
  FArrow->SetBorders(bkTop | bkRight | bkBottom);
  FArrow->SetParent(this);
  // The original window procedure is saved before it is replaced, so ArrowWndProc can hand every
  // message it does not handle back to it.
  FArrow->OnClick = [this](TObject*) { DropDown(); };
  FArrowWindowProc = FArrow->WindowProc;
  FArrow->WindowProc = [this](TMessage& m) { ArrowWndProc(m); };
  FDropDown = TGCPopupForm::CreatePopup(this);
  FList = new TGCTreeView(FDropDown);
  FList->SetShowRoot(false);
  FList->SetShowButtons(false);
  FList->SetParent(FDropDown);
  FList->SetAlign(TAlign::alClient);
  // The items are this root's children, so item i is root child i (see ItemNode).
  FList->AddNode(nullptr, u"");  // the hidden root of the items
  FList->OnItemClick = [this](TObject* sender) { ListItemClicked(sender); };
  FList->OnChange = [this](TObject* sender) { ListSelectionChanged(sender); };
  // Keys in the list are the list's own: nothing of the combo box's handler
  // applies to them.
  FList->OnKeyDown = [](TObject*, uint16_t&, TShiftState) {};
  // OnClose is attached here and again on each DropDown.
  FDropDown->OnClose = [this](TObject* sender, TCloseAction& action) { CloseUp(sender, action); };
}

// The callbacks are cleared first, so events raised by the popup and list while they go do not
// call into a combo box being destroyed.
TGCComboBox::~TGCComboBox() {
  if (FDropDown) {
    FDropDown->OnClose = nullptr;
    FList->OnChange = nullptr;
    FList->OnItemClick = nullptr;
  }
  // The arrow gets its own window procedure back.
  if (FArrow) FArrow->WindowProc = FArrowWindowProc;
}

// ---- Items.

int TGCComboBox::IndexOf(const std::u16string& text) const {
  // The first match wins, so of two items differing only in case the earlier one is always chosen.
  for (size_t i = 0; i < FItems.size(); ++i)
    if (SameIgnoringCase(FItems[i], text)) return static_cast<int>(i);
  return -1;
}

TGCTreeNode* TGCComboBox::ItemNode(int index) const {
  TGCTreeNode* root = FList->Root();
  // Returns null for an index outside the root's children, hidden nodes included.
  if (!root || index < 0 || index >= root->ChildCount()) return nullptr;
  return root->Child(index);
}

void TGCComboBox::SetItems(const std::vector<std::u16string>& items) {
  FItems = items;
  ItemsChanged();
}

void TGCComboBox::AddItem(const std::u16string& item) {
  FItems.push_back(item);
  ItemsChanged();
}

int TGCComboBox::ListContentHeight() const { return static_cast<int>(std::ceil(FList->ContentHeight())); }

// Nodes are reused in place: with 5 nodes and 3 items, nodes 0 to 2 take the new texts and are
// shown, and nodes 3 and 4 stay but are hidden.
void TGCComboBox::ItemsChanged() {
  FList->BeginUpdate();
  TGCTreeNode* root = FList->Root();
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (static_cast<int>(i) < root->ChildCount()) {
      TGCTreeNode* node = root->Child(static_cast<int>(i));
      node->SetNodeText(0, FItems[i]);
      node->SetNodeVisible(true);
    } else {
      FList->AddNode(root, FItems[i]);
    }
  }
  // Nodes beyond the items are kept, hidden.
  for (int i = static_cast<int>(FItems.size()); i < root->ChildCount(); ++i) root->Child(i)->SetNodeVisible(false);
  FList->EndUpdate();
  // Between them, the three calls lay out the rows and rebuild the list's drawables for the new
  // nodes before any height is measured.
  FList->LayoutAll();
  FList->RequestRebuild();
  if (DroppedDown()) {
    // An open drop-down is resized to the new content, still capped by the scaled maximum height.
    const int h = std::min(ListContentHeight(), Scaled(FDropDownMaxHeight));
    FDropDown->SetBounds(FDropDown->Left(), FDropDown->Top(), FDropDown->Width(), h);
  }
}

int TGCComboBox::GetItemIndex() const { return IndexOf(Text()); }

void TGCComboBox::SetItemIndex(int index) {
  // FChangeAttached is false while SetText runs and is set back to true whether SetText returns or
  // throws.
  FChangeAttached = false;
  try {
    SetText(index >= 0 && index < static_cast<int>(FItems.size()) ? FItems[static_cast<size_t>(index)] : u"");
  } catch (...) {
    // Catches all and rethrows: the state is restored for every error, which goes on to the caller.
    FChangeAttached = true;
    throw;
  }
  FChangeAttached = true;
}

void TGCComboBox::SetStyle(TComboBoxStyle style) {
  if (style == FStyle) return;
  FStyle = style;
  // Every style except csDropDown makes the text read-only, so the text can then be changed only
  // through the list.
  SetReadOnly(style != TComboBoxStyle::csDropDown);
}

// ---- The text.

void TGCComboBox::DoChange() {
  // With items {"Red"}: "red" finds index 0 but differs, so "Red" is written back and this method
  // runs again; "Red" then selects node 0 and fires OnChange; "blue" returns without either; an
  // empty text fires OnChange with no selection.
  const std::u16string text = Text();
  const int index = IndexOf(text);
  if (!text.empty() && index < 0) return;
  if (index >= 0 && text != FItems[static_cast<size_t>(index)]) {
    // The item's own spelling; its change runs these steps again.
    SetText(FItems[static_cast<size_t>(index)]);
    return;
  }
  if (index >= 0) FList->SelectNode(ItemNode(index));
  if (!Loading()) OnChange(this);
}

// ---- The drop-down.

bool TGCComboBox::DroppedDown() const { return FDropDown && FDropDown->Visible(); }

void TGCComboBox::DropDown() {
  if (DroppedDown()) {
    // An open drop-down with no items left is closed.
    if (FItems.empty()) CloseDropDown();
    return;
  }
  // A DropDownWidth of 0 or -1 gives the control's own width.
  const int width = FDropDownWidth > 0 ? Scaled(FDropDownWidth) : Width();
  const int maxHeight = Scaled(FDropDownMaxHeight);
  // Placed first at content height so the list lays itself out at its real width.
  FDropDown->PlacePopup(this, -1, -1, std::min(ListContentHeight(), maxHeight), width);
  // The list built for that size shows whether it needs a horizontal bar.
  FList->Validate();
  FList->UpdateScrollBars();
  // With content 120, a visible bar 17 high and maximum 300, the height becomes 137; content of
  // 290 with the same bar is capped at 300.
  int height = std::min(ListContentHeight(), maxHeight);
  if (TGCScrollBar* bar = FList->HorizontalBar(); bar && bar->Visible())
    height = std::min(ListContentHeight() + bar->Height(), maxHeight);
  FDropDown->SetColor(GCColors[crMenuFill]);
  // OnClose is attached again each time, so the popup always reports its close to CloseUp.
  FDropDown->OnClose = [this](TObject* sender, TCloseAction& action) { CloseUp(sender, action); };
  FDropDown->ShowPopupFor(this, -1, -1, height, width);
  if (TGCTreeNode* selected = FList->Selected()) FList->ScrollIntoView(selected);
  // The focus goes to the inner edit window, so keys keep arriving through InnerKeyDown while the
  // list shows.
  if (InnerHandle()) ::SetFocus(InnerHandle());
}

void TGCComboBox::CloseDropDown() {
  if (DroppedDown()) FDropDown->Close();
}

void TGCComboBox::CloseUp(TObject*, TCloseAction&) {
  // The popup is hidden before OnClose fires, so handlers see DroppedDown() as false.
  FDropDown->Hide();
  OnClose(this);
}

void TGCComboBox::ListItemClicked(TObject*) {
  // Closed first, then the clicked node's text is written into the edit and selected whole.
  CloseDropDown();
  if (TGCTreeNode* node = FList->Selected()) SetText(node->NodeText(0));
  SelectAll();
}

void TGCComboBox::ListSelectionChanged(TObject*) {
  if (TGCTreeNode* node = FList->Selected()) SetText(node->NodeText(0));
}

// ---- Keys.

void TGCComboBox::InnerKeyDown(uint16_t& key, TShiftState) {
  // Up and Down open the list and move its selection one row. With no selection they take the
  // first row; at either end the selection stays. Setting key to 0 keeps the base handler from
  // seeing them.
  switch (key) {
    case VK_UP:
    case VK_DOWN: {
      DropDown();
      const std::vector<TGCTreeNode*>& rows = FList->Rows();
      TGCTreeNode* selected = FList->Selected();
      TGCTreeNode* next = nullptr;
      if (!selected) {
        if (!rows.empty()) next = rows.front();
      } else {
        const int row = selected->Row();
        // A selected node that is not among the rows (row -1) moves nowhere.
        const int to = key == VK_DOWN ? row + 1 : row - 1;
        if (row >= 0 && to >= 0 && to < static_cast<int>(rows.size())) next = rows[static_cast<size_t>(to)];
      }
      if (next) FList->SelectNode(next);
      key = 0;
      return;
    }
    case VK_RETURN:
    case VK_ESCAPE:
      if (DroppedDown()) {
        if (key == VK_RETURN) {
          // Enter takes the list's selection into the text; Escape only closes.
          if (TGCTreeNode* node = FList->Selected()) SetText(node->NodeText(0));
          SelectAll();
        }
        CloseDropDown();
      } else if (FFocusToPrevious) {
        RestoreSavedFocus();
      }
      key = 0;
      return;
    default:
      return;
  }
}

LRESULT TGCComboBox::InnerWndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The base edit handles the message first; the drop-down opens only after it.
  const LRESULT result = TGCEdit::InnerWndProc(msg, wParam, lParam);
  // Without editing, a click on the text opens the list.
  if (msg == WM_LBUTTONUP && FStyle != TComboBoxStyle::csDropDown && !HasState(csDestroying)) DropDown();
  return result;
}

// ---- Focus.

bool TGCComboBox::HasFocus() const {
  if (TGCEdit::HasFocus()) return true;
  // The arrow button's focus counts as the combo box's own.
  return FArrow && FArrow->HandleAllocated() && GetFocus() == FArrow->Handle();
}

bool TGCComboBox::OwnsWindow(HWND window) const {
  if (TGCEdit::OwnsWindow(window)) return true;
  if (FArrow && FArrow->HandleAllocated() && window == FArrow->Handle()) return true;
  return FDropDown && FDropDown->HandleAllocated() && Inside(FDropDown->Handle(), window);
}

// Returns true for focus arriving from the arrow, the combo box, its inner window or the popup, so
// RecordSavedFocus keeps the window saved earlier instead of one of these. The arrow's own saved
// window, when it has one, is taken over.
bool TGCComboBox::KeepsSavedFocusFrom(HWND from) {
  if (FArrow && FArrow->HandleAllocated() && from == FArrow->Handle()) {
    if (FArrow->SavedFocus().Saved()) SetSavedFocus(FArrow->SavedFocus());
    return true;
  }
  if (from == Handle() || (InnerHandle() && from == InnerHandle())) return true;
  return FDropDown && FDropDown->HandleAllocated() && Inside(FDropDown->Handle(), from);
}

// ---- Building and messages.

void TGCComboBox::BuildDrawables() {
  TGCEdit::BuildDrawables();
  // The arrow takes a scaled 15 pixels at the right edge.
  const int arrowWidth = Scaled(15);
  FArrow->SetBounds(Width() - arrowWidth, 0, arrowWidth, Height());
  if (HWND inner = InnerHandle()) {
    RECT r{};
    GetWindowRect(inner, &r);
    // The inner window keeps its height and fills the rest inside a 1-pixel inset: a width of 100
    // with a 15-pixel arrow gives 100 - 15 - 2 = 83, never below 0.
    MoveWindow(inner, 1, 1, std::max(0, Width() - arrowWidth - 1 - 1), r.bottom - r.top, TRUE);
  }
}

void TGCComboBox::WndProc(TMessage& message) {
  // Answered here, before the base procedure sees the message.
  if (message.Msg == WM_GCISDROPPEDDOWN) {
    message.Result = DroppedDown() ? 1 : 0;
    return;
  }
  TGCEdit::WndProc(message);
  // The popup's font size follows the control's, so the list's rows match the edit's text.
  if (message.Msg == CM_FONTCHANGED && FDropDown && !HasState(csDestroying)) FDropDown->Font().SetSize(Font().Size());
}

void TGCComboBox::ArrowWndProc(TMessage& message) {
  // A rectangle widened by 20 pixels on each side: for left 100 and right 200, x from 80 to 219
  // counts as inside.
  const auto within20 = [](const RECT& r, int x, int y) {
    return x >= r.left - 20 && x < r.right + 20 && y >= r.top - 20 && y < r.bottom + 20;
  };
  const auto screenRect = [](TWinControl& c) {
    RECT r{};
    if (c.HandleAllocated()) GetWindowRect(c.Handle(), &r);
    return r;
  };
  switch (message.Msg) {
    case WM_GCDROPDOWNHOVER: {
      const int x = static_cast<int>(message.WParam), y = static_cast<int>(message.LParam);
      if (DroppedDown()) {
        // Hovering with the list open keeps it open while the pointer stays within 20 pixels of
        // the popup or the combo box; farther away closes it and gives 0. Near the arrow it opens
        // the list.
        if (!within20(screenRect(*FDropDown), x, y) && !within20(screenRect(*this), x, y)) {
          CloseDropDown();
          message.Result = 0;
        } else {
          message.Result = 1;
        }
      } else if (within20(screenRect(*FArrow), x, y)) {
        DropDown();
        message.Result = 1;
      } else {
        message.Result = 0;
      }
      return;
    }
    case WM_GCCLOSEDROPDOWN:
      CloseDropDown();
      message.Result = 0;
      return;
    default:
      break;
  }
  // Every other message goes to the arrow's own window procedure.
  if (FArrowWindowProc) FArrowWindowProc(message);
}

bool TGCComboBox::MouseWheelStep(bool down, bool underPointer) {
  if (!underPointer) return false;
  // From a text that is in no item (index -1) a step down gives item 0, and a step up gives -2,
  // which changes nothing. OnChange is fired here because SetItemIndex fires none.
  const int index = GetItemIndex() + (down ? 1 : -1);
  if (index >= 0 && index < static_cast<int>(FItems.size())) {
    SetItemIndex(index);
    if (!Loading()) OnChange(this);
  }
  // The wheel is taken even at either end of the list, so it never scrolls an outer control past
  // the combo box.
  return true;
}

HWND TGCComboBox::PopupFocusReturn(HWND focus) {
  // A focus outside the combo box is left to the base rules.
  if (!HandleAllocated() || !Inside(Handle(), focus)) return TGCEdit::PopupFocusReturn(focus);
  return FocusToPrevious() && SavedFocus().Saved() ? SavedFocus().Window : focus;
}
