/*
 * Publishes the streamed properties of actions, action lists and the folder-browser action. An
 * action's membership is kept on both sides: SetActionList is the one place that edits an action
 * list's FActions, and both destructors detach through it, so neither side keeps a pointer to a
 * destroyed object. TBrowseForFolder::Execute turns its option bits into shell flags, shows the
 * shell's folder browser owned by the main form, and preselects the starting folder through a
 * callback.
 */
#include "TActionList.h"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>

#include "TApplication.h"
#include "TForm.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"

namespace {
// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& BrowseOptionNames() {
  // Built on the first call. The names are in the bit order of TBrowseForFolderOption, so name i
  // stands for the option 1 << i: 13 names for the 13 options.
  static const std::vector<std::string> names = {
    "bifReturnOnlyFSDirs", "bifDontGoBelowDomain", "bifStatusText",        "bifReturnFSAncestors", "bifEditBox",
    "bifValidate",         "bifNewDialogStyle",    "bifBrowseIncludeURLs", "bifUseNewUI",          "bifBrowseForComputer",
    "bifBrowseForPrinter", "bifBrowseIncludeFiles", "bifShareable"};
  return names;
}
}

VELTRIM_CLASS_INFO_IMPL(TAction, TComponent, [](TPublisher<TAction>& p) {
  // Each string property is stored only when it is not empty. The defaults of the Bool properties
  // match the field initialisers, so the values those fields start with are not written.
  p.String("Caption", [](TAction& a) { return a.Caption(); }, [](TAction& a, const std::string& v) { a.SetCaption(v); })
      .Stored = [](TObject* o) { return !static_cast<TAction*>(o)->Caption().empty(); };
  p.String("Category", [](TAction& a) { return a.Category(); }, [](TAction& a, const std::string& v) { a.SetCategory(v); })
      .Stored = [](TObject* o) { return !static_cast<TAction*>(o)->Category().empty(); };
  p.Bool("Checked", [](TAction& a) { return a.Checked(); }, [](TAction& a, int64_t v) { a.SetChecked(v != 0); }, false);
  p.Bool("Enabled", [](TAction& a) { return a.Enabled(); }, [](TAction& a, int64_t v) { a.SetEnabled(v != 0); }, true);
  p.String("Hint", [](TAction& a) { return a.Hint(); }, [](TAction& a, const std::string& v) { a.SetHint(v); })
      .Stored = [](TObject* o) { return !static_cast<TAction*>(o)->Hint().empty(); };
  p.Bool("Visible", [](TAction& a) { return a.Visible(); }, [](TAction& a, int64_t v) { a.SetVisible(v != 0); }, true);
  p.Event("OnExecute", &TAction::OnExecute);
  p.Event("OnUpdate", &TAction::OnUpdate);
})

TAction::TAction(TComponent* owner) : TComponent(owner) {}
// Detaching here removes this action from its list, so the list keeps no dangling pointer.
TAction::~TAction() { SetActionList(nullptr); }

// Returning early for the same list keeps the action from being added to it twice.
void TAction::SetActionList(TActionList* list) {
  if (list == FActionList) return;
  if (FActionList) {
    auto& a = FActionList->FActions;
    a.erase(std::remove(a.begin(), a.end(), this), a.end());
  }
  FActionList = list;
  if (list) list->FActions.push_back(this);
}

TComponent* TAction::GetParentComponent() const { return FActionList; }
// A parent that is not a TActionList casts to null, which detaches the action.
void TAction::SetParentComponent(TComponent* parent) { SetActionList(dynamic_cast<TActionList*>(parent)); }

bool TAction::Execute() {
  // Update runs first, so an OnUpdate handler can change Enabled before it is checked.
  Update();
  if (!FEnabled || !OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TAction::Update() {
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

VELTRIM_CLASS_INFO_IMPL(TActionList, TComponent, nullptr)

TActionList::TActionList(TComponent* owner) : TComponent(owner) {}
// Each SetActionList(nullptr) erases the last entry, so the vector shrinks until it is empty.
// Looping over it with iterators would break as entries are erased.
TActionList::~TActionList() {
  while (!FActions.empty()) FActions.back()->SetActionList(nullptr);
}

void TActionList::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  // Only actions owned by root are handed on; an action owned by another component is written with
  // that owner.
  for (TAction* a : FActions)
    if (a->Owner() == root) proc(a);
}

VELTRIM_CLASS_INFO_IMPL(TBrowseForFolder, TAction, [](TPublisher<TBrowseForFolder>& p) {
  p.Set("BrowseOptions", BrowseOptionNames(), [](TBrowseForFolder& a) { return a.BrowseOptions(); },
        [](TBrowseForFolder& a, int64_t v) { a.SetBrowseOptions(static_cast<unsigned>(v)); }, bifReturnOnlyFSDirs | bifNewDialogStyle);
  p.String("DialogCaption", [](TBrowseForFolder& a) { return a.DialogCaption(); }, [](TBrowseForFolder& a, const std::string& v) { a.SetDialogCaption(v); })
      .Stored = [](TObject* o) { return !static_cast<TBrowseForFolder*>(o)->DialogCaption().empty(); };
  p.String("Folder", [](TBrowseForFolder& a) { return a.Folder(); }, [](TBrowseForFolder& a, const std::string& v) { a.SetFolder(v); })
      .Stored = [](TObject* o) { return !static_cast<TBrowseForFolder*>(o)->Folder().empty(); };
  p.Event("BeforeExecute", &TBrowseForFolder::BeforeExecute);
  p.Event("OnAccept", &TBrowseForFolder::OnAccept);
  p.Event("OnCancel", &TBrowseForFolder::OnCancel);
})

TBrowseForFolder::TBrowseForFolder(TComponent* owner) : TAction(owner) {}

namespace {
int CALLBACK BrowseCallback(HWND window, UINT msg, LPARAM, LPARAM data) {
  // data is the lParam set in Execute, the start folder's text; TRUE says it is a path, not an
  // item list. With no start folder, data is 0 and nothing is selected.
  if (msg == BFFM_INITIALIZED && data) SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}
}  // namespace

bool TBrowseForFolder::Execute() {
  // Runs before the caption and folder are read, so a handler can still set them.
  BeforeExecute(this);
  const std::u16string title = AnsiToWide(FDialogCaption);
  const std::u16string start = AnsiToWide(FFolder);
  char16_t display[MAX_PATH] = {};
  BROWSEINFOW info{};
  TForm* main = Application().MainForm();
  // Without a main form window, the dialog is owned by whatever window is active.
  info.hwndOwner = main && main->HandleAllocated() ? main->Handle() : GetActiveWindow();
  info.pszDisplayName = W(display);
  info.lpszTitle = title.empty() ? nullptr : W(title);
  info.ulFlags = 0;
  static const UINT flags[] = {BIF_RETURNONLYFSDIRS, BIF_DONTGOBELOWDOMAIN, BIF_STATUSTEXT, BIF_RETURNFSANCESTORS,
                               BIF_EDITBOX, BIF_VALIDATE, BIF_NEWDIALOGSTYLE, BIF_BROWSEINCLUDEURLS, BIF_USENEWUI,
                               BIF_BROWSEFORCOMPUTER, BIF_BROWSEFORPRINTER, BIF_BROWSEINCLUDEFILES, 0x8000};
  // Position i of flags answers option bit 1 << i. For example, bifNewDialogStyle is 64, which is
  // 1 << 6, and flags[6] is BIF_NEWDIALOGSTYLE.
  for (size_t i = 0; i < std::size(flags); ++i)
    if (FBrowseOptions & (1u << i)) info.ulFlags |= flags[i];
  info.lpfn = BrowseCallback;
  // start lives until Execute returns, so the pointer stays valid while the dialog runs.
  info.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
  // SHBrowseForFolderW returns null when the user cancels.
  const TCoTaskMemory<LPITEMIDLIST> chosen(SHBrowseForFolderW(&info));
  bool accepted = false;
  if (chosen) {
    char16_t path[MAX_PATH] = {};
    // A choice with no file-system path fails here and counts as a cancel, leaving Folder
    // unchanged.
    if (SHGetPathFromIDListW(chosen.Get(), W(path))) {
      FFolder = WideToAnsi(std::u16string(path));
      accepted = true;
    }
  }
  if (accepted)
    OnAccept(this);
  else
    OnCancel(this);
  return accepted;
}
