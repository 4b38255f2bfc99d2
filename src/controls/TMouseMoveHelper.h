// A process-wide helper holding a disabled 300 ms timer and a button: when
// the timer fires, the button goes down (WM_GCSETDOWN, which a toolkit
// button answers with SetGCDown) and the timer stops. Nothing in the toolkit
// starts it; a caller sets Button and enables Timer.
#pragma once

#include <memory>

#include "classlib/TTimer.h"

class TControl;

class TMouseMoveHelper {
public:
  TMouseMoveHelper();
  ~TMouseMoveHelper();
  TMouseMoveHelper(const TMouseMoveHelper&) = delete;
  TMouseMoveHelper& operator=(const TMouseMoveHelper&) = delete;

  TTimer& Timer() { return *FTimer; }
  // The button to press; cleared when it is destroyed.
  TControl* Button = nullptr;
  // Runs what the timer's tick runs.
  void TimerFired();

private:
  std::unique_ptr<TTimer> FTimer;
};

// The one instance, made on first use and freed at exit.
TMouseMoveHelper& MouseMoveHelper();
