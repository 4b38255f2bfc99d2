/*
 * Publishes the open dialog's properties for streaming and runs the system file-open dialog.
 * Execute turns the pipe-separated Filter into the zero-separated list the system expects and maps
 * each Options bit to a system flag by its position. It raises OnShow and OnClose around the modal
 * call, then splits the returned name buffer into Files and FileName.
 */
#include "TOpenDialog.h"

#include <windows.h>
#include <commdlg.h>

#include "TApplication.h"
#include "TForm.h"
#include "common/Win32Text.h"

namespace {
// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& OptionNames() {
  // The order matches the bit positions of TOpenOption, so name i stands for bit 1u << i, from
  // ofReadOnly (bit 0) to ofForceShowHidden (bit 21).
  static const std::vector<std::string> names = {
    "ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir", "ofShowHelp", "ofNoValidate",
    "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist", "ofFileMustExist", "ofCreatePrompt",
    "ofShareAware", "ofNoReadOnlyReturn", "ofNoTestFileCreate", "ofNoNetworkButton", "ofNoLongNames",
    "ofOldStyleDialog", "ofNoDereferenceLinks", "ofEnableIncludeNotify", "ofEnableSizing", "ofDontAddToRecent",
    "ofForceShowHidden"};
  return names;
}
}

VELTRIM_CLASS_INFO_IMPL(TOpenDialog, TComponent, [](TPublisher<TOpenDialog>& p) {
  // Each string property is stored only when it is non-empty, so blank fields stay out of the
  // stream.
  auto str = [&p](const char* name, std::string TOpenDialog::*field) {
    p.String(name, [field](TOpenDialog& d) { return d.*field; }, [field](TOpenDialog& d, const std::string& v) { d.*field = v; })
        .Stored = [field](TObject* o) { return !(static_cast<TOpenDialog*>(o)->*field).empty(); };
  };
  str("DefaultExt", &TOpenDialog::DefaultExt);
  str("FileName", &TOpenDialog::FileName);
  str("Filter", &TOpenDialog::Filter);
  p.Int("FilterIndex", [](TOpenDialog& d) { return d.FilterIndex; }, [](TOpenDialog& d, int64_t v) { d.FilterIndex = static_cast<int>(v); }, 1);
  str("InitialDir", &TOpenDialog::InitialDir);
  // The default given here equals the member's initial value, so an unchanged Options is not
  // written.
  p.Set("Options", OptionNames(), [](TOpenDialog& d) { return d.Options; }, [](TOpenDialog& d, int64_t v) { d.Options = static_cast<unsigned>(v); },
        ofHideReadOnly | ofEnableSizing);
  str("Title", &TOpenDialog::Title);
  p.Event("OnClose", &TOpenDialog::OnClose);
  p.Event("OnShow", &TOpenDialog::OnShow);
})

TOpenDialog::TOpenDialog(TComponent* owner) : TComponent(owner) {}

bool TOpenDialog::Execute() {
  // "Text|*.txt|All|*.*" becomes "Text\0*.txt\0All\0*.*\0\0". Each pipe turns into a zero; the
  // first pushed zero ends the last string and the second ends the list.
  std::u16string filter = AnsiToWide(Filter);
  for (char16_t& ch : filter)
    if (ch == u'|') ch = 0;
  filter.push_back(0);
  filter.push_back(0);
  // The buffer has 32768 characters of room for the chosen names. FileName is copied in to
  // preselect it, cut short so at least one zero stays at the end.
  std::vector<char16_t> buffer(32768, 0);
  const std::u16string name = AnsiToWide(FileName);
  std::copy(name.begin(), name.begin() + std::min<size_t>(name.size(), buffer.size() - 1), buffer.begin());
  const std::u16string title = AnsiToWide(Title), dir = AnsiToWide(InitialDir), ext = AnsiToWide(DefaultExt);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  TForm* main = Application().MainForm();
  ofn.hwndOwner = main && main->HandleAllocated() ? main->Handle() : GetActiveWindow();
  // An empty Filter passes no filter at all rather than an empty list.
  ofn.lpstrFilter = Filter.empty() ? nullptr : W(filter);
  ofn.nFilterIndex = static_cast<DWORD>(FilterIndex);
  ofn.lpstrFile = W(buffer.data());
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrTitle = title.empty() ? nullptr : W(title);
  ofn.lpstrInitialDir = dir.empty() ? nullptr : W(dir);
  ofn.lpstrDefExt = ext.empty() ? nullptr : W(ext);
  // flags[i] belongs to option bit i. ofOldStyleDialog maps to 0, so that bit adds nothing, and
  // OFN_EXPLORER is always set.
  static const DWORD flags[] = {OFN_READONLY, OFN_OVERWRITEPROMPT, OFN_HIDEREADONLY, OFN_NOCHANGEDIR, OFN_SHOWHELP,
                                OFN_NOVALIDATE, OFN_ALLOWMULTISELECT, OFN_EXTENSIONDIFFERENT, OFN_PATHMUSTEXIST,
                                OFN_FILEMUSTEXIST, OFN_CREATEPROMPT, OFN_SHAREAWARE, OFN_NOREADONLYRETURN,
                                OFN_NOTESTFILECREATE, OFN_NONETWORKBUTTON, OFN_NOLONGNAMES, 0, OFN_NODEREFERENCELINKS,
                                OFN_ENABLEINCLUDENOTIFY, OFN_ENABLESIZING, OFN_DONTADDTORECENT, OFN_FORCESHOWHIDDEN};
  ofn.Flags = OFN_EXPLORER;
  for (size_t i = 0; i < std::size(flags); ++i)
    if (Options & (1u << i)) ofn.Flags |= flags[i];
  // OnShow fires before the dialog opens and OnClose after it returns, whether or not a file was
  // chosen. Files is cleared in either case, so a cancelled call leaves it empty while FileName
  // keeps its old value.
  OnShow(this);
  const bool chosen = GetOpenFileNameW(&ofn) != FALSE;
  OnClose(this);
  Files.clear();
  if (!chosen) return false;
  // The filter the user last picked is kept, so the next call opens on it.
  FilterIndex = static_cast<int>(ofn.nFilterIndex);
  // Several files: the folder, then each name, each ended by a zero.
  std::vector<std::u16string> parts;
  // The loop walks zero-ended strings up to the first empty one. For two selected files the buffer
  // holds "C:\dir\0a.txt\0b.txt\0\0", which gives Files "C:\dir\a.txt" and "C:\dir\b.txt". A
  // single choice is one full path.
  for (const char16_t* p = buffer.data(); *p; p += std::char_traits<char16_t>::length(p) + 1) parts.emplace_back(p);
  if (parts.size() > 1) {
    for (size_t i = 1; i < parts.size(); ++i) Files.push_back(WideToAnsi(parts[0] + u"\\" + parts[i]));
  } else if (!parts.empty()) {
    Files.push_back(WideToAnsi(parts[0]));
  }
  FileName = Files.empty() ? std::string() : Files.front();
  return true;
}
