// A shown form for toolkit controls, and waiting on the message loop for a
// real condition.
#pragma once

#include <windows.h>

#include <functional>

#include "classlib/TApplication.h"
#include "classlib/TForm.h"
#include "controls/GCColors.h"
#include "controls/TGCControl.h"

// Runs the messages of this thread until the condition holds or the limit
// (milliseconds) passes; whether it holds.
inline bool PumpUntil(const std::function<bool()>& condition, DWORD limit = 10000) {
  const DWORD start = GetTickCount();
  for (;;) {
    Application().ProcessMessages();
    if (condition()) return true;
    if (GetTickCount() - start > limit) return condition();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

// Whether a WM_GCIDLEPAINT waits in the queue for the window.
inline bool IdlePaintQueued(HWND window) {
  MSG m;
  return PeekMessageW(&m, window, WM_GCIDLEPAINT, WM_GCIDLEPAINT, PM_NOREMOVE) != FALSE;
}

// Runs messages until the tree of the root has nothing pending.
inline bool PumpUntilPainted(TGCControl& root) {
  return PumpUntil([&] { return !root.RepaintPending() && !IdlePaintQueued(root.Handle()); });
}

// A form of 400 x 300 client pixels near the top-left of the screen, shown
// when asked; the light scheme in force.
struct TToolkitForm {
  TToolkitForm() {
    SetGCColorScheme(true);
    Form = TForm::CreateNew<TForm>(nullptr);
    Form->SetBorderStyle(TFormBorderStyle::bsNone);
    Form->SetBounds(10, 10, 400, 300);
  }
  ~TToolkitForm() { delete Form; }
  TToolkitForm(const TToolkitForm&) = delete;
  TToolkitForm& operator=(const TToolkitForm&) = delete;

  template <class T>
  T* Add(TWinControl* parent, int left, int top, int width, int height) {
    T* control = new T(Form);
    control->SetParent(parent ? parent : Form);
    control->SetBounds(left, top, width, height);
    return control;
  }
  void Show() {
    Form->Show();
    Application().ProcessMessages();
  }

  TForm* Form;
};
