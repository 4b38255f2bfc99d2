/*
 * Adds arrowheads and two arrow properties to a polyline, on top of the edged drawable's points
 * and paint. Setting an arrow is one recorded change, which may also give the line a white fill.
 * Drawing paints the line's outline first. Then each end whose kind is LineArrowHead gets a closed
 * four-point path from ArrowHead, filled with the fill colour. The two kinds appear as two extra
 * properties after the base's and are stored as two integers after the base's stored form, start
 * first.
 */
#include "TLine.h"

#include <cmath>

#include "TLayout.h"
#include "common/Numbers.h"
#include "common/Translation.h"
#include "core/Cp1250.h"
#include "odb/TODB.h"

namespace {

constexpr double ArrowLength = 20;
constexpr double ArrowHalfWidth = 7.5;
constexpr uint32_t ArrowDefaultFill = 0xFFFFFF;

}  // namespace

// Between BeginChange and EndChange, the new arrow kind and any fill change made for it form one
// step.
void TLine::SetArrow(int32_t& field, int32_t kind) {
  TDrawableHost* recorder = BeginChange();
  Assign(recorder, field, kind);
  // SetFillColor records within the same step.
  if ((FStartArrow != LineArrowNone || FEndArrow != LineArrowNone) && FillColor() == DrawableNoColour)
    SetFillColor(ArrowDefaultFill);
  EndChange(recorder);
}

void TLine::SetStartArrow(int32_t kind) { SetArrow(FStartArrow, kind); }
void TLine::SetEndArrow(int32_t kind) { SetArrow(FEndArrow, kind); }

std::vector<TDoublePoint> TLine::ArrowHead(bool atEnd) const {
  const std::vector<TDoublePoint>& p = Points();
  // Fewer than two points give no head; Draw returns before asking for one in that case.
  if (p.size() < 2) return {};
  const int n = static_cast<int>(p.size());
  const TDoublePoint tip = atEnd ? p[n - 1] : p[0];
  // The first point that differs from the tip (the far end when none does).
  TDoublePoint towards = atEnd ? p[0] : p[n - 1];
  for (int k = 1; k < n; ++k) {
    const TDoublePoint q = atEnd ? p[n - 1 - k] : p[k];
    if (q.X != tip.X || q.Y != tip.Y) {
      towards = q;
      break;
    }
  }
  // Example: tip (0, 0) and towards (100, 0) give direction (1, 0), base (20, 0) and wings (20,
  // 7.5) and (20, -7.5).
  double dx = towards.X - tip.X, dy = towards.Y - tip.Y;
  const double length = std::hypot(dx, dy);
  if (length > 0) {
    dx /= length;
    dy /= length;
  } else {
    dx = 1;  // no direction at all: a line of one point drawn over itself
    dy = 0;
  }
  const TDoublePoint base{tip.X + ArrowLength * dx, tip.Y + ArrowLength * dy};
  return {tip,
          {base.X - ArrowHalfWidth * dy, base.Y + ArrowHalfWidth * dx},
          {base.X + ArrowHalfWidth * dy, base.Y - ArrowHalfWidth * dx},
          tip};
}

void TLine::Draw(TLayout& layout, bool withShadow) {
  // The shadow is drawn first, without a shadow of its own, so the line lies over it.
  if (withShadow && Shadow()) Shadow()->Draw(layout, false);
  // The flag is true when either end has any arrow kind, even a kind that draws no head below.
  DrawOutline(layout, FStartArrow != LineArrowNone || FEndArrow != LineArrowNone);
  // ArrowHead returns nothing for fewer than two points, while DrawPath is told 4 points, so this
  // return must come first.
  if (PointCount() < 2) return;
  // With every corner sharp and no curve starts, the head is a straight-edged triangle.
  const bool sharp[4] = {true, true, true, true};
  const bool curves[4] = {false, false, false, false};
  for (const bool atEnd : {false, true}) {
    if ((atEnd ? FEndArrow : FStartArrow) != LineArrowHead) continue;
    const std::vector<TDoublePoint> head = ArrowHead(atEnd);
    layout.DrawPath(head.data(), 4, OutlinePaint(0, PenColor(), FillColor(), false, PenWidth()), 0, curves, sharp);
  }
}

// When creation is cancelled, a line of fewer than three points is dropped.
void TLine::DiscardOnCancel(TDrawableHost*, bool& discard) { discard = PointCount() < 3; }

void TLine::PointerDown(TDrawableHost* control, int shift, bool& handled, bool adding, double x, double y) {
  // The containing group sees the press first; a point is added only when the press was handled
  // and the line is being created.
  if (Group()) Group()->ContainerDrawable().PointerDown(control, shift, handled, adding, x, y);
  if (!handled || !adding) return;
  // The new point becomes the host's active point.
  const int last = AddPoint(x, y);
  if (control) control->SetActivePoint(*this, last);
}

int TLine::PropertyCount() const { return TEdgedable::PropertyCount() + 2; }

namespace {

const std::string& ArrowName(int32_t kind) {
  static const std::string none = "Brak", head = "Strzałka"_cp;
  // Any kind other than LineArrowHead shows the name of no arrow.
  return kind == LineArrowHead ? head : none;
}

}  // namespace

void TLine::GetProperty(int index, std::u16string& name, int& kind, std::u16string& value) {
  const int own = TEdgedable::PropertyCount();
  if (index < own) return TEdgedable::GetProperty(index, name, kind, value);
  // Indices past the two arrow entries reach the base shifted back by two.
  if (index > own + 1) return TEdgedable::GetProperty(index - 2, name, kind, value);
  name = PropertyText(TranslateText(index == own ? "początek"_cp : "koniec"_cp));
  kind = 12;
  // The value is the kind as a number, not its name.
  value = PropertyText(IntToText(index == own ? FStartArrow : FEndArrow));
}

void TLine::SetProperty(int index, const std::u16string& value) {
  const int own = TEdgedable::PropertyCount();
  if (index < own) return TEdgedable::SetProperty(index, value);
  if (index > own + 1) return TEdgedable::SetProperty(index - 2, value);
  // The editor offers the kinds by name (in the user's language); a number
  // is taken as the kind itself.
  const std::string text = PropertyValueText(value);
  int32_t arrow = 0;
  // Example: the text "1" matches neither name, so PropertyInteger turns it into LineArrowHead.
  if (text == ArrowName(LineArrowNone) || text == TranslateText(ArrowName(LineArrowNone)))
    arrow = LineArrowNone;
  else if (text == ArrowName(LineArrowHead) || text == TranslateText(ArrowName(LineArrowHead)))
    arrow = LineArrowHead;
  else
    arrow = PropertyInteger(text);
  if (index == own)
    SetStartArrow(arrow);
  else
    SetEndArrow(arrow);
}

void TLine::Store(TODB& odb) {
  TEdgedable::Store(odb);
  odb.WriteInteger(FStartArrow);
  odb.WriteInteger(FEndArrow);
}

void TLine::Load(TODB& odb, int classVersion) {
  TEdgedable::Load(odb, classVersion);
  // These are read in the order Store writes them: start, then end.
  FStartArrow = odb.ReadInteger();
  FEndArrow = odb.ReadInteger();
}
