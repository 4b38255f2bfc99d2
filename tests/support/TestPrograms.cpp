#include <windows.h>

#include <string>

#include "TestSupport.h"
#include "common/Files.h"
#include "common/Win32Text.h"

#include "common/HostHeadersBegin.h"
#include <unistd.h>
#include "common/HostHeadersEnd.h"

namespace {

// Everything that arrives on a pipe until its writers have closed it.
std::string ReadAll(HANDLE readEnd) {
  std::string text;
  char buffer[4096];
  DWORD done = 0;
  while (ReadFile(readEnd, buffer, sizeof(buffer), &done, nullptr) && done > 0) text.append(buffer, done);
  return text;
}

}  // namespace

TProgramRun RunConsoleProgram(std::u16string commandLine, const std::u16string& folder) {
  TProgramRun run;
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return run;
  if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    CloseHandle(outRead);
    CloseHandle(outWrite);
    return run;
  }
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, W(commandLine.data()), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      nullptr, folder.empty() ? nullptr : W(folder), &startup, &process);
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (started) {
    run.Output = ReadAll(outRead);
    run.Errors = ReadAll(errRead);
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    run.ExitCode = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
  return run;
}

THostFolder::THostFolder(const std::string& prefix) {
  // Named by the host's process id, which no other running process shares
  // (Wine numbers processes per prefix, and several prefixes may run tests
  // at once), and made only where nothing stands yet.
  static int counter = 0;
  for (;;) {
    Unix = "/tmp/" + prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    Windows = u"Z:" + Utf8ToWide(Unix);
    for (char16_t& c : Windows)
      if (c == u'/') c = u'\\';
    if (CreateDirectoryW(W(Windows), nullptr) || GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
}

THostFolder::~THostFolder() {
  DeleteFolderContents(Windows, true);
  RemoveDirectoryW(W(Windows));
}
