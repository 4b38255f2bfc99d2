// The combo box: an edit box with a list of items, a down-arrow button and a
// drop-down list (a tree view in list mode on a popup window). The text
// counts as a choice only when it equals an item (without regard to case;
// the item's spelling is then put in) or is empty: OnChange fires for
// those, not for other texts.
#pragma once

#include <string>
#include <vector>

#include "TGCEdit.h"
#include "classlib/TForm.h"

class TGCArrowButton;
class TGCPopupForm;
class TGCTreeNode;
class TGCTreeView;

enum class TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TGCComboBox : public TGCEdit {
public:
  explicit TGCComboBox(TComponent* owner);
  ~TGCComboBox() override;
  VELTRIM_CLASS_INFO_DECL()

  // ---- Properties.
  int DropDownMaxHeight() const { return FDropDownMaxHeight; }
  void SetDropDownMaxHeight(int value) { FDropDownMaxHeight = value; }
  int DropDownWidth() const { return FDropDownWidth; }
  void SetDropDownWidth(int value) { FDropDownWidth = value; }
  bool FocusToPrevious() const { return FFocusToPrevious; }
  void SetFocusToPrevious(bool value) { FFocusToPrevious = value; }
  const std::vector<std::u16string>& Items() const { return FItems; }
  // Copies the items (the list follows: ItemsChanged).
  virtual void SetItems(const std::vector<std::u16string>& items);
  void AddItem(const std::u16string& item);
  // The index of the item equal to the text (without regard to case), -1
  // when none.
  virtual int GetItemIndex() const;
  int ItemIndex() const { return GetItemIndex(); }
  // The text becomes the item (empty outside the list) with no OnChange and
  // no move of the list's selection.
  virtual void SetItemIndex(int index);
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle style);

  // ---- Parts.
  TGCArrowButton& ArrowButton() const { return *FArrow; }
  TGCPopupForm& DropDownWindow() const { return *FDropDown; }
  TGCTreeView& List() const { return *FList; }
  bool DroppedDown() const;

  // ---- Operations.
  virtual void ItemsChanged();
  virtual void ListItemClicked(TObject* sender);
  virtual void ListSelectionChanged(TObject* sender);
  // Opens the drop-down below the control (see the class comment of the
  // popup); left open when it is open already, closed then when there are
  // no items. The focus goes to the inner window.
  virtual void DropDown();
  // Closes the drop-down (OnClose fires through its close).
  void CloseDropDown();

  bool HasFocus() const override;
  void BuildDrawables() override;
  void DoChange() override;
  LRESULT InnerWndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void WndProc(TMessage& message) override;
  bool MouseWheelStep(bool down, bool underPointer) override;
  // With the focus inside: the window before the combo box when
  // FocusToPrevious (and one was saved), else the focus stays.
  HWND PopupFocusReturn(HWND focus) override;

  // The drop-down closed.
  TNotifyEvent OnClose;

protected:
  bool KeepsSavedFocusFrom(HWND from) override;
  bool OwnsWindow(HWND window) const override;
  void InnerKeyDown(uint16_t& key, TShiftState shift) override;

private:
  void CloseUp(TObject* sender, TCloseAction& action);
  void ArrowWndProc(TMessage& message);
  int IndexOf(const std::u16string& text) const;
  TGCTreeNode* ItemNode(int index) const;
  int ListContentHeight() const;

  TComboBoxStyle FStyle = TComboBoxStyle::csDropDown;
  std::vector<std::u16string> FItems;
  TGCArrowButton* FArrow = nullptr;
  std::function<void(TMessage&)> FArrowWindowProc;
  TGCPopupForm* FDropDown = nullptr;
  TGCTreeView* FList = nullptr;
  int FDropDownMaxHeight = 300;
  int FDropDownWidth = 0;
  bool FFocusToPrevious = false;
};

// Registers the edit box, the combo box and the popup window for component
// streams (layouts name them by class). Called at run time, once the class
// library's own class information exists; more than once is harmless.
void RegisterGCEditClasses();
