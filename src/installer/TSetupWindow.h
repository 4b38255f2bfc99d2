// What the installation and uninstallation procedures need from the main
// window: its fields, its source choice, its acceptance box, the status label
// and progress bar with their immediate repaint, the inputs lock, closing
// it, and (through the download's part) the owner of message boxes and the
// HTTP client. The toolkit's main window and the unattended mode both
// implement it.
#pragma once

#include <string>

#include "ServerClient.h"

class TSetupWindow : public TDownloadWindow {
public:
  // The destination field `DstEdit`, taken afresh at every use.
  virtual std::u16string DestinationText() = 0;
  // The destination field is read-only: an earlier installation was found
  // when the window was created.
  virtual bool DestinationReadOnly() = 0;
  // The source field `SrcEdit`.
  virtual std::u16string SourceText() = 0;
  virtual void SetSourceText(const std::u16string& text) = 0;
  // `DownloadRadio` is the chosen source.
  virtual bool DownloadChosen() = 0;
  // `AcceptCheckbox` is ticked.
  virtual bool Accepted() = 0;
  // Enables or disables the input controls.
  virtual void SetInputsEnabled(bool enabled) = 0;
  // Hides the status label `InfoLabel` (ShowStatus shows it with a text).
  virtual void HideStatus() = 0;
  // The progress bar: its maximum; hiding it (SetProgressPosition shows it).
  virtual void SetProgressMaximum(int64_t maximum) = 0;
  virtual void HideProgress() = 0;
  // Closes the window, which ends the installer.
  virtual void CloseWindow() = 0;
};
