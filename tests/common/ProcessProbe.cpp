// A small program the system-helper tests start:
//   common_probe sleep MS        stays alive for MS milliseconds
//   common_probe args FILE ...   writes its CommandLineList to FILE, one per line (UTF-8)
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "common/Files.h"
#include "common/Processes.h"
#include "common/Win32Text.h"
#include "core/TMemoryStream.h"

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "sleep") == 0) {
    Sleep(static_cast<DWORD>(std::atoi(argv[2])));
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "args") == 0) {
    const TWideStringList items = CommandLineList();
    TMemoryStream stream;
    const std::string text = WideToUtf8(items.GetText());
    stream.Write(text.data(), static_cast<int64_t>(text.size()));
    return SaveStreamToFile(stream, items[1]) ? 0 : 1;
  }
  return 2;
}
