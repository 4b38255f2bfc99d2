// Actions: named commands with a caption, hint and state, kept in an action
// list; TBrowseForFolder asks the user for a folder with the shell's folder
// browser.
#pragma once

#include <string>
#include <vector>

#include "TComponent.h"
#include "TEvent.h"

class TActionList;

class TAction : public TComponent {
public:
  explicit TAction(TComponent* owner);
  ~TAction() override;
  VELTRIM_CLASS_INFO_DECL()

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v) { FCaption = v; }
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& v) { FHint = v; }
  const std::string& Category() const { return FCategory; }
  void SetCategory(const std::string& v) { FCategory = v; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v) { FEnabled = v; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool v) { FVisible = v; }
  bool Checked() const { return FChecked; }
  void SetChecked(bool v) { FChecked = v; }

  TActionList* ActionList() const { return FActionList; }
  void SetActionList(TActionList* list);

  // Runs the action when it is enabled: OnExecute; true when it ran.
  virtual bool Execute();
  // Raises OnUpdate; true when a handler is set.
  virtual bool Update();

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;

  bool HasParent() const override { return FActionList != nullptr; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* parent) override;

private:
  std::string FCaption, FHint, FCategory;
  bool FEnabled = true, FVisible = true, FChecked = false;
  TActionList* FActionList = nullptr;
};

class TActionList : public TComponent {
public:
  explicit TActionList(TComponent* owner);
  ~TActionList() override;
  VELTRIM_CLASS_INFO_DECL()

  int ActionCount() const { return static_cast<int>(FActions.size()); }
  TAction* Actions(int index) const { return FActions.at(static_cast<size_t>(index)); }
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

private:
  std::vector<TAction*> FActions;
  friend class TAction;
};

// BrowseOptions of the folder browser.
enum TBrowseForFolderOption : unsigned {
  bifReturnOnlyFSDirs = 1, bifDontGoBelowDomain = 2, bifStatusText = 4, bifReturnFSAncestors = 8, bifEditBox = 16,
  bifValidate = 32, bifNewDialogStyle = 64, bifBrowseIncludeURLs = 128, bifUseNewUI = 256,
  bifBrowseForComputer = 512, bifBrowseForPrinter = 1024, bifBrowseIncludeFiles = 2048, bifShareable = 4096
};

class TBrowseForFolder : public TAction {
public:
  explicit TBrowseForFolder(TComponent* owner);
  VELTRIM_CLASS_INFO_DECL()

  // The dialog's title line.
  const std::string& DialogCaption() const { return FDialogCaption; }
  void SetDialogCaption(const std::string& v) { FDialogCaption = v; }
  // The folder shown first, and the chosen one after acceptance.
  const std::string& Folder() const { return FFolder; }
  void SetFolder(const std::string& v) { FFolder = v; }
  unsigned BrowseOptions() const { return FBrowseOptions; }
  void SetBrowseOptions(unsigned v) { FBrowseOptions = v; }

  // BeforeExecute, the folder browser, then OnAccept (folder chosen) or
  // OnCancel; true when a folder was chosen.
  bool Execute() override;

  TNotifyEvent BeforeExecute;
  TNotifyEvent OnAccept;
  TNotifyEvent OnCancel;

private:
  std::string FDialogCaption, FFolder;
  unsigned FBrowseOptions = bifReturnOnlyFSDirs | bifNewDialogStyle;
};
