/*
 * Keeps a page control's tab sheets in step with the system tab control. A sheet joins through
 * SetPageControl, which parents it and calls InsertPage; leaving calls RemovePage. FPages holds
 * the tab order, and UpdateTabs rebuilds every tab from it whenever a handle exists. SetActivePage
 * shows one sheet and hides the one before it, and a selection change in the tab control arrives
 * as CN_NOTIFY and goes back through SetActivePageIndex.
 */
#include "TPageControl.h"

#include <commctrl.h>

#include <algorithm>

#include "common/Win32Text.h"

VELTRIM_CLASS_INFO_IMPL(TTabSheet, TWinControl, nullptr)

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
  // Sheets accept child controls and start hidden; only the active page is made visible.
  FControlStyle |= csAcceptsControls;
  SetVisible(false);
}

// Leaving the page control on destruction takes the sheet out of FPages, so the control keeps no
// pointer to it.
TTabSheet::~TTabSheet() { SetPageControl(nullptr); }

void TTabSheet::SetPageControl(TPageControl* control) {
  if (control == FPageControl) return;
  // The sheet is removed before its parent changes and inserted after, so InsertPage sees it
  // already parented.
  if (FPageControl) FPageControl->RemovePage(this);
  FPageControl = control;
  SetParent(control);
  if (control) control->InsertPage(this);
}

int TTabSheet::PageIndex() const {
  if (!FPageControl) return -1;
  auto& pages = FPageControl->FPages;
  return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

// When streaming gives a page control as the parent, the sheet joins it as a page, not only as a
// child window.
void TTabSheet::SetParentComponent(TComponent* parent) {
  if (auto* pages = dynamic_cast<TPageControl*>(parent))
    SetPageControl(pages);
  else
    TWinControl::SetParentComponent(parent);
}

namespace {
const std::vector<std::string> NoNames;
}

VELTRIM_CLASS_INFO_IMPL(TPageControl, TWinControl, [](TPublisher<TPageControl>& p) {
  p.Component<TTabSheet>("ActivePage", [](TPageControl& c) { return c.ActivePage(); }, [](TPageControl& c, TTabSheet* page) { c.SetActivePage(page); });
})

TPageControl::TPageControl(TComponent* owner) : TWinControl(owner) {
  // Registers the system tab control classes before a handle can be made.
  INITCOMMONCONTROLSEX init{sizeof(init), ICC_TAB_CLASSES};
  InitCommonControlsEx(&init);
  SetTabStop(true);
}

TPageControl::~TPageControl() {
  // csDestroying stops RemovePage from choosing a new active page or rebuilding tabs. Each sheet
  // is unlinked by clearing its FPageControl directly, so destroying it later does not call back
  // into this control.
  SetState(csDestroying, true);
  std::vector<TTabSheet*> pages = FPages;
  for (TTabSheet* page : pages) page->FPageControl = nullptr;
  FPages.clear();
}

void TPageControl::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.WinClassName = u"SysTabControl32";
  params.SystemClass = true;
}

void TPageControl::CreateHandleDone() { UpdateTabs(); }

void TPageControl::UpdateTabs() {
  if (!HandleAllocated()) return;
  // Every change rebuilds all tabs. It deletes them, inserts one per page in FPages order, then
  // selects the active index, which is -1 for none.
  SendMessageW(FHandle, TCM_DELETEALLITEMS, 0, 0);
  for (size_t i = 0; i < FPages.size(); ++i) {
    std::u16string caption = AnsiToWide(FPages[i]->Caption());
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = W(caption.data());
    SendMessageW(FHandle, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
  SendMessageW(FHandle, TCM_SETCURSEL, ActivePageIndex(), 0);
  Realign();
}

void TPageControl::InsertPage(TTabSheet* page) {
  FPages.push_back(page);
  // The first page added becomes active.
  if (!FActivePage) SetActivePage(page);
  UpdateTabs();
}

void TPageControl::RemovePage(TTabSheet* page) {
  FPages.erase(std::remove(FPages.begin(), FPages.end(), page), FPages.end());
  if (FActivePage == page) {
    FActivePage = nullptr;
    // When the active page leaves, the first remaining page becomes active. For example, removing
    // page 0 of three activates what was page 1.
    if (!FPages.empty() && !HasState(csDestroying)) SetActivePage(FPages.front());
  }
  if (!HasState(csDestroying)) UpdateTabs();
}

int TPageControl::ActivePageIndex() const {
  auto it = std::find(FPages.begin(), FPages.end(), FActivePage);
  return it == FPages.end() ? -1 : static_cast<int>(it - FPages.begin());
}

void TPageControl::SetActivePageIndex(int index) {
  if (index >= 0 && index < PageCount()) SetActivePage(FPages[static_cast<size_t>(index)]);
}

void TPageControl::SetActivePage(TTabSheet* page) {
  // A page of another control is ignored. The new page is shown before the old one is hidden.
  if (page && page->PageControl() != this) return;
  if (page == FActivePage) return;
  TTabSheet* old = FActivePage;
  FActivePage = page;
  if (page) page->SetVisible(true);
  if (old) old->SetVisible(false);
  if (HandleAllocated()) SendMessageW(FHandle, TCM_SETCURSEL, ActivePageIndex(), 0);
}

void TPageControl::AlignControls(TControl* control, TRect& rect) {
  // TCM_ADJUSTRECT with FALSE shrinks the rectangle to the display area below the tabs; without a
  // handle, 24 pixels are kept for the tab row. Every page gets the whole display area, hidden
  // pages too.
  RECT display{rect.Left, rect.Top, rect.Right, rect.Bottom};
  if (HandleAllocated())
    SendMessageW(FHandle, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
  else
    display.top += 24;
  for (TTabSheet* page : FPages) {
    PlaceAligned(*page, display.left, display.top, display.right - display.left, display.bottom - display.top);
  }
  TRect inner{display.left, display.top, display.right, display.bottom};
  (void)control;
  (void)inner;
}

void TPageControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  // Only pages owned by root are reported, so streaming writes just the pages that root owns.
  for (TTabSheet* page : FPages)
    if (page->Owner() == root) proc(page);
}

void TPageControl::WndProc(TMessage& m) {
  if (m.Msg == CN_NOTIFY) {
    auto* header = reinterpret_cast<NMHDR*>(m.LParam);
    // The control's selection goes through SetActivePageIndex, which ignores out-of-range values
    // such as -1.
    if (header->code == TCN_SELCHANGE) {
      const int index = static_cast<int>(SendMessageW(FHandle, TCM_GETCURSEL, 0, 0));
      SetActivePageIndex(index);
    }
    // Every CN_NOTIFY stops here and never reaches TWinControl::WndProc.
    m.Result = 0;
    return;
  }
  TWinControl::WndProc(m);
}
