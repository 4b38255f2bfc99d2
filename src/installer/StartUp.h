// Start-up of the installer: relaunch from a temporary copy, the single
// instance, the language and its translation file, then the windows.
//
// Command-line items are the parameters after the executable's path, each
// read as a name, "=" and a value; names are compared without case.
#pragma once

#include <optional>
#include <string>

#include "core/TStringList.h"

// The value of the command-line item `name` of this process (everything
// after the first "="), or empty, in code page 1250: for the items that are
// no paths (`lang`, `action`, `cvn`, ...). The list is built anew on every
// call.
std::string CommandLineItem(const std::string& name);
// The same over a given list of items.
std::string CommandLineItem(const TWideStringList& items, const std::string& name);
// An item that names a file or folder (`dst`, `src`, `log`), whole in UTF-16.
std::u16string CommandLinePath(const TWideStringList& items, const std::string& name);

class TSetupMainForm;

// AppDir of HKEY_CLASSES_ROOT\Veltrim, where the product is registered as
// installed; none when the key or the value is missing (an empty value is a
// value).
std::optional<std::u16string> RegisteredAppDir();

// Told once the main window has been created, before the message loop
// shows it. Only the test build of the installer sets it (to log where the
// controls are and when the window is first painted).
using TMainWindowCreatedHook = void (*)(TSetupMainForm& form);
void SetMainWindowCreatedHook(TMainWindowCreatedHook hook);

class TStartUp {
public:
  // The running executable's full path and its parameters.
  TStartUp(std::u16string executablePath, TWideStringList parameters);

  // The whole start-up; the result is the process's exit code: always 0,
  // except in unattended mode (see Unattended.h).
  int Run();

  // Relaunch from a temporary copy: when the executable runs from the folder
  // registered as AppDir of HKEY_CLASSES_ROOT\Veltrim (any letter case), it
  // is copied into the temporary folder and the copy is started with the same
  // parameters, working from the temporary folder (so does this process from
  // then on). True when the current process must end now.
  // With copyExitCode, waits for the copy to end and gives its exit code;
  // after a completed uninstallation also for the batch file that removes
  // the copy.
  bool RelaunchFromTemporaryCopy(int* copyExitCode = nullptr);
  // True when another process of the same executable name runs and this one
  // does not run from the temporary folder.
  bool AnotherInstanceRuns() const;
  // The `lang` item; without one the system language, English unless that
  // is Polish.
  std::string LanguageCode() const;
  // Unpacks the archive entry "VeltrimRS_" + code into the temporary folder
  // and makes it the translation file. Raises Exception when the archive is
  // missing or damaged, or the code cannot name a file.
  void UnpackTranslation(const std::string& code);

  // Puts back or finishes the procedures that an earlier run left
  // interrupted (see UpdateJournal.h) and tells the user in one message
  // (the log in unattended mode) what was done.
  void RecoverInterruptedRuns(bool unattended);

  virtual ~TStartUp() = default;

  // The running executable's folder, without trailing separator.
  std::u16string ExecutableFolder() const;
  // Where the relaunch puts the copy.
  std::u16string TemporaryCopyPath() const;

protected:
  // Creates the main window and the licence window (the language is set up
  // by then) and gives the application's title: the main window's caption.
  virtual std::string CreateWindows(const std::string& languageCode);
  // Runs the message loop until the main window closes.
  virtual void RunMessageLoop();

private:
  std::u16string FExecutablePath;
  TWideStringList FParameters;
};
