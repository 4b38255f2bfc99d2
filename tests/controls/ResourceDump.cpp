// chrome_resource_dump PROGRAM FOLDER NAME...: loads the program as a module
// (its references to other modules unresolved, its entry point not run) and
// writes each named RT_RCDATA resource, as FindResourceW, LoadResource,
// LockResource and SizeofResource give it, to FOLDER\NAME.bin. It runs in a
// process of its own, so that the installer's module, loaded there, never
// meets the test's own.
// Exit code: 0 all written, 1 bad arguments, 2 the program did not load,
// 3 a resource is missing, 4 a file could not be written.
#include <windows.h>
#include <shellapi.h>

int main() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args || count < 4) return 1;
  HMODULE module = LoadLibraryExW(args[1], nullptr, DONT_RESOLVE_DLL_REFERENCES);
  if (!module) return 2;
  int result = 0;
  for (int i = 3; i < count; ++i) {
    HRSRC found = FindResourceW(module, args[i], MAKEINTRESOURCEW(10));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) {
      result = 3;
      continue;
    }
    const DWORD size = SizeofResource(module, found);
    WCHAR path[MAX_PATH];
    if (lstrlenW(args[2]) + lstrlenW(args[i]) + 6 >= MAX_PATH) return 4;
    lstrcpyW(path, args[2]);
    lstrcatW(path, L"\\");
    lstrcatW(path, args[i]);
    lstrcatW(path, L".bin");
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool ok = file != INVALID_HANDLE_VALUE && WriteFile(file, bytes, size, &written, nullptr) && written == size;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!ok) return 4;
  }
  // The module is left loaded: the process ends here.
  return result;
}
