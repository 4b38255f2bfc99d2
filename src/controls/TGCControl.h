// The base of every control of the toolkit: a graph control whose editor is
// switched off and which describes its look as drawables, rebuilt lazily
// (BuildDrawables when NeedsBuild is set) and coloured from the colour
// roles (ApplyColors when the state changes).
//
// Toolkit controls nested in one another form a tree; its top-most member,
// the root, owns the tree's only bitmap (its view). Every member renders
// itself into that bitmap at its own offset (RenderInto), and every member's
// window copies its part of it when painted. Repaint requests of the whole
// tree merge into one WM_GCIDLEPAINT posted to the root and handled when the
// message loop gets to it; RepaintNow renders at once for work that does not
// return to the loop.
#pragma once

#include <cstdint>

#include "GCMessages.h"
#include "classlib/TCanvas.h"
#include "graphics/graphcontrol/TGraphControl.h"

class TGCControl;

// Sender, hover (the control's focus counts as hover), DoDefault.
using TGCApplyColorsEvent = TEvent<TGCControl*, bool, bool&>;
using TGCPaintEvent = TEvent<TGCControl*, TCanvas*>;

// The window that had the focus before a toolkit control took it.
struct TGCSavedFocus {
  HWND Window = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));  // none
  bool IsEdit = false;  // a system edit or combo box
  int32_t SelStart = 0;
  int32_t SelEnd = 0;
  bool Saved() const { return Window != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)); }
};

// The global scale of pixel sizes: numerator / denominator (1/1 here).
int GCScaleNumerator();
int GCScaleDenominator();
void SetGCScale(int numerator, int denominator);
// n scaled by the global factor, rounded as MulDiv rounds.
int Scaled(int n);

class TGCControl : public TGraphControl {
public:
  explicit TGCControl(TComponent* owner);
  ~TGCControl() override;
  VELTRIM_CLASS_INFO_DECL()

  // ---- The editor is off: nothing inside a toolkit control can be
  // selected or edited, and the graph control's own rendering gives way to
  // the repaint cycle. Subclasses override the pointer operations for their
  // own clicks.
  void EditPointerDown(TMouseButton button, TShiftState shift, double x, double y) override;
  void EditPointerMove(TShiftState shift, double x, double y) override;
  void EditPointerUp(TMouseButton button, TShiftState shift, double x, double y) override;
  void Redraw() override {}

  // ---- The toolkit's operations.
  // (Re)creates and places the drawables from the properties and the size.
  virtual void BuildDrawables() {}
  // Sets the colours for the state (the focus counts as hover): the
  // OnApplyColors handler, then, unless it declined, ApplyGCColors. True when
  // anything changed; the caller requests a repaint then.
  virtual bool ApplyColors(bool hover);
  // Builds and colours the control and its visible toolkit descendants when
  // they need it.
  virtual void Validate();
  // Draws the control and its descendants into the root's bitmap.
  virtual void RenderInto(TGCControl& root);
  // Colours must be applied again before the next paint.
  virtual void ColorsChanged();

  // The drawables must be rebuilt: geometry, text, fonts or images changed.
  void RequestRebuild();
  // The tree must be rendered again: one WM_GCIDLEPAINT is posted to the
  // root while its form shows (none while one is queued).
  void RequestRepaint();
  // Renders the tree and shows it at once, without the message loop.
  void RepaintNow();
  // Runs the root's pending render now (Validate, clear, RenderInto); false
  // when nothing was pending. The caller shows the bitmap.
  bool IdlePaint();

  // The top-most toolkit control above this one (through parents, and the
  // owner where there is no toolkit parent), or this control.
  TGCControl* RootControl();
  bool IsRoot() { return RootControl() == this; }
  // This control and all its ancestors are enabled / visible (the parent
  // chain, continued through a toolkit owner where there is no parent).
  bool EffectivelyEnabled() const;
  bool EffectivelyVisible() const;
  // The control's own focus test (an edit box answers for its inner window).
  virtual bool HasFocus() const { return Focused(); }
  // The offset of this control's client area from the root's.
  TPoint OffsetFromRoot();
  // The colour a root clears its bitmap with (opaque TColor).
  TColor RootBackground();

  // ---- State.
  bool AutoStyle() const { return FAutoStyle; }
  void SetAutoStyle(bool value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);
  bool NeedsBuild() const { return FNeedsBuild; }
  bool ColorsDirty() const { return FColorsDirty; }
  bool RepaintPending() const { return FRepaintPending; }
  bool RedrawSuspended() const { return FRedrawSuspended; }
  // Renders of this control's bitmap (as root) since it was made.
  int RootRenders() const { return FRootRenders; }
  // Drawables of this control drawn by renders so far.
  int DrawnCount() const { return FDrawnCount; }

  // The text shown as the window's system caption.
  virtual std::u16string GCCaptionText() const;

  // ---- The saved focus.
  const TGCSavedFocus& SavedFocus() const { return FSavedFocus; }
  void SetSavedFocus(const TGCSavedFocus& saved) { FSavedFocus = saved; }
  // Gives the focus back to the saved window (when it is visible, enabled,
  // not this control or inside it) and its selection to an edit window.
  void RestoreSavedFocus();

  // ---- Links with buttons.
  // The button whose BringControlToFront names this control: its down state
  // follows this control's visibility (SetGCDown), and it is told when this
  // control goes (BringTargetDestroyed).
  TGCControl* BringButton() const { return FBringButton; }
  void SetBringButton(TGCControl* button) { FBringButton = button; }
  // A button sets its Down here; nothing in other controls.
  virtual void SetGCDown(bool down) { (void)down; }
  // The control that a button's BringControlToFront named is going away.
  virtual void BringTargetDestroyed(TGCControl* target) { (void)target; }

  // ---- Popups: the window a popup opened for this control
  // (TGCPopupForm::ShowPopupFor) gives the focus back to when it closes,
  // `focus` being the window that has it as the popup opens. A control that
  // is no tab stop names the window saved before it took the focus (when
  // the focus is inside it now); any other keeps `focus`.
  virtual HWND PopupFocusReturn(HWND focus);

  // ---- Mouse wheel: one step (down or up) over the control under the
  // pointer; the control itself (underPointer) and then each ancestor is
  // asked until one takes it. Nothing takes it by default.
  virtual bool MouseWheelStep(bool down, bool underPointer) {
    (void)down;
    (void)underPointer;
    return false;
  }

  // ---- Keyboard navigation: the next control after this one in the form's
  // tab order (forward or back, wrapping) that is effectively visible,
  // enabled and a tab stop; with siblingsOnly, only controls of this
  // control's parent. None when the search comes back here.
  TWinControl* NavigationTarget(bool forward, bool siblingsOnly);

  void SetBounds(int left, int top, int width, int height) override;
  void WndProc(TMessage& message) override;
  // Inherited; a toolkit parent is told (ChildZOrderChanged): a panel
  // moves the control to the end or the start of its own ordered list (and
  // realigns).
  void SetZOrder(bool topMost) override;
  // A child moved to the top (topMost) or the bottom of the z-order; nothing
  // by default.
  virtual void ChildZOrderChanged(TControl* child, bool topMost) {
    (void)child;
    (void)topMost;
  }

  TGCApplyColorsEvent OnApplyColors;
  TNotifyEvent OnIdlePaint;
  // Declared for handlers; the toolkit does not raise it.
  TGCPaintEvent OnPaint;

protected:
  void KeyDown(uint16_t& key, TShiftState shift) override;
  void Paint() override {}
  // Loading from a form resource (this control or its parent).
  bool Loading() const;
  // Whether a change of the saved focus from this window keeps the record
  // (the control itself; a combo box adds its own parts).
  virtual bool KeepsSavedFocusFrom(HWND from) { return from == FHandle; }
  // Records the window that had the focus before (unless kept, above).
  void RecordSavedFocus(HWND from);

  bool FAutoStyle = true;
  bool FAutoSize = false;
  bool FTransparent = false;
  bool FNeedsBuild = true;
  bool FRepaintPending = false;
  bool FColorsDirty = true;

private:
  void PaintFromRoot();
  void HandleIdlePaintMessage();
  void ShowRootBitmap(bool now);
  void HandleMouseWheel(TMessage& message);
  void ApplyColorsAndRepaint(bool hover);

  TGCControl* FBringButton = nullptr;
  bool FRedrawSuspended = false;
  TGCSavedFocus FSavedFocus;
  int FRootRenders = 0;
  int FDrawnCount = 0;
};

// ---- Form-level helpers.
// RequestRebuild on every toolkit control under the window (nested ones
// too).
void InvalidateGCForm(TWinControl& form);
// Renders at once every tree under the control with a repaint pending, then
// redraws the control's window and its children so that each copies its part.
void RepaintGCTree(TWinControl& control);
// The window's system caption from the control's caption, then RepaintGCTree.
void SetWindowTextAndRepaint(TGCControl& control);
// Rescales the controls of a form built for another scale factor (nothing
// when the two are equal), then InvalidateGCForm.
void ScaleGCForm(TWinControl& form, int oldNumerator, int oldDenominator, int newNumerator, int newDenominator);
