// A borderless, shadowed, top-most window opened next to a control (the
// combo box's drop-down list is one): it closes on Escape, on a left click
// anywhere outside it and its control (seen by a mouse hook of the
// user-interface thread while any popup is open), and gives the focus back
// to the window recorded when it opened. A press on its own background
// drags it. Made from its form layout (TGCPopupForm.txt, compressed).
#pragma once

#include <windows.h>

#include <vector>

#include "classlib/TForm.h"

class TGCControl;

class TGCPopupForm : public TForm {
public:
  explicit TGCPopupForm(TComponent* owner);
  ~TGCPopupForm() override;
  VELTRIM_CLASS_INFO_DECL()

  // A popup read from its form layout (the program's TGCPOPUPFORM
  // resource; EResNotFound without it).
  static TGCPopupForm* CreatePopup(TComponent* owner);

  // Records the window to give the focus back to, places the popup for the
  // control (x and y -1: automatically; see PlacePopup), shows it top-most
  // without activating it, repaints its toolkit controls at once and joins
  // the open popups.
  void ShowPopupFor(TGCControl* control, int x, int y, int height, int width);
  // Places the popup for the control: below it (to its right when the
  // control is taller than wide), kept on the screen; the size given, or
  // the control's when either is 0 or less. Without a control, at (x, y).
  // Also takes the menu colour.
  void PlacePopup(TControl* control, int x, int y, int height, int width);

  TGCControl* PopupControl() const { return FControl; }
  HWND FocusReturnWindow() const { return FFocusReturn; }
  void SetFocusReturnWindow(HWND window) { FFocusReturn = window; }

  // Escape closes (key preview).
  void FormKeyDown(TObject* sender, uint16_t& key, TShiftState shift);

  void WndProc(TMessage& message) override;

protected:
  void CreateParams(TCreateParams& params) override;
  // The close handlers, then the popup leaves the open list, hides and
  // gives the focus back.
  void DoClose(TCloseAction& action) override;
  void Notification(TComponent* component, TOperation operation) override;

private:
  void LeaveOpenList();

  HWND FFocusReturn = nullptr;
  TGCControl* FControl = nullptr;
  bool FClosing = false;
};

// The open popups, oldest first.
const std::vector<TGCPopupForm*>& GCOpenPopups();
// Whether the thread's mouse hook is in place (while any popup is open).
bool GCPopupMouseHookInstalled();
