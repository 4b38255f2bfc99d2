// Test probe: calls the loader of a missing product library ("pdf" or
// "richedit") and records the message box it shows in the report file (flags,
// then the text in UTF-8). Writes "returned" if the loader comes back.
#include <windows.h>

#include <string>

#include "common/MessageBoxes.h"
#include "common/Processes.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "graphics/ProductLibraries.h"

namespace {

std::u16string ReportPath;

void Append(const std::string& text) {
  const TKernelHandle file(CreateFileW(W(ReportPath), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD written = 0;
  WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int main() {
  // The report path as the system delivers it, in UTF-16.
  const TWideStringList args = CommandLineList();
  if (args.Count() < 2) return 2;
  ReportPath = args[1];
  SetMessageBoxHandler([](HWND, const std::u16string& text, const std::string&, UINT flags) {
    Append("flags " + std::to_string(flags) + "\n" + WideToUtf8(text) + "\n");
    return IDOK;
  });
  if (args[0] == u"pdf")
    PdfLibraryHandle();
  else
    StartRichEditLibrary();
  Append("returned\n");
  return 1;
}
