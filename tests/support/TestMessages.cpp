/*
 * Test waits: PumpMessages runs the application's message loop once, PumpUntil repeats it until a
 * condition holds or five seconds pass, WaitUntil only polls and sleeps, and XDisplay reads
 * DISPLAY or falls back to ":0".
 */
#include <windows.h>

#include "TestSupport.h"
#include "classlib/TApplication.h"
#include "common/Win32Text.h"

void PumpMessages() { Application().ProcessMessages(); }

bool PumpUntil(const std::function<bool()>& condition) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    // Unsigned subtraction stays right when the 32-bit tick count wraps around.
    if (GetTickCount() - start > 5000) return false;
    Application().ProcessMessages();
    Sleep(2);
  }
  return true;
}

bool WaitUntil(const std::function<bool()>& condition, int seconds) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  for (;;) {
    if (condition()) return true;
    if (GetTickCount64() > end) return false;
    Sleep(100);
  }
}

std::string XDisplay() {
  char16_t buffer[64] = {};
  const DWORD n = GetEnvironmentVariableW(W(u"DISPLAY"), reinterpret_cast<LPWSTR>(buffer), 64);
  return n > 0 && n < 64 ? WideToUtf8(std::u16string(buffer, n)) : ":0";
}
