// The system's file-open dialog: title, filter ("Text|*.txt|All|*.*"),
// initial folder, default extension and options; Execute returns whether a
// file was chosen (FileName, or Files with ofAllowMultiSelect).
#pragma once

#include <string>
#include <vector>

#include "TComponent.h"
#include "TEvent.h"

enum TOpenOption : unsigned {
  ofReadOnly = 1u << 0, ofOverwritePrompt = 1u << 1, ofHideReadOnly = 1u << 2, ofNoChangeDir = 1u << 3,
  ofShowHelp = 1u << 4, ofNoValidate = 1u << 5, ofAllowMultiSelect = 1u << 6, ofExtensionDifferent = 1u << 7,
  ofPathMustExist = 1u << 8, ofFileMustExist = 1u << 9, ofCreatePrompt = 1u << 10, ofShareAware = 1u << 11,
  ofNoReadOnlyReturn = 1u << 12, ofNoTestFileCreate = 1u << 13, ofNoNetworkButton = 1u << 14,
  ofNoLongNames = 1u << 15, ofOldStyleDialog = 1u << 16, ofNoDereferenceLinks = 1u << 17,
  ofEnableIncludeNotify = 1u << 18, ofEnableSizing = 1u << 19, ofDontAddToRecent = 1u << 20,
  ofForceShowHidden = 1u << 21
};

class TOpenDialog : public TComponent {
public:
  explicit TOpenDialog(TComponent* owner);
  VELTRIM_CLASS_INFO_DECL()

  std::string Title, Filter, InitialDir, DefaultExt, FileName;
  int FilterIndex = 1;
  unsigned Options = ofHideReadOnly | ofEnableSizing;
  std::vector<std::string> Files;

  virtual bool Execute();

  TNotifyEvent OnShow;
  TNotifyEvent OnClose;
};
