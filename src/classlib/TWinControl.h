// A control with a window of its own: child controls (aligned, anchored,
// in a tab order), keyboard focus and the keys, painting into a device
// context (PaintTo). The window is made on first need (Handle()); a window
// of a system class (CreateParams.SystemClass) is subclassed, and messages
// nobody handles go to the system's procedure of that class.
#pragma once

#include <string>
#include <vector>

#include "TControl.h"
#include "common/TUniqueHandle.h"

struct TCreateParams {
  std::u16string Caption;
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  HWND WndParent = nullptr;
  UINT ClassStyle = CS_DBLCLKS;
  // The window class: the class library's own, or a system class ("EDIT")
  // when SystemClass is set.
  std::u16string WinClassName = u"VeltrimControl";
  bool SystemClass = false;
};

class TWinControl : public TControl {
public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;
  VELTRIM_CLASS_INFO_DECL()

  // The window, made (with the parents' windows) on first use.
  HWND Handle() const;
  bool HandleAllocated() const { return FHandle != nullptr; }
  void HandleNeeded() const { (void)Handle(); }
  // Destroys the window and makes it again with the current parameters.
  void RecreateWnd();

  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int index) const { return FControls.at(static_cast<size_t>(index)); }
  bool ContainsControl(const TControl* control) const;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);

  void SetBounds(int left, int top, int width, int height) override;
  TRect ClientRect() const override;
  TPoint ClientOrigin() const override;
  TPadding& Padding() { return FPadding; }

  // Alignment of the children: alTop, alBottom, alLeft, alRight, alClient
  // in that order, each group in order of position; then the anchors of the
  // others. DisableAlign/EnableAlign bracket changes (nested).
  void Realign();
  void DisableAlign() { ++FAlignLevel; }
  void EnableAlign();
  bool AlignDisabled() const { return FAlignLevel > 0; }

  // The position among the siblings in the parent's tab order.
  int TabOrder() const;
  void SetTabOrder(int order);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool value) { FTabStop = value; }
  // The windowed children in tab order.
  const std::vector<TWinControl*>& TabList() const { return FTabList; }
  // Every focusable descendant in tab order (depth first).
  void GetTabOrderList(std::vector<TWinControl*>& list) const;
  bool CanFocus() const;
  bool Focused() const;
  virtual void SetFocus();
  // A form: a top-level container that keeps the control inside it that has
  // the focus (SetFocusedControl) and may see its controls' keys first
  // (PreviewsKeys). The controls inside find it with ParentForm().
  virtual bool IsForm() const { return false; }
  // Whether the keys of the controls inside go through this container's
  // KeyDown and KeyPress before theirs.
  virtual bool PreviewsKeys() const { return false; }
  // The next (or previous) control after `current` that can take the focus,
  // among this control's descendants in tab order, wrapping around.
  TWinControl* FindNextControl(TWinControl* current, bool forward, bool checkTabStop, bool checkParent) const;
  void SelectNext(TWinControl* current, bool forward, bool checkTabStop);

  // Paints the control and its visible child windows into the device context
  // with the client origin at (x, y).
  void PaintTo(HDC dc, int x, int y);
  // Sends the message to every child control.
  void Broadcast(TMessage& message);
  // Sends the message to every child whose Parent* flag follows this one.
  void NotifyControls(UINT msg);

  void Invalidate() override;
  void Update() override;
  // Moves the control in its parent's list and its window in the z-order.
  void SetZOrder(bool topMost) override;
  bool MouseCapture() const override;
  void SetMouseCapture(bool value) override;
  bool Showing() const override;
  void SetParent(TWinControl* parent) override;

  void WndProc(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;
  void Loaded() override;
  // The child controls that the root owns.
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;

protected:
  virtual void CreateParams(TCreateParams& params);
  virtual void CreateWnd();
  virtual void DestroyWnd();
  // After the window exists: children's windows, font, caption.
  virtual void CreateHandleDone() {}
  virtual void KeyDown(uint16_t& key, TShiftState shift) { OnKeyDown(this, key, shift); }
  virtual void KeyUp(uint16_t& key, TShiftState shift) { OnKeyUp(this, key, shift); }
  virtual void KeyPress(char16_t& key) { OnKeyPress(this, key); }
  virtual void DoEnter() { OnEnter(this); }
  virtual void DoExit() { OnExit(this); }
  // Called on a form when a control inside it gets the focus; other
  // containers keep no record of it.
  virtual void SetFocusedControl(TWinControl* control) { (void)control; }
  // Fills the background with the control's colour.
  virtual void EraseBackground(HDC dc);
  // Puts the children in place inside `rect` (the client rectangle less the
  // padding); the default is the alignment rule above.
  virtual void AlignControls(TControl* control, TRect& rect);
  void TextChanged() override;
  // Sorts the tab list by the tab orders read from a stream.
  void FixupTabList();
  // Updates the stored bounds from the window.
  void UpdateBounds();

  HWND FHandle = nullptr;
  WNDPROC FDefWndProc = nullptr;

private:
  void AddToTabList(TWinControl* control);
  void RemoveFromTabList(TWinControl* control);
  TRect ComputeClientRect() const;

  std::vector<TControl*> FControls;   // every child, in order of insertion
  std::vector<TWinControl*> FTabList;  // windowed children in tab order
  int FTabOrder = -1;                  // read from a stream, until fixed up
  bool FTabStop = false;
  int FAlignLevel = 0;
  bool FAligning = false;
  TPadding FPadding;
  TSize FLastClientSize{-1, -1};
  TGdiObject<HBRUSH> FBrush;
  TColor FBrushColor = clNone;

  friend LRESULT CALLBACK VeltrimControlWndProc(HWND, UINT, WPARAM, LPARAM);
  friend class TControl;  // SetZOrder reorders the list of children
};

// The window procedure of every control window.
LRESULT CALLBACK VeltrimControlWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
// The control of a window of the class library, or none.
TWinControl* FindControl(HWND window);
