/*
 * Test helpers that change shared machine state for the length of a test and put it back, and that
 * watch other processes from outside. TRegistryValue records the old value and whether its key
 * existed, writes the new one through Put, and restores both in its destructor. TTestProcess
 * starts a command line and ends it if it is still running when it goes out of scope.
 * WaitForMessageBox and WaitForMainWindow poll a process's top-level windows, and MessageBoxText
 * and PressOK then read and answer a box. ProcessesNamed and ProcessCommandLine find running
 * processes and read the command line out of another process's memory.
 */
#include "StartUpTestSupport.h"

#include <shellapi.h>
#include <tlhelp32.h>

#include "VeltrimTest.h"
#include "common/Paths.h"
#include "common/Win32Text.h"
#include "core/TStringList.h"

// RegQueryValueExW is called twice: first with no buffer to get the size in bytes, then into a
// buffer of size/2 + 1 UTF-16 units. Trailing NULs are stripped, so a stored "ab" with its
// terminator (6 bytes) comes back as "ab". A missing key leaves FKeyExisted false and a missing
// value leaves FOld empty, and the destructor turns these into deleting the value or the key.
TRegistryValue::TRegistryValue(HKEY root, const std::u16string& key, const std::u16string& name,
                               std::optional<std::u16string> value)
    : FRoot(root), FKey(key), FName(name) {
  TRegistryKey handle;
  if (RegOpenKeyExW(FRoot, W(FKey), 0, KEY_READ, handle.Receive()) == ERROR_SUCCESS) {
    FKeyExisted = true;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(handle.Get(), W(FName), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
      std::u16string data(size / 2 + 1, u'\0');
      RegQueryValueExW(handle.Get(), W(FName), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
      data.resize(size / 2);
      while (!data.empty() && data.back() == u'\0') data.pop_back();
      FOld = data;
    }
  }
  Put(value);
}

// The old value, or its absence, is put back first; Put creates the key if needed, so a key that
// did not exist before is then deleted again.
TRegistryValue::~TRegistryValue() {
  Put(FOld);
  if (!FKeyExisted) RegDeleteKeyW(FRoot, W(FKey));
}

// RegCreateKeyExW opens the key or creates it. The value is written as REG_SZ including its
// terminating NUL, so a two-unit string takes (2 + 1) * 2 = 6 bytes. A key that cannot be opened
// is reported as a test failure, but the test goes on.
void TRegistryValue::Put(const std::optional<std::u16string>& value) {
  TRegistryKey handle;
  if (RegCreateKeyExW(FRoot, W(FKey), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, handle.Receive(), nullptr) !=
      ERROR_SUCCESS) {
    ADD_FAILURE() << "cannot open registry key " << WideToUtf8(FKey);
    return;
  }
  if (value) {
    const std::u16string& data = *value;
    RegSetValueExW(handle.Get(), W(FName), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>((data.size() + 1) * 2));
  } else {
    RegDeleteValueW(handle.Get(), W(FName));
  }
}

std::u16string InstallerPath() { return ExecutableFolder() + u"\\VeltrimSetup.exe"; }
std::u16string BuiltEnglishFile() { return TestWide(std::string(VELTRIM_BUILD_DIR) + "\\translations\\VeltrimRS_EN"); }

bool CopyTestFile(const std::u16string& from, const std::u16string& to) {
  return CopyFileW(W(LongPath(from)), W(LongPath(to)), FALSE) != 0;
}

// CreateProcessW may write into its command-line argument, so the string is copied into a writable
// buffer first. On failure FProcess stays empty and FId stays 0, which Started reports as false.
TTestProcess::TTestProcess(const std::u16string& commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  std::u16string wide = commandLine;
  if (CreateProcessW(nullptr, W(wide.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    TProcessHandles started(process);
    FProcess = std::move(started.Process);
    FId = process.dwProcessId;
  }
}

// A process that is still running is terminated with exit code 1, and the destructor then waits up
// to ten seconds for it to end.
TTestProcess::~TTestProcess() {
  if (!FProcess) return;
  if (WaitForSingleObject(FProcess.Get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(FProcess.Get(), 1);
    WaitForSingleObject(FProcess.Get(), 10000);
  }
}

bool TTestProcess::WaitForExit(DWORD milliseconds) {
  return FProcess && WaitForSingleObject(FProcess.Get(), milliseconds) == WAIT_OBJECT_0;
}

// Gives 0xFFFFFFFF when no process was started; a process that has not ended yet gives the
// system's still-active code.
DWORD TTestProcess::ExitCode() const {
  DWORD code = 0xFFFFFFFF;
  if (FProcess) GetExitCodeProcess(FProcess.Get(), &code);
  return code;
}

namespace {

struct TSearch {
  DWORD ProcessId;
  HWND Found;
};

// This is an enumeration callback. It stores the first visible top-level window of the process
// whose class is the standard dialog class #32770, and returning FALSE stops the enumeration.
BOOL CALLBACK FindBox(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<TSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->ProcessId || !IsWindowVisible(window)) return TRUE;
  char16_t className[64] = {};
  GetClassNameW(window, W(className), 64);
  if (std::u16string(className) != u"#32770") return TRUE;
  search->Found = window;
  return FALSE;
}

// A visible top-level window of the process that is neither a dialog box
// nor owned by another window: its main window.
BOOL CALLBACK FindMainWindow(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<TSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->ProcessId || !IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr) return TRUE;
  // Tool windows (a chrome form's shadow) are no main window.
  if (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return TRUE;
  char16_t className[64] = {};
  GetClassNameW(window, W(className), 64);
  if (std::u16string(className) == u"#32770") return TRUE;
  search->Found = window;
  return FALSE;
}

// The first Static child that has text is taken as the message. The icon is a Static with no text
// and is skipped. The value GetWindowTextW returns trims the buffer to what was copied.
BOOL CALLBACK FindStatic(HWND child, LPARAM parameter) {
  char16_t className[64] = {};
  GetClassNameW(child, W(className), 64);
  if (std::u16string(className) != u"Static") return TRUE;
  const int length = GetWindowTextLengthW(child);
  if (length == 0) return TRUE;  // the icon
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(child, W(text.data()), length + 1)));
  *reinterpret_cast<std::u16string*>(parameter) = text;
  return FALSE;
}

}  // namespace

// Polls every 50 ms. At least one search runs even with a zero limit, and the unsigned tick
// subtraction stays correct when GetTickCount wraps.
HWND WaitForMessageBox(DWORD processId, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    TSearch search{processId, nullptr};
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    if (search.Found) return search.Found;
    if (GetTickCount() - start > milliseconds) return nullptr;
    Sleep(50);
  }
}

HWND WaitForMainWindow(DWORD processId, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    TSearch search{processId, nullptr};
    EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search));
    if (search.Found) return search.Found;
    if (GetTickCount() - start > milliseconds) return nullptr;
    Sleep(50);
  }
}

// Gives an empty string when the box has no Static with text; the text is converted to the ANSI
// code page.
std::string MessageBoxText(HWND box) {
  std::u16string text;
  EnumChildWindows(box, FindStatic, reinterpret_cast<LPARAM>(&text));
  return WideToAnsi(text);
}

// The message is posted, not sent, so this returns before the box closes, and callers must wait
// for the effect themselves.
void PressOK(HWND box) { PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

// Executable names are compared without case; a failed snapshot gives an empty list.
std::vector<DWORD> ProcessesNamed(const std::u16string& fileName) {
  std::vector<DWORD> ids;
  const TKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return ids;
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry))
    if (CompareTextIgnoringCase(FromW(entry.szExeFile), fileName) == 0) ids.push_back(entry.th32ProcessID);
  return ids;
}

// Every step must succeed: the ntdll export, a handle with query and read rights, the basic
// information, the parameter block pointer and the string header. If any fails, the result is
// empty. Length counts bytes, so 20 bytes become 10 characters; a failed read of the buffer also
// empties the text.
std::u16string ProcessCommandLine(DWORD processId) {
  // The process's parameter block, through its PEB: ProcessParameters at
  // 0x20 of the PEB, CommandLine (a UNICODE_STRING) at 0x70 of the block.
  using TQuery = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  const auto query = reinterpret_cast<TQuery>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(W(u"ntdll.dll")), "NtQueryInformationProcess")));
  const TKernelHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
  std::u16string text;
  struct TBasicInformation {
    LONG_PTR ExitStatus;
    const unsigned char* PebBaseAddress;
    ULONG_PTR AffinityMask, BasePriority, UniqueProcessId, InheritedFromUniqueProcessId;
  } basic{};
  struct TUnicodeString {
    USHORT Length, MaximumLength;
    const char16_t* Buffer;
  } line{};
  const unsigned char* parameters = nullptr;
  if (query && process && query(process.Get(), 0, &basic, sizeof(basic), nullptr) == 0 &&
      ReadProcessMemory(process.Get(), basic.PebBaseAddress + 0x20, &parameters, sizeof(parameters), nullptr) &&
      ReadProcessMemory(process.Get(), parameters + 0x70, &line, sizeof(line), nullptr)) {
    text.resize(line.Length / sizeof(char16_t));
    if (!ReadProcessMemory(process.Get(), line.Buffer, text.data(), line.Length, nullptr)) text.clear();
  }
  return text;
}
