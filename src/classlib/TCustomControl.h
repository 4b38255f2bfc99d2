// A windowed control that paints itself: Paint draws on Canvas, which holds
// the paint device context during WM_PAINT (the one given in wParam when
// the control is painted into another context by PaintTo).
#pragma once

#include "TCanvas.h"
#include "TWinControl.h"

class TCustomControl : public TWinControl {
public:
  explicit TCustomControl(TComponent* owner);
  ~TCustomControl() override;
  VELTRIM_CLASS_INFO_DECL()

  // The control's canvas: the paint context during Paint, otherwise the
  // window's context, taken on first use and given back after the message.
  TCanvas& Canvas() { return *FCanvas; }
  void WndProc(TMessage& message) override;

  TEvent<TObject*> OnPaint;

protected:
  virtual void Paint() { OnPaint(this); }
  void PaintWindow(HDC dc);

private:
  std::unique_ptr<TCanvas> FCanvas;
};
