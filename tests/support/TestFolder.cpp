#include <windows.h>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/Win32Text.h"

TTestFolder::TTestFolder(const std::string& prefix) {
  const std::string temp = ShortPath(TempFolder());
  static unsigned counter = 0;
  for (;;) {
    FPath = temp + "\\" + prefix + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter);
    if (CreateDirectoryW(W(AnsiToWide(FPath)), nullptr)) break;
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw std::runtime_error("cannot create test folder " + FPath);
  }
}

TTestFolder::~TTestFolder() {
  DeleteFolderContents(FPath, true);
  RemoveDirectoryW(W(AnsiToWide(FPath)));
}

std::string WriteTestFile(const std::string& path, const std::string& content) {
  HANDLE file = CreateFileW(W(AnsiToWide(path)), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + path);
  DWORD done = 0;
  WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &done, nullptr);
  CloseHandle(file);
  return path;
}

std::string ReadTestFile(const std::string& path) {
  HANDLE file = CreateFileW(W(AnsiToWide(path)), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string content;
  char buffer[65536];
  DWORD done = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &done, nullptr) && done > 0) content.append(buffer, done);
  CloseHandle(file);
  return content;
}

bool TestFileExists(const std::string& path) {
  return GetFileAttributesW(W(AnsiToWide(path))) != INVALID_FILE_ATTRIBUTES;
}

TMessageBoxRecorder::TMessageBoxRecorder(std::deque<int> answers) : FAnswers(std::move(answers)) {
  FPrevious = SetMessageBoxHandler([this](HWND owner, const std::string& text, const std::string& title, UINT flags) {
    FBoxes.push_back({text, title, flags, owner});
    if (FAnswers.empty()) {
      ADD_FAILURE() << "message box beyond the expected answers: " << text;
      return IDCANCEL;
    }
    const int answer = FAnswers.front();
    FAnswers.pop_front();
    return answer;
  });
}

TMessageBoxRecorder::~TMessageBoxRecorder() { SetMessageBoxHandler(std::move(FPrevious)); }
