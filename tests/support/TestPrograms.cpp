#include <windows.h>

#include <string>

#include "TestSupport.h"
#include "common/Files.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"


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
  TKernelHandle outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(outRead.Receive(), outWrite.Receive(), &inherit, 0)) return run;
  if (!CreatePipe(errRead.Receive(), errWrite.Receive(), &inherit, 0)) return run;
  SetHandleInformation(outRead.Get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead.Get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = outWrite.Get();
  startup.hStdError = errWrite.Get();
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, W(commandLine.data()), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      nullptr, folder.empty() ? nullptr : W(folder), &startup, &process);
  // The program holds its own copies of the write ends: the pipes end when it does.
  outWrite.Reset();
  errWrite.Reset();
  if (started) {
    const TProcessHandles program(process);
    run.Output = ReadAll(outRead.Get());
    run.Errors = ReadAll(errRead.Get());
    WaitForSingleObject(program.Process.Get(), 60000);
    DWORD code = 0;
    GetExitCodeProcess(program.Process.Get(), &code);
    run.ExitCode = static_cast<int>(code);
  }
  return run;
}

THostFolder::THostFolder(const std::string& prefix) {
  // Named by the host's process id, which no other running process shares
  // (Wine numbers processes per prefix, and several prefixes may run tests
  // at once), and made only where nothing stands yet.
  static int counter = 0;
  for (;;) {
    Unix = "/tmp/" + prefix + "-" + std::to_string(HostProcessId()) + "-" + std::to_string(++counter);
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

TProgramRun RunHostCommand(const THostFolder& folder, const std::string& command, int limitSeconds) {
  TProgramRun run;
  static int counter = 0;
  const std::string name = ".run-" + std::to_string(++counter);
  const auto file = [&](const std::string& suffix) { return folder.Windows + Utf8ToWide("\\" + name + suffix); };
  // The files by their host paths (the shell's current folder is the one
  // Wine happens to have); the exit code is written under another name and
  // then renamed, so that its file is never seen half written.
  const std::string path = folder.Unix + "/" + name;
  WriteTestFile(file(".sh"), "{ cd '" + folder.Unix + "' && ( " + command + "\n); } >" + path + ".out 2>" + path +
                                 ".err </dev/null\necho $? >" + path + ".rc.part && mv " + path + ".rc.part " + path +
                                 ".rc\n");
  std::string shell = "/bin/sh " + path + ".sh";
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, shell.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return run;
  // Whatever Wine hands back for a host program is only closed.
  { const TProcessHandles started(process); }
  const std::u16string exitCode = file(".rc");
  for (int waited = 0; !TestFileExists(exitCode); waited += 50) {
    if (waited >= limitSeconds * 1000) {
      run.Errors = "<" + command + " did not end within " + std::to_string(limitSeconds) + " s>";
      return run;
    }
    Sleep(50);
  }
  run.ExitCode = std::stoi(ReadTestFile(exitCode));
  run.Output = ReadTestFile(file(".out"));
  run.Errors = ReadTestFile(file(".err"));
  return run;
}

int HostProcessId() {
  // /proc/self is the host process that opens it: this one. Its size reads
  // as 0, so it is read until its end.
  const TKernelHandle stat(CreateFileW(W(u"Z:\\proc\\self\\stat"), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
  if (!stat) return 0;
  const std::string text = ReadAll(stat.Get());
  int id = 0;
  for (size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) id = id * 10 + (text[i] - '0');
  return id;
}
