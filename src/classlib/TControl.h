// The base of every visual control: a component with a parent, bounds,
// alignment and anchors, size constraints, visibility, enabled state,
// colour and font (inherited from the parent unless set), hint, popup menu,
// cursor, and the mouse events. Messages reach a control through WindowProc
// (replaceable, initially WndProc); Perform sends one directly.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "GraphicsTypes.h"
#include "Messages.h"
#include "TComponent.h"
#include "TEvent.h"
#include "TFont.h"
#include "TMargins.h"
#include "TSizeConstraints.h"
#include "core/Geometry.h"

class TWinControl;
class TPopupMenu;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;
enum class TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag : unsigned {
  ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64
};
using TShiftState = unsigned;
using TCursor = int;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
                  crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11, crNo = -18,
                  crAppStart = -19, crHelp = -20, crHandPoint = -21, crSizeAll = -22;

// Control style flags.
enum TControlStyleFlag : unsigned {
  csAcceptsControls = 1u << 0,
  csCaptureMouse = 1u << 1,
  csDesignInteractive = 1u << 2,
  csClickEvents = 1u << 3,
  csFramed = 1u << 4,
  csSetCaption = 1u << 5,
  csOpaque = 1u << 6,
  csDoubleClicks = 1u << 7,
  csFixedWidth = 1u << 8,
  csFixedHeight = 1u << 9,
  csNoDesignVisible = 1u << 10,
  csReplicatable = 1u << 11,
};

// Modal results.
using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                       mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10, mrClose = 11;

using TMouseEvent = TEvent<TObject*, TMouseButton, TShiftState, int, int>;
using TMouseMoveEvent = TEvent<TObject*, TShiftState, int, int>;
using TKeyEvent = TEvent<TObject*, uint16_t&, TShiftState>;
using TKeyPressEvent = TEvent<TObject*, char16_t&>;

// The state of the shift keys now, and of the buttons and keys of a mouse
// message's wParam.
TShiftState KeyboardShiftState();
TShiftState MouseShiftState(WPARAM flags);

class TControl : public TComponent {
public:
  explicit TControl(TComponent* owner);
  ~TControl() override;
  VELTRIM_CLASS_INFO_DECL()

  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* parent);
  // The nearest container among the parents that is a form (IsForm); none
  // when no parent is one.
  TWinControl* ParentForm() const;

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
  void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
  virtual void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
  virtual void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
  // Position in the parent's client area (a form's on the screen) and size;
  // the size is limited by Constraints.
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return {FLeft, FTop, FLeft + FWidth, FTop + FHeight}; }
  void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  virtual TRect ClientRect() const { return {0, 0, FWidth, FHeight}; }
  int ClientWidth() const { return ClientRect().Width(); }
  int ClientHeight() const { return ClientRect().Height(); }
  virtual void SetClientSize(int width, int height);
  void SetClientWidth(int v) { SetClientSize(v, ClientHeight()); }
  void SetClientHeight(int v) { SetClientSize(ClientWidth(), v); }
  // The client origin on the screen.
  virtual TPoint ClientOrigin() const;
  TPoint ClientToScreen(TPoint p) const;
  TPoint ScreenToClient(TPoint p) const;

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign align);
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors anchors);
  TSizeConstraints& Constraints() { return FConstraints; }
  TMargins& Margins() { return FMargins; }
  bool AlignWithMargins() const { return FAlignWithMargins; }
  void SetAlignWithMargins(bool value);

  bool Visible() const { return FVisible; }
  void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible, and every parent showing (a form: visible).
  virtual bool Showing() const;
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool enabled);

  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool value);
  TFont& Font() { return *FFont; }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool value);

  // The hint, code page 1250. A control with UTF-16 texts keeps its hint
  // as UTF-16 and this is its conversion (letters outside the code page
  // become "?").
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& hint);
  // The hint as UTF-16: the stored text of a control with UTF-16 texts,
  // otherwise the conversion of Hint. The text before the first "|" is
  // what the hint window shows.
  std::u16string WideHint() const;
  void SetWideHint(const std::u16string& hint);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool value);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool value);
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* menu);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor cursor);
  // The caption (window text of windowed controls), code page 1250. For a
  // control with UTF-16 texts the conversion of WideCaption.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption);
  // The caption as UTF-16 (see WideTexts).
  std::u16string WideCaption() const;
  void SetWideCaption(const std::u16string& caption);
  // Whether the control keeps its caption and hint as UTF-16 (the toolkit's
  // controls): their streams hold UTF-16 texts, and the localisation
  // translates them through the UTF-16 translation.
  bool WideTexts() const { return FWideTexts; }
  // Whether the localisation's window walk translates the caption (labels
  // and buttons do; edit fields do not). The hint is always translated.
  virtual bool TranslatesCaption() const { return false; }

  unsigned ControlStyle() const { return FControlStyle; }
  void SetControlStyle(unsigned style) { FControlStyle = style; }

  // Sends a message to the control through WindowProc; returns its result.
  LRESULT Perform(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  // The message entry point: WndProc unless replaced (window-procedure hooks
  // keep the old value and call it).
  std::function<void(TMessage&)> WindowProc;
  virtual void WndProc(TMessage& message);
  // What happens to a message nobody handled.
  virtual void DefaultHandler(TMessage& message);

  virtual void Invalidate();
  virtual void Update() {}
  void Repaint() {
    Invalidate();
    Update();
  }
  // Moves the control to the top (last painted) or the bottom of its
  // parent's children: both go through SetZOrder, which controls override to
  // follow their own ordered lists.
  void BringToFront() { SetZOrder(true); }
  void SendToBack() { SetZOrder(false); }
  virtual void SetZOrder(bool topMost);
  // Whether the mouse is captured by this control.
  virtual bool MouseCapture() const { return false; }
  virtual void SetMouseCapture(bool) {}
  // Whether the mouse is over the control (between mouse enter and leave).
  bool MouseInClient() const { return FMouseInClient; }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;

  virtual void Click() { OnClick(this); }
  virtual void DblClick() { OnDblClick(this); }

  void Loaded() override;
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* parent) override;
  // Records the distances that anchors keep when the parent is resized.
  void UpdateAnchorRules();
  // Places the control after its parent's client size changed, following its
  // anchors (alignment-free controls only).
  void AnchorTo(TSize parentClient);

protected:
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y) { OnMouseDown(this, button, shift, x, y); }
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y) { OnMouseUp(this, button, shift, x, y); }
  virtual void MouseMove(TShiftState shift, int x, int y) { OnMouseMove(this, shift, x, y); }
  virtual void Resize() { OnResize(this); }
  // The parent re-aligns its children (after a change of alignment, size or
  // visibility of this control).
  void RequestAlign();
  virtual void FontChanged();
  void Notification(TComponent* component, TOperation operation) override;
  // Stores the bounds without moving any window (the window moved itself).
  void StoreBounds(int left, int top, int width, int height) {
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
  }
  // Stores the visibility without showing or hiding anything (a control
  // that starts hidden).
  void StoreVisible(bool visible) { FVisible = visible; }
  // Gives a child the bounds its container's alignment computed: no anchor
  // rules are recorded and no new alignment is requested.
  static void PlaceAligned(TControl& control, int left, int top, int width, int height);
  virtual void TextChanged() {}
  // Called by the constructors of controls with UTF-16 texts.
  void SetWideTexts(bool value) { FWideTexts = value; }

  unsigned FControlStyle = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
  bool FAnchoring = false;    // bounds set by the anchors or the alignment
  bool FClicked = false;

private:
  void HandleMouse(TMessage& message);
  TWinControl* FParent = nullptr;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAlign FAlign = TAlign::alNone;
  TAnchors FAnchors = akLeft | akTop;
  TSizeConstraints FConstraints;
  TMargins FMargins;
  bool FAlignWithMargins = false;
  bool FVisible = true;
  bool FEnabled = true;
  TColor FColor = clWindow;
  bool FParentColor = true;
  std::unique_ptr<TFont> FFont;
  bool FParentFont = true;
  bool FAssigningParentFont = false;
  std::string FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TPopupMenu* FPopupMenu = nullptr;
  TCursor FCursor = crDefault;
  std::string FCaption;
  std::u16string FWideCaption;
  std::u16string FWideHint;
  bool FWideTexts = false;
  bool FMouseInClient = false;
  // Anchor rules: the bounds and the parent's client size when last recorded.
  TRect FAnchorBounds;
  TSize FAnchorParentSize;
  bool FHasAnchorRules = false;

  // The container keeps both ends of the parent link: its list of children
  // (InsertControl, RemoveControl) and the child's FParent change together.
  friend class TWinControl;
};
