// Entry point of the installer.
#include <windows.h>

#include "classlib/TApplication.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  Application().SetTitle("Veltrim");
  return 0;
}
