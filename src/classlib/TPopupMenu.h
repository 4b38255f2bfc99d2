// A popup menu: a tree of items shown as a system popup menu at a screen
// point; a chosen item's click event runs after the menu closed.
#pragma once

#include "TComponent.h"
#include "TEvent.h"
#include "TMenuItem.h"

enum class TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TComponent {
public:
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;
  VELTRIM_CLASS_INFO_DECL()

  // The invisible root item whose sub-items are the menu.
  TMenuItem& Items() { return *FItems; }
  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool value) { FAutoPopup = value; }
  TPopupAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TPopupAlignment value) { FAlignment = value; }
  // The control whose context menu request opened the menu.
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* component) { FPopupComponent = component; }

  // Shows the menu at the screen point and waits until it closes; the
  // chosen item (if any) is clicked and returned.
  virtual TMenuItem* Popup(int x, int y);
  // The system menu of the open popup, while it is shown.
  HMENU Handle() const { return FHandle; }

  TNotifyEvent OnPopup;

  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

private:
  TMenuItem* FItems;
  bool FAutoPopup = true;
  TPopupAlignment FAlignment = TPopupAlignment::paLeft;
  TComponent* FPopupComponent = nullptr;
  HMENU FHandle = nullptr;
};
