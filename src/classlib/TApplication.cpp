#include "TApplication.h"

#include <windows.h>

TApplication& Application() {
  static TApplication application;
  return application;
}

bool TApplication::ProcessMessage() {
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    FTerminated = true;
    FExitCode = static_cast<int>(msg.wParam);
    return true;
  }
  if (OnMessage && OnMessage(&msg)) return true;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
  return true;
}

void TApplication::ProcessMessages() {
  while (ProcessMessage()) {
  }
}

void TApplication::HandleMessage() {
  if (!ProcessMessage()) {
    bool done = true;
    if (OnIdle) done = OnIdle();
    if (done && !FTerminated) WaitMessage();
  }
}

void TApplication::Run() {
  while (!FTerminated) HandleMessage();
}

void TApplication::Terminate() {
  PostQuitMessage(0);
}
