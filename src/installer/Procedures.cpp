#include <windows.h>
#include <shellapi.h>

#include "Procedures.h"

#include <algorithm>
#include <vector>

#include "FilesAside.h"
#include "ProtectedFolders.h"
#include "ShellIntegration.h"
#include "TSetupWindow.h"
#include "TestPause.h"
#include "UpdateJournal.h"
#include "classlib/TApplication.h"
#include "common/Files.h"
#include "common/MessageBoxes.h"
#include "common/Paths.h"
#include "common/Processes.h"
#include "common/TUniqueHandle.h"
#include "common/Texts.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "localisation/GCLocalisation.h"
#include "odb/PackEntryNames.h"
#include "odb/PackSignatureFiles.h"
#include "odb/TExtractor.h"

namespace {

bool RemoveFile(const std::u16string& path) { return DeleteFileW(W(LongPath(path))); }

std::u16string Quoted(const std::u16string& text) { return u"\"" + text + u"\""; }

std::string TwoSentences(const std::string& first, const std::string& second) {
  return TranslateText(first) + "\r\n" + TranslateText(second);
}

// Whether `path` lies inside `folder` (any depth), both in normal form.
bool IsInside(const std::u16string& path, const std::u16string& folder) {
  const std::u16string inner = NormalPath(path), outer = NormalPath(folder) + u"\\";
  return inner.size() > outer.size() && CompareTextIgnoringCase(inner.substr(0, outer.size()), outer) == 0;
}

// A path in a code page without best-fit look-alikes; false when a character
// has no place in it.
bool ToCodePage(UINT codePage, const std::u16string& text, std::string& result) {
  result.clear();
  if (text.empty()) return true;
  BOOL lost = FALSE;
  const int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, W(text), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, &lost);
  if (n <= 0 || lost) return false;
  result.assign(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, W(text), static_cast<int>(text.size()), result.data(), n,
                      nullptr, &lost);
  return !lost;
}

void WriteLanguageValues(const std::string& code) {
  TRegistryKey key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, W(u"Software\\Nuvelto Software\\Lang"), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      key.Receive(), nullptr) != ERROR_SUCCESS)
    return;
  const std::u16string value = AnsiToWide(code);
  const DWORD size = static_cast<DWORD>((value.size() + 1) * sizeof(char16_t));
  for (const char16_t* name : {u"Veltrim.exe.Lang", u"Sorvelin.exe.Lang"})
    RegSetValueExW(key.Get(), W(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), size);
}

std::u16string JournalWriteFailedText() {
  return AnsiToWide(TranslateText("Nie powiodło się zapisanie dziennika instalacji."_cp)) + u"\r\n" + JournalFolder();
}

// The files of the folder as the procedure lists them, and (relative) the
// files and folders for the journal.
void ListOldVersion(const std::u16string& destination, TWideStringList& oldFiles, TJournal& journal) {
  TWideStringList entries;
  ListFiles(destination, u"*", false, true, true, entries);
  for (const std::u16string& entry : entries) {
    const std::u16string relative = entry.substr(destination.size() + 1);
    if (FolderExists(entry)) {
      journal.OldFolders.push_back(relative);
    } else {
      oldFiles.Add(entry);
      journal.OldFiles.push_back(relative);
    }
  }
}

// Takes the folder's journal and writes its first record; false after
// telling the user why the procedure cannot start.
bool StartJournal(TJournalWriter& writer, const TJournal& journal, TSetupWindow& window) {
  std::u16string text;
  switch (writer.State()) {
    case TJournalWriter::jwReady:
      if (writer.Write(journal)) return true;
      text = JournalWriteFailedText();
      break;
    case TJournalWriter::jwBusy:
      text = AnsiToWide(TranslateText("Inny instalator programu Veltrim jest już uruchomiony."_cp));
      break;
    case TJournalWriter::jwUnfinished: text = UnfinishedJournalMessage(journal.Destination); break;
    case TJournalWriter::jwFailed: text = JournalWriteFailedText(); break;
  }
  ShowWarning(text, MB_OK, &window);
  return false;
}

// The tail of a file (at most `count` bytes); empty when it cannot be read.
std::string FileTail(const std::u16string& path, size_t count) {
  const TKernelHandle file(CreateFileW(W(LongPath(path)), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0) return {};
  const int64_t start = std::max<int64_t>(0, size.QuadPart - static_cast<int64_t>(count));
  LARGE_INTEGER at{};
  at.QuadPart = start;
  std::string tail(static_cast<size_t>(size.QuadPart - start), '\0');
  DWORD done = 0;
  if (!SetFilePointerEx(file.Get(), at, nullptr, FILE_BEGIN) ||
      (!tail.empty() && (!ReadFile(file.Get(), tail.data(), static_cast<DWORD>(tail.size()), &done, nullptr) ||
                         done != tail.size())))
    return {};
  return tail;
}

// What the user reads when a local pack's signature is refused.
std::string LocalPackRefusedText(TDownloadError error) {
  if (error == TDownloadError::UntrustedKey)
    return TwoSentences("Pakiet instalacyjny jest podpisany kluczem, którego ten instalator nie uznaje."_cp,
                        "Pobierz aktualny instalator ze strony producenta."_cp);
  return TwoSentences("Podpis pakietu instalacyjnego nie zgadza się z jego zawartością."_cp,
                      "Ze względów bezpieczeństwa nie zostanie zainstalowany."_cp);
}

// The window's inputs stay disabled while a procedure runs; when it ends,
// however it ends, the status line goes and the inputs come back. While one
// procedure holds a window's inputs, no other starts on that window (a box
// the procedure shows runs the message loop, which may deliver a click that
// came before the inputs went).
class TLockedInputs {
public:
  explicit TLockedInputs(TSetupWindow& window) : FWindow(window) {
    Locked().push_back(&FWindow);
    FWindow.SetInputsEnabled(false);
  }
  ~TLockedInputs() {
    Locked().erase(std::find(Locked().begin(), Locked().end(), &FWindow));
    FWindow.HideStatus();
    FWindow.SetInputsEnabled(true);
  }
  TLockedInputs(const TLockedInputs&) = delete;
  TLockedInputs& operator=(const TLockedInputs&) = delete;

  // A procedure runs on the window.
  static bool Held(const TSetupWindow& window) {
    return std::find(Locked().begin(), Locked().end(), &window) != Locked().end();
  }

private:
  // The windows whose inputs a procedure holds (the user-interface thread's).
  static std::vector<const TSetupWindow*>& Locked() {
    static std::vector<const TSetupWindow*> windows;
    return windows;
  }

  TSetupWindow& FWindow;
};

// A file the procedure made for itself, deleted when the procedure ends
// (nothing when the path is empty).
class TScratchFile {
public:
  TScratchFile() = default;
  ~TScratchFile() {
    if (!Path.empty()) RemoveFile(Path);
  }
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;

  std::u16string Path;
};

}  // namespace

void FindLocalSetupPacks(TSetupWindow& window, bool ask, const std::u16string& folder) {
  window.ShowStatus(TranslateText("Szukanie pakietów instalacyjnych w ścieżce instalatora ..."_cp));
  TWideStringList packs;
  ListFiles(folder, u"*VeltrimSetupPack*", true, false, true, packs);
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
  window.SetSourceText(use ? packs[packs.Count() - 1] : std::u16string());
}

void InstallProduct(TSetupWindow& window, const TProcedureSettings& settings) {
  if (TLockedInputs::Held(window)) return;
  // The folder as it is stored (AppDir): no trailing separator.
  const std::u16string destination = WithoutTrailingSeparator(window.DestinationText());
  // A drive root or a system folder would have all its files moved aside.
  if (IsProtectedFolder(destination)) {
    ShowWarning(TranslateText("Wybrany folder nie może być folderem instalacyjnym."_cp), MB_OK, &window);
    return;
  }
  // A local pack that carries a signature is held to it as a downloaded one
  // is, before anything changes; it is then extracted from the bytes that
  // were checked, not from the file, which others may change meanwhile. An
  // unsigned local pack is taken as it is.
  TMemoryStream verifiedLocalPack;
  bool localPackVerified = false;
  if (!window.DownloadChosen() && !window.SourceText().empty()) {
    const std::string tail = FileTail(window.SourceText(), PackSignatureSize);
    if (HasPackSignature(tail.data(), tail.size())) {
      TDownloadError error = TDownloadError::BadSignature;
      if (LoadFileToStream(window.SourceText(), verifiedLocalPack))
        error = SignatureError(CheckPackInMemory(verifiedLocalPack, settings.Server.TrustedKeys));
      if (error != TDownloadError::None) {
        verifiedLocalPack.Clear();
        ShowWarning(LocalPackRefusedText(error), MB_OK, &window);
        return;
      }
      localPackVerified = true;
    }
  }
  // The folder and what it holds now.
  TWideStringList oldFiles;
  TJournal journal;
  journal.Destination = destination;
  journal.CreatedDestination = !FolderExists(destination);
  if (!journal.CreatedDestination)
    ListOldVersion(destination, oldFiles, journal);
  else
    ForceFolder(destination);
  if (!FolderExists(destination)) {
    ShowWarning(TwoSentences("Nie powiodło się tworzenie folderu instalacyjnego."_cp,
                             "Prawdopodobnie nie posiadasz uprawnień do instalacji oprogramowania."_cp),
                MB_OK, &window);
    return;
  }
  const bool registeredBefore = window.DestinationReadOnly();

  // Locked until the end; the copy of a pack goes before the inputs come back.
  const TLockedInputs locked(window);
  TScratchFile packCopy;

  // Association and AppDir.
  if (!RegisterFileAssociation(destination, window.Handle())) return;

  // A local pack inside the destination would be moved aside with the old
  // files before it is read: extract from a copy in the temporary folder.
  if (!window.DownloadChosen() && !localPackVerified && !window.SourceText().empty() &&
      IsInside(window.SourceText(), destination)) {
    packCopy.Path = TempFileName(TempFolder(), u"vsp");
    if (packCopy.Path.empty() || !CopyFileW(W(LongPath(window.SourceText())), W(LongPath(packCopy.Path)), FALSE)) {
      if (!packCopy.Path.empty()) RemoveFile(packCopy.Path);
      packCopy.Path.clear();
    }
  }

  // The journal, before anything in the folder moves: a run ended from
  // outside is undone or finished by the next start.
  TJournalWriter journalWriter(destination);
  journal.Destination = journalWriter.Folder();
  if (!StartJournal(journalWriter, journal, window)) return;

  // Old files aside.
  if (MoveFilesAside(oldFiles, window.Handle(), settings.InstallerPath, settings.OwnInstances, true) != amAllAside) {
    journalWriter.Remove();
    return;
  }

  // Source.
  std::u16string pack;
  // A downloaded pack stays in the window's download stream as it was
  // verified; a signed local pack is in memory since its check.
  const bool downloaded = window.DownloadChosen();
  TMemoryStream* packStream = downloaded ? &window.DownloadStream() : localPackVerified ? &verifiedLocalPack : nullptr;
  if (downloaded)
    pack = DownloadVerifiedPack(window, settings.InstalledVersion, settings.Server, true).Path;
  else
    pack = packCopy.Path.empty() ? window.SourceText() : ShortPath(packCopy.Path);
  window.HideProgress();

  // Nothing to install.
  if (pack.empty()) {
    if (PutOldFilesBack(journal)) journalWriter.Remove();
    return;
  }

  // The pack's files are the ones a roll-back may remove.
  const std::vector<std::string> entries =
      packStream ? (packStream->SetPosition(0), TExtractor::EntryNames(*packStream)) : TExtractor::EntryNames(pack);
  for (const std::string& name : entries)
    if (IsSafeRelativeName(name) && IsValidPackEntryName(name)) journal.NewFiles.push_back(AnsiToWide(name));
  // A backup whose name the pack takes moves on first, with the journal
  // knowing the pack's files before it does.
  if (NeedsDisplacedBackups(journal)) {
    if (!journalWriter.Write(journal)) {
      ShowWarning(JournalWriteFailedText(), MB_OK, &window);
      if (PutOldFilesBack(journal)) journalWriter.Remove();
      return;
    }
    if (!DisplaceBackups(journal)) {
      ShowWarning(TwoSentences("Nie powiodło się przeniesienie kopii zapasowej pliku poprzedniej wersji."_cp,
                               "Przywrócone zostaną pliki poprzedniej wersji."_cp),
                  MB_OK, &window);
      if (PutOldFilesBack(journal)) journalWriter.Remove();
      return;
    }
  }
  journal.Phase = TJournalPhase::Extracting;
  if (!journalWriter.Write(journal)) {
    ShowWarning(JournalWriteFailedText(), MB_OK, &window);
    if (PutOldFilesBack(journal)) journalWriter.Remove();
    return;
  }

  // Extraction.
  window.ShowStatus(TranslateText("Instalacja ..."));
  window.SetProgressPosition(0, true);
  TExtractor extractor;
  extractor.OnProgress = [&window](TExtractor*, int32_t handled, int32_t total) {
    window.SetProgressMaximum(total);
    window.SetProgressPosition(handled, true);
    Application().ProcessMessages();
    TestPausePoint("extract", handled);
  };
  std::u16string errorText;
  TExtractError extracted = TExtractError::None;
  if (packStream) {
    packStream->SetPosition(0);
    extracted = extractor.ExtractStream(*packStream, destination, errorText, false);
    packStream->SetSize(0);
  } else {
    extracted = extractor.Extract(pack, destination, errorText, false);
  }
  window.HideProgress();

  // Failed: the old version comes back.
  if (extracted != TExtractError::None) {
    if (!oldFiles.Empty())
      errorText += u"\r\n" + AnsiToWide(TranslateText("Przywrócone zostaną pliki poprzedniej wersji."_cp));
    ShowWarning(errorText, MB_OK, &window);
    if (PutOldFilesBack(journal)) journalWriter.Remove();
    return;
  }
  // From here on the new version stays, whatever ends this run: but only
  // once the journal says so. A journal left saying Extracting would make
  // the next start roll back what this run keeps, so without the record the
  // old version comes back now.
  journal.Phase = TJournalPhase::Extracted;
  if (!journalWriter.Write(journal)) {
    ShowWarning(JournalWriteFailedText() + u"\r\n" +
                    AnsiToWide(TranslateText("Przywrócone zostaną pliki poprzedniej wersji."_cp)),
                MB_OK, &window);
    if (RollBackJournal(journal)) journalWriter.Remove();
    return;
  }
  TestPausePoint("extracted");

  // Backups of replaced files go; files the new version lacks come back.
  // A backup that stays where it is leaves the journal for the next start.
  bool backupsHandled = DeleteReplacedBackups(journal);
  if (backupsHandled) {
    journal.Phase = TJournalPhase::Kept;
    journalWriter.Write(journal);
    TestPausePoint("kept");
    backupsHandled = RestoreDroppedFiles(journal);
  }
  if (backupsHandled) {
    journal.Phase = TJournalPhase::Done;
    journalWriter.Write(journal);
  }
  TestPausePoint("done");

  // Registration.
  window.ShowStatus(TranslateText("Wprowadzanie ustawień do systemu ..."_cp));
  WriteUninstallEntry(destination);
  WriteLanguageValues(settings.LanguageCode);
  const std::u16string product = destination + u"\\Veltrim.exe";
  if (!CreateShortcut(u"Veltrim", product, u"", true, false, false))
    ShowWarning(TranslateText("Nie powiodło się tworzenie skrótu w menu Start\\Programy."_cp), MB_OK, &window);
  if (!settings.UpdateMode) CreateShortcut(u"Veltrim", product, u"", false, true, false);

  // The product's own registration.
  RunAndWait(Quoted(product) + u" /unregserver");
  if (!RunAndWait(Quoted(product) + u" /regserver"))
    ShowWarning(TwoSentences("Nie powiodła się rejestracja API programu Veltrim."_cp,
                             "W przypadku problemów przeprowadź instalację ponownie lub skorzystaj z pomocy "
                             "producenta."_cp),
                MB_OK, &window);
  RunAndWait(Quoted(destination + u"\\PostInstall.exe") + u" install");

  // The shell learns of the new association, the web site of the installation.
  NotifyAssociationsChanged();
  NotifyWebSite(window.HTTP1(), registeredBefore ? "SuccessfulUpdate" : "SuccessfulInstall", settings.Server);

  // Start the product; the installer's work is done.
  if (backupsHandled) journalWriter.Remove();
  if (!settings.StartProduct) {
    window.CloseWindow();
    return;
  }
  window.ShowStatus(TranslateText("Uruchamianie ..."));
  const auto started = reinterpret_cast<INT_PTR>(ShellExecuteW(
      window.Handle(), W(u"open"), W(product), nullptr, W(destination), SW_SHOWNORMAL));
  if (started > 32)
    window.CloseWindow();
  else
    ShowWarning(TranslateText("Nie powiodło się uruchomienie programu Veltrim."_cp), MB_OK, &window);
}

namespace {

void DeleteKeyTree(HKEY root, const char16_t* parent, const char16_t* child) {
  TRegistryKey key;
  if (RegOpenKeyExW(root, W(parent), 0, KEY_ALL_ACCESS, key.Receive()) != ERROR_SUCCESS) return;
  RegDeleteTreeW(key.Get(), W(child));
  RegDeleteKeyW(key.Get(), W(child));
}

std::u16string ReadAppDir(HKEY key) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, W(u"AppDir"), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0) return {};
  std::u16string value(size / 2 + 1, u'\0');
  if (RegQueryValueExW(key, W(u"AppDir"), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
      ERROR_SUCCESS)
    return {};
  value.resize(size / 2);
  while (!value.empty() && value.back() == u'\0') value.pop_back();
  return value;
}

}  // namespace

std::string RemovalBatchText(const std::u16string& folder, const std::u16string& copyName) {
  const UINT codePage = GetOEMCP();
  std::u16string plainFolder = ShortPath(folder);
  std::string folderText, nameText;
  if (!ToCodePage(codePage, plainFolder, folderText)) {
    // The 8.3 form of the folder is plain ASCII where the system keeps such
    // names.
    std::u16string shortForm(MAX_PATH + 1, u'\0');
    DWORD n = GetShortPathNameW(W(LongPath(plainFolder)), W(shortForm.data()), static_cast<DWORD>(shortForm.size()));
    if (n >= shortForm.size()) {
      shortForm.assign(n + 1, u'\0');
      n = GetShortPathNameW(W(LongPath(plainFolder)), W(shortForm.data()), static_cast<DWORD>(shortForm.size()));
    }
    shortForm.resize(n < shortForm.size() ? n : 0);
    if (!ToCodePage(codePage, ShortPath(shortForm), folderText)) folderText.clear();
  }
  // The names are the system's own (VeltrimSetup.exe, u.bat): ASCII.
  ToCodePage(codePage, copyName, nameText);
  // A folder that no form can spell in the batch's code page: the batch runs
  // in that folder (its working folder), so the bare names serve; a root
  // path in their place would name another file.
  const std::string prefix = folderText.empty() ? std::string() : folderText + "\\";
  const std::string copy = "\"" + prefix + nameText + "\"";
  return ":Repeat\r\ndel /f " + copy + "\r\nif exist " + copy + " goto Repeat\r\ndel /f \"" + prefix +
         "u.bat\"\r\n";
}

void UninstallProduct(TSetupWindow& window, const TProcedureSettings& settings) {
  if (TLockedInputs::Held(window)) return;
  // The installation as registered.
  TRegistryKey key;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, W(u"Veltrim"), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, key.Receive(),
                      nullptr) != ERROR_SUCCESS) {
    window.HideStatus();
    ShowWarning(TwoSentences("Nie powiodła się zmiana ustawień systemowych."_cp,
                             "Prawdopodobnie nie posiadasz uprawnień do instalacji oprogramowania."_cp),
                MB_OK, &window);
    return;
  }
  const std::u16string folder = ReadAppDir(key.Get());
  // Closed now: the procedure deletes this key at its end.
  key.Reset();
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
  // A share's files belong to another computer, which may change what the
  // path names between any two looks.
  if (IsNetworkPath(folder)) {
    ShowWarning(TranslateText("Nie można kontynuować odinstalowywania, ponieważ zapisana ścieżka instalacji wskazuje "
                              "folder sieciowy."_cp),
                MB_OK, &window);
    return;
  }

  // Confirmation. The folder the user agrees to is this one: while the box
  // waits, another one may be put in its place or a link made of it.
  const std::optional<TFileIdentity> confirmedFolder = FileIdentity(folder);
  const bool confirmedLink = IsLink(folder);
  if (ShowWarning(AnsiToWide(TranslateText("Uwaga, usunięte zostaną wszystkie pliki w ścieżce \""_cp)) + folder +
                      u"\".",
                  MB_OKCANCEL, &window) != IDOK)
    return;

  // Nothing of the installation may be in use. Locked until the end.
  const TLockedInputs locked(window);
  window.ShowStatus(TranslateText("Usuwanie ..."));
  TWideStringList files;
  TJournal journal;
  ListOldVersion(folder, files, journal);
  TJournalWriter journalWriter(folder);
  journal.Destination = journalWriter.Folder();
  if (!StartJournal(journalWriter, journal, window) ||
      MoveFilesAside(files, window.Handle(), settings.InstallerPath, settings.OwnInstances, true) != amAllAside) {
    journalWriter.Remove();
    return;
  }
  if (RestoreFiles(files)) journalWriter.Remove();

  // The product unregisters itself.
  RunAndWait(Quoted(folder + u"\\PostInstall.exe") + u" uninstall");
  RunAndWait(Quoted(folder + u"\\Veltrim.exe") + u" /unregserver");

  // Files, shortcuts, registry; only from the folder the user confirmed.
  if (FileIdentity(folder) != confirmedFolder || IsLink(folder) != confirmedLink) {
    ShowWarning(TranslateText("Odinstalowywanie przerwano, ponieważ folder instalacji został zamieniony po "
                              "potwierdzeniu."_cp),
                MB_OK, &window);
    return;
  }
  DeleteFolderContents(folder, true);
  // The folder itself, or the link it is.
  if (confirmedLink)
    RemoveLink(folder);
  else
    RemoveDirectoryW(W(LongPath(folder)));
  DeleteShortcuts(u"Veltrim");
  RegDeleteTreeW(HKEY_CLASSES_ROOT, W(u"Veltrim"));
  RegDeleteKeyW(HKEY_CLASSES_ROOT, W(u"Veltrim"));
  DeleteKeyTree(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall", u"Veltrim");
  DeleteKeyTree(HKEY_CURRENT_USER, u"Software\\VESKOR", u"Veltrim");
  DeleteJournalKey();
  NotifyAssociationsChanged();

  // Report, and let a batch file remove this installer copy after it ends.
  NotifyWebSite(window.HTTP1(), "SuccessfulUnInstall", settings.Server);
  const std::u16string temp = ShortPath(TempFolder());
  const std::string batch = RemovalBatchText(temp, u"VeltrimSetup.exe");
  TMemoryStream content;
  content.WriteBuffer(batch.data(), static_cast<int64_t>(batch.size()));
  SaveStreamToFile(content, temp + u"\\u.bat");
  ShellExecuteW(window.Handle(), W(u"open"), W(temp + u"\\u.bat"), nullptr, W(temp), SW_HIDE);
  window.CloseWindow();
}
