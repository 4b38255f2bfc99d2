// Helpers shared by the installer's procedure, unattended and journal tests.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/Files.h"
#include "common/Paths.h"
#include "common/Processes.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "core/TMemoryStream.h"
#include "installer/ShellIntegration.h"

// A program of the stand-in product, built into build/standin.
inline std::u16string StandIn(const std::u16string& name) {
  return NormalPath(ExecutableFolder() + u"\\..\\standin\\" + name);
}

// No program of the stand-in product runs (the procedures find running
// programs by their file names).
inline bool NoStandInRuns() {
  return CountProcesses(u"Veltrim.exe") == 0 && CountProcesses(u"PostInstall.exe") == 0;
}

// Waits up to `milliseconds` for the condition.
inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 30000) {
  for (int waited = 0; waited < milliseconds; waited += 50) {
    if (condition()) return true;
    Sleep(50);
  }
  return condition();
}

// Removes every trace of a registered product: association keys, the
// uninstall entry, the journals' key and the shortcuts.
inline void CleanRegistration() {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, W(u"Veltrim"));
  RegDeleteKeyW(HKEY_CLASSES_ROOT, W(u"Veltrim"));
  RegDeleteTreeW(HKEY_CLASSES_ROOT, W(u".veltrim"));
  RegDeleteKeyW(HKEY_CLASSES_ROOT, W(u".veltrim"));
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, W(u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veltrim"));
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, W(u"Software\\VESKOR\\Veltrim"));
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, W(u"Software\\VESKOR\\Veltrim"));
  DeleteShortcuts(u"Veltrim");
}

// A text value of the registry; "<no key>" or "<no value>" when it is not there.
inline std::u16string ReadValue(HKEY root, const char16_t* keyName, const char16_t* valueName) {
  TRegistryKey key;
  if (RegOpenKeyExW(root, W(keyName), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) return u"<no key>";
  char16_t buffer[2048] = {};
  DWORD size = sizeof(buffer) - 2;
  const LONG result =
      RegQueryValueExW(key.Get(), W(valueName), nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  return result == ERROR_SUCCESS ? std::u16string(buffer) : u"<no value>";
}

inline bool KeyExists(HKEY root, const char16_t* keyName) {
  TRegistryKey key;
  return RegOpenKeyExW(root, W(keyName), 0, KEY_READ, key.Receive()) == ERROR_SUCCESS;
}

// Writes a version of the product into the folder: the two stand-in programs
// and the data files (relative name, content); gives the data files' paths.
inline std::vector<std::u16string> WriteProductVersion(
    const std::u16string& folder, const std::vector<std::pair<std::u16string, std::string>>& files) {
  ForceFolder(folder);
  CopyFileW(W(StandIn(u"Veltrim.exe")), W(LongPath(folder + u"\\Veltrim.exe")), FALSE);
  CopyFileW(W(StandIn(u"PostInstall.exe")), W(LongPath(folder + u"\\PostInstall.exe")), FALSE);
  std::vector<std::u16string> written;
  for (const auto& [relative, content] : files) {
    const std::u16string path = folder + u"\\" + relative;
    ForceFolder(FolderPart(path));
    TMemoryStream data;
    data.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
    SaveStreamToFile(data, path);
    written.push_back(path);
  }
  return written;
}
