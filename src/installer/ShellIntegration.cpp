/*
 * Writes and reads the registry entries and shortcut files through which the Windows shell knows
 * the installed product. TShellKey wraps one key and its string values. The shortcut folders come
 * from the machine-wide User Shell Folders values, which are expanded after the file name is
 * appended. CreateShortcut builds one shell link inside a COM scope and saves it through
 * IPersistFile to each folder that is asked for. RegisteredAppDir reads back the AppDir value that
 * RegisterFileAssociation writes.
 */
#include "ShellIntegration.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "Version.h"
#include "common/Files.h"
#include "common/MessageBoxes.h"
#include "common/Paths.h"
#include "common/TUniqueHandle.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"

namespace {

const char ShellFoldersKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const char UninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veltrim";
// The longest expanded shortcut path.
constexpr size_t MaxShortcutPath = 1023;

// A key opened for reading, or opened (and created when missing) for
// writing, with its string values; closed on scope exit.
class TShellKey {
public:
  TShellKey(HKEY root, const std::string& path, bool create) {
    LONG result;
    if (create)
      result = RegCreateKeyExW(root, W(AnsiToWide(path)), 0, nullptr, 0, KEY_WRITE | KEY_READ, nullptr,
                               FKey.Receive(), nullptr);
    else
      result = RegOpenKeyExW(root, W(AnsiToWide(path)), 0, KEY_READ, FKey.Receive());
    // A failed call leaves no key in the place: dropped, not closed.
    if (result != ERROR_SUCCESS) FKey.Release();
  }

  bool Opened() const { return static_cast<bool>(FKey); }
  // A string value; the unnamed value for an empty name.
  void WriteString(const std::string& name, const std::string& data) { WriteString(name, AnsiToWide(data)); }
  void WriteString(const std::string& name, const std::u16string& wide) {
    // The byte count includes the terminating null at two bytes per UTF-16 unit, so "abc" gives 8.
    // An empty name writes the key's default value.
    RegSetValueExW(FKey.Get(), name.empty() ? nullptr : W(AnsiToWide(name)), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(wide.c_str()), static_cast<DWORD>((wide.size() + 1) * 2));
  }
  // A string value as stored (no expansion); empty when missing.
  std::u16string ReadString(const std::string& name) {
    DWORD type = 0, size = 0;
    std::u16string wide = AnsiToWide(name);
    // The first query passes no buffer and only learns the type and byte size. Any type other than
    // REG_SZ or REG_EXPAND_SZ counts as missing.
    if (RegQueryValueExW(FKey.Get(), W(wide), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
      return {};
    // The buffer has one unit more than the byte size needs. The second query is given that byte
    // size as its capacity and replaces it with the number of bytes written.
    std::u16string data(size / 2 + 1, u'\0');
    if (RegQueryValueExW(FKey.Get(), W(wide), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
      return {};
    // The byte count is cut to units and every trailing null is stripped. "C:\X" stored with its
    // terminator (10 bytes) comes back as 4 units.
    data.resize(size / 2);
    while (!data.empty() && data.back() == u'\0') data.pop_back();
    return data;
  }

private:
  // Empty when opening or creating the key failed; Opened reports exactly that.
  TRegistryKey FKey;
};

std::optional<std::u16string> ShortcutFile(TShellKey& folders, const std::string& shellFolder,
                                           const std::u16string& name) {
  std::u16string folder = folders.ReadString(shellFolder);
  if (folder.empty()) return std::nullopt;
  // The raw value (REG_EXPAND_SZ keeps its %…% parts) is expanded together with the appended name
  // and ".lnk".
  std::u16string path = ExpandEnvironment(folder + u"\\" + name + u".lnk");
  // The length limit is checked after expansion, since that is the path that gets written or
  // deleted.
  if (path.size() > MaxShortcutPath) return std::nullopt;
  return path;
}

// COM for the calling thread while it lives (balanced with the caller's own).
class TComScope {
public:
  // S_FALSE also counts as success here. Each such call is then balanced by CoUninitialize, and a
  // failed call is not.
  TComScope() : FInitialised(SUCCEEDED(CoInitialize(nullptr))) {}
  ~TComScope() {
    if (FInitialised) CoUninitialize();
  }

private:
  bool FInitialised;
};

template <class T>
class TComPtr {
public:
  ~TComPtr() {
    if (FPointer) FPointer->Release();
  }
  // Hands the empty slot to a creating call; the reference it receives is released when the
  // TComPtr goes out of scope.
  T** Out() { return &FPointer; }
  T* operator->() const { return FPointer; }
  T* Get() const { return FPointer; }

private:
  T* FPointer = nullptr;
};

}  // namespace

bool RegisterFileAssociation(const std::u16string& destination, HWND owner) {
  // Each key sits in its own block so that it closes before the next one opens. A failure is
  // recorded and the remaining keys are still written.
  bool allOpened = true;
  {
    TShellKey key(HKEY_CLASSES_ROOT, ".veltrim", true);
    if (key.Opened())
      key.WriteString("", "Veltrim");
    else
      allOpened = false;
  }
  {
    TShellKey key(HKEY_CLASSES_ROOT, "Veltrim", true);
    if (key.Opened()) {
      key.WriteString("", TranslateText("Projekt programu Veltrim"_cp));
      key.WriteString("AppDir", destination);
    } else {
      allOpened = false;
    }
  }
  {
    TShellKey key(HKEY_CLASSES_ROOT, "Veltrim\\DefaultIcon", true);
    if (key.Opened())
      key.WriteString("", destination + u"\\Veltrim.exe, 1");
    else
      allOpened = false;
  }
  {
    TShellKey key(HKEY_CLASSES_ROOT, "Veltrim\\Shell\\Open\\Command", true);
    if (key.Opened())
      key.WriteString("", u"\"" + destination + u"\\Veltrim.exe\" \"%1\"");
    else
      allOpened = false;
  }
  if (!allOpened)
    ShowMessageBoxFor(owner,
                      TranslateText("Nie powiodła się zmiana ustawień systemowych."_cp) + "\r\n" +
                          TranslateText("Prawdopodobnie nie posiadasz uprawnień do instalacji oprogramowania."_cp),
                      MB_OK | MB_ICONWARNING);
  return allOpened;
}

void WriteUninstallEntry(const std::u16string& destination) {
  TShellKey key(HKEY_LOCAL_MACHINE, UninstallKey, true);
  if (!key.Opened()) return;
  key.WriteString("DisplayIcon", destination + u"\\Veltrim.exe");
  key.WriteString("DisplayName", "Veltrim");
  key.WriteString("Publisher", "VESKOR");
  key.WriteString("URLInfoAbout", WebSiteAddress);
  // The uninstall runs VeltrimSetup.exe from the installation folder with action=uninstall.
  key.WriteString("UninstallString", u"\"" + destination + u"\\VeltrimSetup.exe\" action=uninstall");
}

bool CreateShortcut(const std::u16string& name, const std::u16string& target, const std::u16string& arguments,
                    bool inProgramsMenu, bool onDesktop, bool inStartUp) {
  DWORD attributes = GetFileAttributesW(W(LongPath(target)));
  // A missing target or a folder as target fails before COM is started.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // `com` is declared before `link` and `file`, so it is destroyed after them: both interfaces are
  // released before CoUninitialize.
  TComScope com;
  TComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(link.Out()))))
    return false;
  link->SetArguments(W(arguments));
  link->SetPath(W(target));
  link->SetWorkingDirectory(W(FolderPart(target)));
  TComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Out())))) return false;
  TShellKey folders(HKEY_LOCAL_MACHINE, ShellFoldersKey, false);
  if (!folders.Opened()) return false;
  const struct {
    bool Wanted;
    const char* Folder;
  } locations[] = {{inProgramsMenu, "Common Programs"}, {onDesktop, "Common Desktop"}, {inStartUp, "Common Startup"}};
  // A location whose shortcut cannot be saved makes the result false; the
  // other locations are still served.
  bool saved = true;
  // The one link object is saved once per wanted folder. With all three flags false, nothing is
  // saved and the result is true.
  for (const auto& location : locations) {
    if (!location.Wanted) continue;
    const std::optional<std::u16string> path = ShortcutFile(folders, location.Folder, name);
    if (!path) {
      saved = false;
      continue;
    }
    // The folder is created first, since Save does not create folders.
    ForceFolder(FolderPart(*path));
    if (FAILED(file->Save(W(*path), TRUE))) saved = false;
  }
  return saved;
}

void DeleteShortcuts(const std::u16string& name) {
  TShellKey folders(HKEY_LOCAL_MACHINE, ShellFoldersKey, false);
  if (!folders.Opened()) return;
  // Start-up shortcuts are not removed, and a shortcut that is already gone is not an error.
  for (const char* folder : {"Common Programs", "Common Desktop"}) {
    if (const std::optional<std::u16string> path = ShortcutFile(folders, folder, name))
      DeleteFileW(W(LongPath(*path)));
  }
}

void NotifyAssociationsChanged() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

std::optional<std::u16string> ShortcutPath(const std::string& shellFolder, const std::u16string& name) {
  TShellKey folders(HKEY_LOCAL_MACHINE, ShellFoldersKey, false);
  if (!folders.Opened()) return std::nullopt;
  return ShortcutFile(folders, shellFolder, name);
}

std::optional<std::u16string> RegisteredAppDir() {
  TRegistryKey key;
  // Opens the key directly rather than through TShellKey, and refuses values above 65536 bytes.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, W(u"Veltrim"), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS)
    return std::nullopt;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key.Get(), W(u"AppDir"), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || size > 65536)
    return std::nullopt;
  std::u16string data(size / 2 + 1, u'\0');
  if (RegQueryValueExW(key.Get(), W(u"AppDir"), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
      ERROR_SUCCESS)
    return std::nullopt;
  data.resize(size / 2);
  while (!data.empty() && data.back() == u'\0') data.pop_back();
  return data;
}
