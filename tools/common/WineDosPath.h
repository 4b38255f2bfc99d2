// A host path ("/home/...") as the Windows path that Wine shows it under
// ("Z:\home\..."), for the vendor's tools run from a Linux shell. Empty on
// Windows, or for a path Wine cannot name.
#pragma once

#include <windows.h>

#include <string>

#include "common/Win32Text.h"

inline std::u16string DosPathUnderWine(const std::string& hostPath) {
  using TDosName = WCHAR*(CDECL*)(const char*);
  static const auto dosName = reinterpret_cast<TDosName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(W(u"kernel32.dll")), "wine_get_dos_file_name")));
  if (!dosName) return {};
  WCHAR* converted = dosName(hostPath.c_str());
  if (!converted) return {};
  std::u16string path = FromW(converted);
  HeapFree(GetProcessHeap(), 0, converted);
  return path;
}
