/*
 * Counts running processes by executable name and reads this process's command line in UTF-16. It
 * also starts a command and waits for it, and derives a two-letter language code from the user's
 * registry settings. Registry text comes through ReadUserValue, and FirstTwoUpper cuts it down to
 * the language letters.
 */
#include "Processes.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include "Paths.h"
#include "Texts.h"
#include "TUniqueHandle.h"
#include "Win32Text.h"

int CountProcesses(const std::u16string& executablePath) {
  const std::u16string name = FileNamePart(executablePath);
  const TKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  // A failed snapshot counts as no processes; this process is counted too when its name matches.
  if (!snapshot) return 0;
  int count = 0;
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
    const std::u16string exe = FromW(entry.szExeFile);
    if (exe.size() < name.size()) continue;
    // Only the first name.size() characters of each executable are compared, so for "App.exe" an
    // entry "app.exe" counts.
    if (CompareTextInLocale(exe.substr(0, name.size()), name) == 0) ++count;
  }
  return count;
}

TWideStringList CommandLineList() {
  TWideStringList list;
  int argc = 0;
  const TLocalMemory<LPWSTR*> argv(CommandLineToArgvW(GetCommandLineW(), &argc));
  if (!argv) return list;
  // Index 0, the program itself, is skipped; an unparsable command line gives an empty list.
  for (int i = 1; i < argc; ++i) list.Add(FromW(argv.Get()[i]));
  return list;
}

std::u16string CommandLineFromList(const TWideStringList& list) {
  std::u16string result;
  // {"a b", "c"} gives ` "a b" "c"`.
  for (const std::u16string& item : list) result += u" \"" + item + u"\"";
  return result;
}

namespace {

// Raw data of a registry value under HKEY_CURRENT_USER; empty when absent.
std::u16string ReadUserValue(const char16_t* keyName, const char16_t* valueName) {
  TRegistryKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, W(keyName), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) return {};
  std::u16string data;
  DWORD size = 0;
  if (RegQueryValueExW(key.Get(), W(valueName), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS && size > 0) {
    // Characters are the byte size halved plus one, in case the value has no terminator; the
    // value's type is not checked.
    data.assign(size / 2 + 1, u'\0');
    if (RegQueryValueExW(key.Get(), W(valueName), nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
      data.clear();
    else
      data.resize(size / 2);
  }
  return data;
}

std::string FirstTwoUpper(const std::u16string& text) {
  std::u16string code = text.substr(0, 2);
  // "pl-PL" gives "PL"; an empty text stays empty.
  CharUpperBuffW(W(code.data()), static_cast<DWORD>(code.size()));
  return WideToAnsi(code);
}

}  // namespace

std::string SystemLanguage() {
  std::string language = FirstTwoUpper(ReadUserValue(u"Control Panel\\International", u"LocaleName"));
  if (language.empty()) {
    std::u16string data = ReadUserValue(u"Control Panel\\Desktop", u"PreferredUILanguages");
    // These values may hold several entries, so only the text before the first line break or
    // terminator is kept.
    if (data.empty()) data = ReadUserValue(u"Control Panel\\Desktop\\MuiCached", u"MachinePreferredUILanguages");
    const size_t end = data.find_first_of(u"\r\n", 0);
    // When neither is found, both positions are npos and the whole text is kept.
    data = data.substr(0, std::min(end, data.find(u'\0')));
    language = FirstTwoUpper(data);
  }
  return language.empty() ? "PL" : language;
}

void DeclareDpiAware() {
  HMODULE user32 = GetModuleHandleW(W(u"user32.dll"));
  if (!user32) return;
  using SetAware = BOOL(WINAPI*)();
  // Looked up at run time, so a system without SetProcessDPIAware is simply skipped.
  if (auto set = reinterpret_cast<SetAware>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")))) set();
}

bool RunAndWait(std::u16string commandLine) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command-line buffer, which is why the text is taken by value
  // and passed as a writable pointer.
  if (!CreateProcessW(nullptr, W(commandLine.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return false;
  const TProcessHandles started(process);
  WaitForSingleObject(started.Process.Get(), INFINITE);
  // The exit code is not examined; true only means the process started and ended.
  return true;
}
