/*
 * Implements windowed controls over Win32. Each TWinControl creates its window on first use
 * through Handle(), links the HWND back to the object with a window property, and routes every
 * message through one shared window procedure into WindowProc. Windows of classes registered here
 * get that procedure at creation through the CreationControl hand-off; system-class windows are
 * subclassed afterwards, with the old procedure kept in FDefWndProc for DefaultHandler. Children
 * sit in FControls and, when windowed, in a tab list; inserting or removing them sends CM_
 * notifications and destroys or creates their windows to match. Realign lays children out inside
 * the client rect minus padding, and WndProc turns Win32 messages into layout, focus, keyboard and
 * reflected notification handling.
 */
#include "TWinControl.h"

#include <algorithm>
#include <map>

#include "core/Exception.h"
#include "common/CaughtErrors.h"
#include "common/Win32Text.h"

namespace {

// Maps an HWND back to its control; FindControl and the window procedure both depend on it being
// set on the windows this file makes for controls.
const wchar_t* const ControlProperty = L"VeltrimControl";
// The control whose window is being made: the first messages of a new
// window arrive before CreateWindowEx returns.
TWinControl* CreationControl = nullptr;

void RegisterWindowClass(const std::u16string& name, UINT style) {
  // Kept across calls so each class name is registered once per process; operator[] inserts false
  // for a name not seen yet, and the style of the first registration is the one that stays.
  static std::map<std::u16string, bool> registered;
  if (registered[name]) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = style;
  // Classes registered here all use the shared procedure, so even the first messages of each new
  // window reach it.
  wc.lpfnWndProc = VeltrimControlWndProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = W(name);
  RegisterClassExW(&wc);
  registered[name] = true;
}

}  // namespace

// Null for a null handle and for a window that lacks the property, such as one not made by a
// control.
TWinControl* FindControl(HWND window) {
  return window ? static_cast<TWinControl*>(GetPropW(window, ControlProperty)) : nullptr;
}

LRESULT CALLBACK VeltrimControlWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  TWinControl* control = FindControl(window);
  // The first message of a window made by CreateWnd finds no property yet; it claims the pending
  // control, records the handle and sets the property, so later messages take the direct path.
  if (!control && CreationControl) {
    control = CreationControl;
    // Cleared at once so that only one window can claim the pending control.
    CreationControl = nullptr;
    control->FHandle = window;
    SetPropW(window, ControlProperty, control);
  }
  if (!control) return DefWindowProcW(window, msg, wParam, lParam);
  if (control->HasState(csDestroying)) {
    // The object is going away: only the system's handling is left.
    WNDPROC base = control->FDefWndProc;
    // On the last message the property goes and the handle is forgotten, so neither FindControl
    // nor Handle() reaches this window any more.
    if (msg == WM_NCDESTROY) {
      RemovePropW(window, ControlProperty);
      // Cleared only while it still names this window, so a handle made since then is kept.
      if (control->FHandle == window) control->FHandle = nullptr;
    }
    return base ? CallWindowProcW(base, window, msg, wParam, lParam) : DefWindowProcW(window, msg, wParam, lParam);
  }
  // Result starts at 0, so handlers that do not set it return 0 to the system.
  TMessage message{msg, wParam, lParam, 0};
  try {
    control->WindowProc(message);
  } catch (...) {
    // Catches all (a window procedure): the error goes to the application's handler.
    ReportCaughtError("Window procedure");
  }
  // Done after WindowProc so that handlers of WM_NCDESTROY still see the property and the handle.
  if (msg == WM_NCDESTROY) {
    RemovePropW(window, ControlProperty);
    if (control->FHandle == window) control->FHandle = nullptr;
  }
  return message.Result;
}

namespace {
const std::vector<std::string> NoNames;
}

VELTRIM_CLASS_INFO_IMPL(TWinControl, TControl, [](TPublisher<TWinControl>& p) {
  p.Object("Padding", [](TWinControl& c) { return &c.Padding(); });
  p.Int("TabOrder", [](TWinControl& c) { return c.TabOrder(); }, [](TWinControl& c, int64_t v) { c.SetTabOrder(static_cast<int>(v)); })
      .Stored = [](TObject* o) { return static_cast<TWinControl*>(o)->Parent() != nullptr; };
  p.Bool("TabStop", [](TWinControl& c) { return c.TabStop(); }, [](TWinControl& c, int64_t v) { c.SetTabStop(v != 0); }, false);
  p.Event("OnEnter", &TWinControl::OnEnter);
  p.Event("OnExit", &TWinControl::OnExit);
  p.Event("OnKeyDown", &TWinControl::OnKeyDown);
  p.Event("OnKeyPress", &TWinControl::OnKeyPress);
  p.Event("OnKeyUp", &TWinControl::OnKeyUp);
}, false)

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {
  // Any padding change lays the children out again, because Realign takes the padding off the
  // client rect.
  FPadding.OnChange = [this](TObject*) { Realign(); };
}

TWinControl::~TWinControl() {
  // Set first so that Realign, Handle() and the window procedure all treat the object as going
  // away during the steps below.
  SetState(csDestroying, true);
  // Leaving the parent takes this control out of its child and tab lists and destroys its window
  // with it.
  if (Parent()) Parent()->RemoveControl(this);
  // Children that are not owned by anyone under this control lose their
  // parent; the others are destroyed by their owner.
  while (!FControls.empty()) FControls.back()->SetParent(nullptr);
  // Reached only when the window is still there, for example for a control with no parent.
  if (FHandle) DestroyWnd();
}

// Gives a child window at the control's stored bounds, shown and enabled to match the properties;
// both CreateWnd and ComputeClientRect read these values.
void TWinControl::CreateParams(TCreateParams& params) {
  params.Caption = WideCaption();
  params.Style = WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  if (Visible()) params.Style |= WS_VISIBLE;
  if (!Enabled()) params.Style |= WS_DISABLED;
  params.X = Left();
  params.Y = Top();
  params.Width = Width();
  params.Height = Height();
  params.ClassStyle = (FControlStyle & csDoubleClicks) ? CS_DBLCLKS : 0;
}

// Creates the window on first use, even through a const object; while the control is being
// destroyed it returns null rather than make a new one. CreateWnd may throw.
HWND TWinControl::Handle() const {
  if (!FHandle) {
    auto* self = const_cast<TWinControl*>(this);
    if (HasState(csDestroying)) return nullptr;
    self->CreateWnd();
  }
  return FHandle;
}

void TWinControl::CreateWnd() {
  TCreateParams params;
  CreateParams(params);
  // The parent's window is made first if needed, since Handle() creates it on demand; a child
  // style with no parent window throws.
  if ((params.Style & WS_CHILD) && Parent()) params.WndParent = Parent()->Handle();
  if ((params.Style & WS_CHILD) && !params.WndParent)
    throw Exception("Control '" + Name() + "' has no parent window");
  // Only this library's classes are registered; system classes already exist.
  if (!params.SystemClass) RegisterWindowClass(params.WinClassName, params.ClassStyle);
  // Hands this control to the window procedure for the messages sent during CreateWindowEx, and is
  // reset right after so that a failed creation leaves nothing pending.
  CreationControl = params.SystemClass ? nullptr : this;
  HWND window = CreateWindowExW(params.ExStyle, W(params.WinClassName), W(params.Caption), params.Style, params.X,
                                params.Y, params.Width, params.Height, params.WndParent, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  CreationControl = nullptr;
  if (!window) throw EOutOfResources("Error creating window of '" + Name() + "'");
  // A system-class window runs its own procedure during creation, so it is subclassed now, with
  // the old procedure saved for DefaultHandler, and given the control's font.
  if (params.SystemClass) {
    FHandle = window;
    SetPropW(window, ControlProperty, this);
    FDefWndProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&VeltrimControlWndProc)));
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(Font().Handle()), 0);
  }
  FHandle = window;
  // Reads back the bounds the system actually gave, which can differ from those asked for.
  UpdateBounds();
  // Children's windows in z-order of insertion: the first child lowest.
  for (TControl* child : FControls)
    if (auto* win = dynamic_cast<TWinControl*>(child)) {
      win->HandleNeeded();
      SetWindowPos(win->FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  CreateHandleDone();
  // Lays the children out now that the real client rect is known.
  Realign();
}

void TWinControl::DestroyWnd() {
  if (!FHandle) return;
  HWND window = FHandle;
  // DestroyWindow sends WM_NCDESTROY through the window procedure, which usually clears the
  // property and FHandle already; the check below covers the case where it did not.
  DestroyWindow(window);
  if (FHandle == window) {
    RemovePropW(window, ControlProperty);
    FHandle = nullptr;
  }
  // A later window saves its own old procedure if it is subclassed.
  FDefWndProc = nullptr;
}

void TWinControl::RecreateWnd() {
  // Without a window nothing happens; the next Handle() makes one with the current parameters.
  if (!FHandle) return;
  // The children's windows go with ours; they are made again with it.
  for (TControl* child : FControls)
    if (auto* win = dynamic_cast<TWinControl*>(child)) win->FHandle = nullptr;
  DestroyWnd();
  // HandleNeeded makes this window again, and CreateWnd then makes each child's window in turn.
  HandleNeeded();
}

// With no window, every message gets the result 0.
void TWinControl::DefaultHandler(TMessage& m) {
  if (!FHandle) {
    m.Result = 0;
    return;
  }
  if (FDefWndProc)
    m.Result = CallWindowProcW(FDefWndProc, FHandle, m.Msg, m.WParam, m.LParam);
  else
    m.Result = DefWindowProcW(FHandle, m.Msg, m.WParam, m.LParam);
}

// True for the control itself as well as for any descendant: walks up the parent chain from
// control until it meets this one or runs out.
bool TWinControl::ContainsControl(const TControl* control) const {
  for (const TControl* c = control; c; c = c->Parent())
    if (c == this) return true;
  return false;
}

void TWinControl::InsertControl(TControl* control) {
  TControlListChanging change{control, this, true};
  // Sent before the list changes, and passed on to every container above (see
  // CM_CONTROLLISTCHANGING in WndProc).
  Perform(CM_CONTROLLISTCHANGING, reinterpret_cast<WPARAM>(&change), 1);
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(control), 1);
  FControls.push_back(control);
  control->FParent = this;
  // Only windowed children take part in tab order; a child added to a parent that already has a
  // window gets its own window at once.
  if (auto* win = dynamic_cast<TWinControl*>(control)) {
    AddToTabList(win);
    if (FHandle) win->HandleNeeded();
  }
  Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(control), 1);
}

void TWinControl::RemoveControl(TControl* control) {
  auto it = std::find(FControls.begin(), FControls.end(), control);
  // Removing a control that is not a child does nothing and sends no messages.
  if (it == FControls.end()) return;
  // The notifications run in the reverse order of InsertControl.
  Perform(CM_CONTROLCHANGE, reinterpret_cast<WPARAM>(control), 0);
  TControlListChanging change{control, this, false};
  Perform(CM_CONTROLLISTCHANGING, reinterpret_cast<WPARAM>(&change), 0);
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(control), 0);
  if (auto* win = dynamic_cast<TWinControl*>(control)) {
    RemoveFromTabList(win);
    // A window cannot stay without its parent: it goes, and is made again
    // under a new parent when needed.
    if (win->FHandle) win->DestroyWnd();
  }
  // The position is looked up again because the messages and DestroyWnd above run between the
  // first search and the erase.
  FControls.erase(std::find(FControls.begin(), FControls.end(), control));
  control->FParent = nullptr;
  // No layout while the container itself is being destroyed.
  if (!HasState(csDestroying)) Realign();
}

void TWinControl::SetParent(TWinControl* parent) {
  if (parent == Parent()) return;
  // Refuses a cycle: making this control or one of its descendants the parent would close the
  // parent chain into a loop.
  if (parent && ContainsControl(parent)) throw Exception("A control cannot be the parent of its own parent");
  TControl::SetParent(parent);
}

void TWinControl::AddToTabList(TWinControl* control) {
  // Duplicates are ignored, so a control appears at most once in its parent's tab list.
  if (std::find(FTabList.begin(), FTabList.end(), control) == FTabList.end()) FTabList.push_back(control);
}

void TWinControl::RemoveFromTabList(TWinControl* control) {
  FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), control), FTabList.end());
}

// Without a parent, the stored value, a negative one read as 0; with a parent, the position in its
// tab list, or -1 when absent.
int TWinControl::TabOrder() const {
  if (!Parent()) return FTabOrder < 0 ? 0 : FTabOrder;
  const auto& list = Parent()->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int order) {
  // While loading or without a parent the value is only stored, for FixupTabList to apply later.
  if (HasState(csLoading) || !Parent()) {
    FTabOrder = order;
    return;
  }
  auto& list = Parent()->FTabList;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  if (order < 0) order = 0;
  // Clamped: order 7 among 3 other controls puts this control at the end, index 3.
  if (order > static_cast<int>(list.size())) order = static_cast<int>(list.size());
  list.insert(list.begin() + order, this);
  // -1 marks that no stored order is waiting to be applied.
  FTabOrder = -1;
}

// Controls with a stored order come first, sorted by it with ties in list order, and the rest
// follow in their own order; for example list C, B, A with B=1, A=0 and C unset gives A, B, C.
// Every stored value is then cleared.
void TWinControl::FixupTabList() {
  std::vector<TWinControl*> read, rest;
  for (TWinControl* c : FTabList) (c->FTabOrder >= 0 ? read : rest).push_back(c);
  std::stable_sort(read.begin(), read.end(), [](TWinControl* a, TWinControl* b) { return a->FTabOrder < b->FTabOrder; });
  FTabList = read;
  FTabList.insert(FTabList.end(), rest.begin(), rest.end());
  for (TWinControl* c : FTabList) c->FTabOrder = -1;
}

// Needed after loading because SetTabOrder only stored values then and Realign was skipped during
// csLoading.
void TWinControl::Loaded() {
  TControl::Loaded();
  FixupTabList();
  Realign();
}

void TWinControl::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
  for (TControl* c : FControls)
    if (c->Owner() == root) proc(c);
}

// Depth first: each control is followed by its own tab list, so nested controls come right after
// their container.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
  for (TWinControl* c : FTabList) {
    list.push_back(c);
    c->GetTabOrderList(list);
  }
}

bool TWinControl::CanFocus() const {
  // The form is one of the parents, so this covers its visibility too.
  for (const TControl* c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() const { return FHandle && GetFocus() == FHandle; }

void TWinControl::SetFocus() {
  // Handle() creates the window if needed before focus is set.
  if (!CanFocus()) throw Exception("Cannot focus a disabled or invisible window");
  ::SetFocus(Handle());
}

// Searches the flattened tab list cyclically from current; when current is absent, the first step
// lands on the first control going forward or the last going back. With 4 controls and current at
// index 3, forward tries 0, 1 and 2 and stops on coming back to 3.
TWinControl* TWinControl::FindNextControl(TWinControl* current, bool forward, bool checkTabStop, bool checkParent) const {
  std::vector<TWinControl*> list;
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  const int count = static_cast<int>(list.size());
  int start = -1;
  for (int i = 0; i < count; ++i)
    if (list[i] == current) start = i;
  if (start < 0) start = forward ? count - 1 : 0;
  int i = start;
  for (int step = 0; step < count; ++step) {
    i = forward ? (i + 1) % count : (i + count - 1) % count;
    TWinControl* c = list[i];
    if (c == current) break;
    // checkParent limits the result to this control's direct children.
    if ((!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this) && c->CanFocus()) return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool forward, bool checkTabStop) {
  // Focus goes to the next control found anywhere below this one; nothing happens when none
  // qualifies.
  if (TWinControl* next = FindNextControl(current, forward, checkTabStop, false)) next->SetFocus();
}

// The stored bounds follow the real window; a child's screen rectangle is first mapped into its
// parent's client coordinates.
void TWinControl::UpdateBounds() {
  if (!FHandle) return;
  RECT r;
  GetWindowRect(FHandle, &r);
  if (GetWindowLongW(FHandle, GWL_STYLE) & WS_CHILD) {
    HWND parent = GetParent(FHandle);
    // With a count of two points, MapWindowPoints converts both corners of the RECT in place.
    if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  }
  StoreBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  // Constraints apply first, then negative sizes clamp to zero; an unchanged result returns early
  // with no messages or layout.
  Constraints().Apply(width, height);
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (left == Left() && top == Top() && width == Width() && height == Height()) return;
  const bool resized = width != Width() || height != Height();
  StoreBounds(left, top, width, height);
  // While FAnchoring is set, neither the anchor rules nor the parent's alignment are touched.
  if (!FAnchoring && !HasState(csLoading)) UpdateAnchorRules();
  if (FHandle) {
    // WM_SIZE realigns and raises OnResize.
    SetWindowPos(FHandle, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (resized) {
    // Without a window no WM_SIZE comes, so layout and the resize handling are done here directly.
    Realign();
    Resize();
  }
  if (!FAnchoring) RequestAlign();
}

// Client size without a window: the frame that AdjustWindowRectEx adds for the style is taken off
// the stored size. A 200-wide control with a 2-pixel border on each side gives 196; a control too
// small for its frame gives 0, not a negative width.
TRect TWinControl::ComputeClientRect() const {
  TCreateParams params;
  const_cast<TWinControl*>(this)->CreateParams(params);
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, params.Style & ~WS_VISIBLE, FALSE, params.ExStyle);
  const int w = Width() - (frame.right - frame.left), h = Height() - (frame.bottom - frame.top);
  return {0, 0, w < 0 ? 0 : w, h < 0 ? 0 : h};
}

// With a window, the system's client rect, whose origin is always 0,0.
TRect TWinControl::ClientRect() const {
  if (FHandle) {
    RECT r;
    GetClientRect(FHandle, &r);
    return {r.left, r.top, r.right, r.bottom};
  }
  return ComputeClientRect();
}

TPoint TWinControl::ClientOrigin() const {
  if (FHandle) {
    POINT p{0, 0};
    ::ClientToScreen(FHandle, &p);
    return {p.x, p.y};
  }
  return TControl::ClientOrigin();
}

void TWinControl::EnableAlign() {
  // Balances a disable; layout skipped in between runs once when the level returns to zero, and
  // extra calls at zero are ignored.
  if (FAlignLevel > 0 && --FAlignLevel == 0) Realign();
}

void TWinControl::Realign() {
  // FAligning blocks re-entry: a Realign reached while one is running returns at once.
  if (FAlignLevel > 0 || FAligning || HasState(csLoading) || HasState(csDestroying)) return;
  FAligning = true;
  try {
    // A 300x200 client with padding 5 on all sides leaves 5,5 to 295,195 for the children.
    TRect rect = ClientRect();
    rect.Left += FPadding.Left();
    rect.Top += FPadding.Top();
    rect.Right -= FPadding.Right();
    rect.Bottom -= FPadding.Bottom();
    AlignControls(nullptr, rect);
  } catch (...) {
    // Catches all and rethrows: the state is restored for every error, which goes on to the caller.
    FAligning = false;
    throw;
  }
  FAligning = false;
}

void TWinControl::AlignControls(TControl*, TRect& rect) {
  const TRect client = ClientRect();
  // Edges are filled in this order, so top and bottom children span the full width, left and right
  // children only the height left between them, and client children the remainder.
  static const TAlign order[] = {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient};
  for (TAlign align : order) {
    std::vector<TControl*> list;
    for (TControl* c : FControls)
      if (c->Align() == align && c->Visible()) list.push_back(c);
    // Top children sort from the highest, bottom ones from the lowest edge upward, and left and
    // right likewise, so their present order on screen is kept.
    auto key = [align](TControl* c) {
      switch (align) {
        case TAlign::alTop: return c->Top();
        case TAlign::alBottom: return -(c->Top() + c->Height());
        case TAlign::alLeft: return c->Left();
        case TAlign::alRight: return -(c->Left() + c->Width());
        default: return 0;
      }
    };
    std::stable_sort(list.begin(), list.end(), [&](TControl* a, TControl* b) { return key(a) < key(b); });
    for (TControl* c : list) {
      int ml = 0, mt = 0, mr = 0, mb = 0;
      if (c->AlignWithMargins()) {
        ml = c->Margins().Left();
        mt = c->Margins().Top();
        mr = c->Margins().Right();
        mb = c->Margins().Bottom();
      }
      // Margins come off the space and are kept clear; a rect 100 tall with a 20-high top child
      // and margins 2 and 3 places it at top + 2 and leaves 75.
      const int availW = std::max(0, rect.Width() - ml - mr), availH = std::max(0, rect.Height() - mt - mb);
      switch (align) {
        case TAlign::alTop:
          PlaceAligned(*c, rect.Left + ml, rect.Top + mt, availW, c->Height());
          rect.Top += c->Height() + mt + mb;
          break;
        case TAlign::alBottom:
          PlaceAligned(*c, rect.Left + ml, rect.Bottom - mb - c->Height(), availW, c->Height());
          rect.Bottom -= c->Height() + mt + mb;
          break;
        case TAlign::alLeft:
          PlaceAligned(*c, rect.Left + ml, rect.Top + mt, c->Width(), availH);
          rect.Left += c->Width() + ml + mr;
          break;
        case TAlign::alRight:
          PlaceAligned(*c, rect.Right - mr - c->Width(), rect.Top + mt, c->Width(), availH);
          rect.Right -= c->Width() + ml + mr;
          break;
        default:
          PlaceAligned(*c, rect.Left + ml, rect.Top + mt, availW, availH);
          break;
      }
      // The remaining rect never turns inside out when children overflow it.
      if (rect.Bottom < rect.Top) rect.Bottom = rect.Top;
      if (rect.Right < rect.Left) rect.Right = rect.Left;
    }
  }
  // Unaligned children follow their anchors against the full client size, not the rect left over.
  for (TControl* c : FControls)
    if (c->Align() == TAlign::alNone) c->AnchorTo({client.Width(), client.Height()});
}

void TWinControl::Invalidate() {
  if (FHandle) InvalidateRect(FHandle, nullptr, TRUE);
}

void TWinControl::Update() {
  if (FHandle) UpdateWindow(FHandle);
}

void TWinControl::SetZOrder(bool topMost) {
  TControl::SetZOrder(topMost);
  // The window moves to the top or bottom of its siblings only when it exists.
  if (FHandle)
    SetWindowPos(FHandle, topMost ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

bool TWinControl::MouseCapture() const { return FHandle && GetCapture() == FHandle; }

void TWinControl::SetMouseCapture(bool value) {
  // Capturing creates the window if needed; releasing happens only when this window holds the
  // capture, so another window's capture is left alone.
  if (value)
    SetCapture(Handle());
  else if (MouseCapture())
    ReleaseCapture();
}

bool TWinControl::Showing() const {
  // With a window, the system's answer, which also counts hidden ancestors.
  if (FHandle) return IsWindowVisible(FHandle) != FALSE;
  return TControl::Showing();
}

void TWinControl::TextChanged() {
  if (FHandle) SetWindowTextW(FHandle, W(WideCaption()));
}

void TWinControl::Broadcast(TMessage& message) {
  // Iterates a copy so handlers may change the child list; the first nonzero Result stops the
  // broadcast.
  const std::vector<TControl*> children = FControls;
  for (TControl* c : children) {
    c->WindowProc(message);
    if (message.Result != 0) return;
  }
}

void TWinControl::NotifyControls(UINT msg) {
  TMessage message{msg, 0, 0, 0};
  Broadcast(message);
}

void TWinControl::EraseBackground(HDC dc) {
  // clNone leaves the background unpainted; the brush is cached and made again only when Color
  // changes.
  if (Color() == clNone) return;
  if (!FBrush || FBrushColor != Color()) {
    FBrush.Reset(CreateSolidBrush(ColorToRGB(Color())));
    FBrushColor = Color();
  }
  RECT r;
  GetClientRect(Handle(), &r);
  FillRect(dc, &r, FBrush.Get());
}

void TWinControl::PaintTo(HDC dc, int x, int y) {
  HandleNeeded();
  const int saved = SaveDC(dc);
  // The origin moves to x,y and clipping is limited to the client area; RestoreDC undoes both at
  // the end.
  OffsetWindowOrgEx(dc, -x, -y, nullptr);
  const TRect client = ClientRect();
  IntersectClipRect(dc, 0, 0, client.Width(), client.Height());
  // The paint handlers receive the dc through WParam.
  Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
  // Child windows from the bottom of the z-order to the top.
  for (HWND child = GetWindow(FHandle, GW_CHILD) ? GetWindow(GetWindow(FHandle, GW_CHILD), GW_HWNDLAST) : nullptr; child;
       child = GetWindow(child, GW_HWNDPREV)) {
    TWinControl* control = FindControl(child);
    // Skips windows of no control, hidden controls and controls not under this one.
    if (!control || !control->Visible() || !ContainsControl(control)) continue;
    RECT r;
    GetWindowRect(child, &r);
    // Child positions become this window's client coordinates, which is the offset passed to the
    // recursive call.
    MapWindowPoints(nullptr, FHandle, reinterpret_cast<POINT*>(&r), 2);
    control->PaintTo(dc, r.left, r.top);
  }
  RestoreDC(dc, saved);
}

void TWinControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_ERASEBKGND:
      // Subclassed system windows erase their own background.
      if (FDefWndProc) break;
      EraseBackground(reinterpret_cast<HDC>(m.WParam));
      m.Result = 1;
      return;
    case WM_SIZE:
    case WM_MOVE: {
      // The base handling runs before the bounds are read, and layout runs only when the client
      // size changed, so a move alone never realigns.
      DefaultHandler(m);
      UpdateBounds();
      const TRect client = ClientRect();
      if (m.Msg == WM_SIZE && (client.Width() != FLastClientSize.Width || client.Height() != FLastClientSize.Height)) {
        FLastClientSize = {client.Width(), client.Height()};
        Realign();
        Resize();
      }
      return;
    }
    case WM_SETFOCUS:
      if (!IsForm()) {
        if (TWinControl* form = ParentForm()) form->SetFocusedControl(this);
        DoEnter();
      }
      break;
    case WM_KILLFOCUS:
      if (!IsForm()) DoExit();
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      uint16_t key = static_cast<uint16_t>(m.WParam);
      const TShiftState shift = KeyboardShiftState();
      // A form with KeyPreview sees the keys of its controls first.
      TWinControl* form = ParentForm();
      // A handler that sets key to 0 consumes it: neither the later handlers nor the default
      // handling see it.
      if (form && form->PreviewsKeys()) form->KeyDown(key, shift);
      if (key == 0) return;
      KeyDown(key, shift);
      if (key == 0) return;
      // Tab without Ctrl or Alt moves focus through the whole tree from the topmost parent, with
      // Shift going backwards, unless the control asks for tabs.
      if (key == VK_TAB && !(shift & (ssCtrl | ssAlt)) && !(Perform(WM_GETDLGCODE) & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) {
        TWinControl* root = this;
        for (TWinControl* c = this; c; c = c->Parent()) root = c;
        root->SelectNext(this, !(shift & ssShift), true);
        return;
      }
      // The handlers may change the key, and the changed value goes on to the default handling.
      m.WParam = key;
      break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      uint16_t key = static_cast<uint16_t>(m.WParam);
      KeyUp(key, KeyboardShiftState());
      if (key == 0) return;
      m.WParam = key;
      break;
    }
    case WM_CHAR: {
      char16_t ch = static_cast<char16_t>(m.WParam);
      TWinControl* form = ParentForm();
      if (form && form->PreviewsKeys()) form->KeyPress(ch);
      if (ch == 0) return;
      KeyPress(ch);
      if (ch == 0) return;
      // A tab character the control did not ask for is dropped, since the key press already moved
      // focus.
      if (ch == u'\t' && !(Perform(WM_GETDLGCODE) & (DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTCHARS))) return;
      m.WParam = ch;
      break;
    }
    case CM_ENABLEDCHANGED:
      if (FHandle) EnableWindow(FHandle, Enabled());
      // Children's enabled state in effect follows ours.
      for (TControl* c : std::vector<TControl*>(FControls)) c->Perform(CM_ENABLEDCHANGED);
      return;
    case CM_VISIBLECHANGED:
      if (FHandle) {
        ShowWindow(FHandle, Visible() ? SW_SHOWNA : SW_HIDE);
        // Hiding a control that holds focus, on itself or a window inside it, hands focus to the
        // parent so it does not stay on a hidden window.
        if (!Visible() && Parent()) {
          HWND focus = GetFocus();
          if (focus && (focus == FHandle || IsChild(FHandle, focus))) ::SetFocus(Parent()->Handle());
        }
      }
      Perform(CM_SHOWINGCHANGED);
      return;
    case CM_SHOWINGCHANGED:
      for (TControl* c : std::vector<TControl*>(FControls)) c->Perform(CM_SHOWINGCHANGED);
      return;
    case CM_COLORCHANGED:
      Invalidate();
      NotifyControls(CM_PARENTCOLORCHANGED);
      return;
    case CM_FONTCHANGED:
      if (FHandle && FDefWndProc) SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(Font().Handle()), 1);
      Invalidate();
      NotifyControls(CM_PARENTFONTCHANGED);
      return;
    case CM_SHOWHINTCHANGED:
      NotifyControls(CM_PARENTSHOWHINTCHANGED);
      return;
    case CM_CONTROLLISTCHANGING:
      // Containers above hear of changes in the lists below them too.
      if (Parent()) Parent()->Perform(CM_CONTROLLISTCHANGING, m.WParam, m.LParam);
      return;
    case WM_NOTIFY:
      // Notifications and commands from a child's window are reflected to that control as CN_
      // messages, so it can handle its own; those from windows of no control, or from this one,
      // fall through.
      if (TWinControl* from = FindControl(reinterpret_cast<NMHDR*>(m.LParam)->hwndFrom); from && from != this) {
        m.Result = from->Perform(CN_NOTIFY, m.WParam, m.LParam);
        return;
      }
      break;
    case WM_COMMAND:
      if (TWinControl* from = FindControl(reinterpret_cast<HWND>(m.LParam)); from && from != this) {
        m.Result = from->Perform(CN_COMMAND, m.WParam, m.LParam);
        return;
      }
      break;
  }
  TControl::WndProc(m);
}
