/*
 * Implements the canvas's drawing calls over a device context that is either borrowed through
 * SetHandle or made by a subclass's CreateHandle, always reached through Handle(), which throws
 * when no context can be had. While a context is present, a change to the font, pen or brush
 * selects that object again at once through its OnChange hook. The first object each selection
 * displaces is kept, so DeselectHandles can put it back before the context is let go. Each call
 * that draws fires the canvas's OnChange afterwards; MoveTo and queries such as PenPos,
 * TextExtent, Pixel and ClipRect do not.
 */
#include "TCanvas.h"

#include "core/Exception.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"

// The hooks select again only while a context exists; a change made without one waits for Refresh,
// which SetHandle runs when a context arrives.
TCanvas::TCanvas() {
  FFont.OnChange = [this](TObject*) { if (FHandle) SelectFont(); };
  FPen.OnChange = [this](TObject*) { if (FHandle) SelectPen(); };
  FBrush.OnChange = [this](TObject*) { if (FHandle) SelectBrush(); };
}

// Restores the context's original objects so the context does not keep the canvas's own font, pen
// and brush selected after the canvas is gone.
TCanvas::~TCanvas() { DeselectHandles(); }

HDC TCanvas::Handle() {
  Require();
  return FHandle;
}

// The base CreateHandle does nothing, so a plain canvas with no borrowed context throws here on
// any drawing call or query.
void TCanvas::Require() {
  if (!FHandle) CreateHandle();
  if (!FHandle) throw Exception("Canvas does not allow drawing");
}

void TCanvas::SetHandle(HDC dc) {
  // Passing the current context again keeps its selection and its saved originals, which a release
  // and a new select would otherwise disturb.
  if (dc == FHandle) return;
  DeselectHandles();
  FHandle = dc;
  if (FHandle) Refresh();
}

void TCanvas::DeselectHandles() {
  if (!FHandle) return;
  if (FOldFont) SelectObject(FHandle, FOldFont);
  if (FOldPen) SelectObject(FHandle, FOldPen);
  if (FOldBrush) SelectObject(FHandle, FOldBrush);
  // Clearing the saved originals lets the next context record its own.
  FOldFont = FOldPen = FOldBrush = nullptr;
  FHandle = nullptr;
}

void TCanvas::Refresh() {
  SelectFont();
  SelectPen();
  SelectBrush();
}

void TCanvas::SelectFont() {
  HGDIOBJ old = SelectObject(FHandle, FFont.Handle());
  // Only the first displaced object is kept: later selections displace the canvas's own earlier
  // font, which must not be restored on release.
  if (!FOldFont) FOldFont = old;
  SetTextColor(FHandle, ColorToRGB(FFont.Color()));
}

void TCanvas::SelectPen() {
  HGDIOBJ old = SelectObject(FHandle, FPen.Handle());
  if (!FOldPen) FOldPen = old;
  // Indexed by the pen mode's ordinal, so these entries must stay in the order of the pen mode
  // enumeration.
  static const int rops[] = {R2_BLACK,      R2_WHITE,      R2_NOP,        R2_NOT,      R2_COPYPEN,  R2_NOTCOPYPEN,
                             R2_MERGEPENNOT, R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN, R2_NOTMERGEPEN,
                             R2_MASKPEN,    R2_NOTMASKPEN, R2_XORPEN,     R2_NOTXORPEN};
  SetROP2(FHandle, rops[static_cast<int>(FPen.Mode())]);
}

void TCanvas::SelectBrush() {
  HGDIOBJ old = SelectObject(FHandle, FBrush.Handle());
  if (!FOldBrush) FOldBrush = old;
  // The brush colour becomes the background colour that opaque text uses; a clear brush leaves
  // text backgrounds unpainted.
  SetBkColor(FHandle, ColorToRGB(FBrush.Color()));
  SetBkMode(FHandle, FBrush.Style() == TBrushStyle::bsClear ? TRANSPARENT : OPAQUE);
}

TPoint TCanvas::PenPos() {
  POINT p;
  GetCurrentPositionEx(Handle(), &p);
  return {p.x, p.y};
}

void TCanvas::MoveTo(int x, int y) { MoveToEx(Handle(), x, y, nullptr); }
void TCanvas::LineTo(int x, int y) {
  ::LineTo(Handle(), x, y);
  OnChange(this);
}
void TCanvas::Rectangle(const TRect& r) {
  ::Rectangle(Handle(), r.Left, r.Top, r.Right, r.Bottom);
  OnChange(this);
}
void TCanvas::RoundRect(const TRect& r, int cx, int cy) {
  ::RoundRect(Handle(), r.Left, r.Top, r.Right, r.Bottom, cx, cy);
  OnChange(this);
}
void TCanvas::Ellipse(const TRect& r) {
  ::Ellipse(Handle(), r.Left, r.Top, r.Right, r.Bottom);
  OnChange(this);
}

namespace {
// GDI takes a contiguous array of POINT, so the TPoint values are copied into one.
std::vector<POINT> ToPoints(const std::vector<TPoint>& points) {
  std::vector<POINT> result;
  result.reserve(points.size());
  for (const TPoint& p : points) result.push_back({p.X, p.Y});
  return result;
}
}  // namespace

void TCanvas::Polygon(const std::vector<TPoint>& points) {
  auto p = ToPoints(points);
  ::Polygon(Handle(), p.data(), static_cast<int>(p.size()));
  OnChange(this);
}
void TCanvas::Polyline(const std::vector<TPoint>& points) {
  auto p = ToPoints(points);
  ::Polyline(Handle(), p.data(), static_cast<int>(p.size()));
  OnChange(this);
}
void TCanvas::FillRect(const TRect& r) {
  RECT rect{r.Left, r.Top, r.Right, r.Bottom};
  // A clear brush paints nothing here, yet OnChange still fires.
  if (FBrush.Style() != TBrushStyle::bsClear) ::FillRect(Handle(), &rect, FBrush.Handle());
  OnChange(this);
}
void TCanvas::FrameRect(const TRect& r) {
  RECT rect{r.Left, r.Top, r.Right, r.Bottom};
  ::FrameRect(Handle(), &rect, FBrush.Handle());
  OnChange(this);
}
// Converts with AnsiToWide and draws through the UTF-16 overload, so OnChange fires once, there.
void TCanvas::TextOut(int x, int y, const std::string& text) { TextOut(x, y, AnsiToWide(text)); }
void TCanvas::TextOut(int x, int y, const std::u16string& text) {
  ::TextOutW(Handle(), x, y, W(text), static_cast<int>(text.size()));
  OnChange(this);
}
void TCanvas::TextRect(const TRect& r, int x, int y, const std::u16string& text) {
  RECT rect{r.Left, r.Top, r.Right, r.Bottom};
  // ETO_CLIPPED keeps the text inside the rectangle; ETO_OPAQUE fills the rectangle with the
  // background colour that SelectBrush set from the brush.
  const UINT options = ETO_CLIPPED | (FBrush.Style() != TBrushStyle::bsClear ? ETO_OPAQUE : 0);
  ::ExtTextOutW(Handle(), x, y, options, &rect, W(text), static_cast<UINT>(text.size()), nullptr);
  OnChange(this);
}
TSize TCanvas::TextExtent(const std::u16string& text) {
  SIZE size{};
  GetTextExtentPoint32W(Handle(), W(text), static_cast<int>(text.size()), &size);
  return {size.cx, size.cy};
}
TSize TCanvas::TextExtent(const std::string& text) { return TextExtent(AnsiToWide(text)); }

void TCanvas::CopyRect(const TRect& d, TCanvas& source, const TRect& s) {
  // Handle() must come first: StretchBlt below reads FHandle directly and relies on this call
  // having made the context. COLORONCOLOR drops rows and columns when shrinking instead of
  // blending them.
  SetStretchBltMode(Handle(), COLORONCOLOR);
  StretchBlt(FHandle, d.Left, d.Top, d.Width(), d.Height(), source.Handle(), s.Left, s.Top, s.Width(), s.Height(), SRCCOPY);
  OnChange(this);
}

// GetPixel returns CLR_INVALID outside the clipping region, and that value passes through
// unchanged as a TColor.
TColor TCanvas::Pixel(int x, int y) { return static_cast<TColor>(GetPixel(Handle(), x, y)); }
void TCanvas::SetPixel(int x, int y, TColor color) {
  ::SetPixel(Handle(), x, y, ColorToRGB(color));
  OnChange(this);
}

TRect TCanvas::ClipRect() {
  RECT r{};
  GetClipBox(Handle(), &r);
  return {r.left, r.top, r.right, r.bottom};
}
