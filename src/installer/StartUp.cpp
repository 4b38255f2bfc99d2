#include "StartUp.h"

#include <windows.h>

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "HandOver.h"
#include "ShellIntegration.h"
#include "StartUpZip.h"
#include "TLicenseForm.h"
#include "TSetupMainForm.h"
#include "Unattended.h"
#include "UpdateJournal.h"
#include "classlib/TApplication.h"
#include "common/CommandLineQuoting.h"
#include "common/Files.h"
#include "common/MessageBoxes.h"
#include "common/Paths.h"
#include "common/Processes.h"
#include "common/TUniqueHandle.h"
#include "common/Texts.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "controls/GCCommonForm.h"
#include "controls/TGCComboBox.h"
#include "core/Cp1250.h"
#include "core/Exception.h"
#include "core/TMemoryStream.h"
#include "localisation/GCLocalisation.h"

namespace {

// A language code names a file in the temporary folder: it may not leave it
// or name something else there.
bool IsPlainFileNamePart(const std::string& code) {
  if (code.find_first_of("\\/:*?\"<>|") != std::string::npos) return false;
  if (code.find("..") != std::string::npos) return false;
  for (unsigned char c : code)
    if (c < 32) return false;
  return true;
}

// The main window's caption as its creation makes it, by mode.
std::string MainWindowCaption(const TWideStringList& parameters) {
  const std::string action = CommandLineItem(parameters, "action");
  if (action == "uninstall") return "Odinstalowywanie";
  if (action == "update") return "Aktualizacja";
  return "Instalacja";
}

}  // namespace

namespace {
TMainWindowCreatedHook MainWindowCreated = nullptr;
}  // namespace

void SetMainWindowCreatedHook(TMainWindowCreatedHook hook) { MainWindowCreated = hook; }

int ReportEscapedError(const TWideStringList& parameters, const std::string& text) {
  if (IsUnattended(parameters)) {
    WriteUnattendedLog(parameters, "Veltrim: the installer stopped: " + text);
    return ueFailed;
  }
  std::string sentence = "Instalator przerwał pracę z powodu błędu:"_cp;
  try {
    sentence = TranslateText(sentence);
  } catch (const Exception&) {
    // The translation file is what failed: the sentence stays Polish.
  }
  ShowMessageBoxFor(nullptr, sentence + "\r\n" + text, MB_ICONERROR | MB_OK);
  return ueFailed;
}

TStartUp::TStartUp(std::u16string executablePath, TWideStringList parameters)
    : FExecutablePath(std::move(executablePath)), FParameters(std::move(parameters)) {
  // The application object gives every message box its title, also those
  // shown before the main window exists.
  Application();
}

std::u16string TStartUp::ExecutableFolder() const {
  const size_t slash = FExecutablePath.find_last_of(u'\\');
  return slash == std::u16string::npos ? std::u16string() : FExecutablePath.substr(0, slash);
}

std::u16string TStartUp::TemporaryCopyPath() const {
  const size_t slash = FExecutablePath.find_last_of(u'\\');
  return TempFolder() + u"\\" +
         (slash == std::u16string::npos ? FExecutablePath : FExecutablePath.substr(slash + 1));
}

TSetupMode TStartUp::Mode() const {
  const std::string action = CommandLineItem(FParameters, "action");
  if (action == "uninstall") return TSetupMode::smUninstall;
  if (action == "update") return TSetupMode::smUpdate;
  return TSetupMode::smInstall;
}

TProcedureSettings TStartUp::ProcedureSettings() const {
  TProcedureSettings settings;
  settings.UpdateMode = Mode() == TSetupMode::smUpdate;
  settings.InstalledVersion = CommandLineItem(FParameters, "cvn");
  settings.InstallerPath = FExecutablePath;
  settings.LanguageCode = CurrentLanguageCode();
  if (GetEnvironmentVariableW(W(WaitingInstallerVariable), nullptr, 0) > 0) settings.OwnInstances = 2;
  return settings;
}

void TStartUp::RestartInLanguage(const std::string& code) {
  const TWideStringList parameters = WithCommandLineItem(FParameters, "lang", AnsiToWide(code));
  std::vector<std::u16string> items(parameters.begin(), parameters.end());
  std::u16string commandLine = BuildCommandLine(FExecutablePath, items);
  const THandOverAnnouncement handOver;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, W(commandLine.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    const TProcessHandles handles(process);
}

bool TStartUp::RelaunchFromTemporaryCopy(int* copyExitCode) {
  const std::optional<std::u16string> appDir = RegisteredAppDir();
  if (!appDir) return false;
  // AppDir is stored without trailing separator; one written by hand may
  // have it all the same.
  if (CompareTextInLocale(ExecutableFolder(), WithoutTrailingSeparator(*appDir)) != 0) return false;

  const std::u16string target = TemporaryCopyPath();
  // The copy itself never relaunches: with the product registered in the
  // temporary folder it would start copies of itself without end.
  if (CompareTextIgnoringCase(ShortPath(FExecutablePath), ShortPath(target)) == 0) return false;
  CopyFileW(W(LongPath(FExecutablePath)), W(target), FALSE);

  // Quoted so that the copy's items are these, character for character; in
  // unattended mode, which reads paths from them, the paths made full, as the
  // copy works from another folder.
  const TWideStringList parameters = IsUnattended(FParameters) ? WithFullPaths(FParameters) : FParameters;
  std::vector<std::u16string> items(parameters.begin(), parameters.end());
  std::u16string wideCommandLine = BuildCommandLine(target, items);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // A copy whose first process waits for it counts that process as its own.
  if (copyExitCode) SetEnvironmentVariableW(W(WaitingInstallerVariable), W(u"1"));
  // A copy that this process does not wait for waits for this one to end.
  std::optional<THandOverAnnouncement> handOver;
  if (!copyExitCode) handOver.emplace();
  // Neither process may work from the installation folder, where a user's
  // command prompt may have started this one: a process's current folder
  // cannot be removed, and an uninstallation removes that folder. Both work
  // from the temporary folder, where the copy is.
  const std::u16string workFolder = ShortPath(TempFolder());
  SetCurrentDirectoryW(W(workFolder));
  // An uninstallation that this process waits for removes the folder its
  // own file is in, and the system keeps a running program's file: the file
  // moves out of the folder for the time being (a running program's file may
  // be renamed within its volume) and comes back unless the uninstallation
  // completes.
  const bool waitedUninstallation = copyExitCode && CommandLineItem(FParameters, "action") == "uninstall";
  std::u16string movedOut;
  if (waitedUninstallation) {
    const std::u16string aside = TempFolder() + u"\\" + AnsiToWide("VeltrimSetup-" + std::to_string(GetCurrentProcessId())) +
                                 u".exe";
    if (MoveFileExW(W(LongPath(FExecutablePath)), W(LongPath(aside)), MOVEFILE_REPLACE_EXISTING)) movedOut = aside;
  }
  const auto putBack = [&] {
    if (!movedOut.empty()) MoveFileExW(W(LongPath(movedOut)), W(LongPath(FExecutablePath)), 0);
  };
  if (CreateProcessW(nullptr, W(wideCommandLine.data()), nullptr, nullptr, FALSE, 0, nullptr, W(workFolder),
                     &startup, &process)) {
    const TProcessHandles copy(process);
    if (copyExitCode) {
      WaitForSingleObject(copy.Process.Get(), INFINITE);
      DWORD code = ueFailed;
      GetExitCodeProcess(copy.Process.Get(), &code);
      *copyExitCode = static_cast<int>(code);
      // A completed uninstallation leaves a batch file that removes the copy;
      // the run ends when that is done too.
      if (waitedUninstallation && code != ueSuccess) putBack();
      if (code == ueSuccess && CommandLineItem(FParameters, "action") == "uninstall") {
        WaitForCopyRemoval(target, workFolder + u"\\u.bat");
        // This process's own file, out of the folder, goes at the next
        // restart: a running program cannot remove its own file.
        if (!movedOut.empty()) MoveFileExW(W(LongPath(movedOut)), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        // Where this process's file could not move out (another volume), the
        // copy could not delete it: it and the folder it kept go at the next
        // restart.
        if (GetFileAttributesW(W(LongPath(FExecutablePath))) != INVALID_FILE_ATTRIBUTES) {
          MoveFileExW(W(LongPath(FExecutablePath)), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
          MoveFileExW(W(LongPath(ExecutableFolder())), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        }
      }
    }
  } else if (copyExitCode) {
    putBack();
    *copyExitCode = ueFailed;
  }
  return true;
}

bool TStartUp::AnotherInstanceRuns() const {
  // Both in their plain form: the copy is started through the extended-length
  // form of its path, which the system may or may not report back as the
  // module's path.
  const std::u16string folder = ShortPath(ExecutableFolder());
  const std::u16string temp = ShortPath(TempFolder());
  const bool fromTemp = temp.size() >= folder.size() && CompareTextIgnoringCase(temp.substr(0, folder.size()), folder) == 0;
  return !fromTemp && CountProcesses(FExecutablePath) > 1;
}

std::string TStartUp::LanguageCode() const {
  std::string code = CommandLineItem(FParameters, "lang");
  if (!code.empty()) return code;
  code = SystemLanguage();
  return code == "PL" || code == "EN" ? code : "EN";
}

void TStartUp::UnpackTranslation(const std::string& code) {
  if (!IsPlainFileNamePart(code)) throw Exception("Dane w nieznanym formacie lub uszkodzone."_cp);
  TMemoryStream content;
  ReadAppendedZipEntry(FExecutablePath, "VeltrimRS_" + code, content);
  const std::u16string path = TempFolder() + u"\\VeltrimRS_" + AnsiToWide(code);
  SaveStreamToFile(content, path);
  SetTranslationFilePath(path);
}

void TStartUp::RecoverInterruptedRuns(bool unattended) {
  const std::vector<TRecoveryOutcome> outcomes = RecoverInterruptedProcedures(RegisteredAppDir());
  if (outcomes.empty()) return;
  // The message is translated: the language is set up first (start-up does
  // it again later, to the same file).
  try {
    const std::string code = LanguageCode();
    if (code != "PL" && TranslationFilePath().empty()) UnpackTranslation(code);
  } catch (const Exception&) {
    // No translation file to be had (a missing or damaged archive, a code
    // that names no file): the message goes out in Polish, and the start-up
    // tells of the failure itself when it sets up the language.
  }
  std::u16string text;
  bool allWell = true;
  for (const TRecoveryOutcome& outcome : outcomes) {
    std::u16string message;
    try {
      message = RecoveryMessage(outcome);
    } catch (const Exception&) {
      // A translation that fails here fails again below, with its message.
      SetTranslationFilePath(std::u16string());
      message = RecoveryMessage(outcome);
    }
    text += (text.empty() ? u"" : u"\r\n\r\n") + message;
    allWell = allWell && (outcome.Kind == TRecoveryOutcome::rkRolledBack || outcome.Kind == TRecoveryOutcome::rkCompleted);
  }
  if (unattended)
    WriteUnattendedLog(FParameters, text);
  else
    ShowMessageBoxFor(nullptr, text, MB_OK | (allWell ? MB_ICONINFORMATION : MB_ICONWARNING));
}

std::string TStartUp::CreateWindows(const std::string& code) {
  // The main window's creation translates its texts: the translation file
  // is in place before it. The window takes its mode and the procedures'
  // settings from here; the first form is the application's main form.
  TSetupMainForm* mainForm = TForm::Create<TSetupMainForm>(&Application(), Mode(), ProcedureSettings());
  if (!Application().MainForm()) Application().SetMainForm(mainForm);
  FinishGCForm(mainForm, true);
  mainForm->OnLanguageChosen = [this](const std::string& chosen) { FRestartLanguage = chosen; };
  TLicenseForm* licenseForm = nullptr;
  GCCreateForm(licenseForm, true);
  // The licence window belongs to the main window: it stays above it, and
  // goes and comes with it.
  SetWindowLongPtrW(licenseForm->Handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(mainForm->Handle()));
  mainForm->SetLicenseForm(licenseForm);
  licenseForm->SetHttpClient(&mainForm->HTTP2());
  // The selector shows the language in use; no change event.
  if (mainForm->LangCombo) {
    const std::vector<std::u16string>& items = mainForm->LangCombo->Items();
    const auto found = std::find(items.begin(), items.end(), AnsiToWide(code));
    mainForm->LangCombo->SetItemIndex(found == items.end() ? -1 : static_cast<int>(found - items.begin()));
  }
  if (MainWindowCreated) MainWindowCreated(*mainForm);
  return WideToAnsi(mainForm->WideCaption());
}

void TStartUp::RunMessageLoop() { Application().Run(); }

int TStartUp::StartUpFailed(bool unattended, const std::string& error) {
  // In unattended mode the box goes to the log; the error's own text with it.
  if (unattended) WriteUnattendedLog(FParameters, error);
  ShowMessageBoxFor(nullptr, "Nie powiodło się inicjowanie instalatora."_cp, MB_ICONINFORMATION | MB_OK);
  return unattended ? ueFailed : 0;
}

int TStartUp::Run() {
  DeclareDpiAware();
  // The toolkit's classes and the reader of compressed form layouts, before
  // any window is made.
  InitializeGCCommonForm();
  // An unattended run, in every mode, waits for its temporary copy: a
  // deployment tool takes the end of the process it started for the end of
  // the work, and its exit code for the outcome.
  const bool unattended = IsUnattended(FParameters);
  int copyExitCode = ueSuccess;
  if (RelaunchFromTemporaryCopy(unattended ? &copyExitCode : nullptr)) return copyExitCode;
  // A first process that handed over must be gone before this copy looks at
  // what runs from the installation folder.
  WaitForHandingOverProcess();
  // What an interrupted run left in an installation folder is put right
  // before anything looks at that folder.
  RecoverInterruptedRuns(unattended);
  // No box may wait for a user in unattended mode, not even at start-up.
  std::optional<TUnattendedAnswers> answers;
  if (unattended) answers.emplace(FParameters);
  if (AnotherInstanceRuns()) {
    if (unattended)
      WriteUnattendedLog(FParameters, TranslateText("Inny instalator programu Veltrim jest już uruchomiony."_cp));
    return unattended ? ueFailed : 0;
  }

  std::string caption;
  try {
    const std::string code = LanguageCode();
    if (code != "PL") UnpackTranslation(code);
    if (unattended) {
      // No window: the caption the main window would have had.
      caption = TranslateText(MainWindowCaption(FParameters));
    } else {
      caption = CreateWindows(code);
    }
  } catch (const Exception& error) {
    return StartUpFailed(unattended, error.what());
  } catch (const std::bad_alloc& error) {
    return StartUpFailed(unattended, error.what());
  }
  Application().SetTitle(caption);

  int exitCode = 0;
  if (unattended)
    exitCode = RunUnattended(FParameters, ProcedureSettings());
  else
    RunMessageLoop();

  if (!TranslationFilePath().empty()) DeleteFileW(W(LongPath(TranslationFilePath())));
  FinalizeGCCommonForm();
  if (!FRestartLanguage.empty()) RestartInLanguage(FRestartLanguage);
  return exitCode;
}
