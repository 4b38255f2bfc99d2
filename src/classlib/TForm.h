// A top-level window: border style and icons, position on the screen, the
// caption, showing (also modally, with a modal result), closing with its
// events, the active control, and creation from the form's resources.
#pragma once

#include <memory>

#include "TCanvas.h"
#include "TWinControl.h"

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = unsigned;
enum class TPosition {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter, poMainFormCenter,
  poOwnerFormCenter
};
enum class TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseEvent = TEvent<TObject*, TCloseAction&>;
using TCloseQueryEvent = TEvent<TObject*, bool&>;

class TForm : public TWinControl {
public:
  // An empty form; forms with a layout are made through Create (or the
  // application's CreateForm), which reads their resources.
  explicit TForm(TComponent* owner);
  ~TForm() override;
  VELTRIM_CLASS_INFO_DECL()

  // Makes a form of class T and reads its layout from the resources of its
  // class chain (EResNotFound when a class other than TForm has none), then
  // raises OnCreate.
  template <class T, class... Args>
  static T* Create(TComponent* owner, Args&&... args) {
    std::unique_ptr<T> form(new T(owner, std::forward<Args>(args)...));
    form->InitializeForm(true);
    return form.release();
  }
  // Makes a form of class T without reading resources, then OnCreate.
  template <class T, class... Args>
  static T* CreateNew(TComponent* owner, Args&&... args) {
    std::unique_ptr<T> form(new T(owner, std::forward<Args>(args)...));
    form->InitializeForm(false);
    return form.release();
  }
  void InitializeForm(bool readResources);

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle style);
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons icons);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition position) { FPosition = position; }
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle style);
  TWindowState WindowState() const;
  void SetWindowState(TWindowState state);
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool value) { FKeyPreview = value; }

  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult result) { FModalResult = result; }
  bool Modal() const { return FModal; }

  void Show();
  void Hide() { SetVisible(false); }
  // Shows the form with the other windows of the application disabled and
  // runs messages until ModalResult is set (Close sets mrCancel); returns it.
  TModalResult ShowModal();
  // OnCloseQuery, then OnClose with the default action (hide; the main form
  // ends the application); a modal form ends its loop with mrCancel.
  void Close();
  bool CloseQuery();
  // Frees the form after the messages pending for it.
  void Release();

  // The control that has or last had the focus inside the form.
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* control);
  void SetFocusedControl(TWinControl* control) override;
  void SetFocus() override;
  bool IsForm() const override { return true; }
  bool PreviewsKeys() const override { return FKeyPreview; }
  bool Showing() const override { return Visible(); }

  TCanvas& Canvas() { return FCanvas; }

  void WndProc(TMessage& message) override;
  void Loaded() override;
  // The child controls, then (for the root) the owned components that have
  // no parent (menus, timers, action lists, image lists).
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnPaint;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateHandleDone() override;
  void Notification(TComponent* component, TOperation operation) override;
  virtual void DoCreate() { OnCreate(this); }
  virtual void DoShow() { OnShow(this); }
  virtual void DoHide() { OnHide(this); }
  virtual void DoClose(TCloseAction& action) { OnClose(this, action); }
  virtual void Paint() { OnPaint(this); }

private:
  void PlaceOnScreen();
  void ShowingChanged();

  TFormBorderStyle FBorderStyle = TFormBorderStyle::bsSizeable;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TPosition FPosition = TPosition::poDefaultPosOnly;
  TFormStyle FFormStyle = TFormStyle::fsNormal;
  TWindowState FWindowState = TWindowState::wsNormal;
  bool FKeyPreview = false;
  TModalResult FModalResult = mrNone;
  bool FModal = false;
  bool FPlaced = false;
  TWinControl* FActiveControl = nullptr;
  TCanvas FCanvas;
};

// Reading a form's layout from the resources of its class chain. The class
// library's own routine reads, for each class from the root ancestor's
// child down to the form's class, the RT_RCDATA resource named after the
// class in capitals; a program may put its own routine in its place.
using TInitInheritedComponentHook = bool (*)(TComponent* instance, const TClassInfo& rootAncestor);
bool InitInheritedComponent(TComponent* instance, const TClassInfo& rootAncestor);
// The reader of one class's resource: false when the module has none.
using TFormResourceReader = bool (*)(const std::string& name, HMODULE module, TComponent* component);
bool ClassLibraryInitInheritedComponent(TComponent* instance, const TClassInfo& rootAncestor,
                                        TFormResourceReader reader = nullptr);
// Installs a routine in place of the class library's; returns the previous one.
TInitInheritedComponentHook SetInitInheritedComponentHook(TInitInheritedComponentHook hook);

#include "TApplication.h"

template <class T>
void TApplication::CreateForm(T*& reference) {
  T* form = TForm::Create<T>(this);
  reference = form;
  if (!FMainForm) FMainForm = form;
}
