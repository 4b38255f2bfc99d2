// A stand-in for the product's programs in installation tests, built twice:
// as Veltrim.exe and as PostInstall.exe. Each run appends one line, its own
// file name and its parameters, to the log named by VELTRIM_STANDIN_LOG (or
// standin.log beside the program). Veltrim.exe started without parameters
// stays running while the file named by VELTRIM_STANDIN_STAY exists (kept
// outside the installation folder, whose files the procedures move aside).
#include <windows.h>

#include <string>

#include "common/Paths.h"
#include "common/Processes.h"
#include "common/Win32Text.h"

namespace {

void AppendLine(const std::string& log, const std::string& line) {
  HANDLE file = INVALID_HANDLE_VALUE;
  // Several stand-ins may write at once: retry while the log is busy.
  for (int attempt = 0; attempt < 200 && file == INVALID_HANDLE_VALUE; ++attempt) {
    file = CreateFileW(W(AnsiToWide(log)), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) Sleep(10);
  }
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\r\n";
  DWORD done = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
  CloseHandle(file);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::string self = ExecutablePath();
  const std::string name = self.substr(self.find_last_of('\\') + 1);
  const std::string folder = ExecutableFolder();
  char16_t buffer[1024];
  const DWORD length = GetEnvironmentVariableW(W(u"VELTRIM_STANDIN_LOG"), W(buffer), 1024);
  const std::string log = length > 0 && length < 1024 ? WideToAnsi(std::u16string(buffer, length))
                                                      : folder + "\\standin.log";
  const TStringList parameters = CommandLineList();
  std::string line = name;
  for (const std::string& parameter : parameters) line += " " + parameter;
  AppendLine(log, line);
  const DWORD stayLength = GetEnvironmentVariableW(W(u"VELTRIM_STANDIN_STAY"), W(buffer), 1024);
  if (parameters.Empty() && stayLength > 0 && stayLength < 1024) {
    const std::u16string stay(buffer, stayLength);
    while (GetFileAttributesW(W(stay)) != INVALID_FILE_ATTRIBUTES) Sleep(50);
  }
  return 0;
}
