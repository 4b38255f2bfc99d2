// Shell integration against the real registry and shell of the Wine prefix.
#include <windows.h>

#include <objbase.h>
#include <algorithm>
#include <optional>
#include <shlobj.h>
#include <shobjidl.h>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Paths.h"
#include "common/TUniqueHandle.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TStringList.h"
#include "installer/ShellIntegration.h"
#include "installer/Version.h"

namespace {

// The uninstall entry that UninstallEntryValues clears before and after its check, so values left
// by an earlier run cannot join the sorted list of names.
const char16_t UninstallKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veltrim";

// A string value, or "<missing>".
std::u16string RegistryText(HKEY root, const std::u16string& key, const std::u16string& name) {
  // With RRF_RT_REG_SZ only string values are accepted, and a value longer than these 2048 UTF-16
  // units fails as well, which also yields "<missing>".
  char16_t buffer[2048];
  // The size is in bytes, not characters: 2048 units take 4096 bytes.
  DWORD size = sizeof buffer;
  // An empty name is passed as null, which reads the key's default value; that is how the tests
  // check the "" values.
  if (RegGetValueW(root, W(key), name.empty() ? nullptr : W(name), RRF_RT_REG_SZ, nullptr, buffer, &size) !=
      ERROR_SUCCESS)
    return u"<missing>";
  // RegGetValueW terminates the string it returns for REG_SZ, so the buffer converts as a
  // null-terminated string.
  return buffer;
}

// A key that cannot be opened gives an empty list, so a missing entry shows up as a mismatch in
// the comparison rather than as an error.
std::vector<std::u16string> ValueNames(HKEY root, const std::u16string& key) {
  std::vector<std::u16string> names;
  TRegistryKey opened;
  if (RegOpenKeyExW(root, W(key), 0, KEY_READ, opened.Receive()) != ERROR_SUCCESS) return names;
  // Index counts upward until RegEnumValueW returns anything but success, normally at the end of
  // the values; a name longer than 255 characters also ends the loop there.
  for (DWORD index = 0;; ++index) {
    char16_t name[256];
    // Length is in characters and is reset on each pass, because RegEnumValueW overwrites it with
    // the name's length without the terminator.
    DWORD length = 256;
    if (RegEnumValueW(opened.Get(), index, W(name), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(std::u16string(name, length));
  }
  return names;
}

// RegDeleteTreeW removes the key with all its subkeys and values; the result is ignored, so
// cleaning up a key that is already gone does no harm.
void DeleteKey(HKEY root, const std::u16string& key) { RegDeleteTreeW(root, W(key)); }

// Each field stays empty when its read in ReadLink fails.
struct TLink {
  std::u16string Path, Arguments, WorkingFolder;
};

// Reads a shortcut back through the shell-link object.
TLink ReadLink(const std::u16string& file) {
  TLink link;
  // COM is initialised at the start and uninitialised before returning, whether or not any of the
  // reads below succeed.
  CoInitialize(nullptr);
  IShellLinkW* shellLink = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&shellLink)))) {
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
      // If the file cannot be loaded, all three fields stay empty.
      if (SUCCEEDED(persist->Load(W(file), STGM_READ))) {
        char16_t text[1024];
        // The target as the shell finds it: through the link's item list,
        // which names each folder whole. (Wine's GetPath gives the link's
        // 8-bit copy of the path, where letters outside its code page are lost.)
        TCoTaskMemory<LPITEMIDLIST> items;
        // The check on items covers a link that has no item list; items frees the list it
        // receives.
        if (SUCCEEDED(shellLink->GetIDList(items.Receive())) && items && SHGetPathFromIDListW(items.Get(), W(text)))
          link.Path = text;
        // 1024 is the size of text in characters.
        if (SUCCEEDED(shellLink->GetArguments(W(text), 1024))) link.Arguments = text;
        if (SUCCEEDED(shellLink->GetWorkingDirectory(W(text), 1024))) link.WorkingFolder = text;
      }
      persist->Release();
    }
    shellLink->Release();
  }
  CoUninitialize();
  return link;
}

// The process id as text, appended to shortcut names so that two runs of the tests do not share a
// shortcut.
std::u16string Number(unsigned long value) { return Utf8ToWide(std::to_string(value)); }

}  // namespace

TEST(ShellIntegration, FileAssociationKeysWithQuotedPaths) {
  // The hook translates the description only around the first registration, so the first write
  // stores the English text and the second, with no hook, stores the Polish original.
  SetTextTranslationHook([](const std::string& text) {
    return text == "Projekt programu Veltrim"_cp ? std::string("Veltrim project") : text;
  });
  // Letters of code page 1250 and letters outside it.
  const std::u16string destination = u"C:\\Program Files\\Veltrim Test ąę Дизайн";
  // The destination holds letters inside and outside code page 1250, so every path below must come
  // back unchanged in UTF-16.
  EXPECT_TRUE(RegisterFileAssociation(destination));
  SetTextTranslationHook(nullptr);
  NotifyAssociationsChanged();

  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, u".veltrim", u""), u"Veltrim");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, u"Veltrim", u""), u"Veltrim project");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, u"Veltrim", u"AppDir"), destination);
  // The text after the comma is the icon index within the executable.
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, u"Veltrim\\DefaultIcon", u""), destination + u"\\Veltrim.exe, 1");
  // The executable and %1 are each quoted, so paths with blanks split into the right items.
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, u"Veltrim\\Shell\\Open\\Command", u""),
            u"\"" + destination + u"\\Veltrim.exe\" \"%1\"");

  // Written again over existing keys, in Polish this time.
  EXPECT_TRUE(RegisterFileAssociation(u"D:\\V"));
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, u"Veltrim", u""), TestWide("Projekt programu Veltrim"_cp));
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, u"Veltrim", u"AppDir"), u"D:\\V");
  DeleteKey(HKEY_CLASSES_ROOT, u".veltrim");
  DeleteKey(HKEY_CLASSES_ROOT, u"Veltrim");
}

TEST(ShellIntegration, UninstallEntryValues) {
  // Cleared first, so that only values written by this call are counted.
  DeleteKey(HKEY_LOCAL_MACHINE, UninstallKey);
  const std::u16string destination = u"C:\\Program Files\\Veltrim Test Ørsted";
  WriteUninstallEntry(destination);
  // The registry lists values in its own order.
  std::vector<std::u16string> names = ValueNames(HKEY_LOCAL_MACHINE, UninstallKey);
  // Sorted so that the comparison does not depend on the order the registry lists values in.
  std::sort(names.begin(), names.end());
  // The exact list also proves that no further values were written.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"DisplayIcon", u"DisplayName", u"Publisher", u"URLInfoAbout",
                                                u"UninstallString"}));
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, UninstallKey, u"DisplayIcon"), destination + u"\\Veltrim.exe");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, UninstallKey, u"DisplayName"), u"Veltrim");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, UninstallKey, u"Publisher"), u"VESKOR");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, UninstallKey, u"URLInfoAbout"), TestWide(WebSiteAddress));
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, UninstallKey, u"UninstallString"),
            u"\"" + destination + u"\\VeltrimSetup.exe\" action=uninstall");
  DeleteKey(HKEY_LOCAL_MACHINE, UninstallKey);
}

TEST(ShellIntegration, ShortcutsAreCreatedReadBackAndDeleted) {
  // The product lies in a folder whose name code page 1250 cannot hold.
  TTestFolder folder(u"vt shell Дизайн ", ShortPath(TempFolder()));
  // "MZ" gives the file the first two bytes of an executable header.
  const std::u16string target = WriteTestFile(folder / u"Veltrim Test Ørsted.exe", "MZ");
  const std::u16string name = u"VeltrimNetTest" + Number(GetCurrentProcessId());
  const std::optional<std::u16string> programsPath = ShortcutPath("Common Programs", name);
  const std::optional<std::u16string> desktopPath = ShortcutPath("Common Desktop", name);
  const std::optional<std::u16string> startUpPath = ShortcutPath("Common Startup", name);
  // The test stops here if any path is missing, since the references below dereference all three.
  ASSERT_TRUE(programsPath && desktopPath && startUpPath);
  const std::u16string &programs = *programsPath, &desktop = *desktopPath, &startUp = *startUpPath;
  // A shell folder the system does not name has no shortcut path.
  EXPECT_EQ(ShortcutPath("No Such Shell Folder", name), std::nullopt);

  // With the first two flags set and the third clear, links must appear in the programs menu and
  // on the desktop but not in start-up.
  ASSERT_TRUE(CreateShortcut(name, target, u"lang=EN action=update", true, true, false));
  for (const std::u16string& file : {programs, desktop}) {
    SCOPED_TRACE(Utf8(file));
    ASSERT_TRUE(TestFileExists(file));
    TLink link = ReadLink(file);
    // The path is compared ignoring letter case; only the letters themselves must match.
    EXPECT_EQ(CompareTextIgnoringCase(link.Path, target), 0) << Utf8(link.Path);
    EXPECT_EQ(link.Arguments, u"lang=EN action=update");
    // The working folder is the target's folder.
    EXPECT_EQ(CompareTextIgnoringCase(link.WorkingFolder, folder.Path()), 0) << Utf8(link.WorkingFolder);
  }
  EXPECT_FALSE(TestFileExists(startUp));

  // The start-up folder only when asked, and DeleteShortcuts leaves it alone.
  ASSERT_TRUE(CreateShortcut(name, target, u"", false, false, true));
  EXPECT_EQ(ReadLink(startUp).Arguments, u"");
  // DeleteShortcuts removes the programs and desktop links only; the start-up link is then deleted
  // by hand.
  DeleteShortcuts(name);
  EXPECT_FALSE(TestFileExists(programs));
  EXPECT_FALSE(TestFileExists(desktop));
  EXPECT_TRUE(TestFileExists(startUp));
  DeleteFileW(W(startUp));
}

TEST(ShellIntegration, ShortcutToAMissingTargetCreatesNothing) {
  TTestFolder folder;
  const std::u16string name = u"VeltrimNetMissing" + Number(GetCurrentProcessId());
  // A target that does not exist is refused.
  EXPECT_FALSE(CreateShortcut(name, folder / "Veltrim.exe", u"", true, true, true));
  // A folder as the target is refused too.
  EXPECT_FALSE(CreateShortcut(name, folder.Path(), u"", true, true, true));
  // None of the three links may be left behind; value() throws if a path cannot be formed.
  for (const char* shellFolder : {"Common Programs", "Common Desktop", "Common Startup"})
    EXPECT_FALSE(TestFileExists(ShortcutPath(shellFolder, name).value())) << shellFolder;
}

TEST(ShellIntegration, ShortcutThatCannotBeSavedIsReported) {
  TTestFolder folder;
  const std::u16string target = WriteTestFile(folder / "Veltrim.exe", "MZ");
  const std::u16string name = u"VeltrimNetBlocked" + Number(GetCurrentProcessId());
  // A folder where the programs-menu shortcut would go.
  const std::u16string blocked = ShortcutPath("Common Programs", name).value();
  // A directory under the link's file name makes saving the programs-menu link fail.
  ASSERT_TRUE(CreateDirectoryW(W(blocked), nullptr));
  const std::u16string desktop = ShortcutPath("Common Desktop", name).value();
  // The false result reports that one failure, while the desktop link is still saved.
  EXPECT_FALSE(CreateShortcut(name, target, u"", true, true, false));
  // The desktop shortcut is made all the same.
  EXPECT_TRUE(TestFileExists(desktop));
  // The directory is removed first, so DeleteShortcuts finds nothing but the desktop link to
  // delete.
  RemoveDirectoryW(W(blocked));
  DeleteShortcuts(name);
  EXPECT_FALSE(TestFileExists(desktop));
}
