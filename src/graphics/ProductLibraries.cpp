/*
 * Loads three DLLs from the executable's folder on first use, keeps their handles in file-scope
 * variables and calls their exports through GetProcAddress. RtfToMetafile and PdfPageWidthHeight
 * return false when a library or export is missing. StartRichEditLibrary and PdfLibraryHandle end
 * the process through LoadOrEnd instead. The warning box has the window last passed to
 * SetLibraryWarningOwner as its owner, or none until then.
 */
#include "ProductLibraries.h"

#include "common/MessageBoxes.h"
#include "common/Paths.h"
#include "common/SystemErrors.h"
#include "common/Translation.h"
#include "common/Win32Text.h"

namespace {

HWND WarningOwner = nullptr;
HMODULE MetafileLibrary = nullptr;
HMODULE RichEditLibrary = nullptr;
HMODULE PdfLibrary = nullptr;

HMODULE LoadBesideExecutable(const std::string& fileName) {
  return LoadLibraryW(W(ExecutableFolder() + u"\\" + AnsiToWide(fileName)));
}

// The library is needed to go on: without it the process ends quietly after
// telling the user which library is missing and why.
HMODULE LoadOrEnd(const std::string& fileName) {
  HMODULE module = LoadBesideExecutable(fileName);
  if (module) return module;
  // The error text is read before the message box is shown, because later API calls can overwrite
  // the thread's last error.
  const std::string reason = LastErrorText();
  ShowMessageBoxFor(WarningOwner, LibraryLoadErrorText() + "\"" + fileName + "\":\r\n" + reason, MB_OK | MB_ICONWARNING);
  ExitProcess(0);
}

}  // namespace

void SetLibraryWarningOwner(HWND owner) { WarningOwner = owner; }

bool RtfToMetafile(const std::string& rtfFile, const std::string& outputFile, int32_t width, int32_t value, bool flag) {
  if (!MetafileLibrary) {
    // The handle is kept only when loading succeeds, so a failed load is tried again on the next
    // call; the optional Init export runs once per successful load.
    MetafileLibrary = LoadBesideExecutable("Mirelto8.dll");
    if (!MetafileLibrary) return false;
    using TInit = void(WINAPI*)();
    if (auto init = reinterpret_cast<TInit>(reinterpret_cast<void*>(GetProcAddress(MetafileLibrary, "Init")))) init();
  }
  using TDoIt = void(WINAPI*)(const char*, const char*, int32_t, int32_t, uint8_t);
  auto doIt = reinterpret_cast<TDoIt>(reinterpret_cast<void*>(GetProcAddress(MetafileLibrary, "DoIt")));
  if (!doIt) return false;
  doIt(rtfFile.c_str(), outputFile.c_str(), width, value, flag ? 1 : 0);
  return true;
}

HMODULE StartRichEditLibrary(int32_t value, bool flag1, bool flag2, bool flag3, bool flag4, bool flag5, bool flag6) {
  // Once loaded, later calls ignore their arguments: Start runs only with the first call's values.
  if (RichEditLibrary) return RichEditLibrary;
  RichEditLibrary = LoadOrEnd("Vardelin8.dll");
  using TStart = void(WINAPI*)(int32_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t);
  if (auto start = reinterpret_cast<TStart>(reinterpret_cast<void*>(GetProcAddress(RichEditLibrary, "Start"))))
    start(value, flag1, flag2, flag3, flag4, flag5, flag6);
  return RichEditLibrary;
}

HMODULE PdfLibraryHandle() {
  if (!PdfLibrary) PdfLibrary = LoadOrEnd("Drumvex8.dll");
  return PdfLibrary;
}

bool PdfPageWidthHeight(const std::u16string& name, const int32_t values[4], int32_t& width, int32_t& height) {
  if (!PdfLibrary) {
    // Only a library that is there is loaded: its absence is no error here.
    const std::u16string path = ExecutableFolder() + u"\\Drumvex8.dll";
    // The file is checked first because PdfLibraryHandle ends the process on a failed load; a file
    // that exists but fails to load still ends it.
    if (GetFileAttributesW(W(path)) == INVALID_FILE_ATTRIBUTES) return false;
    PdfLibraryHandle();
  }
  using TGetPageWidthHeight = BOOL(WINAPI*)(const WCHAR*, int32_t, int32_t, int32_t, int32_t, int32_t*, int32_t*);
  auto get = reinterpret_cast<TGetPageWidthHeight>(reinterpret_cast<void*>(GetProcAddress(PdfLibrary, "GetPageWidthHeight")));
  if (!get) return false;
  int32_t w = 0, h = 0;
  // The outputs change only when the call succeeds with both sizes above zero.
  if (!get(W(name), values[0], values[1], values[2], values[3], &w, &h) || w <= 0 || h <= 0) return false;
  width = w;
  height = h;
  return true;
}
