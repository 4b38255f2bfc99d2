// Registration of the installed product with the Windows shell: the
// association of ".veltrim" project files (with the installation record
// `AppDir`), the entry in the list of installed programs and the shortcuts.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

// Writes the association keys under HKEY_CLASSES_ROOT for the installation
// folder (no trailing separator). False, after a warning owned by `owner`,
// when any of the four keys could not be opened; the keys that could be
// opened are written all the same.
bool RegisterFileAssociation(const std::u16string& destination, HWND owner = nullptr);
// AppDir of HKEY_CLASSES_ROOT\Veltrim, where the product is registered as
// installed; none when the key or the value is missing (an empty value is a
// value).
std::optional<std::u16string> RegisteredAppDir();
// Writes the uninstall entry under HKEY_LOCAL_MACHINE; silent when its key
// cannot be opened.
void WriteUninstallEntry(const std::u16string& destination);
// Creates "name.lnk" pointing at the target (with the arguments and the
// target's folder as working folder) in the common programs menu, on the
// common desktop and in the common start-up folder, as asked. False when the
// target does not exist, the shell link or the shell folders are not
// available, or a shortcut could not be saved.
bool CreateShortcut(const std::u16string& name, const std::u16string& target, const std::u16string& arguments,
                    bool inProgramsMenu, bool onDesktop, bool inStartUp);
// Deletes "name.lnk" from the common programs menu and the common desktop.
void DeleteShortcuts(const std::u16string& name);
// Tells the shell that file associations changed.
void NotifyAssociationsChanged();

// The file of a shortcut in a common shell folder ("Common Programs",
// "Common Desktop", "Common Startup"); none when the folder is unknown or
// the path would be too long.
std::optional<std::u16string> ShortcutPath(const std::string& shellFolder, const std::u16string& name);
