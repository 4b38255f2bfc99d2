// Shared helpers of the start-up tests: registry values set for the length of
// a test, copies of the installer, processes and their message boxes.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "common/TUniqueHandle.h"
#include "common/Translation.h"
#include "installer/StartUp.h"

// Sets (or with nullopt removes) a string value and puts the old state back
// at the end.
class TRegistryValue {
public:
  TRegistryValue(HKEY root, const std::u16string& key, const std::u16string& name,
                 std::optional<std::u16string> value);
  ~TRegistryValue();

private:
  void Put(const std::optional<std::u16string>& value);
  HKEY FRoot;
  std::u16string FKey, FName;
  std::optional<std::u16string> FOld;
  bool FKeyExisted = false;
};

// bin/VeltrimSetup.exe, with its archive, and the compiled English file.
std::u16string InstallerPath();
std::u16string BuiltEnglishFile();
// Copies a file; false on failure.
bool CopyTestFile(const std::u16string& from, const std::u16string& to);

// A process started from a command line; ended (if still running) and
// released at the end.
class TTestProcess {
public:
  explicit TTestProcess(const std::u16string& commandLine);
  ~TTestProcess();
  bool Started() const { return static_cast<bool>(FProcess); }
  DWORD Id() const { return FId; }
  // Waits up to the limit; true when it ended. The limit only keeps a broken
  // run from hanging the suite.
  bool WaitForExit(DWORD milliseconds = 60000);
  DWORD ExitCode() const;

private:
  TKernelHandle FProcess;
  DWORD FId = 0;
};

// The top-level message box of the process (waiting up to the limit for it
// to appear); nullptr when none came.
HWND WaitForMessageBox(DWORD processId, DWORD milliseconds = 60000);
// The installer's main window once it is shown (none within the time).
HWND WaitForMainWindow(DWORD processId, DWORD milliseconds = 60000);
// The text of a message box (its static control).
std::string MessageBoxText(HWND box);
// Presses the box's OK button.
void PressOK(HWND box);
// The command line another process was started with (its own copy, as its
// parameters are read from it); empty when it cannot be read.
std::u16string ProcessCommandLine(DWORD processId);

// Ids of the running processes with this executable file name.
std::vector<DWORD> ProcessesNamed(const std::u16string& fileName);

// The start-up without its windows: the application's title is the caption
// the main window would get. The windows themselves are tested in real
// windows (installer_window_tests).
class TWindowlessStartUp : public TStartUp {
public:
  TWindowlessStartUp(std::u16string executablePath, TWideStringList parameters)
      : TStartUp(std::move(executablePath), parameters), FAction(CommandLineItem(parameters, "action")) {}

protected:
  std::string CreateWindows(const std::string&) override {
    return TranslateText(FAction == "uninstall" ? "Odinstalowywanie" : FAction == "update" ? "Aktualizacja" : "Instalacja");
  }
  void RunMessageLoop() override {}

private:
  std::string FAction;
};
