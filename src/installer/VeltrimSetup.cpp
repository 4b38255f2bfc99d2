// Entry point of the installer.
#include <windows.h>

#include <exception>

#include "StartUp.h"
#include "common/CaughtErrors.h"
#include "common/Paths.h"
#include "common/Processes.h"
#include "graphics/DxfColors.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Exit code 0, but for the unattended mode's own codes and an error that
  // no part of the installer could handle, which is told here.
  try {
    // The colour table the drawings' exports use, once, before anything else.
    LoadDxfColors();
    return TStartUp(ExecutablePath(), CommandLineList()).Run();
  } catch (...) {
    // Catches all: nothing is above WinMain, so whatever escaped, standard
    // exception or not, is told and gives the failed exit code.
    return ReportEscapedError(CommandLineList(), CaughtErrorText(std::current_exception()));
  }
}
