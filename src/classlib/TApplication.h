// The application object: its title (the title of every message box), the
// message loop, and ProcessMessages for long work on the user-interface
// thread.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "TComponent.h"

class TForm;
struct HWND__;

class TApplication : public TComponent {
public:
  explicit TApplication(TComponent* owner = nullptr) : TComponent(owner) {}

  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& title) { FTitle = title; }

  // Peeks and dispatches every pending message of this thread, then returns.
  // A WM_QUIT met on the way terminates the application.
  void ProcessMessages();
  // Waits for one message and dispatches it; runs the idle handler when the
  // queue is empty first.
  void HandleMessage();
  // Runs the message loop until Terminate or WM_QUIT.
  void Run();
  // Ends the message loop: posts WM_QUIT.
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Asks the loop to run again (used by nested modal loops that end).
  void ResetTerminated() { FTerminated = false; }

  // Called when the queue runs empty; returning true means "done, wait".
  std::function<bool()> OnIdle;
  // A hook that sees each message before it is dispatched; true when handled.
  std::function<bool(void* msg)> OnMessage;

  int ExitCode() const { return FExitCode; }

  // Makes a form owned by the application (TForm::Create); the first one
  // becomes the main form, whose closing ends the application. Defined in
  // TForm.h.
  template <class T>
  void CreateForm(T*& reference);
  TForm* MainForm() const { return FMainForm; }
  // The application's window, the owner that dialogs and window stacks are
  // given: the main form's window once it exists (the main form stands for
  // the application; there is no hidden window of its own), else null.
  HWND__* Handle() const;
  void SetMainForm(TForm* form) { FMainForm = form; }
  // Whether Run shows the main form first.
  bool ShowMainForm = true;

  // Hints (THintWindow.h): shown at all, the rest of the pointer before a
  // hint shows, and how long it stays (milliseconds).
  bool ShowHint = true;
  unsigned HintPause = 500;
  unsigned HintHidePause = 2500;

  // An error that reached a window procedure or another callback of the
  // system: OnException when set, otherwise a message box with its text.
  void HandleException(const std::exception& error);
  std::function<void(const std::exception&)> OnException;

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  TForm* FMainForm = nullptr;

  bool ProcessMessage();

  std::string FTitle = "Veltrim";
  bool FTerminated = false;
  int FExitCode = 0;
};

// The process-wide application object.
TApplication& Application();
