/*
 * Runs a host shell command from a Windows process under Wine. It writes a small sh script into a
 * host folder, starts /bin/sh on it, and polls for the exit-code file that the script creates
 * last. Each call builds its file names from the process id and a running counter. Every host path
 * is mapped to its Z: form before use, and the output, error and exit-code files are read back
 * once the code file appears.
 */
#include "HostCommand.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

// True only when every byte was written and the close succeeded; the file is closed even after a
// short write.
bool WriteWholeFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && ok;
}

std::string ReadWholeFile(const std::string& path) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened reads as empty, the same as an empty file.
  if (!file) return text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

}  // namespace

// An absolute host path such as /tmp/x becomes Z:/tmp/x.
std::string HostPathForWindows(const std::string& hostPath) { return "Z:" + hostPath; }

THostRun RunHostShell(const std::string& folder, const std::string& command, int limitSeconds) {
  THostRun run;
  static int counter = 0;
  // For example, folder /tmp/f, process 42 and third call give /tmp/f/.host-42-3, so calls in one
  // process do not reuse names while the counter grows.
  const std::string stem = folder + "/.host-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
  const std::string script = stem + ".sh", out = stem + ".out", err = stem + ".err", rc = stem + ".rc";
  // The exit code is written under another name and renamed, so that it is
  // never read half written.
  if (!WriteWholeFile(HostPathForWindows(script), "{ " + command + "\n} >'" + out + "' 2>'" + err +
                                                      "' </dev/null\necho $? >'" + rc + ".tmp' && mv '" + rc +
                                                      ".tmp' '" + rc + "'\n")) {
    run.Errors = "cannot write " + script;
    return run;
  }
  std::string line = "/bin/sh " + script;
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    run.Errors = "cannot start /bin/sh (error " + std::to_string(GetLastError()) + ")";
    DeleteFileA(HostPathForWindows(script).c_str());
    return run;
  }
  // Both handles are released at once, because completion is learned from the rc file and not from
  // the process.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const std::string rcWindows = HostPathForWindows(rc);
  // Polls every 10 ms. waited counts only the sleeps, so a limit of 600 s allows 60000 polls.
  for (DWORD waited = 0; GetFileAttributesA(rcWindows.c_str()) == INVALID_FILE_ATTRIBUTES; waited += 10) {
    if (waited >= static_cast<DWORD>(limitSeconds) * 1000) {
      run.Errors = "the command did not end within " + std::to_string(limitSeconds) + " s: " + command;
      return run;
    }
    Sleep(10);
  }
  run.Finished = true;
  run.ExitCode = std::atoi(ReadWholeFile(rcWindows).c_str());
  run.Output = ReadWholeFile(HostPathForWindows(out));
  run.Errors = ReadWholeFile(HostPathForWindows(err));
  for (const std::string& path : {script, out, err, rc}) DeleteFileA(HostPathForWindows(path).c_str());
  return run;
}
