// The single-line text box of the toolkit: a one-pixel frame drawn as a
// drawable around a borderless Unicode EDIT window of the system, which does
// the editing itself (selection, clipboard, undo, input methods). The
// toolkit control sizes the inner window from its font, colours it from the
// colour roles (WM_CTLCOLOREDIT), forwards its properties and events, and
// takes over Tab, Ctrl+A and the focus bookkeeping through the inner
// window's subclassed procedure (InnerWndProc).
#pragma once

#include <string>

#include "TGCControl.h"

class TRectangle;

class TGCEdit : public TGCControl {
public:
  explicit TGCEdit(TComponent* owner);
  ~TGCEdit() override;
  VELTRIM_CLASS_INFO_DECL()

  // The inner EDIT window (none until the control's window exists).
  HWND InnerHandle() const { return FInner; }
  // The frame rectangle (the first drawable).
  TRectangle& FrameRect() { return *FFrame; }

  // ---- Forwarded to the inner window (kept here while it does not exist).
  char16_t PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char16_t value);
  bool ReadOnly() const { return FReadOnly; }
  virtual void SetReadOnly(bool value);
  int SelStart() const;
  void SetSelStart(int value);
  int SelLength() const;
  void SetSelLength(int value);
  std::u16string SelText() const;
  void SetSelText(const std::u16string& value);
  std::u16string Text() const;
  virtual void SetText(const std::u16string& value);
  void SelectAll();

  // The control or its inner window has the focus.
  bool HasFocus() const override;
  // The colours the inner window paints with (background, text); true when
  // either differed.
  bool SetInnerColors(TColor fill, TColor text);
  TColor InnerFill() const { return FInnerFill; }
  TColor InnerTextColor() const { return FInnerText; }

  void BuildDrawables() override;
  void WndProc(TMessage& message) override;

  // The inner window's text changed: OnChange, unless loading.
  virtual void DoChange();
  // The inner window's procedure, before the system's own handling.
  virtual LRESULT InnerWndProc(UINT msg, WPARAM wParam, LPARAM lParam);

  TNotifyEvent OnChange;

protected:
  void CreateHandleDone() override;
  void DestroyWnd() override;
  // Entering and leaving are raised once for the pair of windows (the
  // control and its inner window), not for the focus moving between them.
  void DoEnter() override {}
  void DoExit() override {}
  // A window that belongs to the control (the focus moving to or from it is
  // no entering or leaving).
  virtual bool OwnsWindow(HWND window) const;
  // A key pressed in the inner window (not Tab and not Ctrl+A): OnKeyDown
  // with the control as sender. The combo box has its own handler.
  virtual void InnerKeyDown(uint16_t& key, TShiftState shift);
  // The system's handling of a message of the inner window.
  LRESULT CallInnerDefault(UINT msg, WPARAM wParam, LPARAM lParam);
  // The inner window's height from the font (text height + 6).
  int InnerHeightForFont();
  // Whether the change notification of the inner window reaches DoChange.
  bool FChangeAttached = true;

private:
  void CreateInner();
  void InnerFocusArrived(HWND from);
  void FocusLeft(HWND to);
  void FocusEntered();
  void SetInnerStyle(LONG flag, bool on);

  TRectangle* FFrame = nullptr;
  HWND FInner = nullptr;
  WNDPROC FInnerPrevious = nullptr;
  std::u16string FText;  // while there is no inner window
  char16_t FPasswordChar = 0;
  bool FReadOnly = false;
  bool FEntered = false;
  TColor FInnerFill = clWindow;
  TColor FInnerText = clWindowText;
  HBRUSH FInnerBrush = nullptr;

  friend LRESULT CALLBACK GCInnerEditProc(HWND, UINT, WPARAM, LPARAM);
};

// The window procedure put in place of the inner EDIT window's own.
LRESULT CALLBACK GCInnerEditProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
