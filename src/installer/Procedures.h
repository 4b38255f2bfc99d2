// The installation, update and uninstallation procedures, and the two
// operations they share with the main window.
#pragma once

#include <string>

#include "ServerClient.h"
#include "core/TStringList.h"

class TSetupWindow;

// What the procedures take from the process: the mode, the installed
// version's name, the installer's own path, the web site. Production builds
// it from the command line; tests set it.
struct TProcedureSettings {
  // From this process's command line (`action`, `cvn`) and executable.
  static TProcedureSettings FromProcess();

  bool UpdateMode = false;          // action=update
  std::string InstalledVersion;     // cvn
  std::u16string InstallerPath;     // the running executable
  std::string LanguageCode = "PL";  // CurrentLanguageCode
  bool StartProduct = true;         // start the product at the end
  // Running processes of the installer's own name that belong to this run:
  // itself, and in unattended mode the first process waiting for its copy.
  int OwnInstances = 1;
  TServerSettings Server;
};

// Runs when the Next button is pressed in installation and update modes.
void InstallProduct(TSetupWindow& window, const TProcedureSettings& settings = TProcedureSettings::FromProcess());
// Runs when the Next button is pressed in uninstall mode.
void UninstallProduct(TSetupWindow& window, const TProcedureSettings& settings = TProcedureSettings::FromProcess());

// Moves each file to its backup name ("_" before the file name), making sure
// first that no program runs from it; on a file that cannot be moved it puts
// the earlier ones back and asks whether to retry. True when the user gave up.
// A file named like the installer counts as running only beyond `ownInstances`
// processes of that name. The files go in AsideOrder, so that a listed file
// whose name is another one's backup name ("_a.dll" beside "a.dll") is moved
// on first. A backup name taken by a file that is not in the list is a
// left-over and deleted, but never while a journal is in force: that file
// may be the only copy of an old version, and the file whose backup name it
// bears fails instead.
bool MoveFilesAside(const TWideStringList& files, HWND owner, const std::u16string& installerPath,
                    int ownInstances = 1, bool journalInForce = false);
// Deletes each file and moves its backup back, in the reverse of AsideOrder;
// failures are silent. False when a backup could not be moved back.
bool RestoreFiles(const TWideStringList& files);
// The order in which files go aside: more leading "_" in the file name
// first, the list's order otherwise. Putting back runs in the reverse order.
TWideStringList AsideOrder(const TWideStringList& files);
// The backup name of a file.
std::u16string BackupName(const std::u16string& path);
// Fills the source field with the newest setup pack found in `folder` (the
// installer's own folder) and its subfolders, asking first when `ask`.
void FindLocalSetupPacks(TSetupWindow& window, bool ask, const std::u16string& folder);
// The removal batch file that deletes `copyName` in the folder, retrying
// until it can, and then itself (`u.bat`); in the OEM code page, which
// cmd.exe reads batch files in, naming the folder by its short form when the
// code page cannot hold its name.
std::string RemovalBatchText(const std::u16string& folder, const std::u16string& copyName);
