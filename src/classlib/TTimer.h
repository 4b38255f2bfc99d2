// A timer: raises OnTimer every Interval milliseconds while Enabled (a
// thread timer of the system, served by the message loop; not while loading).
#pragma once

#include <windows.h>

#include "TComponent.h"
#include "TEvent.h"

class TTimer : public TComponent {
public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;
  VELTRIM_CLASS_INFO_DECL()

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  unsigned Interval() const { return FInterval; }
  void SetInterval(unsigned value);
  TNotifyEvent OnTimer;

  void Loaded() override;

private:
  void UpdateTimer();
  static void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD);

  bool FEnabled = true;
  unsigned FInterval = 1000;
  UINT_PTR FId = 0;
};
