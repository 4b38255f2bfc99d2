// Start-up of the installer: relaunch from a temporary copy, the single
// instance, the language and its translation file, then the windows or the
// unattended run, each handed the mode and the procedures' settings; a
// language chosen in the window starts the installer anew once this run
// has ended its message loop.
#pragma once

#include <string>

#include "CommandLine.h"
#include "Procedures.h"
#include "core/TStringList.h"

class TSetupMainForm;

// Told once the main window has been created, before the message loop
// shows it. Only the test build of the installer sets it (to log where the
// controls are and when the window is first painted).
using TMainWindowCreatedHook = void (*)(TSetupMainForm& form);
void SetMainWindowCreatedHook(TMainWindowCreatedHook hook);

// What the entry point does with an error that escaped the start-up: in
// unattended mode (the items say) a log line with its text, in the window
// modes a message box with its text after a translated sentence; the
// result is the process's exit code (ueFailed).
int ReportEscapedError(const TWideStringList& parameters, const std::string& text);

class TStartUp {
public:
  // The running executable's full path and its parameters.
  TStartUp(std::u16string executablePath, TWideStringList parameters);

  // The whole start-up; the result is the process's exit code: always 0,
  // except in unattended mode (see Unattended.h).
  int Run();

  // The mode the `action` item asks for (compared exactly).
  TSetupMode Mode() const;
  // What the procedures take from this run: the mode's items, the
  // executable, the language in use, the instances of this run.
  TProcedureSettings ProcedureSettings() const;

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
  // Runs the message loop until the main window closes or a language is
  // chosen.
  virtual void RunMessageLoop();

private:
  // Starts the installer anew with the same items but `lang`; the new
  // process waits for this one to end before it looks for another instance.
  void RestartInLanguage(const std::string& languageCode);
  // Tells that the language or the windows could not be set up; the exit
  // code of the run.
  int StartUpFailed(bool unattended, const std::string& error);

  std::u16string FExecutablePath;
  TWideStringList FParameters;
  // The language the window asked to start anew in (empty: none).
  std::string FRestartLanguage;
};
