#include "GCLocalisation.h"

#include <windows.h>

#include "Escaping.h"
#include "TLocalisationForm.h"
#include "TranslateWindow.h"
#include "TranslationFile.h"
#include "classlib/TApplication.h"
#include "classlib/TForm.h"
#include "common/Files.h"
#include "common/MessageBoxes.h"
#include "common/Paths.h"
#include "common/SystemErrors.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/Exception.h"
#include "core/TMemoryStream.h"

namespace {

struct TLocalisationState {
  TTranslationTable Table;
  bool Stopped = false;
  // True while the translator's dialog is being prepared or shown: texts
  // looked up meanwhile (the warning about the window-stack library) do not
  // ask again, which would nest dialogs without end.
  bool Asking = false;
  // True while the translation file is read or written: the stream's own
  // error texts are translated too, and looking them up in the file that
  // just failed would recurse without end. They come back untranslated.
  bool UsingFile = false;
  std::u16string TranslationFilePath;
};

TLocalisationState& State() {
  static TLocalisationState state;
  return state;
}

bool FileExists(const std::u16string& path) {
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesW(W(LongPath(path)));
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The side file's lines; empty when it cannot be read.
TStringList LoadSideFile() {
  TMemoryStream stream;
  TStringList lines;
  if (LoadFileToStream(SideFilePath(), stream))
    lines.SetText(std::string(stream.Memory(), static_cast<size_t>(stream.Size())));
  return lines;
}

// Lines separated by CR LF; false with the system's error text on failure.
bool SaveSideFile(const TStringList& lines) {
  TMemoryStream stream;
  const std::string text = lines.GetText();
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  return SaveStreamToFile(stream, SideFilePath());
}

struct TUsingFile {
  bool Previous = State().UsingFile;
  TUsingFile() { State().UsingFile = true; }
  ~TUsingFile() { State().UsingFile = Previous; }
};

void ReloadTable() {
  TUsingFile usingFile;
  TStringList lines;
  ReadTranslationFile(TranslationFilePath(), lines);
  State().Table.Lines() = std::move(lines);
}

// The first character in upper or lower case of the user's locale.
std::string WithFirstCase(const std::string& text, bool upper) {
  if (text.empty()) return text;
  char16_t first = Cp1250ToChar16(static_cast<unsigned char>(text[0]));
  if (first == 0) return text;
  char16_t mapped = first;
  if (LCMapStringW(LOCALE_USER_DEFAULT, upper ? LCMAP_UPPERCASE : LCMAP_LOWERCASE, W(&first), 1, W(&mapped), 1) != 1)
    return text;
  bool ok = false;
  const char narrow = Char16ToCp1250(mapped, &ok);
  if (!ok) return text;
  std::string result = text;
  result[0] = narrow;
  return result;
}

bool IsUpperCaseStart(const std::string& text) {
  return !text.empty() && WithFirstCase(text, false)[0] != text[0];
}

// The application's main window, once it has its window; else none.
HWND MainWindow() {
  const TForm* form = Application().MainForm();
  return form && form->HandleAllocated() ? form->Handle() : nullptr;
}

// The window-stack library around modal dialogs, loaded on first use from
// the executable's folder and kept once loaded.
class TWindowStackLibrary {
public:
  using TAddWindow = void(WINAPI*)(HWND window, int zero, HWND applicationWindow);
  using TDeleteWindow = void(WINAPI*)(HWND window);

  bool Load() {
    if (FModule) return true;
    FModule = LoadLibraryW(W(ExecutableFolder() + u"\\Dorvane.dll"));
    if (!FModule) return false;
    FAdd = reinterpret_cast<TAddWindow>(reinterpret_cast<void*>(GetProcAddress(FModule, "AddWindow")));
    FDelete = reinterpret_cast<TDeleteWindow>(reinterpret_cast<void*>(GetProcAddress(FModule, "DeleteWindow")));
    return true;
  }
  void AddWindow(HWND window) {
    if (FAdd) FAdd(window, 0, Application().Handle());
  }
  void DeleteWindow(HWND window) {
    if (FDelete) FDelete(window);
  }

private:
  HMODULE FModule = nullptr;
  TAddWindow FAdd = nullptr;
  TDeleteWindow FDelete = nullptr;
};

TWindowStackLibrary& WindowStack() {
  static TWindowStackLibrary library;
  return library;
}

// Asks the translator; the result is the escaped answer, or the key itself
// when the translator stops for now.
std::string AskTranslator(const std::string& text, const std::string& key) {
  TApplication& application = Application();
  std::function<bool()> idle = std::move(application.OnIdle);
  application.OnIdle = nullptr;
  struct TRestoreIdle {
    std::function<bool()>& Slot;
    std::function<bool()>& Saved;
    ~TRestoreIdle() { Slot = std::move(Saved); }
  } restore{application.OnIdle, idle};
  struct TAsking {
    TAsking() { State().Asking = true; }
    ~TAsking() { State().Asking = false; }
  } asking;

  TLocalisationForm form(text);
  TLocalisationForm::TModalResult result;
  if (WindowStack().Load()) {
    HWND shown = nullptr;
    result = form.ShowModal([&](HWND__* dialog) {
      shown = dialog;
      WindowStack().AddWindow(dialog);
    });
    WindowStack().DeleteWindow(shown);
  } else {
    ShowWarning(LibraryLoadErrorText() + "\"Dorvane.dll\".");
    result = form.ShowModal();
  }

  if (result == TLocalisationForm::mrOK) {
    ReloadTable();
    const std::string answer = EscapeText(form.TranslatedText());
    State().Table.SetValue(key, answer);
    SaveTranslations();
    return answer;
  }
  State().Stopped = true;
  return key;
}

void InstallHooks() {
  SetTextTranslationHook([](const std::string& text) { return Translate(text); });
  // The walk over a new window's texts; nothing while no translation file is
  // in use.
  SetControlTranslationHook([](TComponent* window) { TranslateWindow(window); });
}

// Unit initialisation and finalisation.
struct TLocalisationUnit {
  TLocalisationUnit() {
    State();
    InstallHooks();
  }
  ~TLocalisationUnit() {
    SetTextTranslationHook(nullptr);
    SetControlTranslationHook(nullptr);
    State().TranslationFilePath.clear();
  }
} LocalisationUnit;

}  // namespace

const std::u16string& TranslationFilePath() { return State().TranslationFilePath; }
void SetTranslationFilePath(const std::u16string& path) { State().TranslationFilePath = path; }
std::u16string SideFilePath() { return TranslationFilePath() + u".txt"; }

void TranslateWindow(TComponent* window) {
  if (TranslationFilePath().empty()) return;
  TranslateWindowTexts(window);
}

std::string CurrentLanguageCode() {
  const std::u16string& path = TranslationFilePath();
  if (path.size() >= 2 && FileExists(path)) return WideToAnsi(path.substr(path.size() - 2));
  return "PL";
}

TTranslationTable& TranslationTable() { return State().Table; }
bool TranslatorStopped() { return State().Stopped; }

void ResetLocalisation() {
  State().Table.Clear();
  State().Stopped = false;
  State().Asking = false;
  State().UsingFile = false;
  InstallHooks();
}

std::string Translate(const std::string& text) {
  TLocalisationState& state = State();
  if (state.UsingFile) return text;
  const bool hasPath = !TranslationFilePath().empty();
  if (hasPath && state.Table.Empty() && FileExists(SideFilePath())) {
    state.Table.Lines() = LoadSideFile();
    SaveTranslations();
  }
  if (text.empty() || !FileExists(TranslationFilePath())) return text;

  const std::string key = EscapeText(text);
  std::string result = state.Table.Value(key);
  if (result.empty()) {
    ReloadTable();
    result = state.Table.Value(key);
  }
  const bool translatorMode = FileExists(SideFilePath());
  if (result.empty() && translatorMode) {
    result = TTranslationTable::ValueIn(LoadSideFile(), key);
    if (!result.empty()) {
      state.Table.SetValue(key, result);
      SaveTranslations();
    }
  }
  if (result.empty() && !state.Stopped && !state.Asking && translatorMode) result = AskTranslator(text, key);
  if (result.empty()) return text;

  return WithFirstCase(UnescapeText(result), IsUpperCaseStart(text));
}

void SaveTranslations() {
  bool failed = false;
  std::string error;
  try {
    TUsingFile usingFile;
    WriteTranslationFile(TranslationFilePath(), State().Table.Lines());
    if (FileExists(SideFilePath()) && !SaveSideFile(State().Table.Lines())) {
      failed = true;
      error = LastErrorText();
    }
  } catch (const Exception& e) {
    failed = true;
    error = e.Message();
  } catch (const std::exception& e) {
    failed = true;
    error = e.what();
  }
  if (!failed) return;
  State().Stopped = true;
  ShowMessageBoxFor(MainWindow(), "Nie udało się zapisać pliku lokalizacji: "_cp + "\r\n" + error,
                    MB_OK | MB_ICONWARNING);
}
