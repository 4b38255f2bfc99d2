// Entry point of the installer.
#include <windows.h>

#include "StartUp.h"
#include "common/Paths.h"
#include "common/Processes.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  try {
    TStartUp(ExecutablePath(), CommandLineList()).Run();
  } catch (...) {
    // The installer always ends with exit code 0.
  }
  return 0;
}
