/*
 * Application() makes the single application object on its first call and then installs the hook
 * that titles message boxes with its Title. At static initialisation, errors caught in callbacks
 * are routed to its HandleException. ProcessMessage takes one message and is the step that
 * ProcessMessages, HandleMessage and Run all repeat.
 */
#include "TApplication.h"

#include <windows.h>

#include "core/Exception.h"
#include "TForm.h"
#include "common/CaughtErrors.h"
#include "common/MessageBoxes.h"

namespace {

// Errors stopped at a window procedure, hook or system callback end a piece
// of the user's work: they go to the application's handler.
const bool CaughtErrorsGoToTheApplication = [] {
  // Application() is called only when an error arrives, so registering this handler early does not
  // create the object.
  SetCaughtErrorHandler([](const std::exception& error) { Application().HandleException(error); });
  return true;
}();

}  // namespace

TApplication& Application() {
  static TApplication application;
  static const bool titlesMessageBoxes = [] {
    SetMessageBoxTitleHook([] { return Application().Title(); });
    return true;
  }();
  (void)titlesMessageBoxes;
  return application;
}

bool TApplication::ProcessMessage() {
  MSG msg;
  // Returns false only when the queue is empty. WM_QUIT is never dispatched: it ends the loop and
  // gives the exit code from wParam.
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    FTerminated = true;
    FExitCode = static_cast<int>(msg.wParam);
    return true;
  }
  // When OnMessage handles a message, translating and dispatching it are skipped.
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
    // When OnIdle returns false, there is no wait, and the next loop pass idles again.
    if (OnIdle) done = OnIdle();
    if (done && !FTerminated) WaitMessage();
  }
}

void TApplication::Run() {
  if (FMainForm && ShowMainForm && !FMainForm->Visible()) FMainForm->Show();
  while (!FTerminated) HandleMessage();
}

void TApplication::HandleException(const std::exception& error) {
  try {
    if (OnException) {
      OnException(error);
      return;
    }
    auto* own = dynamic_cast<const Exception*>(&error);
    ShowMessageBoxFor(nullptr, own ? own->Message() : std::string(error.what()), MB_OK | MB_ICONERROR);
  } catch (...) {
    // Catches all (the handler of last resort): a failing OnException or message box goes to the log.
    LogCaughtError("Handling an error");
  }
}

void TApplication::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Clearing the pointer keeps Handle and Run from using a form that is being destroyed.
  if (operation == TOperation::opRemove && component == FMainForm) FMainForm = nullptr;
}

HWND__* TApplication::Handle() const {
  return FMainForm && FMainForm->HandleAllocated() ? FMainForm->Handle() : nullptr;
}

void TApplication::Terminate() {
  // FTerminated is set only once a loop takes the posted WM_QUIT.
  PostQuitMessage(0);
}
