/*
 * Finds the folders of the system and of the current user, creates folder chains and temporary
 * files, and brings paths into one comparable form. Win32 calls that report a needed size give
 * their text through SizedText, which grows one buffer until the answer fits. Paths go to the file
 * calls in LongPath form. NormalPath and FullPath strip that prefix again before returning, while
 * TempFolder and TempFileName return the long form. FolderExists here checks attributes only, so
 * anything the system reports as a directory counts.
 */
#include <windows.h>

#include <vector>

#include "Paths.h"
#include "TUniqueHandle.h"
#include "Win32Text.h"

namespace {

// Calls fill(buffer, size) until the text fits: fill returns the length
// without the terminator when it fitted, or the size it needs (terminator
// included) when it did not, or 0 on failure.
template <class Fill>
std::u16string SizedText(Fill fill) {
  // The buffer starts at MAX_PATH + 1 characters and grows to the size the last call asked for,
  // plus one. For a 300-character path, the first call returns 301, the buffer becomes 302, and
  // the second call returns 300, which fits. After eight attempts that never fit, the result is
  // empty, as it is on failure.
  std::u16string buffer(MAX_PATH + 1, u'\0');
  for (int attempt = 0; attempt < 8; ++attempt) {
    const DWORD n = fill(W(buffer.data()), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A size the call needs includes the terminator, so it is never below the buffer size; only a
    // fitted length is smaller.
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.assign(static_cast<size_t>(n) + 1, u'\0');
  }
  return {};
}

bool FolderExists(const std::u16string& path) {
  // INVALID_FILE_ATTRIBUTES, returned when nothing is there or the entry cannot be read, counts as
  // no folder.
  const DWORD attributes = GetFileAttributesW(W(path));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::u16string ExpandEnvironment(const std::u16string& text) {
  // With no buffer, the call returns the size it needs, terminator included; 0 means failure, and
  // the text is then returned as given.
  DWORD size = ExpandEnvironmentStringsW(W(text), nullptr, 0);
  if (size == 0) return text;
  std::u16string result(size, u'\0');
  size = ExpandEnvironmentStringsW(W(text), W(result.data()), size);
  // If the expansion grew between the two calls, the unexpanded text is returned rather than a cut
  // one.
  if (size == 0 || size > result.size()) return text;
  result.resize(size - 1);
  return result;
}

std::u16string ExecutablePath() {
  std::u16string buffer(MAX_PATH, u'\0');
  for (;;) {
    // GetModuleFileNameW cuts the path to fit and returns the buffer size when it did not fit. So
    // the buffer doubles (260, 520, ...) until n is smaller. A failing call returns 0 and yields
    // an empty path.
    const DWORD n = GetModuleFileNameW(nullptr, W(buffer.data()), static_cast<DWORD>(buffer.size()));
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::u16string ExecutableFolder() { return FolderPart(ExecutablePath()); }

std::u16string TempFolder() {
  // GetTempPathW gives the length without the terminator when the path fits,
  // the size it needs otherwise.
  std::u16string path = SizedText([](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); });
  while (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
  // An empty result stays empty, because LongPath leaves texts of two characters or fewer alone.
  return LongPath(path);
}

std::u16string ProgramFilesFolder() { return ExpandEnvironment(u"%ProgramFiles%"); }

std::u16string SpecialFolder(const std::u16string& name) {
  std::u16string value;
  TRegistryKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, W(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"), 0,
                    KEY_READ, key.Receive()) == ERROR_SUCCESS) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key.Get(), W(name), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0 && size <= 65536) {
      // The byte size is halved into characters, plus one in case the stored value has no
      // terminator. The second query reports the bytes written, and trailing terminators are then
      // cut.
      std::u16string data(size / 2 + 1, u'\0');
      if (RegQueryValueExW(key.Get(), W(name), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
          ERROR_SUCCESS) {
        data.resize(size / 2);
        while (!data.empty() && data.back() == u'\0') data.pop_back();
        value = data;
      }
    }
  }
  if (!value.empty()) return value;
  std::u16string profile;
  if (GetEnvironmentVariableW(W(u"USERPROFILE"), nullptr, 0) > 0)
    profile = ExpandEnvironment(u"%USERPROFILE%");
  else
    profile = ExecutableFolder();
  // With USERPROFILE "C:\Users\a" and name "Desktop", the result is "C:\Users\a\Desktop".
  if (profile.size() > 255) profile.resize(255);
  return profile + u"\\" + name;
}

std::u16string DesktopFolder() { return SpecialFolder(u"Desktop"); }

std::u16string VirtualStorePath(const std::u16string& path) {
  const size_t colon = path.find(u':');
  // Everything up to the first colon (the drive) is dropped: "C:\Program Files\x.ini" becomes
  // "%LOCALAPPDATA%\VirtualStore\Program Files\x.ini", expanded and in long form.
  std::u16string tail = colon == std::u16string::npos ? path : path.substr(colon + 1);
  if (tail.empty() || tail[0] != u'\\') tail = u"\\" + tail;
  return LongPath(ExpandEnvironment(u"%LOCALAPPDATA%") + u"\\VirtualStore" + tail);
}

bool ForceFolder(const std::u16string& path) {
  std::u16string plain = ShortPath(path);
  for (char16_t& c : plain)
    if (c == u'/') c = u'\\';
  while (plain.size() > 3 && plain.back() == u'\\') plain.pop_back();
  if (plain.empty()) return false;
  const std::u16string longPath = LongPath(plain);
  if (FolderExists(longPath)) return true;
  const size_t slash = plain.find_last_of(u'\\');
  if (slash != std::u16string::npos && slash > 0) {
    const std::u16string parent = plain.substr(0, slash);
    // A drive ("C:") or a share root ends the climb.
    if (!(parent.size() == 2 && parent[1] == u':') && !FolderExists(LongPath(parent)) && !ForceFolder(parent))
      return false;
  }
  // The result of CreateDirectoryW is not used; success means the folder exists afterwards. This
  // includes a folder that another process created at the same moment.
  CreateDirectoryW(W(longPath), nullptr);
  return FolderExists(longPath);
}

std::u16string TempFileName(const std::u16string& folder, const std::u16string& prefix) {
  std::u16string buffer(MAX_PATH + 1, u'\0');
  // Unique value 0 makes the system pick the name and create the empty file; on failure the result
  // is empty.
  if (GetTempFileNameW(W(ShortPath(folder)), W(prefix), 0, W(buffer.data())) == 0) return {};
  buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
  return LongPath(buffer);
}

std::u16string NormalPath(const std::u16string& path) {
  if (path.empty()) return {};
  std::u16string source = ShortPath(path);
  for (char16_t& c : source)
    if (c == u'/') c = u'\\';
  // "." and "..", relative parts and repeated separators.
  std::u16string full = SizedText(
      [&](wchar_t* buffer, DWORD size) { return GetFullPathNameW(W(LongPath(source)), size, buffer, nullptr); });
  // When the system cannot resolve the path, the long form of the input goes on unchanged.
  if (full.empty()) full = LongPath(source);
  // Short (8.3) names of the part that exists become long names: the name
  // the system resolves an open folder or file to, or else its long form.
  std::u16string existing = full, rest;
  // The last part is moved into rest until a prefix can be opened or made long. For
  // "C:\PROGRA~1\New", where New does not exist, "\\?\C:\PROGRA~1" resolves to "\\?\C:\Program
  // Files" and "\New" is added back.
  for (;;) {
    std::u16string expanded;
    const TKernelHandle handle(CreateFileW(W(existing), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle) {
      expanded = SizedText([&](wchar_t* buffer, DWORD size) {
        return GetFinalPathNameByHandleW(handle.Get(), buffer, size, FILE_NAME_NORMALIZED);
      });
    }
    if (expanded.empty())
      expanded = SizedText([&](wchar_t* buffer, DWORD size) { return GetLongPathNameW(W(existing), buffer, size); });
    if (!expanded.empty()) {
      // Drops a trailing separator, so that it does not double the one that rest begins with.
      if (!rest.empty() && !expanded.empty() && expanded.back() == u'\\') expanded.pop_back();
      full = expanded + rest;
      break;
    }
    const size_t slash = existing.find_last_of(u'\\');
    // In "\\?\C:\x" the backslash after the drive is at index 6; below 7 the climb would cut into
    // the prefix or the drive.
    if (slash == std::u16string::npos || slash < 7) break;
    rest = existing.substr(slash) + rest;
    existing.resize(slash);
  }
  std::u16string result = WithoutTrailingSeparator(ShortPath(full));
  if (result.size() == 2 && result[1] == u':') result += u'\\';
  return result;
}

std::u16string FullPath(const std::u16string& path) {
  // 32768 characters is the extended-length limit. A failure or a longer result gives back the
  // input unchanged.
  std::u16string buffer(32768, u'\0');
  const DWORD length = GetFullPathNameW(W(path), static_cast<DWORD>(buffer.size()), W(buffer.data()), nullptr);
  if (length == 0 || length >= buffer.size()) return path;
  buffer.resize(length);
  return ShortPath(buffer);
}
