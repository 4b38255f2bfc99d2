#include <windows.h>
#include <shellapi.h>

#include "Procedures.h"

#include <algorithm>

#include "ShellIntegration.h"
#include "StartUp.h"
#include "TSetupWindow.h"
#include "Unattended.h"
#include "classlib/TApplication.h"
#include "classlib/TMemoryStream.h"
#include "common/Cp1250.h"
#include "common/Files.h"
#include "common/MessageBoxes.h"
#include "common/Paths.h"
#include "common/Processes.h"
#include "common/Texts.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "localisation/GCLocalisation.h"
#include "odb/TExtractor.h"

namespace {

std::u16string WidePath(const std::string& path) { return AnsiToWide(LongPath(path)); }

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(W(WidePath(path)));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExists(const std::string& path) {
  return GetFileAttributesW(W(WidePath(path))) != INVALID_FILE_ATTRIBUTES;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(W(WidePath(path))); }

bool MoveTo(const std::string& from, const std::string& to) {
  return MoveFileW(W(WidePath(from)), W(WidePath(to)));
}

std::string NamePart(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasExeExtension(const std::string& path) {
  const std::string name = NamePart(path);
  return name.size() >= 4 && CompareTextIgnoringCase(name.substr(name.size() - 4), ".exe") == 0;
}

// Starts a command line with no inherited handles and waits for its end;
// whether it started.
bool RunAndWait(const std::string& commandLine) {
  std::u16string line = AnsiToWide(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, W(line.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string TwoSentences(const std::string& first, const std::string& second) {
  return TranslateText(first) + "\r\n" + TranslateText(second);
}

// A plain, full form of a folder for comparisons: no extended-length prefix,
// "\" separators, no trailing separator.
std::string PlainFolder(std::string path) {
  path = ShortPath(path);
  std::replace(path.begin(), path.end(), '/', '\\');
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  return path;
}

// Folders whose whole content an installation must never take over: a drive
// or share root, a relative path, the system's own folders and the user's
// profile. An installation there would move, and its uninstallation delete,
// everything in it.
bool IsProtectedFolder(const std::string& folder) {
  const std::string path = PlainFolder(folder);
  if (path.size() < 3 || path.find("\\..") != std::string::npos) return true;
  const bool drivePath = path[1] == ':' && path[2] == '\\';
  const bool sharePath = path.rfind("\\\\", 0) == 0;
  if (!drivePath && !sharePath) return true;
  if (drivePath && path.size() <= 3) return true;
  if (sharePath && std::count(path.begin() + 2, path.end(), '\\') < 2) return true;  // \\server\share
  const char* variables[] = {"%SystemRoot%", "%windir%\\system32", "%ProgramFiles%", "%ProgramFiles(x86)%",
                             "%CommonProgramFiles%", "%ProgramData%", "%USERPROFILE%", "%PUBLIC%", "%ALLUSERSPROFILE%",
                             "%APPDATA%", "%LOCALAPPDATA%"};
  for (const char* variable : variables) {
    const std::string expanded = ExpandEnvironment(variable);
    if (expanded.find('%') == std::string::npos && CompareTextIgnoringCase(PlainFolder(expanded), path) == 0)
      return true;
  }
  for (const std::string& special : {DesktopFolder(), PlainFolder(TempFolder())})
    if (CompareTextIgnoringCase(PlainFolder(special), path) == 0) return true;
  return false;
}

// Whether `path` lies inside `folder` (any depth).
bool IsInside(const std::string& path, const std::string& folder) {
  const std::string inner = PlainFolder(path), outer = PlainFolder(folder) + "\\";
  return inner.size() > outer.size() && CompareTextIgnoringCase(inner.substr(0, outer.size()), outer) == 0;
}

void WriteLanguageValues(const std::string& code) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, W(u"Software\\Nuvelto Software\\Lang"), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return;
  const std::u16string value = AnsiToWide(code);
  const DWORD size = static_cast<DWORD>((value.size() + 1) * sizeof(char16_t));
  for (const char16_t* name : {u"Veltrim.exe.Lang", u"Sorvelin.exe.Lang"})
    RegSetValueExW(key, W(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), size);
  RegCloseKey(key);
}

}  // namespace

TProcedureSettings TProcedureSettings::FromProcess() {
  TProcedureSettings settings;
  settings.UpdateMode = CommandLineItem("action") == "update";
  settings.InstalledVersion = CommandLineItem("cvn");
  settings.InstallerPath = ExecutablePath();
  settings.LanguageCode = CurrentLanguageCode();
  if (GetEnvironmentVariableW(W(WaitingInstallerVariable), nullptr, 0) > 0) settings.OwnInstances = 2;
  return settings;
}

std::string BackupName(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? "_" + path : path.substr(0, slash + 1) + "_" + path.substr(slash + 1);
}

bool MoveFilesAside(const TStringList& files, HWND owner, const std::string& installerPath, int ownInstances) {
  const std::string installerName = NamePart(installerPath);
  for (;;) {
    int failed = -1;
    for (int i = 0; i < files.Count() && failed < 0; ++i) {
      const std::string& path = files[i];
      // A file gone since the list was made (a program that ended removed
      // it) has nothing to move aside; asking about it would never end.
      if (!FileExists(path)) continue;
      if (FileExists(BackupName(path))) RemoveFile(BackupName(path));
      bool running = false;
      if (HasExeExtension(path)) {
        const int count = CountProcesses(path);
        running = NamePart(path) == installerName ? count > ownInstances : count > 0;
      }
      if (running || !MoveTo(path, BackupName(path))) failed = i;
    }
    if (failed < 0) return false;
    for (int i = 0; i < failed; ++i) {
      RemoveFile(files[i]);
      MoveTo(BackupName(files[i]), files[i]);
    }
    const std::string& path = files[failed];
    const std::string text = TranslateText(HasExeExtension(path) ? "Zakończ program"_cp : "Zamknij plik") + " \"" +
                             NamePart(path) + "\".";
    if (ShowMessageBoxFor(owner, text, MB_ICONINFORMATION | MB_RETRYCANCEL) != IDRETRY) return true;
  }
}

void RestoreFiles(const TStringList& files) {
  for (const std::string& path : files) {
    RemoveFile(path);
    MoveTo(BackupName(path), path);
  }
}

void FindLocalSetupPacks(TSetupWindow& window, bool ask, const std::string& folder) {
  window.ShowStatus(TranslateText("Szukanie pakietów instalacyjnych w ścieżce instalatora ..."_cp));
  TStringList packs;
  ListFiles(folder, "*VeltrimSetupPack*", true, false, true, packs);
  SortFilesByDate(packs);
  window.HideStatus();
  bool use = !packs.Empty();
  if (use && ask) {
    const std::string question =
        packs.Count() == 1
            ? "W ścieżce instalatora znaleziono plik pasujący nazwą do pakietu instalacyjnego Veltrim. Czy użyć "
              "tego pliku?"_cp
            : "W ścieżce instalatora znaleziono co najmniej dwa pliki pasujące nazwą do pakietu instalacyjnego "
              "Veltrim. Czy użyć pliku z najnowszą datą modyfikacji?"_cp;
    use = ShowMessageBox(&window, TranslateText(question), MB_ICONQUESTION | MB_YESNO) == IDYES;
  }
  window.SetSourceText(use ? packs[packs.Count() - 1] : std::string());
}

void InstallProduct(TSetupWindow& window, const TProcedureSettings& settings) {
  // A drive root or a system folder would have all its files moved aside.
  if (IsProtectedFolder(window.DestinationText())) {
    ShowWarning(TranslateText("Wybrany folder nie może być folderem instalacyjnym."_cp), MB_OK, &window);
    return;
  }
  // 1. The folder and what it holds now.
  TStringList oldFiles;
  if (FolderExists(window.DestinationText()))
    ListFiles(window.DestinationText(), "*", false, false, true, oldFiles);
  else
    ForceFolder(window.DestinationText());
  if (!FolderExists(window.DestinationText())) {
    ShowWarning(TwoSentences("Nie powiodło się tworzenie folderu instalacyjnego."_cp,
                             "Prawdopodobnie nie posiadasz uprawnień do instalacji oprogramowania."_cp),
                MB_OK, &window);
    return;
  }
  const std::string destination = window.DestinationText();
  const bool registeredBefore = window.DestinationReadOnly();

  // 2. Locked until the end.
  window.SetInputsEnabled(false);
  std::string packCopy;
  const auto theEnd = [&] {
    if (!packCopy.empty()) RemoveFile(packCopy);
    window.HideStatus();
    window.SetInputsEnabled(true);
  };

  // 3. Association and AppDir.
  if (!RegisterFileAssociation(destination, window.Handle())) {
    window.SetInputsEnabled(true);
    return;
  }

  // A local pack inside the destination would be moved aside with the old
  // files before it is read: extract from a copy in the temporary folder.
  if (!window.DownloadChosen() && !window.SourceText().empty() && IsInside(window.SourceText(), destination)) {
    packCopy = TempFileName(TempFolder(), "vsp");
    if (packCopy.empty() || !CopyFileW(W(WidePath(window.SourceText())), W(AnsiToWide(packCopy)), FALSE)) {
      if (!packCopy.empty()) RemoveFile(packCopy);
      packCopy.clear();
    }
  }

  // 4. Old files aside.
  if (MoveFilesAside(oldFiles, window.Handle(), settings.InstallerPath, settings.OwnInstances)) return theEnd();

  // 5. Source.
  std::string pack;
  // A downloaded pack stays in the window's download stream as it was verified.
  const bool downloaded = window.DownloadChosen();
  if (downloaded)
    pack = DownloadVerifiedPack(window, settings.InstalledVersion, settings.Server, true).Path;
  else
    pack = packCopy.empty() ? window.SourceText() : ShortPath(packCopy);
  window.HideProgress();

  // 6. Nothing to install.
  if (pack.empty()) {
    RestoreFiles(oldFiles);
    return theEnd();
  }

  // 7. Extraction.
  window.ShowStatus(TranslateText("Instalacja ..."));
  window.SetProgressPosition(0, true);
  TExtractor extractor;
  extractor.OnProgress = [&window](TExtractor*, int32_t handled, int32_t total) {
    window.SetProgressMaximum(total);
    window.SetProgressPosition(handled, true);
    Application().ProcessMessages();
  };
  std::string errorText;
  if (downloaded) {
    window.DownloadStream().SetPosition(0);
    extractor.ExtractStream(window.DownloadStream(), destination, errorText, false);
    window.DownloadStream().SetSize(0);
  } else {
    extractor.Extract(pack, destination, errorText, false);
  }
  window.HideProgress();

  // 8. Failed: the old version comes back.
  if (!errorText.empty()) {
    if (!oldFiles.Empty()) errorText += "\r\n" + TranslateText("Przywrócone zostaną pliki poprzedniej wersji."_cp);
    ShowWarning(errorText, MB_OK, &window);
    RestoreFiles(oldFiles);
    return theEnd();
  }

  // 9. Backups of replaced files go; files the new version lacks come back.
  for (const std::string& path : oldFiles) {
    if (FileExists(path))
      RemoveFile(BackupName(path));
    else
      MoveTo(BackupName(path), path);
  }

  // 10-14. Registration.
  window.ShowStatus(TranslateText("Wprowadzanie ustawień do systemu ..."_cp));
  WriteUninstallEntry(destination);
  WriteLanguageValues(settings.LanguageCode);
  const std::string product = destination + "\\Veltrim.exe";
  if (!CreateShortcut("Veltrim", product, "", true, false, false))
    ShowWarning(TranslateText("Nie powiodło się tworzenie skrótu w menu Start\\Programy."_cp), MB_OK, &window);
  if (!settings.UpdateMode) CreateShortcut("Veltrim", product, "", false, true, false);

  // 15. The product's own registration.
  RunAndWait(Quoted(product) + " /unregserver");
  if (!RunAndWait(Quoted(product) + " /regserver"))
    ShowWarning(TwoSentences("Nie powiodła się rejestracja API programu Veltrim."_cp,
                             "W przypadku problemów przeprowadź instalację ponownie lub skorzystaj z pomocy "
                             "producenta."_cp),
                MB_OK, &window);
  RunAndWait(Quoted(destination + "\\PostInstall.exe") + " install");

  // 16-17.
  NotifyAssociationsChanged();
  NotifyWebSite(window.HTTP1(), registeredBefore ? "SuccessfulUpdate" : "SuccessfulInstall", settings.Server);

  // 18-19. Start the product; the installer's work is done.
  if (!settings.StartProduct) {
    window.CloseWindow();
    return theEnd();
  }
  window.ShowStatus(TranslateText("Uruchamianie ..."));
  const auto started = reinterpret_cast<INT_PTR>(ShellExecuteW(
      window.Handle(), W(u"open"), W(AnsiToWide(product)), nullptr, W(AnsiToWide(destination)), SW_SHOWNORMAL));
  if (started > 32)
    window.CloseWindow();
  else
    ShowWarning(TranslateText("Nie powiodło się uruchomienie programu Veltrim."_cp), MB_OK, &window);
  theEnd();
}

namespace {

void DeleteKeyTree(HKEY root, const char16_t* parent, const char16_t* child) {
  HKEY key;
  if (RegOpenKeyExW(root, W(parent), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  RegDeleteTreeW(key, W(child));
  RegDeleteKeyW(key, W(child));
  RegCloseKey(key);
}

std::string ReadAppDir(HKEY key) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, W(u"AppDir"), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0) return {};
  std::u16string value(size / 2 + 1, u'\0');
  if (RegQueryValueExW(key, W(u"AppDir"), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
      ERROR_SUCCESS)
    return {};
  value.resize(size / 2);
  while (!value.empty() && value.back() == u'\0') value.pop_back();
  return WideToAnsi(value);
}

}  // namespace

void UninstallProduct(TSetupWindow& window, const TProcedureSettings& settings) {
  // 1-2. The installation as registered.
  HKEY key;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, W(u"Veltrim"), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    window.HideStatus();
    ShowWarning(TwoSentences("Nie powiodła się zmiana ustawień systemowych."_cp,
                             "Prawdopodobnie nie posiadasz uprawnień do instalacji oprogramowania."_cp),
                MB_OK, &window);
    return;
  }
  const std::string folder = ReadAppDir(key);
  RegCloseKey(key);
  if (folder.empty()) {
    ShowWarning(TranslateText("Nie można kontynuować odinstalowywania, ponieważ wymagane do tego informacje zostały "
                              "usunięte wcześniej."_cp),
                MB_OK, &window);
    return;
  }
  // A damaged or hostile AppDir must not empty a drive or a system folder.
  if (IsProtectedFolder(folder)) {
    ShowWarning(TranslateText("Nie można kontynuować odinstalowywania, ponieważ zapisana ścieżka instalacji wskazuje "
                              "folder systemowy lub główny folder dysku."_cp),
                MB_OK, &window);
    return;
  }

  // 3. Confirmation.
  if (ShowWarning(TranslateText("Uwaga, usunięte zostaną wszystkie pliki w ścieżce \""_cp) + folder + "\".",
                  MB_OKCANCEL, &window) != IDOK)
    return;

  // 4-7. Nothing of the installation may be in use.
  window.SetInputsEnabled(false);
  window.ShowStatus(TranslateText("Usuwanie ..."));
  TStringList files;
  ListFiles(folder, "*", false, false, true, files);
  if (MoveFilesAside(files, window.Handle(), settings.InstallerPath, settings.OwnInstances)) {
    window.HideStatus();
    window.SetInputsEnabled(true);
    return;
  }
  RestoreFiles(files);

  // 8. The product unregisters itself.
  RunAndWait(Quoted(folder + "\\PostInstall.exe") + " uninstall");
  RunAndWait(Quoted(folder + "\\Veltrim.exe") + " /unregserver");

  // 9-11. Files, shortcuts, registry.
  DeleteFolderContents(folder, true);
  RemoveDirectoryW(W(WidePath(folder)));
  DeleteShortcuts("Veltrim");
  RegDeleteTreeW(HKEY_CLASSES_ROOT, W(u"Veltrim"));
  RegDeleteKeyW(HKEY_CLASSES_ROOT, W(u"Veltrim"));
  DeleteKeyTree(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", u"Veltrim");
  DeleteKeyTree(HKEY_CURRENT_USER, u"Software\\VESKOR", u"Veltrim");
  NotifyAssociationsChanged();

  // 12. Report, and let a batch file remove this installer copy after it ends.
  NotifyWebSite(window.HTTP1(), "SuccessfulUnInstall", settings.Server);
  const std::string temp = ShortPath(TempFolder());
  const std::string batch = ":Repeat\r\ndel " + Quoted(temp + "\\VeltrimSetup.exe") + "\r\nif exist " +
                            Quoted(temp + "\\VeltrimSetup.exe") + " goto Repeat\r\ndel " + Quoted(temp + "\\u.bat") +
                            "\r\n";
  TMemoryStream content;
  content.WriteBuffer(batch.data(), static_cast<int64_t>(batch.size()));
  SaveStreamToFile(content, temp + "\\u.bat");
  ShellExecuteW(window.Handle(), W(u"open"), W(AnsiToWide(temp + "\\u.bat")), nullptr, W(AnsiToWide(temp)), SW_HIDE);
  window.CloseWindow();
  // 13.
  window.HideStatus();
  window.SetInputsEnabled(true);
}
