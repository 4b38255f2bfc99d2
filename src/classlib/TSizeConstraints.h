// Size limits of a control; 0 means no limit.
#pragma once

#include "TClassInfo.h"
#include "TEvent.h"
#include "TObject.h"

class TSizeConstraints : public TPersistent {
public:
  VELTRIM_CLASS_INFO_DECL()
  int MinWidth() const { return FMinWidth; }
  int MinHeight() const { return FMinHeight; }
  int MaxWidth() const { return FMaxWidth; }
  int MaxHeight() const { return FMaxHeight; }
  void SetMinWidth(int v) { Change(FMinWidth, v); }
  void SetMinHeight(int v) { Change(FMinHeight, v); }
  void SetMaxWidth(int v) { Change(FMaxWidth, v); }
  void SetMaxHeight(int v) { Change(FMaxHeight, v); }
  // The width and height limited by the constraints.
  void Apply(int& width, int& height) const {
    // Max is applied before min, so a min above the max wins: MinWidth 200, MaxWidth 100 and width
    // 150 give 100, then 200.
    if (FMaxWidth > 0 && width > FMaxWidth) width = FMaxWidth;
    if (FMinWidth > 0 && width < FMinWidth) width = FMinWidth;
    if (FMaxHeight > 0 && height > FMaxHeight) height = FMaxHeight;
    if (FMinHeight > 0 && height < FMinHeight) height = FMinHeight;
  }
  TNotifyEvent OnChange;

private:
  void Change(int& field, int value) {
    // Negative values are stored as 0, no limit; OnChange fires only when the stored value
    // changes, so setting -5 on a field holding 0 fires nothing.
    if (value < 0) value = 0;
    if (field == value) return;
    field = value;
    OnChange(this);
  }
  int FMinWidth = 0, FMinHeight = 0, FMaxWidth = 0, FMaxHeight = 0;
};
