// The four distances of a control's margins (used by alignment when
// AlignWithMargins is set, default 3) or of a container's padding (TPadding,
// default 0).
#pragma once

#include "TClassInfo.h"
#include "TEvent.h"
#include "TObject.h"

class TMargins : public TPersistent {
public:
  // FDefault keeps the value the sides started with, which DefaultValue reports; no setter changes
  // it.
  explicit TMargins(int initial = 3) : FLeft(initial), FTop(initial), FRight(initial), FBottom(initial), FDefault(initial) {}
  VELTRIM_CLASS_INFO_DECL()
  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Right() const { return FRight; }
  int Bottom() const { return FBottom; }
  int DefaultValue() const { return FDefault; }
  void SetLeft(int v) { Change(FLeft, v); }
  void SetTop(int v) { Change(FTop, v); }
  void SetRight(int v) { Change(FRight, v); }
  void SetBottom(int v) { Change(FBottom, v); }
  // Raises OnChange exactly once for all four sides, even when no side differs.
  void SetBounds(int left, int top, int right, int bottom) {
    FLeft = left;
    FTop = top;
    FRight = right;
    FBottom = bottom;
    OnChange(this);
  }
  // A source that is not a TMargins goes to TPersistent::Assign. FDefault is not copied, so a
  // TPadding keeps its default of 0.
  void Assign(const TPersistent& source) override {
    auto* m = dynamic_cast<const TMargins*>(&source);
    if (!m) return TPersistent::Assign(source);
    SetBounds(m->FLeft, m->FTop, m->FRight, m->FBottom);
  }
  TNotifyEvent OnChange;

private:
  // An equal value raises no event.
  void Change(int& field, int value) {
    if (field == value) return;
    field = value;
    OnChange(this);
  }
  int FLeft, FTop, FRight, FBottom, FDefault;
};

class TPadding : public TMargins {
public:
  TPadding() : TMargins(0) {}
  VELTRIM_CLASS_INFO_DECL()
};
