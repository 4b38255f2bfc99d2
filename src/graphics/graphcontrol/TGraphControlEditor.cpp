// The graph control's editor: pointer input in window pixels turned into
// world coordinates and into selection, moving, rotating, scaling, point
// editing, rubber band, zoom and pan, and the creation tools; the keys; the
// status texts.
#include <algorithm>
#include <cmath>

#include "TGraphControl.h"
#include "classlib/TForm.h"
#include "common/Numbers.h"
#include "common/Translation.h"
#include "core/Cp1250.h"
#include "graphics/drawables/TDrawable.h"
#include "graphics/drawables/TDBitmap.h"
#include "graphics/drawables/TEllipse.h"
#include "graphics/drawables/TGraphConnector.h"
#include "graphics/drawables/TLine.h"
#include "graphics/drawables/TPixPoint.h"
#include "graphics/drawables/TDRichText.h"
#include "graphics/drawables/TFormula.h"
#include "graphics/drawables/TRectangle.h"
#include "graphics/drawables/TText.h"

namespace {

// A linear search, used both for the selection's list and for the top-level list before acting on
// a drawable taken from another list.
bool Holds(const std::vector<TDrawable*>& list, const TDrawable* d) {
  return std::find(list.begin(), list.end(), d) != list.end();
}

// Every length in the status texts and in the coordinates text goes through this one formatter, so
// they all share one format.
std::string Length(double value) { return FloatText(2, value); }

// The straight-line distance between two world points; for example, (0,0) and (3,4) give 5.
double Distance(TDoublePoint a, TDoublePoint b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

}  // namespace

// ---- Pointer routing.

TDoublePoint TGraphControl::PixelToWorld(int x, int y) const {
  // The mapping is the view's current one, so the same pixel gives another world point after a
  // pan, a zoom or SetViewRect.
  return {FView.PixelToWorldX(x), FView.PixelToWorldY(y)};
}

void TGraphControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // Requests from this event and from the nested EditPointerDown batch merge; the view renders
  // once, when the outermost batch closes and no update holds it back.
  TRedrawBatch batch(*this);
  // Focus is taken first so that later key events (Esc, Delete, arrows) reach KeyDown; it is taken
  // only when the control is a tab stop and can be focused.
  if (TabStop() && HandleAllocated() && CanFocus() && !Focused()) SetFocus();
  const TDoublePoint p = PixelToWorld(x, y);
  // Only the left button edits; every button still reaches the base handler afterwards.
  if (button == TMouseButton::mbLeft) EditPointerDown(button, shift, p.X, p.Y);
  TCustomControl::MouseDown(button, shift, x, y);
}

void TGraphControl::MouseMove(TShiftState shift, int x, int y) {
  TRedrawBatch batch(*this);
  // A move to the same pixel as the last one reaches only the base handler, so it neither reruns a
  // drag step nor rewrites the status. FLastPointer starts at (-1,-1), so the first move always
  // counts.
  if (x != FLastPointer.X || y != FLastPointer.Y) {
    FLastPointer = {x, y};
    const TDoublePoint p = PixelToWorld(x, y);
    EditPointerMove(shift, p.X, p.Y);
    // UpdateStatus calls OnStatusChange itself when it is assigned; the call below reports again
    // once the coordinates text holds the new position.
    UpdateStatus();
    FCoordinatesText = Length(p.X) + " ; " + Length(p.Y);
    if (OnStatusChange) OnStatusChange(*this);
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TGraphControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TRedrawBatch batch(*this);
  // The base handler runs before the editor here, while in MouseDown it runs after it;
  // EditPointerUp itself ignores every button but the left.
  TCustomControl::MouseUp(button, shift, x, y);
  const TDoublePoint p = PixelToWorld(x, y);
  EditPointerUp(button, shift, p.X, p.Y);
}

// ---- Tools.

int TGraphControl::CurrentTool() {
  // Without OnGetTool the select tool is in force.
  int tool = OnGetTool ? OnGetTool(*this) : gtSelect;
  // The rotate and scale tools are not tools of their own: they write a request into the
  // selection's state and act as select. For example, gtRotate with state esIdle sets
  // esRotateRequested, and the next press in SelectDown turns it into esRotating.
  int& state = Selection().EditState;
  if (tool == gtRotate) {
    if (state != esRotating) state = esRotateRequested;
    tool = gtSelect;
  } else if (tool == gtScale) {
    if (state != esScaling) state = esScaleRequested;
    tool = gtSelect;
  } else if (tool == gtSelect && state >= esScaling && state <= esScaleRequested) {
    state = esIdle;
  }
  return tool;
}

std::string TGraphControl::ToolKindName() {
  std::string name;
  if (OnGetToolKindName) OnGetToolKindName(*this, name);
  return name;
}

std::string TGraphControl::ActiveKindName() const {
  std::string name;
  if (FActiveDrawable) FActiveDrawable->GetKindName(name);
  return name;
}

TDoublePoint TGraphControl::SnapPointer(const std::string& kindName, TDrawable* except, int exceptIndex, double x,
                                        double y) {
  int index = -1;
  // The point being dragged (except, exceptIndex) is skipped, so it never snaps onto itself.
  TDrawable* found = FindPointAt(FDrawables, except, index, x, y, exceptIndex);
  if (found) {
    // OnSnap may refuse, or may change the drawable and the index through its references, so both
    // are checked again before the point is read.
    const bool take = OnSnap ? OnSnap(*this, kindName, found, index, x, y) : true;
    if (take && found && index >= 0 && index < found->PointCount()) return found->GetPoint(index);
  }
  // With no grip taken, SnapToGrid rewrites x and y in place.
  FView.SnapToGrid(x, y);
  return {x, y};
}

void TGraphControl::OpenGestureUpdate(const std::string& caption, bool finishEditing) {
  BeginUpdate(TranslateText(caption), finishEditing);
  // The depth after opening is kept; every path that ends a gesture or a creation step zeroes
  // FGestureDepth before its EndUpdate.
  FGestureDepth = FUpdateDepth;
}

void TGraphControl::RecordRedrawCall() {
  // Only while the history records: the step gets a call that redraws, so undoing or redoing a
  // drag step repaints the view.
  if (History().IsRecording()) History().RecordCall<int>(0, [this](TUndoRedo&, const int&, bool) { Redraw(); });
}

// ---- Pointer down.

void TGraphControl::EditPointerDown(TMouseButton button, TShiftState shift, double x, double y) {
  TRedrawBatch batch(*this);
  // EditPointerMove sets Moved on each move, so EditPointerUp can tell a click from a drag.
  Selection().Moved = false;
  const int tool = CurrentTool();
  if (tool == gtZoom) {
    // Anchor and corner start equal, so a zoom click without a drag gives an empty rectangle.
    Selection().Anchor = Selection().Moving = {x, y};
  } else if (tool == gtPan) {
    // The press point stays fixed for the whole pan; see EditPointerMove.
    Selection().Press = {x, y};
  } else if (tool == gtSelect) {
    SelectDown(shift, x, y);
  } else if (tool == gtClick) {
    if (OnToolClick) OnToolClick(*this, {x, y});
  } else {
    CreationDown(tool, shift, x, y);
  }
  // Creation opens its own updates in CreationDown; only the select tool opens one here.
  if (tool != gtSelect) return;
  // The state that SelectDown left decides the step: each update stays open across moves until
  // EditPointerUp closes it. Idle and the rubber band open none, and the drag cache holds only the
  // drawables that will move, which for a point drag is the active drawable alone.
  switch (Selection().EditState) {
    case esMoving:
      OpenGestureUpdate("Przesuń"_cp, true);
      ArmDragCache(Selection().List);
      break;
    case esDraggingPoint:
      OpenGestureUpdate("Przesuń punkt"_cp, true);
      ArmDragCache({FActiveDrawable});
      break;
    case esScaling:
      OpenGestureUpdate("Skaluj"_cp, true);
      ArmDragCache(Selection().List);
      break;
    case esRotating:
      OpenGestureUpdate("Obróć"_cp, true);
      ArmDragCache(Selection().List);
      break;
  }
}

void TGraphControl::SelectDown(TShiftState shift, double x, double y) {
  int& state = Selection().EditState;
  // A grip of the selection wins over a hit on any drawable's body.
  TDrawable* grabbed = Selection().GrabPoint(x, y);
  if (grabbed || state == esRotateRequested || state == esScaleRequested) {
    // A pending request becomes the operation itself even without a grip: esScaleRequested becomes
    // esScaling, and a grip taken while idle gives esDraggingPoint.
    state = state == esRotateRequested ? esRotating : state == esScaleRequested ? esScaling : esDraggingPoint;
    Selection().Press = {x, y};
    if (grabbed) {
      FActiveDrawable = grabbed;
      bool handled = true;
      grabbed->PointerDown(this, shift, handled, false, x, y);
      Redraw();
      PointGrabbed();
    }
    return;
  }
  int index = -1;
  // A point of any top-level drawable is tried first, then a hit on a body.
  TDrawable* found = FindPointAt(FDrawables, nullptr, index, x, y, -1);
  if (!found) found = HitDrawable(FDrawables, x, y);
  FActiveDrawable = found;
  // Ctrl, a press on empty space or a press on an unselected drawable starts a band; EditPointerUp
  // decides what the band selects.
  if (SelectionToggle(shift) || !found || !Holds(Selection().List, found)) {
    Selection().Anchor = Selection().Moving = {x, y};
    state = esRubberBand;
    return;
  }
  // The tick difference is unsigned, so it holds across a wrap: last 0xFFFFFFF0 and now 0x10 give
  // 0x20.
  const uint32_t now = TickSource ? TickSource() : static_cast<uint32_t>(GetTickCount());
  // FLastClickTick moves only when a move starts, so a second press within the double-click time
  // reaches OnDrawableDblClick and starts no move.
  if (now - FLastClickTick > GetDoubleClickTime()) {
    Selection().Press = {x, y};
    state = esMoving;
    bool handled = true;
    found->PointerDown(this, shift, handled, false, x, y);
    FLastClickTick = now;
  } else if (OnDrawableDblClick) {
    OnDrawableDblClick(*this, found);
  }
}

void TGraphControl::CreationDown(int tool, TShiftState shift, double x, double y) {
  // While creating, each press adds a point: the previous point's update closes and a new one
  // opens, so each point is a step of its own.
  if (FCreating) {
    // A further point of the drawable under construction.
    FGestureDepth = 0;
    EndUpdate();
    FView.SnapToGrid(x, y);
    OpenGestureUpdate("Dodaj punkt"_cp, false);
    bool handled = true;
    if (FActiveDrawable) FActiveDrawable->PointerDown(this, shift, handled, true, x, y);
    // The drawable's PointerDown decides whether more points follow; a negative active index ends
    // the creation.
    if (Selection().ActiveIndex < 0) {
      FCreating = false;
      FGestureDepth = 0;
      EndUpdate();
      DropDragCache();
      if (OnToolDone) OnToolDone(*this);
    }
    RerouteEnd(FActiveDrawable);
    Redraw();
    return;
  }
  // The whole insertion is one outermost update, closed before the first point drag opens its own.
  BeginUpdate(TranslateText("Wstaw"_cp), true);
  FCreating = true;
  const TDoublePoint p = SnapPointer(ToolKindName(), nullptr, -1, x, y);
  // An index of -1 means the drawable is complete after this press; cases that set an index get a
  // point that follows the pointer.
  Selection().ActiveIndex = -1;
  // The number of leading points collapsed onto the press point below; for example, a rectangle
  // gets all 5 at p, and then point 2 follows the pointer.
  int n = 0;
  TDrawable* created = nullptr;
  const uint32_t fill = OnGetFillColor ? OnGetFillColor(*this) : DrawableNoColour;
  switch (tool) {
    case gtPoint:
      created = AddPixPoint();
      n = 1;
      break;
    case gtLine:
      created = AddLine();
      created->SetFillColor(fill);
      n = 2;
      Selection().ActiveIndex = 1;
      break;
    case gtRectangle:
      created = AddRectangle();
      created->SetFillColor(fill);
      n = 5;
      Selection().ActiveIndex = 2;
      break;
    case gtEllipse:
      created = AddEllipse();
      created->SetFillColor(fill);
      n = 4;
      Selection().ActiveIndex = 2;
      break;
    case gtImage: {
      TDBitmap* image = AddImage();
      // The index is checked against PointCount, since no count is fixed here.
      for (int i : {0, 2})
        if (i < image->PointCount()) image->SetPoint(i, p);
      Selection().ActiveIndex = 2;
      created = image;
      break;
    }
    case gtConnector: {
      TGraphConnector* connector = AddConnector();
      // The connector's pen colour comes from AddConnector, so the pen colour set below skips it.
      for (int i : {0, 2, 4})
        if (i < connector->PointCount()) connector->SetPoint(i, p);
      Selection().ActiveIndex = 4;
      created = connector;
      break;
    }
    case gtText:
    case gtFormula: {
      std::u16string text;
      bool strikeOut = false, underline = false, italic = false;
      int weight = 400;
      double size = 10;
      std::string fontName = tool == gtText ? "Arial" : "Times New Roman";
      // Without OnGetText, or when it answers false, nothing is made and the creation is abandoned
      // below. Text and formulas leave the active index at -1, so they finish in one press.
      if (!OnGetText || !OnGetText(*this, text, strikeOut, underline, italic, weight, size, fontName)) break;
      const std::u16string face = PropertyText(fontName);
      if (tool == gtText) {
        TText* label = AddText();
        label->SetTextFont(face, weight, strikeOut, underline, italic, size);
        label->SetPoint(0, p);
        label->SetPenColor(OnGetPenColor ? OnGetPenColor(*this) : 0);
        label->SetText(text);
        created = label;
      } else {
        TFormula* formula = AddFormula();
        formula->SetPenColor(OnGetPenColor ? OnGetPenColor(*this) : 0);
        formula->SetTextFont(face, weight, strikeOut, underline, italic, size);
        formula->SetFormulaText(text);
        formula->SetPoint(0, p);
        created = formula;
      }
      break;
    }
    case gtRichText:
      created = AddRichText();
      n = 4;
      Selection().ActiveIndex = 2;
      break;
    default:
      // Any other tool value asks OnCustomToolDown, which may set created through its reference.
      if (OnCustomToolDown) OnCustomToolDown(*this, shift, created, p.X, p.Y);
      break;
  }
  // An abandoned creation closes its update, and the header says an empty step does not mark the
  // drawing modified.
  if (!created) {
    FCreating = false;
    EndUpdate();
    return;
  }
  for (int i = 0; i < n && i < created->PointCount(); ++i) created->SetPoint(i, p);
  if (tool != gtConnector) created->SetPenColor(OnGetPenColor ? OnGetPenColor(*this) : 0);
  // Creation stays in progress only when a following point was chosen.
  FCreating = Selection().ActiveIndex >= 0;
  FActiveDrawable = created;
  Selection().Grabbed = created;
  if (OnDrawableCreated) OnDrawableCreated(*this, created);
  EndUpdate();
  if (Selection().CanSelect()) {
    // The selection becomes the new drawable; its grab and active point stay.
    const int active = Selection().ActiveIndex;
    Selection().Clear();
    Selection().Select(created, false);
    Selection().Grabbed = created;
    Selection().ActiveIndex = active;
  }
  // A drawable with more points gets a point-drag update, and the drag cache holds it alone.
  if (FCreating) {
    OpenGestureUpdate("Przesuń punkt"_cp, false);
    ArmDragCache({created});
  } else if (OnToolDone) {
    OnToolDone(*this);
  }
  RerouteStart(created);
  Redraw();
  Selection().Refresh();
}

// ---- Pointer moves.

void TGraphControl::EditPointerMove(TShiftState shift, double x, double y) {
  TRedrawBatch batch(*this);
  const int tool = CurrentTool();
  const bool left = (shift & ssLeft) != 0;
  int& state = Selection().EditState;
  bool overGrip = false;
  // The old band is drawn again only after an earlier move showed one; then the corner moves and
  // the band is drawn at it.
  const auto bandTo = [&](double bx, double by) {
    const bool shown = Selection().Moved && HandleAllocated();
    if (shown) Selection().DrawRubberBand();
    Selection().Moving = {bx, by};
    if (HandleAllocated()) Selection().DrawRubberBand();
  };
  // Creation comes before the tool: the active point follows the snapped pointer and is written
  // only when it really changes.
  if (FCreating) {
    const int active = Selection().ActiveIndex;
    if (FActiveDrawable && active >= 0 && active < FActiveDrawable->PointCount()) {
      const TDoublePoint p = SnapPointer(ActiveKindName(), FActiveDrawable, active, x, y);
      if (!(p == FActiveDrawable->GetPoint(active))) FActiveDrawable->SetPoint(active, p);
      RerouteEnd(FActiveDrawable);
    }
    Redraw();
  } else if (tool == gtZoom && left) {
    bandTo(x, y);
  } else if (tool == gtPan && left) {
    // The press point is not advanced: after the shift, the pixel under the pointer maps back onto
    // it. For example, a press at world (10,10) and a move to (12,10) shift the world by -2 in X,
    // and that pixel again reads (10,10).
    const double dx = x - Selection().Press.X, dy = y - Selection().Press.Y;
    const TDoubleRect w = FView.World();
    FView.SetWorld({w.X0 - dx, w.Y0 - dy, w.X1 - dx, w.Y1 - dy});
    DropDragCache();
    Redraw();
  } else if (tool == gtSelect) {
    bool changed = false;
    if (state == esRubberBand) {
      bandTo(x, y);
    } else if (state == esMoving) {
      // Both ends are snapped to the grid, so the selection moves between grid positions; Press
      // advances to the snapped pointer, so the next step measures from there.
      double px = Selection().Press.X, py = Selection().Press.Y, sx = x, sy = y;
      FView.SnapToGrid(px, py);
      FView.SnapToGrid(sx, sy);
      if (sx - px != 0 || sy - py != 0) {
        Selection().MoveSelection(false, sx - px, sy - py);
        Selection().Press = {sx, sy};
        changed = !Selection().List.empty();
      }
    } else if (state == esDraggingPoint) {
      const int active = Selection().ActiveIndex;
      if (FActiveDrawable && active >= 0 && active < FActiveDrawable->PointCount()) {
        const TDoublePoint p = SnapPointer(ActiveKindName(), FActiveDrawable, active, x, y);
        if (!(p == FActiveDrawable->GetPoint(active))) {
          FActiveDrawable->SetPoint(active, p);
          changed = true;
        }
      }
    } else if (state == esRotating || state == esScaling) {
      // The snapped pointer against the previous Press turns the selection about its centre, or
      // scales it; Press then takes the raw, unsnapped pointer.
      double sx = x, sy = y;
      FView.SnapToGrid(sx, sy);
      const TDoublePoint centre = Selection().Centre();
      if (state == esRotating)
        Selection().RotateSelection(centre, {sx, sy}, false, Selection().Press);
      else
        Selection().ScaleSelection(centre, {sx, sy}, false, Selection().Press);
      Selection().Press = {x, y};
      changed = !Selection().List.empty();
    } else {
      int index = -1;
      // When nothing is in progress, the pointer is tested against the grips of the selection, and
      // only for the cursor.
      overGrip = FindPointAt(Selection().List, nullptr, index, x, y, -1) != nullptr;
    }
    // The history gets its redraw call before the view is drawn, once per changed step.
    if (changed) {
      RerouteConnectors();
      RecordRedrawCall();
      Redraw();
      Selection().Refresh();
    }
  }
  SetCursor(overGrip ? crGraphGrip : crDefault);
  // Moved is set after every move, even one that changed nothing.
  Selection().Moved = true;
}

// ---- Pointer up.

void TGraphControl::EditPointerUp(TMouseButton button, TShiftState shift, double x, double y) {
  TRedrawBatch batch(*this);
  if (button != TMouseButton::mbLeft) return;
  const int tool = CurrentTool();
  int& state = Selection().EditState;
  if (tool == gtSelect) {
    // The range covers scaling, rotating and both requests, so OnToolDone fires when a rotate or
    // scale gesture ends.
    if (state >= esScaling && state <= esScaleRequested && OnToolDone) OnToolDone(*this);
    // Moving, point dragging, scaling and rotating: the states that opened a gesture update in
    // EditPointerDown.
    if (state >= esMoving && state <= esRotating) {
      if (state == esMoving) {
        // The list is copied because DragEnded may change the selection. Without a move, a click
        // on one drawable of a larger selection narrows the selection to that drawable.
        if (Selection().Moved) {
          for (TDrawable* d : std::vector<TDrawable*>(Selection().List))
            if (d) d->DragEnded(this);
        } else if (FActiveDrawable && Selection().CanSelect() &&
                   !(Selection().List.size() == 1 && Selection().List.front() == FActiveDrawable)) {
          Selection().Clear();
          Selection().Select(FActiveDrawable, false);
          Selection().Refresh();
          Redraw();
        }
      }
      if (state == esDraggingPoint) RerouteConnectors();
      if (FActiveDrawable) {
        bool handled = true;
        FActiveDrawable->PointerUp(this, shift, handled, x, y);
        // PointerUp may leave fewer points, so the active index is clamped; for example, a count
        // of 3 and index 4 give 2.
        if (FActiveDrawable && Selection().Grabbed == FActiveDrawable &&
            Selection().ActiveIndex >= FActiveDrawable->PointCount())
          Selection().ActiveIndex = FActiveDrawable->PointCount() - 1;
      }
      FGestureDepth = 0;
      EndUpdate();
      DropDragCache();
      state = esIdle;
    } else if (state == esRubberBand) {
      if (Selection().Moved && HandleAllocated()) Selection().DrawRubberBand();
      bool changed = false;
      if (Selection().CanSelect()) {
        // Without Ctrl the selection is cleared first; `changed` gathers whether anything changed.
        if (!SelectionToggle(shift)) changed = Selection().Clear();
        const TDoublePoint a = Selection().Anchor, b = Selection().Moving;
        // A dragged band selects each top-level drawable lying inside it. Select is called before
        // `|| changed`, so it runs for every drawable and is never skipped.
        if (!FActiveDrawable || !(a == b)) {
          const TDoubleRect band{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
          for (TDrawable* d : std::vector<TDrawable*>(FDrawables))
            if (d && d->InsideRect(band)) changed = Selection().Select(d, false) || changed;
        } else {
          changed = Selection().Select(FActiveDrawable, true) || changed;
        }
        if (changed) Selection().Refresh();
      }
      state = esIdle;
      Redraw();
    }
  } else if (tool == gtZoom) {
    const TDoublePoint a = Selection().Anchor, b = Selection().Moving;
    // The corners are put in order so that a drag in any direction gives the same rectangle.
    SetViewRect({std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)}, true);
    DropDragCache();
    Redraw();
    if (OnToolDone) OnToolDone(*this);
  }
  Selection().Moved = false;
}

// ---- Keys.

void TGraphControl::KeyDown(uint16_t& key, TShiftState shift) {
  TRedrawBatch batch(*this);
  auto* form = dynamic_cast<TForm*>(ParentForm());
  // Keys act only when this control is its form's active control, or when it has no form; the base
  // handler always runs.
  if (!form || form->ActiveControl() == this) {
    switch (key) {
      case VK_ESCAPE:
        FinishEditing();
        // Esc keeps the selection when a drawable is still active after FinishEditing.
        if (!FActiveDrawable && FSelection) FSelection->Clear();
        Redraw();
        if (!FActiveDrawable && FSelection) FSelection->Refresh();
        if (OnToolDone) OnToolDone(*this);
        break;
      case VK_DELETE:
        DeleteSelection();
        break;
      case VK_LEFT:
      case VK_RIGHT:
      case VK_UP:
      case VK_DOWN: {
        // One grid step with the grid on, else one pixel.
        const double stepX = FView.Grid ? FView.GridX : FView.Sx();
        const double stepY = FView.Grid ? FView.GridY : FView.Sy();
        const double dx = key == VK_LEFT ? -stepX : key == VK_RIGHT ? stepX : 0;
        // World Y grows upwards here, so Up adds stepY. With the grid off and Sy() at 0.5, Down
        // moves the selection by -0.5.
        const double dy = key == VK_DOWN ? -stepY : key == VK_UP ? stepY : 0;
        MoveSelectionByKey(dx, dy);
        break;
      }
    }
  }
  TCustomControl::KeyDown(key, shift);
}

void TGraphControl::DeleteSelection() {
  // Nothing is deleted while a drawable is being created.
  if (Selection().List.empty() || FCreating) return;
  BeginUpdate(TranslateText("Usuń"_cp), true);
  // The list is copied because RemoveDrawable takes each drawable out of the selection. Only
  // top-level drawables are removed, all in one step of the history.
  for (TDrawable* d : std::vector<TDrawable*>(Selection().List))
    if (d && Holds(FDrawables, d)) RemoveDrawable(*d);
  EndUpdate();
  Selection().Refresh();
  Redraw();
}

void TGraphControl::MoveSelectionByKey(double dx, double dy) {
  // Arrow moves act only when nothing is in progress; FinishEditing closes any update left open
  // first.
  if (Selection().List.empty() || FCreating || Selection().EditState != esIdle) return;
  FinishEditing();
  Selection().MoveSelection(true, dx, dy);
}

// ---- Status.

void TGraphControl::UpdateStatus() {
  // The whole status is computed only for the handler, and nothing happens without one.
  if (!OnStatusChange) return;
  TDoubleRect bounds;
  TDrawable* single = nullptr;
  bool any = false;
  // While creating, the status describes the drawable being made rather than the selection.
  if (FCreating && FActiveDrawable) {
    FActiveDrawable->GetBounds(true, bounds);
    single = FActiveDrawable;
    any = true;
  } else if (!Selection().List.empty()) {
    Selection().Bounds(true, bounds);
    if (Selection().List.size() == 1) single = Selection().List.front();
    any = true;
  }
  if (any) {
    // Sizes are rounded half away from zero, so 2.5 shows as 3. With nothing selected, the last
    // status text stays as it was.
    std::string text = TranslateText("Wymiary obrazu zaznaczenia: "_cp) + IntToText(RoundHalfAway(bounds.Width())) +
                       " ; " + IntToText(RoundHalfAway(bounds.Height()));
    if (single) {
      // A group stands for the first rectangle, else ellipse, inside it.
      TDrawable* shape = single;
      // For a group, the collected drawables are searched for the first rectangle and then for the
      // first ellipse; the group itself is skipped.
      if (dynamic_cast<TDrawableContainer*>(single)) {
        std::vector<TDrawable*> all;
        single->CollectByClass(nullptr, all);
        shape = nullptr;
        for (TDrawable* d : all)
          if (d != single && dynamic_cast<TRectangle*>(d)) {
            shape = d;
            break;
          }
        if (!shape)
          for (TDrawable* d : all)
            if (d != single && dynamic_cast<TEllipse*>(d)) {
              shape = d;
              break;
            }
      }
      // Rectangles and rich texts show the side lengths from point 0 to 1 and from point 1 to 2;
      // ellipses show the distances from 0 to 2 and from 1 to 3.
      if (shape && shape->PointCount() >= 3 &&
          (dynamic_cast<TRectangle*>(shape) || shape->ClassName() == "TDRichText")) {
        text += TranslateText("  |  Wymiary prostokąta: "_cp) + Length(Distance(shape->GetPoint(0), shape->GetPoint(1))) +
                " ; " + Length(Distance(shape->GetPoint(1), shape->GetPoint(2)));
      } else if (shape && shape->PointCount() >= 4 && dynamic_cast<TEllipse*>(shape)) {
        text += TranslateText("  |  Wymiary elipsy: "_cp) + Length(Distance(shape->GetPoint(0), shape->GetPoint(2))) +
                " ; " + Length(Distance(shape->GetPoint(1), shape->GetPoint(3)));
      } else if (shape && shape->PointCount() >= 2) {
        // Any other shape with at least two points shows its last segment; a two-point line shows
        // the distance from point 0 to point 1.
        const int last = shape->PointCount() - 1;
        text += TranslateText("  |  Długość ostatniego odcinka: "_cp) +
                Length(Distance(shape->GetPoint(last - 1), shape->GetPoint(last)));
      }
    }
    FStatusText = text;
  }
  OnStatusChange(*this);
}
