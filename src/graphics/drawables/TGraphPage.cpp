/*
 * Sizes a page rectangle from a named paper format and keeps eight picture decorations around it.
 * The decorations are TDBitmap objects created in the constructor and joined to the page as
 * members, listed in FDecorations and deleted by the destructor. Every size change goes through
 * SetPaperSize, which then calls PlaceDecorations; drawing, moving and cache release also pass on
 * to the decorations. Store and Load keep the orientation, the name, four paper values and, when
 * DecorationsStored is set, the decorations, and a load with decorations replaces the ones the
 * constructor made.
 */
#include "TGraphPage.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "common/Numbers.h"
#include "common/Translation.h"
#include "core/Cp1250.h"
#include "graphics/ProductLibraries.h"
#include "odb/TODB.h"

// The name is compared without regard to case, so "a4" also gives 794 by 1123; the result is
// always portrait and callers swap for landscape.
bool PaperSizePixels(const std::u16string& name, const std::array<int32_t, 4>& values, int32_t& width,
                     int32_t& height) {
  if (PdfPageWidthHeight(name, values.data(), width, height)) return true;
  // Without the library: the common formats at 96 pixels per inch.
  static const struct {
    const char16_t* Name;
    int32_t Width, Height;
  } sizes[] = {
      {u"A3", 1123, 1587}, {u"A4", 794, 1123}, {u"A5", 559, 794}, {u"Letter", 816, 1056}, {u"Legal", 816, 1344},
  };
  for (const auto& size : sizes)
    if (CompareTextIgnoringCase(name, std::u16string(size.Name)) == 0) {
      width = size.Width;
      height = size.Height;
      return true;
    }
  return false;
}

// No outline pen and no fill; one empty picture is made for each decoration slot.
TGraphPage::TGraphPage() {
  SetPenWidth(0);
  SetFillColor(DrawableNoColour);
  for (int i = 0; i < DecorationCount; ++i) (new TDBitmap)->SetGroup(this);
}

TGraphPage::~TGraphPage() {
  std::vector<TDrawable*> decorations;
  // FDecorations is emptied before the deletions, so nothing reached while a decoration is deleted
  // finds the page still listing freed objects.
  std::swap(decorations, FDecorations);
  for (TDrawable* decoration : decorations) delete decoration;
}

void TGraphPage::SetPaperSize(const std::u16string& name) {
  TDrawableHost* recorder = BeginChange();
  Assign(recorder, FPaperSize, name);
  int32_t width = 0, height = 0;
  // Only a five-point frame is resized: points 1 to 3 are set from point 0, and the page grows
  // downward because world y grows upward. Example: A4 landscape at p0 (0,0) gives width 1123,
  // height 794 and point 2 at (1123,-794).
  if (PointCount() == 5 && PaperSizePixels(name, PaperValues, width, height)) {
    if (!FPortrait) std::swap(width, height);
    const TDoublePoint p0 = GetPoint(0);
    SetPointX(recorder, 1, p0.X + width);
    SetPointY(recorder, 1, p0.Y);
    SetPointX(recorder, 2, p0.X + width);
    SetPointY(recorder, 2, p0.Y - height);
    SetPointX(recorder, 3, p0.X);
    SetPointY(recorder, 3, p0.Y - height);
  }
  PlaceDecorations();
  EndChange(recorder);
}

void TGraphPage::SetPortrait(bool value) {
  // An unchanged orientation returns early; otherwise the current name is applied again so the
  // frame takes the swapped size.
  if (value == FPortrait) return;
  TDrawableHost* recorder = BeginChange();
  Assign(recorder, FPortrait, value);
  SetPaperSize(FPaperSize);
  EndChange(recorder);
}

void TGraphPage::PlaceDecorations() {
  // Nothing is placed before the frame has three points or while the decoration list is
  // incomplete.
  if (PointCount() < 3 || FDecorations.size() != DecorationCount) return;
  const double x0 = GetPoint(0).X, y0 = GetPoint(0).Y, x1 = GetPoint(2).X, y1 = GetPoint(2).Y;
  // The size of a decoration: its picture's pixels, or its frame as it is.
  const auto size = [&](int i) {
    TDBitmap& d = Decoration(i);
    if (d.PictureKind() == PictureKindRaster)
      if (const TPngObject* picture = d.Picture()) return std::pair<double, double>(picture->Width(), picture->Height());
    const TDoubleRect f = d.UnrotatedFrame();
    return std::pair<double, double>(std::abs(f.X1 - f.X0), std::abs(f.Y0 - f.Y1));
  };
  const auto place = [&](int i, double left, double top, double right, double bottom) {
    Decoration(i).SetFrame(left, top, right, bottom);
  };
  // Each decoration lies outside the frame, with y0 its top edge. Example: frame (0,0) to
  // (100,-50) and a 10 by 10 top-left picture: left -10, top 10, right 0, bottom 0.
  auto [w, h] = size(TopLeft);
  place(TopLeft, x0 - w, y0 + h, x0, y0);
  std::tie(w, h) = size(Top);
  place(Top, x0, y0 + h, x1, y0);
  std::tie(w, h) = size(TopRight);
  place(TopRight, x1, y0 + h, x1 + w, y0);
  std::tie(w, h) = size(Right);
  place(Right, x1, y0, x1 + w, y1);
  std::tie(w, h) = size(BottomRight);
  place(BottomRight, x1, y1, x1 + w, y1 - h);
  std::tie(w, h) = size(Bottom);
  place(Bottom, x0, y1, x1, y1 - h);
  std::tie(w, h) = size(BottomLeft);
  place(BottomLeft, x0 - w, y1, x0, y1 - h);
  std::tie(w, h) = size(Left);
  place(Left, x0 - w, y0, x0, y1);
}

void TGraphPage::Draw(TLayout& layout, bool withShadow) {
  if (!Printing)
    for (TDrawable* decoration : FDecorations) decoration->Draw(layout, false);
  TEdgedable::Draw(layout, withShadow);
}

void TGraphPage::MoveBy(double dx, double dy) {
  // The frame and the decorations move inside one change.
  TDrawableHost* recorder = BeginChange();
  TRectangle::MoveBy(dx, dy);
  for (TDrawable* decoration : FDecorations) decoration->MoveBy(dx, dy);
  EndChange(recorder);
}

void TGraphPage::ReleaseCaches() {
  for (TDrawable* decoration : FDecorations) decoration->ReleaseCaches();
  TRectangle::ReleaseCaches();
}

int TGraphPage::PropertyCount() const { return 3; }

void TGraphPage::GetProperty(int index, std::u16string& name, int& kind, std::u16string& value) {
  switch (index) {
    case 0:
      name = PropertyText(TranslateText("rozmiar"));
      kind = 19;
      value = FPaperSize;
      break;
    case 1:
      name = PropertyText(TranslateText("orientacja"));
      kind = 20;
      value = PropertyText(TranslateText(FPortrait ? "pionowa" : "pozioma"));
      break;
    // The third property shown is the base class's property 3.
    case 2: TDrawable::GetProperty(3, name, kind, value); break;
    default: break;
  }
}

void TGraphPage::SetProperty(int index, const std::u16string& value) {
  switch (index) {
    case 0: SetPaperSize(value); break;
    case 1: {
      // The stored word or its translation both mean portrait; any other text means landscape.
      const std::string text = PropertyValueText(value);
      SetPortrait(text == "pionowa" || text == TranslateText("pionowa"));
      break;
    }
    case 2: TDrawable::SetProperty(3, value); break;
    default: break;
  }
}

// The order written here is the order Load reads.
void TGraphPage::Store(TODB& odb) {
  TRectangle::Store(odb);
  odb.WriteBoolean(FPortrait);
  odb.WriteWideString(FPaperSize);
  for (int32_t value : PaperValues) odb.WriteInteger(value);
  odb.WriteBoolean(DecorationsStored);
  if (DecorationsStored)
    for (TDrawable* decoration : FDecorations) odb.WriteObject(decoration);
}

void TGraphPage::Load(TODB& odb, int classVersion) {
  TRectangle::Load(odb, classVersion);
  // Older pages drop their outline pen as new pages do.
  if (classVersion < 68) SetPenWidth(0);
  FPortrait = odb.ReadBoolean();
  // Before version 63 the name was a narrow string, converted here.
  FPaperSize = classVersion < 63 ? PropertyText(odb.ReadString()) : odb.ReadWideString();
  for (int32_t& value : PaperValues) value = odb.ReadInteger();
  // Before version 19 no decorations were stored.
  DecorationsStored = classVersion >= 19 && odb.ReadBoolean();
  if (DecorationsStored) {
    std::vector<TDBitmap*> read;
    for (int i = 0; i < DecorationCount; ++i) {
      TSerializeable* object = odb.ReadObject();
      auto* decoration = dynamic_cast<TDBitmap*>(object);
      // A decoration is a picture that nobody holds yet, read once.
      if (!decoration || dynamic_cast<TDrawableShadow*>(object) || !TDrawableReadSession::Unclaimed(decoration) ||
          std::find(read.begin(), read.end(), decoration) != read.end())
        RejectObject(odb, object);
      read.push_back(decoration);
    }
    // The read decorations take the place of the ones the constructor made, which are deleted
    // first.
    std::vector<TDrawable*> old;
    std::swap(old, FDecorations);
    for (TDrawable* decoration : old) delete decoration;
    for (TDBitmap* decoration : read) decoration->SetGroup(this);
  }
  // Pages before version 20 get a white fill.
  if (classVersion < 20) SetFillColor(0xFFFFFF);
}
