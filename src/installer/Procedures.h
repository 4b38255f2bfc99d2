// The installation, update and uninstallation procedures, and the two
// operations they share with the main window.
#pragma once

#include <string>

#include "FilesAside.h"
#include "ServerClient.h"
#include "core/TStringList.h"

class TSetupWindow;

// The installer's three modes (the `action` item).
enum class TSetupMode { smInstall, smUpdate, smUninstall };

// What the procedures take from the process: the mode, the installed
// version's name, the installer's own path, the web site. The start-up
// builds it from the command line (TStartUp::ProcedureSettings); tests set it.
struct TProcedureSettings {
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
// The window's inputs are locked while it runs; nothing happens when a
// procedure holds them already.
void InstallProduct(TSetupWindow& window, const TProcedureSettings& settings);
// Runs when the Next button is pressed in uninstall mode; locks the inputs
// as InstallProduct does.
void UninstallProduct(TSetupWindow& window, const TProcedureSettings& settings);

// Fills the source field with the newest setup pack found in `folder` (the
// installer's own folder) and its subfolders, asking first when `ask`.
void FindLocalSetupPacks(TSetupWindow& window, bool ask, const std::u16string& folder);
// The removal batch file that deletes `copyName` in the folder, retrying
// until it can, and then itself (`u.bat`); in the OEM code page, which
// cmd.exe reads batch files in, naming the folder by its short form when the
// code page cannot hold its name.
std::string RemovalBatchText(const std::u16string& folder, const std::u16string& copyName);
