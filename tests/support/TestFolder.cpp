/*
 * Test support for files, folders and the process environment. Test folders get unique names in
 * the temporary folder and are deleted with their contents at destruction. Files are written and
 * read whole, and a missing file reads as a marker. TTempFolderOverride and TMessageBoxRecorder
 * replace process-wide state (TEMP and TMP, the message box handler) for their lifetime and put
 * the old state back at destruction. Host-side work such as symbolic links runs through shell
 * commands in a scratch host folder.
 */
#include <windows.h>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"


std::u16string TestWide(const std::string& text) { return AnsiToWide(text); }
std::string Utf8(const std::u16string& text) { return WideToUtf8(text); }

TTestFolder::TTestFolder(const std::string& prefix) : TTestFolder(AnsiToWide(prefix), ShortPath(TempFolder())) {}

// Names are the prefix, the process id, '_' and a counter, such as "start1234_1". A name already
// taken moves on to the next counter; any other error throws.
TTestFolder::TTestFolder(const std::u16string& prefix, const std::u16string& parent) {
  static unsigned counter = 0;
  for (;;) {
    FPath = parent + u"\\" + prefix + AnsiToWide(std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter));
    if (CreateDirectoryW(W(LongPath(FPath)), nullptr)) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      throw std::runtime_error("cannot create test folder " + WideToUtf8(FPath));
  }
}

// Failures are not reported; the destructor just removes the contents first, then the folder.
TTestFolder::~TTestFolder() {
  DeleteFolderContents(FPath, true);
  RemoveDirectoryW(W(LongPath(FPath)));
}

std::u16string TTestFolder::operator/(const std::string& name) const { return FPath + u"\\" + AnsiToWide(name); }

std::u16string WriteTestFile(const std::u16string& path, const std::string& content) {
  // CREATE_ALWAYS creates the file or truncates an existing one.
  const TKernelHandle file(
      CreateFileW(W(LongPath(path)), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw std::runtime_error("cannot write " + WideToUtf8(path));
  DWORD done = 0;
  WriteFile(file.Get(), content.data(), static_cast<DWORD>(content.size()), &done, nullptr);
  return path;
}

std::string ReadTestFile(const std::u16string& path) {
  const TKernelHandle file(CreateFileW(W(LongPath(path)), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  // A marker instead of empty content, so an absent file never compares equal to an empty one.
  if (!file) return "<missing>";
  std::string content;
  char buffer[65536];
  DWORD done = 0;
  while (ReadFile(file.Get(), buffer, sizeof(buffer), &done, nullptr) && done > 0) content.append(buffer, done);
  return content;
}

bool TestFileExists(const std::u16string& path) {
  return GetFileAttributesW(W(LongPath(path))) != INVALID_FILE_ATTRIBUTES;
}

TTempFolderOverride::TTempFolderOverride(const std::u16string& path) {
  for (const char16_t* name : {u"TEMP", u"TMP"}) {
    TOld old{name, false, {}};
    // The first call returns the size including the terminator; the second returns the length
    // without it, which is below that size when the value fit.
    const DWORD size = GetEnvironmentVariableW(W(name), nullptr, 0);
    if (size > 0) {
      std::u16string value(size, u'\0');
      const DWORD length = GetEnvironmentVariableW(W(name), W(value.data()), size);
      // An empty value, or one that changed between the calls, leaves Set false, so the destructor
      // removes the variable.
      old.Set = length > 0 && length < size;
      value.resize(old.Set ? length : 0);
      old.Value = value;
    }
    FOld.push_back(old);
    SetEnvironmentVariableW(W(name), W(path));
  }
}

TTempFolderOverride::~TTempFolderOverride() {
  // Restores each saved value, or deletes the variable when none was saved.
  for (const TOld& old : FOld) SetEnvironmentVariableW(W(old.Name), old.Set ? W(old.Value) : nullptr);
}

std::vector<std::u16string> SplitCommandLine(const std::u16string& commandLine) {
  std::vector<std::u16string> items;
  int count = 0;
  // A failed split gives no items.
  const TLocalMemory<LPWSTR*> argv(CommandLineToArgvW(W(commandLine), &count));
  if (!argv) return items;
  for (int i = 0; i < count; ++i) items.push_back(FromW(argv.Get()[i]));
  return items;
}

bool MakeHostSymbolicLink(const std::u16string& link, const std::u16string& target) {
  const std::string linkName = HostPathUnderWine(link);
  const std::string targetName = HostPathUnderWine(target);
  // A path with no host equivalent gives false without running anything.
  if (linkName.empty() || targetName.empty()) return false;
  // Wraps the path in single quotes and writes each quote as '\'' for the shell, so a'b becomes
  // 'a'\''b'.
  const auto quoted = [](const std::string& path) {
    std::string text = "'";
    for (char c : path) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
  };
  THostFolder scratch("veltrim-link");
  return RunHostCommand(scratch, "ln -s " + quoted(targetName) + " " + quoted(linkName), 60).ExitCode == 0;
}

// Answers boxes in the order given. A box beyond the answers is still recorded but fails the test
// and gets IDCANCEL. Each record keeps the ANSI and wide text, the title, the flags and the owner.
TMessageBoxRecorder::TMessageBoxRecorder(std::deque<int> answers) : FAnswers(std::move(answers)) {
  FPrevious = SetMessageBoxHandler([this](HWND owner, const std::u16string& text, const std::string& title, UINT flags) {
    FBoxes.push_back({WideToAnsi(text), title, flags, text, owner});
    if (FAnswers.empty()) {
      ADD_FAILURE() << "message box beyond the expected answers: " << WideToUtf8(text);
      return IDCANCEL;
    }
    const int answer = FAnswers.front();
    FAnswers.pop_front();
    return answer;
  });
}

// Puts the previous handler back, so recorders can be nested.
TMessageBoxRecorder::~TMessageBoxRecorder() { SetMessageBoxHandler(std::move(FPrevious)); }
