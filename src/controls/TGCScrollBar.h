// The toolkit's scroll bar: a floating-point range (Max, PageSize) and
// position (whole numbers, clamped to 0..Max), a back and a forward arrow
// button at the two ends, and a thumb whose length shows the page's share
// of the content. The thumb is dragged with the mouse; a press on the track
// beside it jumps the thumb's start there.
#pragma once

#include "TGCBorderControl.h"

class TGCArrowButton;
class TGCScrollBar;
class TRectangle;

enum class TScrollBarKind { sbHorizontal, sbVertical };

// Sender, Delta (new position - old position).
using TGCScrollBarChangeEvent = TEvent<TGCScrollBar*, double>;

class TGCScrollBar : public TGCBorderControl {
public:
  explicit TGCScrollBar(TComponent* owner);
  ~TGCScrollBar() override;
  VELTRIM_CLASS_INFO_DECL()

  // Vertical: 15 pixels wide, the left edge, arrows up and down;
  // horizontal: 15 pixels high, the top edge, arrows left and right.
  TScrollBarKind Kind() const { return FKind; }
  void SetKind(TScrollBarKind kind);
  double Max() const { return FMax; }
  // Negative values become 0.
  void SetMax(double value);
  double PageSize() const { return FPageSize; }
  // Values below 1 become 1.
  void SetPageSize(double value);
  double Position() const { return FPosition; }
  // Rounded to a whole number and clamped to 0..Max; a different position
  // fires OnChange (not while loading).
  void SetPosition(double value);

  TGCArrowButton& BackButton() { return *FBack; }
  TGCArrowButton& ForwardButton() { return *FForward; }
  TRectangle& Thumb() { return *FThumb; }
  // The thumb's length and its offset along the free track.
  double ThumbLength() const;
  double ThumbOffset() const;
  // The length along the track: Height (vertical) or Width.
  int TrackLength() const;

  // A bar that is no child control of its owner (a panel's) shows its window
  // inside this window.
  void SetParentWindow(HWND window) { FParentWindow = window; }
  HWND ParentWindow() const { return FParentWindow; }

  // The bar or one of its arrow buttons has the focus.
  bool HasFocus() const override;
  void BuildDrawables() override;
  void WndProc(TMessage& message) override;
  // The wheel over a panel's bar scrolls that panel.
  bool MouseWheelStep(bool down, bool underPointer) override;

  TGCScrollBarChangeEvent OnChange;

protected:
  void CreateParams(TCreateParams& params) override;

private:
  void UpdateThumb();
  void DragTo(int alongTrack);

  TScrollBarKind FKind = TScrollBarKind::sbVertical;
  double FMax = 0;
  double FPageSize = 1;
  double FPosition = 0;
  TGCArrowButton* FBack = nullptr;
  TGCArrowButton* FForward = nullptr;
  int FGrabOffset = 0;
  TRectangle* FThumb = nullptr;
  HWND FParentWindow = nullptr;
};
