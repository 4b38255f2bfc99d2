#include <windows.h>

#include <vector>

#include "Paths.h"
#include "Win32Text.h"

std::string ExpandEnvironment(const std::string& text) {
  const std::u16string source = AnsiToWide(text);
  DWORD size = ExpandEnvironmentStringsW(W(source), nullptr, 0);
  if (size == 0) return text;
  std::u16string result(size, u'\0');
  size = ExpandEnvironmentStringsW(W(source), W(result.data()), size);
  if (size == 0) return text;
  result.resize(size - 1);
  return WideToAnsi(result);
}

std::string ExecutablePath() {
  std::u16string buffer(MAX_PATH, u'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, W(buffer.data()), static_cast<DWORD>(buffer.size()));
    if (n < buffer.size()) {
      buffer.resize(n);
      return WideToAnsi(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string ExecutableFolder() {
  const std::string path = ExecutablePath();
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string TempFolder() {
  char16_t buffer[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 1, W(buffer));
  std::string path = WideToAnsi(std::u16string(buffer, n));
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return LongPath(path);
}

std::string ProgramFilesFolder() { return ExpandEnvironment("%ProgramFiles%"); }

std::string SpecialFolder(const std::string& name) {
  std::string value;
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, W(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"), 0,
                    KEY_READ, &key) == ERROR_SUCCESS) {
    const std::u16string valueName = AnsiToWide(name);
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, W(valueName), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
      std::u16string data(size / 2 + 1, u'\0');
      if (RegQueryValueExW(key, W(valueName), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
          ERROR_SUCCESS) {
        data.resize(size / 2);
        while (!data.empty() && data.back() == u'\0') data.pop_back();
        value = WideToAnsi(data);
      }
    }
    RegCloseKey(key);
  }
  if (!value.empty()) return value;
  std::string profile;
  if (GetEnvironmentVariableW(W(u"USERPROFILE"), nullptr, 0) > 0)
    profile = ExpandEnvironment("%USERPROFILE%");
  else
    profile = ExecutableFolder();
  if (profile.size() > 255) profile.resize(255);
  return profile + "\\" + name;
}

std::string DesktopFolder() { return SpecialFolder("Desktop"); }

std::string VirtualStorePath(const std::string& path) {
  const size_t colon = path.find(':');
  std::string tail = colon == std::string::npos ? path : path.substr(colon + 1);
  if (tail.empty() || tail[0] != '\\') tail = "\\" + tail;
  return LongPath(ExpandEnvironment("%LOCALAPPDATA%") + "\\VirtualStore" + tail);
}

bool ForceFolder(const std::string& path) {
  std::string plain = ShortPath(path);
  for (char& c : plain)
    if (c == '/') c = '\\';
  while (plain.size() > 3 && plain.back() == '\\') plain.pop_back();
  const std::string longPath = LongPath(plain);
  const auto exists = [](const std::string& p) {
    const DWORD attributes = GetFileAttributesW(W(AnsiToWide(p)));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  };
  if (plain.empty()) return false;
  if (exists(longPath)) return true;
  const size_t slash = plain.find_last_of('\\');
  if (slash != std::string::npos && slash > 0) {
    const std::string parent = plain.substr(0, slash);
    // A drive ("C:") or a share root ends the climb.
    if (!(parent.size() == 2 && parent[1] == ':') && !exists(LongPath(parent)) && !ForceFolder(parent)) return false;
  }
  CreateDirectoryW(W(AnsiToWide(longPath)), nullptr);
  return exists(longPath);
}

std::string TempFileName(const std::string& folder, const std::string& prefix) {
  std::u16string buffer(MAX_PATH + 1, u'\0');
  if (GetTempFileNameW(W(AnsiToWide(ShortPath(folder))), W(AnsiToWide(prefix)), 0, W(buffer.data())) == 0) return {};
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  return LongPath(WideToAnsi(buffer));
}
