// Menu items and popup menus.
#include <algorithm>

#include "TApplication.h"
#include "TPopupMenu.h"
#include "common/Win32Text.h"

// Publishes each property by name with a getter and a setter. The Bool and Int setters take an
// int64_t, and any nonzero value counts as true.
VELTRIM_CLASS_INFO_IMPL(TMenuItem, TComponent, [](TPublisher<TMenuItem>& p) {
  // Caption is stored only when it is not empty, so an item with no caption writes nothing for it.
  p.String("Caption", [](TMenuItem& m) { return m.Caption(); }, [](TMenuItem& m, const std::string& v) { m.SetCaption(v); })
      .Stored = [](TObject* o) { return !static_cast<TMenuItem*>(o)->Caption().empty(); };
  p.Bool("Checked", [](TMenuItem& m) { return m.Checked(); }, [](TMenuItem& m, int64_t v) { m.SetChecked(v != 0); }, false);
  p.Bool("Default", [](TMenuItem& m) { return m.Default(); }, [](TMenuItem& m, int64_t v) { m.SetDefault(v != 0); }, false);
  p.Bool("Enabled", [](TMenuItem& m) { return m.Enabled(); }, [](TMenuItem& m, int64_t v) { m.SetEnabled(v != 0); }, true);
  p.String("Hint", [](TMenuItem& m) { return m.Hint(); }, [](TMenuItem& m, const std::string& v) { m.SetHint(v); })
      .Stored = [](TObject* o) { return !static_cast<TMenuItem*>(o)->Hint().empty(); };
  p.Int("ImageIndex", [](TMenuItem& m) { return m.ImageIndex(); }, [](TMenuItem& m, int64_t v) { m.SetImageIndex(static_cast<int>(v)); }, -1);
  p.Bool("RadioItem", [](TMenuItem& m) { return m.RadioItem(); }, [](TMenuItem& m, int64_t v) { m.SetRadioItem(v != 0); }, false);
  p.Bool("Visible", [](TMenuItem& m) { return m.Visible(); }, [](TMenuItem& m, int64_t v) { m.SetVisible(v != 0); }, true);
  p.Event("OnClick", &TMenuItem::OnClick);
})

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

// Each child's destructor calls Remove on this item, which erases the child from FItems, so the
// loop shrinks the list by one each time. Deleting from the back keeps every erase at the end of
// the vector.
TMenuItem::~TMenuItem() {
  while (!FItems.empty()) delete FItems.back();
  if (FParent) FParent->Remove(this);
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

// Null items are ignored. An item already in this list is removed first, and the index is clamped
// only after that: with three other items, index 7 or -1 becomes 3, the end.
void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item) return;
  // An item does not go under itself or under one of its own sub-items: it
  // would become its own ancestor.
  for (const TMenuItem* above = this; above; above = above->FParent)
    if (above == item) return;
  if (item->FParent) item->FParent->Remove(item);
  if (index < 0 || index > Count()) index = Count();
  FItems.insert(FItems.begin() + index, item);
  item->FParent = this;
}

// Does nothing for an item that is not a direct child. The removed item is detached, not deleted.
void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it == FItems.end()) return;
  FItems.erase(it);
  item->FParent = nullptr;
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// Climbs to the top item and returns its FMenu, which TPopupMenu's constructor sets on its hidden
// root item.
TPopupMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* item = this;
  while (item->FParent) item = item->FParent;
  return item->FMenu;
}

// Top-level items hang under a popup menu's hidden root item, so the menu itself is reported as
// their parent instead of that root.
TComponent* TMenuItem::GetParentComponent() const {
  if (FParent && FParent->FMenu) return FParent->FMenu;
  return FParent;
}

void TMenuItem::SetParentComponent(TComponent* parent) {
  if (auto* item = dynamic_cast<TMenuItem*>(parent))
    item->Add(this);
  else if (auto* menu = dynamic_cast<TPopupMenu*>(parent))
    menu->Items().Add(this);
}

// Visits only the direct children whose owner is root; sub-items are not reached from here.
void TMenuItem::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  for (TMenuItem* item : FItems)
    if (item->Owner() == root) proc(item);
}

// Hidden items are skipped and line items become separators. Items with children become submenus
// filled recursively. Each leaf takes the next id from nextId and is recorded in ids. The counter
// is shared across levels, so ids stay unique over the whole tree: A, then B with sub-items C and
// D, then E gives A 1, C 2, D 3 and E 4, while B gets none.
void TMenuItem::AppendTo(HMENU menu, unsigned& nextId, std::vector<std::pair<unsigned, TMenuItem*>>& ids) const {
  for (TMenuItem* item : FItems) {
    if (!item->Visible()) continue;
    if (item->IsLine()) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const std::u16string caption = AnsiToWide(item->Caption());
    UINT flags = MF_STRING | (item->Enabled() ? 0 : MF_GRAYED) | (item->Checked() ? MF_CHECKED : 0);
    if (item->Count() > 0) {
      HMENU sub = CreatePopupMenu();
      item->AppendTo(sub, nextId, ids);
      // The submenu is filled before it is attached, and destroying the outer menu destroys it
      // too.
      AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), W(caption));
    } else {
      const unsigned id = nextId++;
      ids.emplace_back(id, item);
      AppendMenuW(menu, flags, id, W(caption));
      if (item->Default()) SetMenuDefaultItem(menu, id, FALSE);
    }
  }
}

namespace {

// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& AlignmentNames() {
  static const std::vector<std::string> names = {"paLeft", "paRight", "paCenter"};
  return names;
}

// The hidden window that owns popup menus while they are shown.
HWND PopupOwnerWindow() {
  static HWND window = nullptr;
  if (!window || !IsWindow(window)) {
    WNDCLASSW wc{};
    // The window handles no messages of its own, because Popup has TrackPopupMenu return the
    // chosen command instead of sending it.
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VeltrimPopupList";
    RegisterClassW(&wc);
    window = CreateWindowExW(WS_EX_TOOLWINDOW, L"VeltrimPopupList", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  }
  return window;
}

}  // namespace

VELTRIM_CLASS_INFO_IMPL(TPopupMenu, TComponent, [](TPublisher<TPopupMenu>& p) {
  // Alignment is stored as an index into AlignmentNames and cast back to TPopupAlignment. The name
  // order must match the alignments table in Popup.
  p.Enum("Alignment", AlignmentNames(), [](TPopupMenu& m) { return static_cast<int>(m.Alignment()); },
         [](TPopupMenu& m, int64_t v) { m.SetAlignment(static_cast<TPopupAlignment>(v)); }, 0);
  p.Bool("AutoPopup", [](TPopupMenu& m) { return m.AutoPopup(); }, [](TPopupMenu& m, int64_t v) { m.SetAutoPopup(v != 0); }, true);
  p.Event("OnPopup", &TPopupMenu::OnPopup);
})

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), FItems(new TMenuItem(nullptr)) { FItems->FMenu = this; }

TPopupMenu::~TPopupMenu() {
  // Items owned by someone else leave the tree; the root item goes.
  std::vector<TMenuItem*> items(FItems->FItems);
  // The list is copied because Remove erases from it. Once the list is empty, deleting the root
  // deletes no item.
  for (TMenuItem* item : items) FItems->Remove(item);
  delete FItems;
}

void TPopupMenu::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  FItems->GetChildren(proc, root);
}

TMenuItem* TPopupMenu::Popup(int x, int y) {
  // OnPopup runs before the native menu is built, so changes it makes to the items appear in this
  // popup.
  OnPopup(this);
  HMENU menu = CreatePopupMenu();
  // Ids start at 1 because TrackPopupMenu with TPM_RETURNCMD returns 0 when the menu closes
  // without a choice.
  unsigned nextId = 1;
  std::vector<std::pair<unsigned, TMenuItem*>> ids;
  FItems->AppendTo(menu, nextId, ids);
  HWND owner = PopupOwnerWindow();
  static const UINT alignments[] = {TPM_LEFTALIGN, TPM_RIGHTALIGN, TPM_CENTERALIGN};
  FHandle = menu;
  // The owner is made the foreground window so that the menu closes when the user clicks
  // elsewhere.
  SetForegroundWindow(owner);
  const UINT chosen = static_cast<UINT>(TrackPopupMenu(
      menu, alignments[static_cast<int>(FAlignment)] | TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, x, y, 0, owner, nullptr));
  // FHandle is set only while the menu is tracked. The native menu and its submenus are gone
  // before any click handler runs.
  FHandle = nullptr;
  DestroyMenu(menu);
  // A chosen id of 0 matches no entry, so a dismissed menu clicks nothing and returns nullptr.
  for (auto& [id, item] : ids)
    if (id == chosen) {
      item->Click();
      return item;
    }
  return nullptr;
}
