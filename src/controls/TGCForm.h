// The toolkit's window chrome. The system frame of a form is replaced by a
// caption panel with the title and minimise, maximise and close buttons,
// copied from one hidden template form (TGCForm, made from its layout
// resource); dragging the caption moves the window, a double-click
// maximises or restores it, a layered shadow window (TBF) lies around it and
// dragging the shadow resizes it. Each chrome form's window procedure is
// hooked by a TGCFormWndProc.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "TBF.h"
#include "classlib/TForm.h"

class TGCButton;
class TGCLabel;
class TGCPanel;
class TGCFormWndProc;

class TGCForm : public TForm {
public:
  explicit TGCForm(TComponent* owner);
  ~TGCForm() override;
  VELTRIM_CLASS_INFO_DECL()

  TGCPanel* WindowCaptionPanel = nullptr;
  TGCButton* MinimizeButton = nullptr;
  TGCButton* MaximizeButton = nullptr;
  TGCButton* CloseButton = nullptr;
  TGCLabel* WindowCaptionLabel = nullptr;

  // The caption buttons of any chrome form (the sender's form is found
  // through its parents): minimise, maximise or restore, close.
  void MinimizeButtonClick(TObject* sender);
  void MaximizeButtonClick(TObject* sender);
  void CloseButtonClick(TObject* sender);
  // The caption panel or label of any chrome form.
  void WindowCaptionPanelDblClick(TObject* sender);
  void WindowCaptionPanelMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void WindowCaptionPanelResize(TObject* sender);
  void FormCreate(TObject* sender);

  // The hooks of the chrome forms (not owned), made in FormCreate.
  std::vector<TGCFormWndProc*>& Hooks();

private:
  std::unique_ptr<std::vector<TGCFormWndProc*>> FHooks;
};

// The template while one exists (none before the first chrome form and
// after the last hook went); GCFormTemplateNeeded makes it on first use.
TGCForm* GCFormTemplate();
TGCForm& GCFormTemplateNeeded();

// The hook of one form's window: the form's window procedure is replaced by
// the hook's while it lives and put back when it goes (by itself once the
// form's window is destroyed).
class TGCFormWndProc : public TBF::THost {
public:
  explicit TGCFormWndProc(TForm* form);
  virtual ~TGCFormWndProc();
  TGCFormWndProc(const TGCFormWndProc&) = delete;
  TGCFormWndProc& operator=(const TGCFormWndProc&) = delete;

  // The hook of the form, if it is hooked.
  static TGCFormWndProc* Of(const TForm* form);

  TBF* Shadow() const { return FShadow; }
  bool RedrawOff() const { return FRedrawOff; }
  bool ShadowEnabled() const { return FShadowEnabled; }
  // Stores the flag and updates the shadow.
  void SetShadowEnabled(bool enabled);
  TForm* Form() const override { return FForm; }

  // The shadow should show: enabled, the form's window visible (or its
  // redraw off) and in the normal placement.
  bool ShadowShouldShow() const;
  // Makes, frees or repositions the shadow as it should be.
  void UpdateShadow();
  // The shadow window is being destroyed.
  void ShadowGone(TBF* shadow) override;
  // The form's window caption from its Caption, and its toolkit controls
  // rendered and shown at once.
  void RepaintForm() override;

private:
  static LRESULT CALLBACK Procedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT PassOn(UINT msg, WPARAM wParam, LPARAM lParam);
  void Unhook();

  TBF* FShadow = nullptr;
  bool FRedrawOff = false;
  bool FShadowEnabled = false;
  TForm* FForm = nullptr;
  WNDPROC FPrevious = nullptr;
  HWND FWindow = nullptr;
};

// Gives the form the window chrome (the template made on first use): a form
// with a system border or a component named "WindowCaptionPanel" gets the
// caption panel, its buttons and the hook; any other form with child
// controls only the hook. Applying it again adds nothing.
void ApplyGCChrome(TForm* form);
// Hooks the form's window procedure (nothing when already hooked).
void HookGCForm(TForm* form);
