// Helpers shared by the installer's procedure and unattended tests.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "common/Paths.h"
#include "common/Win32Text.h"
#include "installer/ShellIntegration.h"

// A program of the stand-in product, built into build/standin.
inline std::u16string StandIn(const std::u16string& name) {
  return NormalPath(ExecutableFolder() + u"\\..\\standin\\" + name);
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
// uninstall entry and the shortcuts.
inline void CleanRegistration() {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, W(u"Veltrim"));
  RegDeleteKeyW(HKEY_CLASSES_ROOT, W(u"Veltrim"));
  RegDeleteTreeW(HKEY_CLASSES_ROOT, W(u".veltrim"));
  RegDeleteKeyW(HKEY_CLASSES_ROOT, W(u".veltrim"));
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, W(u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veltrim"));
  DeleteShortcuts(u"Veltrim");
}
