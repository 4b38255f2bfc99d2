// Test probe for the window-stack library, run from a folder where a
// stand-in "Dorvane.dll" lies beside it (the library is looked for beside the
// running program and stays loaded, so the suite runs this in a process of
// its own). Argument: a folder holding VeltrimRS_EN and its side file.
// With a main window in place it asks the translator for a missing text,
// answers with OK, and appends to VELTRIM_WINDOWSTACK_LOG the lines
// "main <window>" and "dialog <window>" after those of the library.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "classlib/TApplication.h"
#include "classlib/TForm.h"
#include "common/MessageBoxes.h"
#include "common/Processes.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "localisation/GCLocalisation.h"
#include "localisation/TLocalisationForm.h"

namespace {

void Record(const std::string& line) {
  char path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("VELTRIM_WINDOWSTACK_LOG", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const TKernelHandle file(
      CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD written = 0;
  WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::string Pointer(const char* name, const void* window) {
  char line[128];
  std::snprintf(line, sizeof(line), "%s %llx\n", name,
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // A box (the library's load warning) would be a fault here: recorded.
  SetMessageBoxHandler([](HWND, const std::u16string& text, const std::string&, UINT) {
    Record("box " + WideToUtf8(text) + "\n");
    return IDOK;
  });
  std::unique_ptr<TForm> main(TForm::CreateNew<TForm>(nullptr));
  main->HandleNeeded();
  Application().SetMainForm(main.get());
  SetTranslationFilePath(CommandLineList()[0] + u"\\VeltrimRS_EN");
  HWND dialog = nullptr;
  TLocalisationForm::SetCreatedHook([&dialog](HWND__* shown) {
    dialog = shown;
    PostMessageW(GetDlgItem(shown, TLocalisationForm::idOKButton), BM_CLICK, 0, 0);
  });
  const std::string result = Translate("Brakujacy tekst");
  TLocalisationForm::SetCreatedHook(nullptr);
  Record(Pointer("main", main->Handle()));
  Record(Pointer("dialog", dialog));
  Record("result " + result + "\n");
  Application().SetMainForm(nullptr);
  return 0;
}
