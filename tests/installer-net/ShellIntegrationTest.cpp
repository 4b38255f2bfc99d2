// Shell integration against the real registry and shell of the Wine prefix.
#include <windows.h>

#include <objbase.h>
#include <algorithm>
#include <shlobj.h>
#include <shobjidl.h>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "classlib/TStringList.h"
#include "common/Cp1250.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "installer/ShellIntegration.h"
#include "installer/Version.h"

namespace {

// The uninstall entry under HKEY_LOCAL_MACHINE that WriteUninstallEntry fills in.
const char UninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Veltrim";

// A string value, or "<missing>".
std::string RegistryText(HKEY root, const std::string& key, const std::string& name) {
  // The size is given in bytes (4096). A value that is missing, not REG_SZ, or too large for the
  // buffer makes RegGetValueW fail, giving "<missing>".
  char16_t buffer[2048];
  DWORD size = sizeof buffer;
  std::u16string wideName = AnsiToWide(name);
  // An empty name passes nullptr, which reads the key's default value.
  if (RegGetValueW(root, W(AnsiToWide(key)), name.empty() ? nullptr : W(wideName), RRF_RT_REG_SZ, nullptr, buffer,
                   &size) != ERROR_SUCCESS)
    return "<missing>";
  return WideToAnsi(buffer);
}

std::vector<std::string> ValueNames(HKEY root, const std::string& key) {
  std::vector<std::string> names;
  HKEY opened;
  // A key that cannot be opened gives an empty list.
  if (RegOpenKeyExW(root, W(AnsiToWide(key)), 0, KEY_READ, &opened) != ERROR_SUCCESS) return names;
  for (DWORD index = 0;; ++index) {
    char16_t name[256];
    // Reset on each pass because RegEnumValueW overwrites it with the name's length. The loop ends
    // on the first failure, normally when there are no more values.
    DWORD length = 256;
    if (RegEnumValueW(opened, index, W(name), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // The name is built from the returned length, which does not count the terminator.
    names.push_back(WideToAnsi(std::u16string(name, length)));
  }
  RegCloseKey(opened);
  return names;
}

// Deletes the key with all its subkeys; the result is ignored, so cleaning up an absent key does
// no harm.
void DeleteKey(HKEY root, const std::string& key) { RegDeleteTreeW(root, W(AnsiToWide(key))); }

struct TLink {
  std::string Path, Arguments, WorkingFolder;
};

// Reads a shortcut back through the shell-link object.
TLink ReadLink(const std::string& file) {
  TLink link;
  // COM is initialised and released around every read, so each call is balanced on its own.
  CoInitialize(nullptr);
  IShellLinkW* shellLink = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&shellLink)))) {
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
      // If any step fails, the fields stay empty, and the caller's comparisons fail instead of
      // reading garbage.
      if (SUCCEEDED(persist->Load(W(AnsiToWide(file)), STGM_READ))) {
        char16_t text[1024];
        if (SUCCEEDED(shellLink->GetPath(W(text), 1024, nullptr, 0))) link.Path = WideToAnsi(text);
        if (SUCCEEDED(shellLink->GetArguments(W(text), 1024))) link.Arguments = WideToAnsi(text);
        if (SUCCEEDED(shellLink->GetWorkingDirectory(W(text), 1024))) link.WorkingFolder = WideToAnsi(text);
      }
      persist->Release();
    }
    shellLink->Release();
  }
  CoUninitialize();
  return link;
}

}  // namespace

TEST(ShellIntegration, FileAssociationKeysWithQuotedPaths) {
  // The hook turns the Polish description into English, so the registered text proves it passes
  // through translation. The hook is cleared before the second registration, which then writes the
  // Polish text.
  SetTextTranslationHook([](const std::string& text) {
    return text == "Projekt programu Veltrim"_cp ? std::string("Veltrim project") : text;
  });
  // A space and non-ASCII letters in the folder test both the quoting and the text conversion of
  // the registry values.
  const std::string destination = "C:\\Program Files\\Veltrim Test ąę"_cp;
  EXPECT_TRUE(RegisterFileAssociation(destination));
  SetTextTranslationHook(nullptr);
  NotifyAssociationsChanged();

  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, ".veltrim", ""), "Veltrim");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, "Veltrim", ""), "Veltrim project");
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, "Veltrim", "AppDir"), destination);
  // The icon is resource index 1 of Veltrim.exe.
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, "Veltrim\\DefaultIcon", ""), destination + "\\Veltrim.exe, 1");
  // Both the program path and %1 are quoted, so paths with spaces reach the program as single
  // arguments.
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, "Veltrim\\Shell\\Open\\Command", ""),
            "\"" + destination + "\\Veltrim.exe\" \"%1\"");

  // Written again over existing keys, in Polish this time.
  EXPECT_TRUE(RegisterFileAssociation("D:\\V"));
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, "Veltrim", ""), "Projekt programu Veltrim"_cp);
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, "Veltrim", "AppDir"), "D:\\V");
  DeleteKey(HKEY_CLASSES_ROOT, ".veltrim");
  DeleteKey(HKEY_CLASSES_ROOT, "Veltrim");
}

TEST(ShellIntegration, UninstallEntryValues) {
  // Deleted first so that values left by an earlier run cannot appear in the name list.
  DeleteKey(HKEY_LOCAL_MACHINE, UninstallKey);
  const std::string destination = "C:\\Program Files\\Veltrim Test";
  WriteUninstallEntry(destination);
  // The registry lists values in its own order.
  std::vector<std::string> names = ValueNames(HKEY_LOCAL_MACHINE, UninstallKey);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"DisplayIcon", "DisplayName", "Publisher", "URLInfoAbout", "UninstallString"}));
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, UninstallKey, "DisplayIcon"), destination + "\\Veltrim.exe");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, UninstallKey, "DisplayName"), "Veltrim");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, UninstallKey, "Publisher"), "VESKOR");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, UninstallKey, "URLInfoAbout"), WebSiteAddress);
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString"),
            "\"" + destination + "\\VeltrimSetup.exe\" action=uninstall");
  DeleteKey(HKEY_LOCAL_MACHINE, UninstallKey);
}

TEST(ShellIntegration, ShortcutsAreCreatedReadBackAndDeleted) {
  TTestFolder folder("vt shell ");
  const std::string target = WriteTestFile(folder / "Veltrim Test.exe", "MZ");
  // The process id keeps shortcut names in the shared common folders apart from other runs and
  // leftovers.
  const std::string name = "VeltrimNetTest" + std::to_string(GetCurrentProcessId());
  const std::string programs = ShortcutPath("Common Programs", name);
  const std::string desktop = ShortcutPath("Common Desktop", name);
  const std::string startUp = ShortcutPath("Common Startup", name);
  ASSERT_NE(programs, "");
  ASSERT_NE(desktop, "");
  ASSERT_NE(startUp, "");

  // The three flags choose the programs menu, the desktop and the start-up folder; here only the
  // first two.
  ASSERT_TRUE(CreateShortcut(name, target, "lang=EN action=update", true, true, false));
  for (const std::string& file : {programs, desktop}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(TestFileExists(file));
    TLink link = ReadLink(file);
    // Compared ignoring case because the shell may return the path in different case.
    EXPECT_EQ(CompareTextIgnoringCase(link.Path, target), 0) << link.Path;
    EXPECT_EQ(link.Arguments, "lang=EN action=update");
    // The working folder is the target's own folder.
    EXPECT_EQ(CompareTextIgnoringCase(link.WorkingFolder, folder.Path()), 0) << link.WorkingFolder;
  }
  EXPECT_FALSE(TestFileExists(startUp));

  // The start-up folder only when asked, and DeleteShortcuts leaves it alone.
  ASSERT_TRUE(CreateShortcut(name, target, "", false, false, true));
  EXPECT_EQ(ReadLink(startUp).Arguments, "");
  // DeleteShortcuts removes the programs and desktop shortcuts only, so the test deletes the
  // start-up shortcut itself.
  DeleteShortcuts(name);
  EXPECT_FALSE(TestFileExists(programs));
  EXPECT_FALSE(TestFileExists(desktop));
  EXPECT_TRUE(TestFileExists(startUp));
  DeleteFileW(W(AnsiToWide(startUp)));
}

TEST(ShellIntegration, ShortcutToAMissingTargetCreatesNothing) {
  TTestFolder folder;
  const std::string name = "VeltrimNetMissing" + std::to_string(GetCurrentProcessId());
  // A missing file and a folder are both refused as targets, and no shortcut appears in any of the
  // three folders.
  EXPECT_FALSE(CreateShortcut(name, folder / "Veltrim.exe", "", true, true, true));
  EXPECT_FALSE(CreateShortcut(name, folder.Path(), "", true, true, true));
  for (const char* shellFolder : {"Common Programs", "Common Desktop", "Common Startup"})
    EXPECT_FALSE(TestFileExists(ShortcutPath(shellFolder, name))) << shellFolder;
}

TEST(ShellIntegration, ShortcutThatCannotBeSavedIsReported) {
  TTestFolder folder;
  const std::string target = WriteTestFile(folder / "Veltrim.exe", "MZ");
  const std::string name = "VeltrimNetBlocked" + std::to_string(GetCurrentProcessId());
  // A folder where the programs-menu shortcut would go.
  const std::string blocked = ShortcutPath("Common Programs", name);
  // A directory with the shortcut's file name makes saving the programs-menu shortcut fail.
  ASSERT_TRUE(CreateDirectoryW(W(AnsiToWide(blocked)), nullptr));
  const std::string desktop = ShortcutPath("Common Desktop", name);
  EXPECT_FALSE(CreateShortcut(name, target, "", true, true, false));
  // The desktop shortcut is made all the same.
  EXPECT_TRUE(TestFileExists(desktop));
  // The blocking directory is removed before DeleteShortcuts runs.
  RemoveDirectoryW(W(AnsiToWide(blocked)));
  DeleteShortcuts(name);
  EXPECT_FALSE(TestFileExists(desktop));
}
