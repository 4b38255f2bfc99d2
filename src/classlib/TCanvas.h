// A drawing surface over a device context, with the font, pen and brush
// selected into it whenever they change. The device context is borrowed
// (SetHandle) or made on demand by a subclass (CreateHandle).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "TBrush.h"
#include "TFont.h"
#include "TPen.h"
#include "core/Geometry.h"

class TCanvas : public TPersistent {
public:
  TCanvas();
  ~TCanvas() override;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // The device context; a subclass makes one on demand.
  HDC Handle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  // Borrows a device context (none to let go); the previous objects of the
  // context are put back first.
  void SetHandle(HDC dc);

  TFont& Font() { return FFont; }
  TPen& Pen() { return FPen; }
  TBrush& Brush() { return FBrush; }

  TPoint PenPos();
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Rectangle(const TRect& rect);
  void Rectangle(int x1, int y1, int x2, int y2) { Rectangle(TRect{x1, y1, x2, y2}); }
  void RoundRect(const TRect& rect, int cx, int cy);
  void Ellipse(const TRect& rect);
  void Polygon(const std::vector<TPoint>& points);
  void Polyline(const std::vector<TPoint>& points);
  void FillRect(const TRect& rect);
  void FrameRect(const TRect& rect);
  // Text in code page 1250 or UTF-16, drawn with the font's colour; the
  // background is filled with the brush unless the brush is clear.
  void TextOut(int x, int y, const std::string& text);
  void TextOut(int x, int y, const std::u16string& text);
  void TextRect(const TRect& rect, int x, int y, const std::u16string& text);
  TSize TextExtent(const std::u16string& text);
  TSize TextExtent(const std::string& text);
  int TextWidth(const std::string& text) { return TextExtent(text).Width; }
  int TextHeight(const std::string& text) { return TextExtent(text).Height; }
  void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
  TColor Pixel(int x, int y);
  void SetPixel(int x, int y, TColor color);
  TRect ClipRect();
  // Selects the current font, pen and brush again (after a change of the
  // context's state by code that used the handle directly).
  void Refresh();

  TNotifyEvent OnChange;

protected:
  virtual void CreateHandle() {}
  // Lets go of the context: the original objects are put back.
  void DeselectHandles();

private:
  void SelectFont();
  void SelectPen();
  void SelectBrush();
  void Require();

  HDC FHandle = nullptr;
  TFont FFont;
  TPen FPen;
  TBrush FBrush;
  HGDIOBJ FOldFont = nullptr, FOldPen = nullptr, FOldBrush = nullptr;
};
