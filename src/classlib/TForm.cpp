/*
 * Implements the top-level form. The registration block publishes the form's streamed properties
 * and events. CreateParams turns the border style, icons and form style into window styles.
 * Showing goes through CM_VISIBLECHANGED to ShowingChanged, which places the form once, raises
 * OnShow and sets the focus. ShowModal runs its own message loop until FModalResult is set, with
 * Close and CloseQuery deciding whether it may end. The functions at the end read a form's layout
 * from the resources of each class in its chain, inside one global loading bracket.
 */
#include "TForm.h"

#include <vector>

#include "core/Exception.h"
#include "FilerErrors.h"
#include "FormStreaming.h"
#include "common/CaughtErrors.h"
#include "common/Win32Text.h"

namespace {

// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& BorderStyleNames() {
  // The order must match TFormBorderStyle, because Enum stores the index: the default 2 below is
  // "bsSizeable".
  static const std::vector<std::string> names = {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"};
  return names;
}
// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& BorderIconNames() {
  // Listed in the bit order of TBorderIcon (1, 2, 4, 8), so the default 1|2|4 names the first
  // three.
  static const std::vector<std::string> names = {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"};
  return names;
}
// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& PositionNames() {
  // The order matches TPosition; the default 2 below is poDefaultPosOnly, the same as FPosition's
  // initial value.
  static const std::vector<std::string> names = {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                                                "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"};
  return names;
}
// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& FormStyleNames() {
  static const std::vector<std::string> names = {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"};
  return names;
}
// A function, not a global: classes may be registered while static
// objects are made, before a global of this file would exist.
const std::vector<std::string>& WindowStateNames() {
  static const std::vector<std::string> names = {"wsNormal", "wsMinimized", "wsMaximized"};
  return names;
}

// Passed to DisableWindow through the LPARAM of EnumThreadWindows.
struct TDisableState {
  HWND Except;
  std::vector<HWND> Disabled;
};

// Records only the windows it disables itself. Hidden windows and windows that were already
// disabled are skipped, so re-enabling the list later leaves them as they were. Returning TRUE
// keeps the enumeration going.
BOOL CALLBACK DisableWindow(HWND window, LPARAM data) {
  auto* s = reinterpret_cast<TDisableState*>(data);
  if (window != s->Except && IsWindowVisible(window) && IsWindowEnabled(window)) {
    s->Disabled.push_back(window);
    EnableWindow(window, FALSE);
  }
  return TRUE;
}

// Windows disabled for a modal form, enabled again afterwards.
std::vector<HWND> DisableTaskWindows(HWND except) {
  TDisableState state{except, {}};
  // Only the top-level windows of the calling thread are enumerated.
  EnumThreadWindows(GetCurrentThreadId(), DisableWindow, reinterpret_cast<LPARAM>(&state));
  return state.Disabled;
}

// Null means InitInheritedComponent uses ClassLibraryInitInheritedComponent.
TInitInheritedComponentHook InitHook = nullptr;

}  // namespace

VELTRIM_CLASS_INFO_IMPL(TForm, TWinControl, [](TPublisher<TForm>& p) {
  // A form keeps its client size in streams, not its window size.
  TPropInfo width = *TControl::StaticClass().FindProperty("Width");
  // Width and Height are copied from TControl and marked as never stored, so streams keep
  // ClientWidth and ClientHeight instead.
  width.Stored = [](TObject*) { return false; };
  p.Info().AddProperty(width);
  TPropInfo height = *TControl::StaticClass().FindProperty("Height");
  height.Stored = [](TObject*) { return false; };
  p.Info().AddProperty(height);
  p.Bool("ParentColor", [](TForm& f) { return f.ParentColor(); }, [](TForm& f, int64_t v) { f.SetParentColor(v != 0); }, false);
  p.Bool("ParentFont", [](TForm& f) { return f.ParentFont(); }, [](TForm& f, int64_t v) { f.SetParentFont(v != 0); }, false);
  p.Component<TWinControl>("ActiveControl", [](TForm& f) { return f.ActiveControl(); }, [](TForm& f, TWinControl* c) { f.SetActiveControl(c); });
  p.Set("BorderIcons", BorderIconNames(), [](TForm& f) { return f.BorderIcons(); },
        [](TForm& f, int64_t v) { f.SetBorderIcons(static_cast<TBorderIcons>(v)); }, biSystemMenu | biMinimize | biMaximize);
  p.Enum("BorderStyle", BorderStyleNames(), [](TForm& f) { return static_cast<int>(f.BorderStyle()); },
         [](TForm& f, int64_t v) { f.SetBorderStyle(static_cast<TFormBorderStyle>(v)); }, 2);
  p.Int("ClientHeight", [](TForm& f) { return f.ClientHeight(); }, [](TForm& f, int64_t v) { f.SetClientHeight(static_cast<int>(v)); });
  p.Int("ClientWidth", [](TForm& f) { return f.ClientWidth(); }, [](TForm& f, int64_t v) { f.SetClientWidth(static_cast<int>(v)); });
  p.Color("Color", [](TForm& f) { return f.Color(); }, [](TForm& f, int64_t v) { f.SetColor(static_cast<TColor>(v)); }, clBtnFace);
  p.Enum("FormStyle", FormStyleNames(), [](TForm& f) { return static_cast<int>(f.FormStyle()); },
         [](TForm& f, int64_t v) { f.SetFormStyle(static_cast<TFormStyle>(v)); }, 0);
  p.Bool("KeyPreview", [](TForm& f) { return f.KeyPreview(); }, [](TForm& f, int64_t v) { f.SetKeyPreview(v != 0); }, false);
  p.Enum("Position", PositionNames(), [](TForm& f) { return static_cast<int>(f.Position()); },
         [](TForm& f, int64_t v) { f.SetPosition(static_cast<TPosition>(v)); }, 2);
  p.Enum("WindowState", WindowStateNames(), [](TForm& f) { return static_cast<int>(f.WindowState()); },
         [](TForm& f, int64_t v) { f.SetWindowState(static_cast<TWindowState>(v)); }, 0);
  p.Bool("Visible", [](TForm& f) { return f.Visible(); }, [](TForm& f, int64_t v) { f.SetVisible(v != 0); }, false);
  p.Event("OnActivate", &TForm::OnActivate);
  p.Event("OnClose", &TForm::OnClose);
  p.Event("OnCloseQuery", &TForm::OnCloseQuery);
  p.Event("OnCreate", &TForm::OnCreate);
  p.Event("OnDeactivate", &TForm::OnDeactivate);
  p.Event("OnDestroy", &TForm::OnDestroy);
  p.Event("OnHide", &TForm::OnHide);
  p.Event("OnPaint", &TForm::OnPaint);
  p.Event("OnShow", &TForm::OnShow);
})

TForm::TForm(TComponent* owner) : TWinControl(owner) {
  SetState(csLoading, false);
  SetColor(clBtnFace);
  SetParentFont(false);
  StoreBounds(0, 0, 320, 240);
  // Forms start hidden.
  StoreVisible(false);
  FControlStyle |= csAcceptsControls;
}

TForm::~TForm() {
  try {
    OnDestroy(this);
  } catch (...) {
    // Catches all (a destructor): the form goes whatever its handler does; the error is logged.
    LogCaughtError("OnDestroy of a form");
  }
  if (FModal) FModalResult = mrCancel;
}

void TForm::InitializeForm(bool readResources) {
  // Reads resources only when asked. The missing-resource error applies only to derived classes: a
  // plain TForm has no layout of its own to find.
  if (readResources && !InitInheritedComponent(this, TForm::StaticClass()) && &ClassInfo() != &TForm::StaticClass())
    throw EResNotFound("Resource " + ClassName() + " not found");
  DoCreate();
}

void TForm::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  TWinControl::GetChildren(proc, root);
  // Owned components without a parent are reported only when this form is the streaming root, and
  // after the child controls.
  if (root == this)
    for (int i = 0; i < ComponentCount(); ++i)
      if (!Components(i)->HasParent()) proc(Components(i));
}

void TForm::Loaded() {
  TWinControl::Loaded();
  // The focus is given back after loading only when the control's window exists and the form is
  // visible.
  if (FActiveControl && FActiveControl->HandleAllocated() && Visible()) FActiveControl->SetFocus();
}

void TForm::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.WinClassName = u"VeltrimForm";
  // The style is assigned rather than OR-ed, so it drops the base class's bits. A null WndParent
  // makes a top-level window.
  params.Style = WS_CLIPCHILDREN;
  params.ExStyle = 0;
  params.WndParent = nullptr;
  switch (FBorderStyle) {
    case TFormBorderStyle::bsNone: params.Style |= WS_POPUP; break;
    case TFormBorderStyle::bsSingle: params.Style |= WS_CAPTION | WS_BORDER; break;
    case TFormBorderStyle::bsSizeable: params.Style |= WS_CAPTION | WS_THICKFRAME; break;
    case TFormBorderStyle::bsDialog:
      params.Style |= WS_POPUP | WS_CAPTION | WS_SYSMENU;
      params.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
    case TFormBorderStyle::bsToolWindow: params.Style |= WS_CAPTION; params.ExStyle |= WS_EX_TOOLWINDOW; break;
    case TFormBorderStyle::bsSizeToolWin: params.Style |= WS_CAPTION | WS_THICKFRAME; params.ExStyle |= WS_EX_TOOLWINDOW; break;
  }
  // bsNone and bsDialog ignore BorderIcons. For example, bsSingle with icons 1|2 gives
  // WS_CAPTION|WS_BORDER|WS_SYSMENU|WS_MINIMIZEBOX.
  if (FBorderStyle != TFormBorderStyle::bsNone && FBorderStyle != TFormBorderStyle::bsDialog) {
    if (FBorderIcons & biSystemMenu) params.Style |= WS_SYSMENU;
    if (FBorderIcons & biMinimize) params.Style |= WS_MINIMIZEBOX;
    if (FBorderIcons & biMaximize) params.Style |= WS_MAXIMIZEBOX;
  }
  if (FFormStyle == TFormStyle::fsStayOnTop) params.ExStyle |= WS_EX_TOPMOST;
  if (!Enabled()) params.Style |= WS_DISABLED;
}

void TForm::CreateHandleDone() {
  // A state other than normal is applied only once the window exists and the form is visible.
  if (FWindowState != TWindowState::wsNormal && Visible())
    ShowWindow(FHandle, FWindowState == TWindowState::wsMaximized ? SW_MAXIMIZE : SW_MINIMIZE);
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
  if (style == FBorderStyle) return;
  // The client rectangle is taken before the change so that the final SetClientSize keeps the
  // client area while the frame size changes.
  const TRect client = ClientRect();
  FBorderStyle = style;
  if (HandleAllocated()) {
    // A new window is needed for a new style. If the form is visible, the recreated window is
    // shown again.
    RecreateWnd();
    if (Visible()) ShowWindow(FHandle, SW_SHOWNORMAL);
  }
  SetClientSize(client.Width(), client.Height());
}

void TForm::SetBorderIcons(TBorderIcons icons) {
  if (icons == FBorderIcons) return;
  FBorderIcons = icons;
  if (HandleAllocated()) {
    TCreateParams params;
    CreateParams(params);
    // CreateParams does not add WS_VISIBLE, so it is added here to keep a visible form shown.
    // SWP_FRAMECHANGED makes Windows apply the new frame.
    SetWindowLongW(FHandle, GWL_STYLE, params.Style | (Visible() ? WS_VISIBLE : 0));
    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
}

void TForm::SetFormStyle(TFormStyle style) {
  if (style == FFormStyle) return;
  FFormStyle = style;
  if (HandleAllocated())
    SetWindowPos(FHandle, style == TFormStyle::fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// With a window, the actual state is read from it, since the user may have maximized or minimized
// it. Without one, the stored state is returned.
TWindowState TForm::WindowState() const {
  if (HandleAllocated()) {
    if (IsZoomed(FHandle)) return TWindowState::wsMaximized;
    if (IsIconic(FHandle)) return TWindowState::wsMinimized;
    return TWindowState::wsNormal;
  }
  return FWindowState;
}

void TForm::SetWindowState(TWindowState state) {
  FWindowState = state;
  if (HandleAllocated() && Visible()) {
    // Indexed by enum position: wsNormal 0 gives SW_RESTORE, wsMinimized 1 gives SW_MINIMIZE, and
    // wsMaximized 2 gives SW_MAXIMIZE.
    static const int commands[] = {SW_RESTORE, SW_MINIMIZE, SW_MAXIMIZE};
    ShowWindow(FHandle, commands[static_cast<int>(state)]);
  }
}

void TForm::PlaceOnScreen() {
  // Placement happens only once per form, so later shows keep wherever the form was moved.
  if (FPlaced) return;
  FPlaced = true;
  const TControl* centreOn = nullptr;
  switch (FPosition) {
    case TPosition::poMainFormCenter:
      // The main form centred on itself falls back to the work area below.
      centreOn = Application().MainForm() != this ? Application().MainForm() : nullptr;
      break;
    case TPosition::poOwnerFormCenter:
      // An owner that is not a TForm gives null, which also falls back to the work area.
      centreOn = dynamic_cast<const TForm*>(Owner());
      break;
    default: break;
  }
  if (FPosition == TPosition::poScreenCenter || FPosition == TPosition::poDesktopCenter ||
      ((FPosition == TPosition::poMainFormCenter || FPosition == TPosition::poOwnerFormCenter) && !centreOn)) {
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // poDesktopCenter uses the whole primary screen instead of the work area. For example, a
    // 1920x1040 work area and a 320x240 form give left 800 and top 400.
    if (FPosition == TPosition::poDesktopCenter) work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SetBounds(work.left + (work.right - work.left - Width()) / 2, work.top + (work.bottom - work.top - Height()) / 2, Width(), Height());
  } else if (centreOn) {
    // Centres on the other form's bounds. The result can be negative when this form is larger.
    SetBounds(centreOn->Left() + (centreOn->Width() - Width()) / 2, centreOn->Top() + (centreOn->Height() - Height()) / 2,
              Width(), Height());
  }
}

void TForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TForm::ShowingChanged() {
  if (Visible()) {
    // OnShow runs before ShowWindow, and the focus is set after the window is in the foreground.
    PlaceOnScreen();
    DoShow();
    // Indexed by FWindowState, in the same order as the enum.
    static const int commands[] = {SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED};
    ShowWindow(Handle(), commands[static_cast<int>(FWindowState)]);
    SetForegroundWindow(FHandle);
    // The focus goes to the active control if it can take it, else to the control FindNextControl
    // returns, else to the form's own window.
    if (FActiveControl && FActiveControl->CanFocus())
      FActiveControl->SetFocus();
    else if (TWinControl* first = FindNextControl(nullptr, true, true, false))
      first->SetFocus();
    else
      ::SetFocus(FHandle);
  } else {
    DoHide();
    if (HandleAllocated()) ShowWindow(FHandle, SW_HIDE);
  }
}

TModalResult TForm::ShowModal() {
  // Rejects a form that is already visible, disabled or modal.
  if (Visible() || !Enabled() || FModal) throw Exception("Cannot make a visible window modal");
  if (GetCapture()) ReleaseCapture();
  HWND activeBefore = GetActiveWindow();
  FModal = true;
  FModalResult = mrNone;
  // Without a handle, nothing is excluded. The form's own window cannot be disabled anyway: it is
  // hidden here, and the enumeration skips hidden windows.
  std::vector<HWND> disabled = DisableTaskWindows(HandleAllocated() ? FHandle : nullptr);
  try {
    Show();
    TApplication& app = Application();
    while (true) {
      // Handles one message per pass, then checks for termination and for a modal result.
      app.HandleMessage();
      if (app.Terminated()) {
        // Termination of the application ends the loop with mrCancel.
        FModalResult = mrCancel;
        break;
      }
      if (FModalResult != mrNone) {
        // Closing may be refused (OnCloseQuery, or OnClose with caNone).
        bool canClose = CloseQuery();
        TCloseAction action = TCloseAction::caHide;
        if (canClose) DoClose(action);
        if (!canClose || action == TCloseAction::caNone) {
          FModalResult = mrNone;
          continue;
        }
        break;
      }
    }
  } catch (...) {
    // Catches all and rethrows: the state is restored for every error, which goes on to the caller.
    for (HWND window : disabled) EnableWindow(window, TRUE);
    FModal = false;
    throw;
  }
  for (HWND window : disabled) EnableWindow(window, TRUE);
  FModal = false;
  // The disabled windows are enabled again before the previously active window is reactivated, if
  // that window still exists.
  if (activeBefore && IsWindow(activeBefore)) SetActiveWindow(activeBefore);
  // The form is hidden only after the loop; the result stays in FModalResult.
  Hide();
  return FModalResult;
}

bool TForm::CloseQuery() {
  bool canClose = true;
  // The handler may set canClose to false; with no handler, closing is allowed.
  OnCloseQuery(this, canClose);
  return canClose;
}

void TForm::Close() {
  if (FModal) {
    // A modal form only sets mrCancel here. The ShowModal loop then runs CloseQuery and OnClose.
    FModalResult = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = TCloseAction::caHide;
  DoClose(action);
  if (action == TCloseAction::caNone) return;
  // On the main form, any action other than caNone ends the application instead of hiding,
  // minimizing or freeing the form.
  if (Application().MainForm() == this) {
    Application().Terminate();
    return;
  }
  switch (action) {
    case TCloseAction::caHide: Hide(); break;
    case TCloseAction::caMinimize: SetWindowState(TWindowState::wsMinimized); break;
    case TCloseAction::caFree: Release(); break;
    default: break;
  }
}

// CM_RELEASE is handled by WndProc with delete this, so the form is freed only when that posted
// message is dispatched, after the ones queued before it.
void TForm::Release() { PostMessageW(Handle(), CM_RELEASE, 0, 0); }

void TForm::SetActiveControl(TWinControl* control) {
  if (control == FActiveControl) return;
  // The control must lie inside this form. FreeNotification makes Notification clear the pointer
  // when the control goes away.
  if (control && !ContainsControl(control)) throw Exception("Invalid active control");
  if (FActiveControl) FActiveControl->RemoveFreeNotification(this);
  FActiveControl = control;
  if (control) control->FreeNotification(this);
  if (control && !HasState(csLoading) && Visible() && control->CanFocus()) control->SetFocus();
}

// Unlike SetActiveControl, this neither checks containment nor moves the focus; it only tracks it.
void TForm::SetFocusedControl(TWinControl* control) {
  if (control == FActiveControl) return;
  if (FActiveControl) FActiveControl->RemoveFreeNotification(this);
  FActiveControl = control;
  if (control) control->FreeNotification(this);
}

void TForm::SetFocus() {
  if (!Visible() || !Enabled()) throw Exception("Cannot focus a disabled or invisible window");
  ::SetFocus(Handle());
}

void TForm::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  // Prevents a dangling FActiveControl after the control is freed.
  if (operation == TOperation::opRemove && component == FActiveControl) FActiveControl = nullptr;
}

void TForm::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CM_VISIBLECHANGED:
      ShowingChanged();
      // The form updates itself first, then sends CM_SHOWINGCHANGED.
      Perform(CM_SHOWINGCHANGED);
      return;
    case WM_CLOSE:
      // WM_CLOSE goes to Close, so the default handler never destroys the window directly.
      Close();
      m.Result = 0;
      return;
    case CM_RELEASE:
      // Nothing may touch the form after this, hence the immediate return.
      delete this;
      return;
    case WM_ACTIVATE:
      if (LOWORD(m.WParam) != WA_INACTIVE) {
        OnActivate(this);
        // On activation, the focus is moved to the active control and the message is not passed
        // on. Otherwise the message falls through to the base class.
        if (FActiveControl && FActiveControl->HandleAllocated() && FActiveControl->CanFocus()) {
          ::SetFocus(FActiveControl->Handle());
          m.Result = 0;
          return;
        }
      } else {
        OnDeactivate(this);
      }
      break;
    case WM_GETMINMAXINFO: {
      // The defaults are filled in first; constraints of 0 leave them unchanged.
      DefaultHandler(m);
      auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam);
      if (Constraints().MinWidth() > 0) info->ptMinTrackSize.x = Constraints().MinWidth();
      if (Constraints().MinHeight() > 0) info->ptMinTrackSize.y = Constraints().MinHeight();
      if (Constraints().MaxWidth() > 0) info->ptMaxTrackSize.x = Constraints().MaxWidth();
      if (Constraints().MaxHeight() > 0) info->ptMaxTrackSize.y = Constraints().MaxHeight();
      return;
    }
    case WM_PAINT:
      // The form paints itself only when OnPaint is assigned. A non-zero WParam is a context
      // supplied by the sender, so BeginPaint and EndPaint are used only without one.
      if (OnPaint) {
        PAINTSTRUCT ps{};
        HDC dc = m.WParam ? reinterpret_cast<HDC>(m.WParam) : BeginPaint(Handle(), &ps);
        // The canvas takes the form's font and colour before Paint, and its handle is cleared
        // afterwards so it does not keep the context.
        FCanvas.SetHandle(dc);
        FCanvas.Font().Assign(Font());
        FCanvas.Brush().SetColor(Color());
        try {
          Paint();
        } catch (...) {
          // Catches all and rethrows: the state is restored for every error, which goes on to the caller.
          FCanvas.SetHandle(nullptr);
          if (!m.WParam) EndPaint(Handle(), &ps);
          throw;
        }
        FCanvas.SetHandle(nullptr);
        if (!m.WParam) EndPaint(Handle(), &ps);
        m.Result = 0;
        return;
      }
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
      // These key messages fall through to the base class unchanged.
      break;
  }
  TWinControl::WndProc(m);
}

// Reading layouts.

bool ClassLibraryInitInheritedComponent(TComponent* instance, const TClassInfo& rootAncestor,
                                        TFormResourceReader reader) {
  // Without a reader, the class library's RT_RCDATA reader is used.
  if (!reader) reader = ClassLibraryReadFormResource;
  TGlobalNameSpaceLock lock;
  // The global loading bracket is opened only when the instance is not already loading. TBracket
  // closes it even if a reader throws.
  const bool bracket = !instance->HasState(csLoading);
  if (bracket) BeginGlobalLoading();
  struct TBracket {
    bool Open;
    ~TBracket() {
      if (Open) EndGlobalLoading();
    }
  } closer{bracket};
  std::vector<const TClassInfo*> chain;
  // The chain is built upward and each class is inserted at the front, stopping before
  // rootAncestor and TComponent. For TMyForm derived from TBaseForm derived from TForm, with TForm
  // as the root, the chain is TBaseForm, then TMyForm.
  for (const TClassInfo* c = &instance->ClassInfo(); c && c != &rootAncestor && c != &TComponent::StaticClass(); c = c->Parent())
    chain.insert(chain.begin(), c);
  bool any = false;
  for (const TClassInfo* c : chain) {
    std::string upper = c->Name();
    // Resource names are the class names in capitals, for example "TMyForm" becomes "TMYFORM".
    for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    // The result is true if at least one class in the chain had a resource.
    if (reader(upper, FindResourceHInstance(FindClassHInstance(*c)), instance)) any = true;
  }
  // Called only for an opened bracket; EndGlobalLoading follows when closer is destroyed.
  if (bracket) NotifyGlobalLoading();
  return any;
}

bool InitInheritedComponent(TComponent* instance, const TClassInfo& rootAncestor) {
  // An installed hook replaces the library routine completely.
  if (InitHook) return InitHook(instance, rootAncestor);
  return ClassLibraryInitInheritedComponent(instance, rootAncestor);
}

TInitInheritedComponentHook SetInitInheritedComponentHook(TInitInheritedComponentHook hook) {
  // The previous routine is returned so that the caller can restore it.
  TInitInheritedComponentHook previous = InitHook;
  InitHook = hook;
  return previous;
}
