// Entry point of the installer.
#include <windows.h>

#include "StartUp.h"
#include "Unattended.h"
#include "common/Paths.h"
#include "common/Processes.h"
#include "graphics/DxfColors.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Exit code 0, but for the unattended mode's own codes.
  try {
    // The colour table the drawings' exports use, once, before anything else.
    LoadDxfColors();
    return TStartUp(ExecutablePath(), CommandLineList()).Run();
  } catch (...) {
    return IsUnattended(CommandLineList()) ? ueFailed : 0;
  }
}
