// A stand-in for the window-stack library "Dorvane.dll": each call appends a
// line with its arguments to the file named by VELTRIM_WINDOWSTACK_LOG.
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "common/TUniqueHandle.h"

namespace {

// Appends the line to the file named by VELTRIM_WINDOWSTACK_LOG, or does nothing when the variable
// is unset or its value does not fit in MAX_PATH. OPEN_ALWAYS creates the file on first use, and
// FILE_APPEND_DATA writes at its end, so each call adds its line in call order.
void Record(const char* line) {
  char path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("VELTRIM_WINDOWSTACK_LOG", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const TKernelHandle file(
      CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD written = 0;
  WriteFile(file.Get(), line, static_cast<DWORD>(lstrlenA(line)), &written, nullptr);
}

// Window handles are printed as hexadecimal through uintptr_t, the same way the probe prints its
// own lines, so the handles in both can be compared.
unsigned long long Number(HWND window) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)); }

}  // namespace

// Exported with C linkage. It only logs its three arguments, and snprintf cuts the line at 128
// bytes rather than overrun the buffer.
extern "C" void WINAPI AddWindow(HWND window, int zero, HWND applicationWindow) {
  char line[128];
  std::snprintf(line, sizeof(line), "AddWindow %llx %d %llx\n", Number(window), zero, Number(applicationWindow));
  Record(line);
}

extern "C" void WINAPI DeleteWindow(HWND window) {
  char line[128];
  std::snprintf(line, sizeof(line), "DeleteWindow %llx\n", Number(window));
  Record(line);
}
