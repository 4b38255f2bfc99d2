// The selection and editing state of a graph control: the selected
// drawables (not owned), the grabbed drawable with its active point and the
// segment next to it, the rubber band, and the transforms of the whole
// selection as one captioned update of the control. Finding a point under
// the pointer and painting the rubber band and the grips belong to the
// control, which this part leaves to it. Needs no system call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "TDrawableHost.h"

class TCanvas;
class TDrawable;
class TLayout;

// What the selection asks of its control beyond a drawable's host: the
// captioned updates of its transforms, the connectors' new routes, painting
// again, and the notices that follow a changed selection.
class TSelectionHost : public TDrawableHost {
public:
  // An update of the undo history under a caption (already translated).
  virtual void BeginUpdate(const std::string& caption) = 0;
  virtual void EndUpdate() = 0;
  // Connectors follow the drawables they join.
  virtual void RerouteConnectors() = 0;
  virtual void Redraw() = 0;
  // Closes the rich-text editor when one is open.
  virtual void CloseTextEditor() = 0;
  // The control's OnPointGrabbed and its status line.
  virtual void PointGrabbed() = 0;
  virtual void UpdateStatus() = 0;
  // The control's own window canvas (the view is the host's ViewLayout).
  virtual TCanvas& ControlCanvas() = 0;
};

class TSelection {
public:
  explicit TSelection(TSelectionHost* control) : Control(control) {}

  TSelectionHost* Control;
  // The rubber band: the corner where it started and the moving one.
  TDoublePoint Anchor{}, Moving{};
  TDoublePoint Press{};
  bool Moved = false;
  TDrawable* SegmentDrawable = nullptr;
  TDrawable* Grabbed = nullptr;
  // The editing state of the control (10 to 17).
  int EditState = 10;
  int SegmentIndex = -1, ActiveIndex = -1;
  std::vector<TDrawable*> List;
  // Asked with allow preset to true; no handler allows.
  std::function<void(bool& allow)> OnCanTransform, OnCanMove, OnCanSelect;
  std::function<void()> OnChange;

  // Adds the drawable (and tells it) when it is not selected; with toggle,
  // removes it when it is. Whether the list changed.
  bool Select(TDrawable* drawable, bool toggle);
  // Whether it was selected; the grab and the active point go with it.
  bool Deselect(TDrawable* drawable);
  // Whether anything was selected; the grab and the active point go too.
  bool Clear();
  // Selects every top-level drawable of the control whose bounds lie
  // inside the rectangle, when selecting is allowed.
  bool SelectInside(const TDoubleRect& rect);
  // The grip of a selected drawable at (x, y) becomes the active point (on a
  // closed outline the indexes wrap at the closing point, so that the last
  // and the first point make a segment); a neighbour of the point active
  // before becomes the segment's other point. None leaves the grab as it is.
  TDrawable* GrabPoint(double x, double y);

  // The union of the bounds of the selected drawables; the centre of the
  // plain bounds.
  void Bounds(bool full, TDoubleRect& rect) const;
  TDoublePoint Centre() const;

  // The transforms of every selected drawable, each as one update of the
  // control when asked to open one. The first top-level drawable is not
  // moved, turned or scaled when it is a page; scaling takes top-level
  // drawables only.
  void MoveSelection(bool openUpdate, double dx, double dy);
  void RotateSelection(TDoublePoint centre, TDoublePoint to, bool openUpdate, TDoublePoint from);
  void ScaleSelection(TDoublePoint anchor, TDoublePoint to, bool openUpdate, TDoublePoint from);

  // After a change: point indexes beyond the grabbed drawable are dropped,
  // the control and the OnChange handler are told.
  void Refresh();

  bool CanSelect() const { return Ask(OnCanSelect); }
  bool CanTransform() const { return Ask(OnCanTransform); }
  bool CanMove() const { return Ask(OnCanMove); }
  // The grabbed drawable is a polyline or a free shape, and its active and
  // segment points are neighbours on it, neither a curve's control point.
  bool SegmentSelected() const;

  // The rubber band on the control's canvas, dashed in XOR: drawn twice it
  // is gone.
  void DrawRubberBand();
  // The grips of the selected drawables into the view, the active point
  // filled and, with a segment selected, its other point too.
  void DrawSelection();

private:
  static bool Ask(const std::function<void(bool&)>& handler);
  bool IsProtectedPage(TDrawable* drawable) const;
  // Calls the transform on every selected drawable that `take` accepts,
  // opening the captioned update before the first when asked; whether one
  // was opened.
  bool Transform(bool openUpdate, const std::string& caption, const std::function<bool(TDrawable&)>& take,
                 const std::function<void(TDrawable&)>& transform);
  // After an update that Transform opened: connectors, the update's end,
  // painting and Refresh.
  void CloseUpdate(bool opened);
};
