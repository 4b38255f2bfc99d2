// Runs a command of the host's shell from the benchmark (a PE program under
// Wine): CreateProcess of /bin/sh starts it, and since Wine hands back no
// process to wait for when the program is a host one, the script writes its
// exit code to a file that is polled.
#pragma once

#include <string>

struct THostRun {
  bool Finished = false;  // started and ended within the limit
  int ExitCode = -1;
  std::string Output;     // its standard output
  std::string Errors;     // its standard error, or why it could not be run
};

// `folder`: a host folder (Unix path) for the script and its output files,
// which are removed afterwards.
THostRun RunHostShell(const std::string& folder, const std::string& command, int limitSeconds);

// The Windows path of a host path under Wine (drive Z: is the host's root).
std::string HostPathForWindows(const std::string& hostPath);
