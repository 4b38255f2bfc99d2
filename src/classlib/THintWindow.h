// Hints: a small window near the pointer showing a control's hint. It
// appears when the pointer has rested on a control with ShowHint and a hint
// for the application's HintPause, and goes when the pointer leaves the
// control, a mouse button is pressed, or after HintHidePause.
#pragma once

#include <string>

#include "TComponent.h"
#include "common/TUniqueHandle.h"

class TControl;
class TTimer;
struct HWND__;

// The window itself: a top-level popup that never takes the focus.
class THintWindow {
public:
  THintWindow() = default;
  ~THintWindow();
  THintWindow(const THintWindow&) = delete;
  THintWindow& operator=(const THintWindow&) = delete;

  // Shows the text with the window's top-left corner at the screen point
  // (kept on the screen).
  void ActivateHint(int x, int y, const std::u16string& text);
  void ReleaseHandle();
  bool Showing() const;
  const std::u16string& Text() const { return FText; }
  HWND__* Handle() const { return FHandle; }

private:
  friend struct THintWindowAccess;
  HWND__* FHandle = nullptr;
  std::u16string FText;
};

// The text of a hint that a hint window shows: the part before the first
// "|" (the rest is the long hint).
std::u16string ShortHint(const std::u16string& hint);

// The control whose hint shows for a control under the pointer: the control
// itself or the nearest parent with ShowHint and a hint; none when no such
// control exists.
TControl* HintControlFor(TControl* control);

// The application's hint state, driven by the controls' mouse messages.
class THintManager : public TComponent {
public:
  THintManager();
  ~THintManager() override;

  void MouseEntered(TControl* control);
  void MouseLeft(TControl* control);
  // Hides the hint and forgets the control (a mouse button went down).
  void CancelHint();

  THintWindow& Window() { return FWindow; }
  // The control the pointer rests on (whose hint is pending or showing).
  TControl* HintControl() const { return FControl; }

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  void ShowPending();
  void SetControl(TControl* control);

  THintWindow FWindow;
  TControl* FControl = nullptr;
  TTimer* FShowTimer = nullptr;
  TTimer* FHideTimer = nullptr;
};

// The one hint manager of the process.
THintManager& HintManager();
