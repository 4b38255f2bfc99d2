#include <windows.h>

#include "TestSupport.h"
#include "classlib/TApplication.h"

void PumpMessages() { Application().ProcessMessages(); }

bool PumpUntil(const std::function<bool()>& condition) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > 5000) return false;
    Application().ProcessMessages();
    Sleep(2);
  }
  return true;
}
