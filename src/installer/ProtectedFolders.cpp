#include "ProtectedFolders.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "common/Files.h"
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

// The folder above a normal path; empty for a drive or share root.
std::u16string ParentOf(const std::u16string& path) {
  if (path.size() <= 3) return {};
  const size_t slash = path.find_last_of(u'\\');
  if (slash == std::u16string::npos || slash < 2) return {};
  if (path[1] == u':') return path.substr(0, slash == 2 ? 3 : slash);
  // \\server\share is the top of a network path.
  const std::u16string parent = path.substr(0, slash);
  return parent.find(u'\\', 2) == std::u16string::npos ? std::u16string() : parent;
}

// The drive path that an administrative share stands for: \\host\C$\rest
// is C:\rest on that computer, \\host\ADMIN$\rest its Windows folder; empty
// for any other path.
std::u16string AdministrativeShareTarget(const std::u16string& path) {
  if (path.rfind(u"\\\\", 0) != 0) return {};
  const size_t server = path.find(u'\\', 2);
  if (server == std::u16string::npos) return {};
  const size_t shareEnd = path.find(u'\\', server + 1);
  const std::u16string share =
      path.substr(server + 1, shareEnd == std::u16string::npos ? std::u16string::npos : shareEnd - server - 1);
  const std::u16string rest = shareEnd == std::u16string::npos ? std::u16string() : path.substr(shareEnd);
  const bool letter = share.size() == 2 && share[1] == u'$' &&
                      ((share[0] >= u'A' && share[0] <= u'Z') || (share[0] >= u'a' && share[0] <= u'z'));
  if (letter) return share.substr(0, 1) + u":" + (rest.empty() ? std::u16string(u"\\") : rest);
  if (SameText(share, u"ADMIN$")) {
    const std::u16string windows = Expanded(u"%SystemRoot%");
    return windows.empty() ? std::u16string() : windows + rest;
  }
  return {};
}

// Open for the identity only: no access asked and every sharing allowed, so
// that nobody who uses the folder is disturbed.
TKernelHandle OpenForIdentity(const std::u16string& path) {
  return TKernelHandle(CreateFileW(W(LongPath(path)), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// No "insert a disk" box for a drive without its medium while paths are
// looked at: the look just fails.
class TQuietDrives {
public:
  TQuietDrives() { SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &FPrevious); }
  ~TQuietDrives() { SetThreadErrorMode(FPrevious, nullptr); }
  TQuietDrives(const TQuietDrives&) = delete;
  TQuietDrives& operator=(const TQuietDrives&) = delete;

private:
  DWORD FPrevious = 0;
};

// The protected folders, in normal form.
struct TProtectedSet {
  std::vector<std::u16string> Trees;    // protected with everything inside them
  std::vector<std::u16string> Folders;  // protected themselves, and so is what holds them
  std::vector<std::u16string> Roots;    // the local fixed drives' roots
};

void AddNormal(std::vector<std::u16string>& list, const std::u16string& path) {
  if (path.empty()) return;
  const std::u16string normal = NormalPath(path);
  for (const std::u16string& known : list)
    if (SameText(known, normal)) return;
  list.push_back(normal);
}

TProtectedSet ProtectedSet() {
  TProtectedSet set;
  // The Windows folder and everything inside it.
  for (const char16_t* variable : {u"%SystemRoot%", u"%windir%"}) AddNormal(set.Trees, Expanded(variable));
  // The programs folders themselves and their common files; product folders
  // inside them are what they are for.
  for (const char16_t* variable :
       {u"%ProgramFiles%", u"%ProgramFiles(x86)%", u"%ProgramW6432%", u"%CommonProgramFiles%",
        u"%CommonProgramFiles(x86)%", u"%CommonProgramW6432%", u"%ProgramData%"})
    AddNormal(set.Folders, Expanded(variable));
  const std::u16string programFiles = Expanded(u"%ProgramFiles%");
  if (!programFiles.empty()) AddNormal(set.Folders, programFiles + u"\\Common Files");
  // The profiles, the folder that holds them, and each profile's own folders.
  for (const std::u16string& profile : Profiles()) {
    if (profile.empty()) continue;
    const std::u16string root = NormalPath(profile);
    AddNormal(set.Folders, root);
    AddNormal(set.Folders, FolderPart(root));
    for (const char16_t* name : ProfileFolders) AddNormal(set.Folders, root + u"\\" + name);
  }
  // The shell folders as this user's system and the common ones name them.
  for (const auto& values :
       {KeyValues(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"),
        KeyValues(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"),
        KeyValues(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"),
        KeyValues(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders")})
    for (const std::u16string& value : values) AddNormal(set.Folders, value);
  for (const char16_t* variable : {u"%APPDATA%", u"%LOCALAPPDATA%", u"%TEMP%", u"%TMP%"})
    AddNormal(set.Folders, Expanded(variable));
  for (const std::u16string& special : {DesktopFolder(), TempFolder()}) AddNormal(set.Folders, special);
  // Fixed drives only: a removable or network drive may be slow or empty,
  // and its root is refused by its spelling anyway.
  const DWORD drives = GetLogicalDrives();
  for (int letter = 0; letter < 26; ++letter) {
    if (!(drives & (1u << letter))) continue;
    const std::u16string root = std::u16string(1, static_cast<char16_t>(u'A' + letter)) + u":\\";
    const UINT type = GetDriveTypeW(W(root));
    if (type == DRIVE_FIXED || type == DRIVE_RAMDISK) set.Roots.push_back(root);
  }
  return set;
}

// By the text of the normal path.
bool ProtectedByText(const std::u16string& path, const TProtectedSet& set) {
  for (const std::u16string& tree : set.Trees)
    if (IsOrContains(path, tree) || LiesInside(path, tree)) return true;
  for (const std::u16string& folder : set.Folders)
    if (IsOrContains(path, folder)) return true;
  return false;
}

bool Holds(const std::vector<TFileIdentity>& identities, const TFileIdentity& identity) {
  return std::find(identities.begin(), identities.end(), identity) != identities.end();
}

// By identity, for what exists: the folder is a protected one or holds one,
// or it is (or will be made) inside the Windows folder. A folder that does
// not exist yet is judged by the nearest folder above it that does.
bool ProtectedByIdentity(const std::u16string& path, const TProtectedSet& set) {
  // The folder or its nearest existing folder, then each folder above it.
  std::vector<TFileIdentity> chain;
  bool exists = false;
  for (std::u16string part = path; !part.empty(); part = ParentOf(part)) {
    const std::optional<TFileIdentity> identity = FileIdentity(part);
    if (!identity) continue;
    if (chain.empty()) exists = part.size() == path.size();
    chain.push_back(*identity);
  }
  if (chain.empty()) return false;
  for (const std::u16string& tree : set.Trees) {
    const std::optional<TFileIdentity> identity = FileIdentity(tree);
    if (identity && Holds(chain, *identity)) return true;
  }
  if (!exists) return false;
  // The protected folders and every folder above them, each looked at once.
  std::vector<std::u16string> seen;
  for (const auto* list : {&set.Trees, &set.Folders, &set.Roots}) {
    for (const std::u16string& folder : *list) {
      for (std::u16string part = folder; !part.empty(); part = ParentOf(part)) {
        if (std::any_of(seen.begin(), seen.end(), [&](const std::u16string& s) { return SameText(s, part); })) break;
        seen.push_back(part);
        if (FileIdentity(part) == chain.front()) return true;
      }
    }
  }
  return false;
}

// Under Wine: the host's name of an existing path ("/home/..."), without a
// trailing "/" but for the root; empty elsewhere or for a path the host
// does not know.
std::string HostName(const std::u16string& path) {
  std::string result = HostPathUnderWine(path);
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

// The host's name of a normal path: that of its existing part, and the rest
// as it is.
std::string HostPath(const std::u16string& path) {
  for (std::u16string part = path; !part.empty(); part = ParentOf(part)) {
    std::string host = HostName(part);
    if (host.empty()) continue;
    std::u16string rest = path.substr(part.size());
    if (!rest.empty() && rest[0] != u'\\') rest.insert(rest.begin(), u'\\');
    std::string tail = WideToUtf8(rest);
    for (char& c : tail)
      if (c == '\\') c = '/';
    if (host == "/") host.clear();
    host += tail;
    return host.empty() ? std::string("/") : host;
  }
  return {};
}

// Host paths: `outer` is `inner` or a folder above it.
bool HostIsOrHolds(const std::string& outer, const std::string& inner) {
  if (outer == "/") return true;
  return inner == outer ||
         (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/');
}

// The host's standard layout: its root and the folders in it, the folders
// that hold the host's own system with everything inside them, and the
// users' homes and mounted disks themselves.
bool IsHostLayoutFolder(const std::string& host) {
  static const char* const layout[] = {"/bin",  "/boot", "/dev",  "/etc",  "/home", "/lib", "/lib32",
                                       "/lib64", "/libx32", "/media", "/mnt", "/opt",  "/proc", "/root",
                                       "/run",  "/sbin", "/srv",  "/sys",  "/tmp",  "/usr", "/var"};
  static const char* const systemTrees[] = {"/bin",  "/boot",  "/dev",  "/etc",  "/lib", "/lib32", "/lib64",
                                            "/libx32", "/proc", "/run", "/sbin", "/sys", "/usr",   "/var"};
  static const char* const holders[] = {"/home", "/media", "/mnt"};
  if (host == "/") return true;
  for (const char* folder : layout)
    if (host == folder) return true;
  for (const char* tree : systemTrees)
    if (HostIsOrHolds(tree, host)) return true;
  const size_t slash = host.find_last_of('/');
  const std::string parent = slash == std::string::npos ? std::string() : host.substr(0, slash);
  for (const char* holder : holders)
    if (parent == holder) return true;
  return false;
}

// Under Wine a drive (Z:) shows the host's whole file system: the Wine
// prefix that holds drive C:, the folders above it, the host folder of a
// shell folder, and the host's own folders are all within reach.
bool ProtectedOnHost(const std::u16string& path, const TProtectedSet& set) {
  const std::string host = HostPath(path);
  if (host.empty()) return false;
  for (const auto* list : {&set.Trees, &set.Folders, &set.Roots})
    for (const std::u16string& folder : *list) {
      const std::string hostFolder = HostName(folder);
      if (!hostFolder.empty() && HostIsOrHolds(host, hostFolder)) return true;
    }
  // The host's layout, on the drive that shows the host's root.
  if (path.size() >= 3 && path[1] == u':' && HostName(path.substr(0, 3)) == "/") return IsHostLayoutFolder(host);
  return false;
}

}  // namespace

std::optional<TFileIdentity> FileIdentity(const std::u16string& path) {
  const TKernelHandle handle = OpenForIdentity(path);
  if (!handle) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle.Get(), &info)) return std::nullopt;
  return TFileIdentity{info.dwVolumeSerialNumber,
                       (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool IsNetworkPath(const std::u16string& path) {
  const std::u16string plain = WithoutTrailingSeparator(ShortPath(path));
  if (plain.rfind(u"\\\\", 0) == 0) return true;
  if (plain.size() < 2 || plain[1] != u':') return false;
  return GetDriveTypeW(W(plain.substr(0, 2) + u"\\")) == DRIVE_REMOTE;
}

bool IsProtectedFolder(const std::u16string& folder) {
  const std::u16string plain = WithoutTrailingSeparator(ShortPath(folder));
  // Only a full drive or network path names an installation folder.
  const bool drivePath = plain.size() >= 3 && plain[1] == u':' && plain[2] == u'\\';
  const bool sharePath = plain.rfind(u"\\\\", 0) == 0;
  if (!drivePath && !sharePath) return true;
  // The device namespace (\\.\C:\..., \\.\GLOBALROOT\...) reaches any folder
  // past the spellings below.
  if (sharePath && plain.size() >= 3 && (plain[2] == u'.' || plain[2] == u'?') &&
      (plain.size() == 3 || plain[3] == u'\\'))
    return true;
  const std::u16string path = NormalPath(plain);
  if (path.size() <= 3) return true;  // a drive root
  if (path.rfind(u"\\\\", 0) == 0) {
    // \\server\share and above.
    size_t separators = 0;
    for (size_t i = 2; i < path.size(); ++i)
      if (path[i] == u'\\') ++separators;
    if (separators < 2) return true;
  }
  const TQuietDrives quiet;
  const TProtectedSet set = ProtectedSet();
  std::vector<std::u16string> spellings = {path};
  const std::u16string shared = AdministrativeShareTarget(path);
  if (!shared.empty()) {
    const std::u16string target = NormalPath(shared);
    if (target.size() <= 3) return true;  // a drive root
    spellings.push_back(target);
  }
  for (const std::u16string& spelling : spellings)
    if (ProtectedByText(spelling, set) || ProtectedByIdentity(spelling, set) || ProtectedOnHost(spelling, set))
      return true;
  return false;
}
