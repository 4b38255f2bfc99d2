// A menu item: caption, hint, checked and enabled state, visibility,
// sub-items and a click event. Items belong to a popup menu's tree and are
// shown as a system menu.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "TComponent.h"
#include "TEvent.h"

class TPopupMenu;

class TMenuItem : public TComponent {
public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;
  VELTRIM_CLASS_INFO_DECL()

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption) { FCaption = caption; }
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& hint) { FHint = hint; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool value) { FChecked = value; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value) { FEnabled = value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool value) { FVisible = value; }
  bool Default() const { return FDefault; }
  void SetDefault(bool value) { FDefault = value; }
  bool RadioItem() const { return FRadioItem; }
  void SetRadioItem(bool value) { FRadioItem = value; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value) { FImageIndex = value; }
  // A caption of "-" makes a separator.
  bool IsLine() const { return FCaption == "-"; }

  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int index) const { return FItems.at(static_cast<size_t>(index)); }
  TMenuItem* Parent() const { return FParent; }
  // Adding or inserting an item under itself or under one of its own
  // sub-items does nothing.
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  void Remove(TMenuItem* item);
  int IndexOf(const TMenuItem* item) const;
  // The popup menu at the root of the tree, or none.
  TPopupMenu* GetParentMenu() const;

  virtual void Click() { OnClick(this); }
  TNotifyEvent OnClick;

  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* parent) override;
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

  // Appends the visible items to a system menu; command identifiers count
  // up from nextId, and each item's identifier is recorded in `ids`.
  void AppendTo(HMENU menu, unsigned& nextId, std::vector<std::pair<unsigned, TMenuItem*>>& ids) const;

private:
  std::string FCaption, FHint;
  bool FChecked = false, FEnabled = true, FVisible = true, FDefault = false, FRadioItem = false;
  int FImageIndex = -1;
  std::vector<TMenuItem*> FItems;
  TMenuItem* FParent = nullptr;
  TPopupMenu* FMenu = nullptr;  // set on a popup menu's root item

  friend class TPopupMenu;
};
