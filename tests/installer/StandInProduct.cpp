// A stand-in for the product's programs in installation tests, built twice:
// as Veltrim.exe and as PostInstall.exe. Each run appends one line, its own
// file name and its parameters in UTF-8, to the log named by
// VELTRIM_STANDIN_LOG (or standin.log beside the program). Started without
// parameters it stays running while the file named by VELTRIM_STANDIN_STAY
// exists (kept outside the installation folder, whose files the procedures
// move aside), or while a file "stay" exists beside it, or its backup
// "_stay": an installer moving the folder's files aside and back for a
// moment does not end it.
#include <windows.h>

#include <string>

#include "common/Paths.h"
#include "common/Processes.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"

namespace {

void AppendLine(const std::u16string& log, const std::string& line) {
  TKernelHandle file;
  // Several stand-ins may write at once: retry while the log is busy.
  for (int attempt = 0; attempt < 200 && !file; ++attempt) {
    file.Reset(CreateFileW(W(LongPath(log)), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) Sleep(10);
  }
  if (!file) return;
  const std::string text = line + "\r\n";
  DWORD done = 0;
  WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::u16string self = ExecutablePath();
  const std::u16string name = FileNamePart(self);
  const std::u16string folder = ExecutableFolder();
  char16_t buffer[1024];
  const DWORD length = GetEnvironmentVariableW(W(u"VELTRIM_STANDIN_LOG"), W(buffer), 1024);
  const std::u16string log = length > 0 && length < 1024 ? std::u16string(buffer, length)
                                                         : folder + u"\\standin.log";
  const TWideStringList parameters = CommandLineList();
  std::u16string line = name;
  for (const std::u16string& parameter : parameters) line += u" " + parameter;
  AppendLine(log, WideToUtf8(line));
  if (parameters.Empty()) {
    const auto exists = [](const std::u16string& path) {
      return GetFileAttributesW(W(LongPath(path))) != INVALID_FILE_ATTRIBUTES;
    };
    const DWORD stayLength = GetEnvironmentVariableW(W(u"VELTRIM_STANDIN_STAY"), W(buffer), 1024);
    const std::u16string stay = stayLength > 0 && stayLength < 1024 ? std::u16string(buffer, stayLength) : u"";
    while ((!stay.empty() && exists(stay)) || exists(folder + u"\\stay") || exists(folder + u"\\_stay")) Sleep(50);
  }
  return 0;
}
