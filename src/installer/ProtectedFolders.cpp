#include "ProtectedFolders.h"

#include <windows.h>

#include <vector>

#include "common/Paths.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"

namespace {

bool SameText(const std::u16string& a, const std::u16string& b) {
  return CompareStringOrdinal(W(a), static_cast<int>(a.size()), W(b), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Whether `inner` lies inside `outer` (both normal, any depth).
bool LiesInside(const std::u16string& inner, const std::u16string& outer) {
  if (outer.empty()) return false;
  std::u16string prefix = outer;
  if (prefix.back() != u'\\') prefix += u'\\';
  return inner.size() > prefix.size() && SameText(inner.substr(0, prefix.size()), prefix);
}

// Is, or contains.
bool IsOrContains(const std::u16string& path, const std::u16string& folder) {
  return !folder.empty() && (SameText(path, folder) || LiesInside(folder, path));
}

std::u16string Expanded(const char16_t* variable) {
  const std::u16string value = ExpandEnvironment(variable);
  return value.find(u'%') == std::u16string::npos ? value : std::u16string();
}

// String values of a key (REG_SZ and REG_EXPAND_SZ, expanded).
std::vector<std::u16string> KeyValues(HKEY root, const char16_t* keyName) {
  std::vector<std::u16string> values;
  TRegistryKey key;
  if (RegOpenKeyExW(root, W(keyName), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) return values;
  for (DWORD index = 0;; ++index) {
    char16_t name[512];
    DWORD nameSize = 512, type = 0, size = 0;
    if (RegEnumValueW(key.Get(), index, W(name), &nameSize, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || size == 0 || size > 65536) continue;
    std::u16string data(size / 2 + 1, u'\0');
    nameSize = 512;
    if (RegEnumValueW(key.Get(), index, W(name), &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                      &size) != ERROR_SUCCESS)
      continue;
    data.resize(size / 2);
    while (!data.empty() && data.back() == u'\0') data.pop_back();
    values.push_back(type == REG_EXPAND_SZ ? ExpandEnvironment(data) : data);
  }
  return values;
}

// The profile folders that the system knows of.
std::vector<std::u16string> Profiles() {
  std::vector<std::u16string> profiles;
  const char16_t listKey[] = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
  TRegistryKey key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, W(listKey), 0, KEY_READ, key.Receive()) == ERROR_SUCCESS) {
    for (DWORD index = 0;; ++index) {
      char16_t name[256];
      DWORD nameSize = 256;
      if (RegEnumKeyExW(key.Get(), index, W(name), &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        break;
      const std::u16string sub = std::u16string(listKey) + u"\\" + std::u16string(name, nameSize);
      TRegistryKey profileKey;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, W(sub), 0, KEY_READ, profileKey.Receive()) != ERROR_SUCCESS) continue;
      DWORD type = 0, size = 0;
      if (RegQueryValueExW(profileKey.Get(), W(u"ProfileImagePath"), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
          size > 0 && size <= 65536) {
        std::u16string data(size / 2 + 1, u'\0');
        if (RegQueryValueExW(profileKey.Get(), W(u"ProfileImagePath"), nullptr, &type,
                             reinterpret_cast<BYTE*>(data.data()), &size) == ERROR_SUCCESS) {
          data.resize(size / 2);
          while (!data.empty() && data.back() == u'\0') data.pop_back();
          profiles.push_back(ExpandEnvironment(data));
        }
      }
    }
  }
  for (const char16_t* variable : {u"%USERPROFILE%", u"%PUBLIC%", u"%ALLUSERSPROFILE%"})
    profiles.push_back(Expanded(variable));
  return profiles;
}

// The folders that a profile holds for the system and for the user as a whole.
const char16_t* const ProfileFolders[] = {
    u"Desktop",   u"Documents", u"Downloads",     u"Music",        u"Pictures",         u"Videos",
    u"Favorites", u"Links",     u"Contacts",      u"Saved Games",  u"Searches",         u"AppData",
    u"AppData\\Local", u"AppData\\LocalLow", u"AppData\\Roaming", u"AppData\\Local\\Temp", u"Start Menu",
    u"My Documents", u"Application Data", u"Local Settings", u"NetHood", u"PrintHood", u"Recent", u"SendTo",
    u"Templates", u"Cookies"};

}  // namespace

bool IsProtectedFolder(const std::u16string& folder) {
  const std::u16string plain = WithoutTrailingSeparator(ShortPath(folder));
  // Only a full drive or network path names an installation folder.
  const bool drivePath = plain.size() >= 3 && plain[1] == u':' && plain[2] == u'\\';
  const bool sharePath = plain.rfind(u"\\\\", 0) == 0;
  if (!drivePath && !sharePath) return true;
  const std::u16string path = NormalPath(plain);
  if (path.size() <= 3) return true;  // a drive root
  if (path.rfind(u"\\\\", 0) == 0) {
    // \\server\share and above.
    size_t separators = 0;
    for (size_t i = 2; i < path.size(); ++i)
      if (path[i] == u'\\') ++separators;
    if (separators < 2) return true;
  }
  const auto normal = [](const std::u16string& p) { return p.empty() ? p : NormalPath(p); };

  // The Windows folder and everything inside it.
  for (const char16_t* variable : {u"%SystemRoot%", u"%windir%"}) {
    const std::u16string windows = normal(Expanded(variable));
    if (IsOrContains(path, windows) || LiesInside(path, windows)) return true;
  }
  // The programs folders themselves and their common files; product folders
  // inside them are what they are for.
  for (const char16_t* variable :
       {u"%ProgramFiles%", u"%ProgramFiles(x86)%", u"%ProgramW6432%", u"%CommonProgramFiles%",
        u"%CommonProgramFiles(x86)%", u"%CommonProgramW6432%", u"%ProgramData%"})
    if (IsOrContains(path, normal(Expanded(variable)))) return true;
  const std::u16string programFiles = normal(Expanded(u"%ProgramFiles%"));
  if (!programFiles.empty() && IsOrContains(path, programFiles + u"\\Common Files")) return true;

  // The profiles, the folder that holds them, and each profile's own folders.
  for (const std::u16string& profile : Profiles()) {
    const std::u16string root = normal(profile);
    if (root.empty()) continue;
    if (IsOrContains(path, root) || IsOrContains(path, FolderPart(root))) return true;
    for (const char16_t* name : ProfileFolders)
      if (IsOrContains(path, normal(root + u"\\" + name))) return true;
  }
  // The shell folders as this user's system and the common ones name them.
  for (const auto& values :
       {KeyValues(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"),
        KeyValues(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
        KeyValues(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"),
        KeyValues(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders")})
    for (const std::u16string& value : values)
      if (IsOrContains(path, normal(value))) return true;
  for (const char16_t* variable : {u"%APPDATA%", u"%LOCALAPPDATA%", u"%TEMP%", u"%TMP%"})
    if (IsOrContains(path, normal(Expanded(variable)))) return true;
  for (const std::u16string& special : {DesktopFolder(), TempFolder()})
    if (IsOrContains(path, normal(special))) return true;
  return false;
}
