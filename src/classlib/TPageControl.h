// A page control on the system's tab control: its pages (TTabSheet) are
// child controls of which the active one is shown in the display area.
#pragma once

#include <vector>

#include "TWinControl.h"

class TPageControl;

// A page of a TPageControl. It belongs to at most one control at a time, and the friend
// declarations let both sides keep the link.
class TTabSheet : public TWinControl {
public:
  explicit TTabSheet(TComponent* owner);
  ~TTabSheet() override;
  VELTRIM_CLASS_INFO_DECL()

  TPageControl* PageControl() const { return FPageControl; }
  void SetPageControl(TPageControl* control);
  int PageIndex() const;
  void SetParentComponent(TComponent* parent) override;

private:
  // Changed by SetPageControl, and cleared directly by the page control's destructor.
  TPageControl* FPageControl = nullptr;
  friend class TPageControl;
};

class TPageControl : public TWinControl {
public:
  explicit TPageControl(TComponent* owner);
  ~TPageControl() override;
  VELTRIM_CLASS_INFO_DECL()

  int PageCount() const { return static_cast<int>(FPages.size()); }
  // at() throws std::out_of_range for an index outside 0..PageCount()-1.
  TTabSheet* Pages(int index) const { return FPages.at(static_cast<size_t>(index)); }
  TTabSheet* ActivePage() const { return FActivePage; }
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const;
  void SetActivePageIndex(int index);

  void WndProc(TMessage& message) override;
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateHandleDone() override;
  void AlignControls(TControl* control, TRect& rect) override;

private:
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);
  void UpdateTabs();

  // Pages in tab order. They are not owned: each sheet removes itself when it is destroyed.
  std::vector<TTabSheet*> FPages;
  // Either null or one of FPages; it is the only page made visible.
  TTabSheet* FActivePage = nullptr;
  friend class TTabSheet;
};
