/*
 * Lays out a formula from its text as a group of pieces. Members 0 and 1 are point anchors marking
 * opposite corners of the laid-out box; the rest are text pieces, nested formulas and fraction-bar
 * lines. Relayout clears everything after the anchors and calls LayoutFormula. That sets the
 * font's lines and hands the text to LayoutSequence, or to LayoutFraction when there is a main
 * fraction bar; both recurse through nested formulas made by AddNested. Setters record changes
 * between BeginChange and EndChange and relay out inside that change, and Store and Load write the
 * text and font after the group's data.
 */
#include "TFormula.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "FormulaParser.h"
#include "TLayout.h"
#include "TLine.h"
#include "TPixPoint.h"
#include "TText.h"
#include "classlib/TCanvas.h"
#include "common/Numbers.h"
#include "common/Win32Text.h"
#include "common/Translation.h"
#include "core/Cp1250.h"
#include "odb/TODB.h"

namespace {

// Deeper levels (groups, scripts and fractions alike) are laid out as plain
// text, whatever the text: the layout recurses once per level.
constexpr int MaxLayoutDepth = 2 * FormulaMaxDepth + 4;

// Partial bounds, so neither a shadow nor the bounds cache takes part.
TDoubleRect BoundsOf(TDrawable& d) {
  TDoubleRect r;
  d.GetBounds(false, r);
  return r;
}

// The ranges are basic Latin, the Latin-1 and Latin Extended letters without × and ÷, Greek and
// basic Cyrillic.
bool IsLetter(char16_t c) {
  // A character whose lower- and upper-case forms differ: the letters of the
  // scripts a formula writes.
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) ||
         (c >= 0x391 && c <= 0x3C9) || (c >= 0x400 && c <= 0x45F);
}
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Used for text laid out plainly past the depth limit.
std::u16string WithoutMarkers(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text)
    if (c != FormulaGroupOpen && c != FormulaGroupClose) out += c;
  return out;
}

}  // namespace

// Every formula, nested ones too, starts with these two anchors at indices 0 and 1; Relayout,
// LayoutFraction, DrawGrips and Ungroup count on them.
TFormula::TFormula() {
  AddMember(new TPixPoint);
  AddMember(new TPixPoint);
}

// ---- Attributes.

void TFormula::CopyFormulaAttributes(const TFormula& from) {
  // Font name and size are copied without a record, and nothing is relaid out; the caller lays out
  // the copy afterwards.
  TDrawableHost* recorder = BeginChange();
  FFontName = from.FFontName;
  FSize = from.FSize;
  SetPenColor(from.PenColor());
  Assign(recorder, FItalic, from.FItalic);
  Assign(recorder, FUnderline, from.FUnderline);
  Assign(recorder, FStrikeOut, from.FStrikeOut);
  Assign(recorder, FWeight, from.FWeight);
  Assign(recorder, FFractionScaling, from.FFractionScaling);
  EndChange(recorder);
}

void TFormula::SetTextFont(const std::u16string& name, int32_t weight, bool strikeOut, bool underline, bool italic,
                           double size) {
  TDrawableHost* recorder = BeginChange();
  Assign(recorder, FFontName, name);
  Assign(recorder, FWeight, weight);
  Assign(recorder, FStrikeOut, strikeOut);
  Assign(recorder, FUnderline, underline);
  Assign(recorder, FItalic, italic);
  Assign(recorder, FSize, size);
  // Laying out inside the same change lets one undo restore the attributes and the pieces
  // together.
  Relayout();
  EndChange(recorder);
}

void TFormula::SetFontSize(double size) { SetTextFont(FFontName, FWeight, FStrikeOut, FUnderline, FItalic, size); }
void TFormula::SetFontName(const std::u16string& name) {
  SetTextFont(name, FWeight, FStrikeOut, FUnderline, FItalic, FSize);
}

void TFormula::SetFormulaText(const std::u16string& text) {
  TDrawableHost* recorder = BeginChange();
  Assign(recorder, FText, text);
  Relayout();
  EndChange(recorder);
}

void TFormula::SetFractionScaling(bool value) {
  TDrawableHost* recorder = BeginChange();
  Assign(recorder, FFractionScaling, value);
  Relayout();
  EndChange(recorder);
}

// ---- Layout.

TText* TFormula::AddText(double size, const std::u16string& text) {
  // Colour and font are set before the text so the piece is measured in the formula's font; empty
  // text is left unset for the caller to fill.
  auto* t = new TText;
  t->SetPenColor(PenColor());
  t->SetTextFont(FFontName, FWeight, FStrikeOut, FUnderline, FItalic, size);
  AddMember(t);
  if (!text.empty()) t->SetText(text);
  return t;
}

TFormula* TFormula::AddNested(bool scripted) {
  auto* g = new TFormula;
  AddMember(g);
  g->CopyFormulaAttributes(*this);
  // A script shrinks to two thirds, 12 becoming 8, unless fraction scaling sizes it by depth
  // instead.
  if (scripted && !FFractionScaling) g->FSize = FSize * 2 / 3;
  return g;
}

void TFormula::Relayout() {
  TDrawableHost* recorder = BeginChange();
  const double angle = RotationAngle();
  // Layout runs in the unrotated frame, and point 0 is remembered so the new pieces can be moved
  // back under it.
  RotateAround(Origin(), -angle);
  const TDoublePoint p = GetPoint(0);
  std::u16string text = RegroupFormula(FText);
  // A blank stands in for empty text so there is always a piece to measure.
  if (text.empty()) text = u" ";
  while (MemberList().size() > 2) RemoveMember(MemberList().back());
  double carry = 0;
  LayoutFormula(text, 0, 0, carry, false);
  TDrawable* anchor0 = MemberList()[0];
  TDrawable* anchor1 = MemberList()[1];
  // The anchors still sit at their old corners and would widen the group's box. Collapsing both
  // onto a corner of the first piece keeps them out of the measurement.
  if (MemberList().size() > 2) {
    const TDoubleRect first = BoundsOf(*MemberList()[2]);
    anchor0->SetPoint(0, {first.X0, first.Y1});
    anchor1->SetPoint(0, {first.X0, first.Y1});
  }
  const TDoubleRect r = BoundsOf(*this);
  // The anchors then mark corners (X0, Y1) and (X1, Y0) of the new box.
  anchor0->SetPoint(0, {r.X0, r.Y1});
  anchor1->SetPoint(0, {r.X1, r.Y0});
  const TDoublePoint now = GetPoint(0);
  MoveBy(p.X - now.X, p.Y - now.Y);
  RotateAround(Origin(), angle);
  EndChange(recorder);
}

void TFormula::LayoutFormula(const std::u16string& text, int depth, int level, double& carry, bool parenthesise) {
  // Each call sets this formula's own mid, bottom and top lines from a probe "A" in the current
  // size; callers place nested formulas by those lines.
  carry = 0;
  double size = FSize;
  // With fraction scaling the size falls with depth: 12 becomes 9 at depth 1 and 6 at depth 2. A
  // zero size is raised to 1.
  if (FFractionScaling && depth > 0) size = FSize / (depth + 1) * 3 / 2;
  if (size == 0) size = 1;
  TText* t0 = AddText(size, u"A");
  const TDoubleRect a = BoundsOf(*t0);
  FMidLine = (a.Y0 + a.Y1) / 2;
  FBottomLine = a.Y0;
  FTopLine = a.Y1;
  // The probe is emptied but kept, because a fraction reuses it for leading blanks or an opening
  // parenthesis.
  t0->SetText(u"");
  if (depth > MaxLayoutDepth || level > MaxLayoutDepth) {
    // Beyond the depth limit: the rest as it reads, markers left out.
    RemoveMember(t0);
    AddText(size, WithoutMarkers(text));
    return;
  }
  const std::u16string s = StripParentheses(text);
  const size_t bar = MainFractionBar(s);
  // Without a main fraction bar, the probe is removed and the unstripped text is laid out as a
  // sequence.
  if (bar == std::u16string::npos) {
    RemoveMember(t0);
    LayoutSequence(text, depth, level, carry, size);
  } else {
    LayoutFraction(s, bar, depth, level, parenthesise, size, t0);
  }
}

void TFormula::LayoutSequence(const std::u16string& text, int depth, int level, double& carry, double size) {
  // x is the running pen position; each flush adds the buffer as one piece at x and moves x to
  // that piece's point 1. The loop flushes after every token, so each run of letters, each run of
  // digits and each other character becomes its own piece.
  double x = 0;
  std::u16string buffer;
  const auto flush = [&] {
    if (buffer.empty()) return;
    TText* t = AddText(size, buffer);
    t->MoveBy(x, 0);
    x = t->GetPoint(1).X;
    buffer.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'^' || c == u'_') {
      flush();
      const bool super = c == u'^';
      // Scripts become nested formulas one depth deeper, laid out from the operand with its
      // markers and outer parentheses stripped.
      TFormula* g = AddNested(true);
      size_t at = i + 1;
      std::u16string operand = TakeOperand(text, at);
      i = at;
      operand = StripParentheses(StripGroupMarkers(operand));
      double own = 0;
      g->LayoutFormula(operand, depth + 1, level + 1, own, false);
      const double width = [&] {
        const TDoubleRect r = BoundsOf(*g);
        return r.X1 - r.X0;
      }();
      if (super) {
        // When text[i - 1] is the radical sign, the superscript is only raised and x stays put.
        if (i >= 1 && text[i - 1] == 0x221A) {
          g->MoveBy(0, FTopLine - 0.6 * g->FMidLine);
        } else {
          // Other superscripts start carry units back so that one following a subscript stands
          // above it; carry is then cleared.
          g->MoveBy(x - carry, FTopLine - 0.6 * g->FMidLine);
          x += std::max(carry, width);
          carry = 0;
        }
      } else {
        // A subscript is lowered 1.2 of its mid line under the bottom line and leaves its width in
        // carry for a following superscript.
        g->MoveBy(x, FBottomLine - 1.2 * g->FMidLine);
        x += width;
        carry = width;
      }
      continue;
    }
    if (c == FormulaGroupOpen) {
      flush();
      TFormula* g = AddNested(false);
      size_t at = i;
      const std::u16string content = TakeOperand(text, at);
      i = at;
      // Parentheses when a script follows the group.
      size_t next = i + 1;
      while (next < text.size() && text[next] == u' ') ++next;
      const bool scripted = next < text.size() && (text[next] == u'^' || text[next] == u'_');
      // A group keeps the depth, so fraction scaling does not shrink it, but it counts as one more
      // level; carry passes through it.
      g->LayoutFormula(content, depth, level + 1, carry, scripted);
      const TDoubleRect r = BoundsOf(*g);
      g->MoveBy(x, FMidLine - g->FMidLine);
      x += r.X1 - r.X0;
      continue;
    }
    if (c == FormulaGroupClose) continue;
    if ((c == u'>' || c == u'<') && i + 1 < text.size() && text[i + 1] == u'=') {
      // "<=" and ">=" become the single characters ≤ and ≥.
      buffer += c == u'>' ? u'\u2265' : u'\u2264';
      ++i;
    } else if (IsLetter(c) || IsDigit(c)) {
      const bool letters = IsLetter(c);
      size_t end = i;
      while (end < text.size() && (letters ? IsLetter(text[end]) : IsDigit(text[end]))) ++end;
      buffer += text.substr(i, end - i);
      i = end - 1;
    } else {
      buffer += c;
    }
    flush();
  }
  flush();
}

void TFormula::LayoutFraction(const std::u16string& s, size_t bar, int depth, int level, bool parenthesise,
                              double size, TText* t0) {
  // Numerator and denominator become nested formulas one depth deeper, stacked on either side of
  // the mid line and centred on each other. A bar as wide as both is drawn on the mid line.
  double x = 0;
  // When a script follows, the probe becomes the opening parenthesis and a fresh empty piece takes
  // over its role.
  if (parenthesise) {
    t0->SetText(u"(");
    x = t0->GetPoint(1).X;
    t0 = AddText(size, u"");
  }
  // The numerator: lead blanks after its opening markers and parentheses
  // stand before the fraction.
  std::u16string numerator = StripGroupMarkers(s.substr(0, bar));
  size_t start = 0;
  while (start < numerator.size() && (numerator[start] == FormulaGroupOpen || numerator[start] == u'(')) ++start;
  size_t blanksEnd = start;
  while (blanksEnd < numerator.size() && numerator[blanksEnd] == u' ') ++blanksEnd;
  const std::u16string lead = numerator.substr(start, blanksEnd - start);
  // The blanks are cut out so they do not widen the numerator: "( a" keeps "(a" and moves the
  // blank before the fraction.
  numerator.erase(start, blanksEnd - start);
  numerator = StripParentheses(numerator);
  const std::u16string denominator = StripParentheses(StripGroupMarkers(s.substr(bar + 1)));

  TFormula* top = AddNested(false);
  double carry = 0;
  top->LayoutFormula(numerator, depth + 1, level + 1, carry, false);
  TFormula* bottom = AddNested(false);
  bottom->LayoutFormula(denominator, depth + 1, level + 1, carry, false);
  const TDoubleRect nb = BoundsOf(*top), db = BoundsOf(*bottom);
  // The numerator's Y0 edge and the denominator's Y1 edge meet at the mid line.
  top->MoveBy(x, FMidLine - nb.Y0);
  bottom->MoveBy(x, FMidLine - db.Y1);
  const TDoubleRect n2 = BoundsOf(*top), d2 = BoundsOf(*bottom);
  // m is how far the numerator's centre lies right of the denominator's, and the other part moves
  // by it: centres 10 and 6 shift the denominator 4 right.
  const double m = (n2.X0 + n2.X1) / 2 - (d2.X0 + d2.X1) / 2;
  if (m > 0)
    bottom->MoveBy(m, 0);
  else
    top->MoveBy(-m, 0);
  const double right = std::max(BoundsOf(*top).X1, BoundsOf(*bottom).X1);
  auto* line = new TLine;
  line->SetPointRaw(0, x, FMidLine);
  line->SetPointRaw(1, right, FMidLine);
  line->SetPenColor(PenColor());
  AddMember(line);
  x = right;
  // The leading blanks go into the probe piece; every member after the anchors moves right by its
  // width, and the probe is put back at X 0.
  if (!lead.empty()) {
    t0->SetText(lead);
    const double shift = t0->GetPoint(1).X;
    for (TDrawable* m2 : std::vector<TDrawable*>(MemberList().begin() + 2, MemberList().end())) m2->MoveBy(shift, 0);
    t0->MoveBy(-t0->GetPoint(0).X, 0);
    x += shift;
  } else {
    RemoveMember(t0);
  }
  if (parenthesise) {
    TText* close = AddText(size, u")");
    close->MoveBy(x - close->GetPoint(0).X, 0);
  }
}

// ---- Geometry and grips.

void TFormula::SetPoint(int index, TDoublePoint point) {
  // Moves the whole formula so the chosen point lands on point; nothing is reshaped.
  const TDoublePoint now = GetPoint(index);
  MoveBy(point.X - now.X, point.Y - now.Y);
}

void TFormula::DrawGrips(TLayout& layout) {
  // Only the two anchors get grips.
  for (int i = 0; i < 2 && i < PointCount(); ++i) DrawGrip(layout, i);
}

void TFormula::MakeCurve(int) {}

void TFormula::Ungroup() {
  // The anchors are removed first so the ungrouped pieces leave them out.
  if (!MemberList().empty()) RemoveMember(MemberList().front());
  if (!MemberList().empty()) RemoveMember(MemberList().front());
  TDrawableGroup::Ungroup();
}

namespace {

// The members of a formula and of the formulas nested in it, depth-first,
// each member before the members nested in it; walked with a list of its
// own rather than by recursion, as a stored formula may nest deeper than a
// laid-out one. `visit` returns true to stop.
template <class F>
void ForEachMemberDeep(const TFormula& formula, F visit) {
  // Each entry is a formula and the index of its next member to visit.
  std::vector<std::pair<const TFormula*, size_t>> open{{&formula, 0}};
  while (!open.empty()) {
    const TFormula* f = open.back().first;
    // The post-increment makes the entry resume after this member when the walk returns to it.
    const size_t index = open.back().second++;
    if (index >= f->MemberList().size()) {
      open.pop_back();
      continue;
    }
    TDrawable* m = f->MemberList()[index];
    if (visit(m)) return;
    if (auto* nested = dynamic_cast<TFormula*>(m)) open.push_back({nested, 0});
  }
}

}  // namespace

TLine* TFormula::FindFractionBar() const {
  // Every member is visited and the last line met is kept, in depth-first order.
  TLine* found = nullptr;
  ForEachMemberDeep(*this, [&](TDrawable* m) {
    if (auto* line = dynamic_cast<TLine*>(m)) found = line;
    return false;
  });
  return found;
}

TText* TFormula::TextAtHeight(double y) const {
  // Stops at the first text piece whose two points strictly straddle y.
  TText* found = nullptr;
  ForEachMemberDeep(*this, [&](TDrawable* m) {
    if (auto* text = dynamic_cast<TText*>(m)) {
      const double a = text->GetPoint(0).Y, b = text->GetPoint(1).Y;
      if (std::max(a, b) > y && std::min(a, b) < y) found = text;
    }
    return found != nullptr;
  });
  return found;
}

double TFormula::GetBaseline() const {
  TDoubleRect b;
  // Full bounds are computed first, which refreshes the cache. With a bar, the text piece crossing
  // the bar's height gives the baseline; failing that, font metrics place it for a line centred on
  // the bar, so a bar at 100 with height 20 and descent 4 gives 94. Without a bar, the piece
  // across the box's middle decides, and the group's baseline is the last resort.
  const_cast<TFormula*>(this)->GetBounds(true, b);
  if (TLine* bar = FindFractionBar()) {
    const double y = bar->GetPoint(0).Y;
    if (TText* text = TextAtHeight(y)) return text->GetBaseline();
    TLayout layout;
    layout.SetFont(WideToAnsi(FFontName), true, false, FStrikeOut, FUnderline, FItalic, FWeight, FSize);
    TEXTMETRICW metrics{};
    GetTextMetricsW(layout.Canvas().Handle(), &metrics);
    return y - metrics.tmHeight / 2.0 + metrics.tmDescent;
  }
  if (TText* text = TextAtHeight((b.Y0 + b.Y1) / 2)) return text->GetBaseline();
  return TDrawableGroup::GetBaseline();
}

// ---- Properties.

int TFormula::PropertyCount() const { return 8; }

void TFormula::GetProperty(int index, std::u16string& name, int& kind, std::u16string& value) {
  // Names and property kinds for the eight entries; index 6 is an action and shows no value.
  static const std::pair<std::string, int> entries[] = {
      {"Formuła"_cp, 5},         {"czcionka - nazwa"_cp, 9},
      {"czcionka - rozmiar"_cp, 10}, {"czcionka - styl"_cp, 11},
      {"czcionka - kolor"_cp, 6},    {"skalowanie czcionki w ułamkach"_cp, 4},
      {"wyodrębnij"_cp, 21},      {"kąt obrotu"_cp, 15},
  };
  if (index < 0 || index >= 8) return;
  // The rotation angle is the drawable's own property 7.
  if (index == 7) return TDrawable::GetProperty(7, name, kind, value);
  name = PropertyText(TranslateText(entries[index].first));
  kind = entries[index].second;
  switch (index) {
    case 0: value = FText; break;
    case 1: value = FFontName; break;
    case 2: value = PropertyText(IntToText(RoundHalfAway(FSize))); break;
    case 3:
      // Style bits: 1 bold (weight 700), 2 italic, 4 underline and 8 strike-out, so bold italic
      // gives 3.
      value = PropertyText(IntToText((FWeight == 700 ? 1 : 0) + (FItalic ? 2 : 0) + (FUnderline ? 4 : 0) +
                                     (FStrikeOut ? 8 : 0)));
      break;
    case 4: value = PropertyText(IntToText(static_cast<int32_t>(PenColor()))); break;
    case 5: value = FFractionScaling ? u"1" : u"0"; break;
    default: break;
  }
}

void TFormula::SetProperty(int index, const std::u16string& value) {
  // All edits share one change; the font name and size setters open their own change inside it.
  TDrawableHost* recorder = BeginChange();
  switch (index) {
    case 0:
      Assign(recorder, FText, value);
      Relayout();
      break;
    case 1: SetFontName(value); break;
    case 2: SetFontSize(TextToFloat(PropertyValueText(value))); break;
    case 3: {
      const int32_t bits = PropertyInteger(PropertyValueText(value));
      // Any weight other than bold becomes 400.
      Assign(recorder, FWeight, (bits & 1) ? 700 : 400);
      Assign(recorder, FItalic, (bits & 2) != 0);
      Assign(recorder, FUnderline, (bits & 4) != 0);
      Assign(recorder, FStrikeOut, (bits & 8) != 0);
      Relayout();
      break;
    }
    case 4:
      SetPenColor(static_cast<uint32_t>(PropertyInteger(PropertyValueText(value))));
      // Relaid out because pieces take the formula's colour only when they are made.
      Relayout();
      break;
    case 5:
      Assign(recorder, FFractionScaling, value == u"1");
      Relayout();
      break;
    case 6: Ungroup(); return;  // the formula may be gone
    case 7: TDrawable::SetProperty(7, value); break;
    // Unknown indices do nothing, but the change is still closed.
    default: break;
  }
  EndChange(recorder);
}

// ---- Stored form.

void TFormula::Store(TODB& odb) {
  TDrawableGroup::Store(odb);
  odb.WriteWideString(FText);
  odb.WriteWideString(FFontName);
  odb.WriteDouble(FSize);
  odb.WriteBoolean(FItalic);
  odb.WriteBoolean(FUnderline);
  odb.WriteBoolean(FStrikeOut);
  odb.WriteInteger(FWeight);
  odb.WriteBoolean(FFractionScaling);
}

void TFormula::Load(TODB& odb, int classVersion) {
  // The stored members replace the anchors made at creation.
  FreeMembers();
  TDrawableGroup::Load(odb, classVersion);
  FText = odb.ReadWideString();
  // Before version 63 the font name was stored as a narrow string and is converted. Before version
  // 30 fraction scaling is absent and keeps its current value.
  FFontName = classVersion < 63 ? PropertyText(odb.ReadString()) : odb.ReadWideString();
  FSize = odb.ReadDouble();
  FItalic = odb.ReadBoolean();
  FUnderline = odb.ReadBoolean();
  FStrikeOut = odb.ReadBoolean();
  FWeight = odb.ReadInteger();
  if (classVersion >= 30) FFractionScaling = odb.ReadBoolean();
}
