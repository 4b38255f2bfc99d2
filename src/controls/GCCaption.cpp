/*
 * Lays out a marked-up caption as a drawable group of positioned text words. Run scans the text
 * into words, applying style tags, break tags, three entities and line breaks, with each space as
 * a word of its own. EndHardLine wraps each paragraph's words greedily to the width limit, and
 * PlaceVisualLine moves each visual line below those already placed, centring or justifying it.
 * LayoutGCCaption empties the group, runs the layout and invalidates the group's bounds.
 */
#include "GCCaption.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "classlib/TFont.h"
#include "common/Win32Text.h"
#include "graphics/drawables/TDrawableGroup.h"
#include "graphics/drawables/TText.h"

namespace {

struct TStyle {
  int32_t Weight = 400;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  bool Heading = false;
};

// The tag between < and > applied to the style; unknown tags change nothing.
void ApplyTag(const std::u16string& tag, TStyle& style) {
  std::u16string t;
  for (char16_t c : tag) t += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
  if (t == u"b") style.Weight = 700;
  else if (t == u"/b") style.Weight = 400;
  else if (t == u"i") style.Italic = true;
  else if (t == u"/i") style.Italic = false;
  else if (t == u"u") style.Underline = true;
  else if (t == u"/u") style.Underline = false;
  else if (t == u"s") style.StrikeOut = true;
  else if (t == u"/s") style.StrikeOut = false;
  else if (t == u"h") style.Heading = true;
  else if (t == u"/h") style.Heading = false;
}

bool IsBreakTag(const std::u16string& tag) {
  std::u16string t;
  for (char16_t c : tag)
    if (c != u' ') t += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
  return t == u"br" || t == u"br/";
}

struct TWord {
  std::unique_ptr<TText> Text;
  double Width = 0, Height = 0;
  bool Space = false;
};

class TCaptionLayout {
public:
  TCaptionLayout(const TFont& font, TDrawableGroup& group, double limit, TGCAlignment alignment, TColor colour)
      : FGroup(group), FLimit(limit), FAlignment(alignment), FColour(StoredColour(colour)) {
    FFontName = AnsiToWide(font.Name());
    FSize = font.Size();
    if (FSize <= 0) FSize = 1;
    const TFontStyles s = font.Style();
    FStartStyle.Weight = (s & fsBold) ? 700 : 400;
    FStartStyle.Italic = (s & fsItalic) != 0;
    FStartStyle.Underline = (s & fsUnderline) != 0;
    FStartStyle.StrikeOut = (s & fsStrikeOut) != 0;
    FStyle = FStartStyle;
  }

  void Run(const std::u16string& text, int shadowRadius) {
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
      const char16_t c = text[i];
      if (c == u'\r' || c == u'\n') {
        EndHardLine();
        // A CR LF or LF CR pair is one break; two equal characters, as in "\n\n", are two breaks.
        const bool pair = i + 1 < n && (text[i + 1] == u'\r' || text[i + 1] == u'\n') && text[i + 1] != c;
        i += pair ? 2 : 1;
        continue;
      }
      if (c == u'<') {
        size_t close = i + 1;
        while (close < n && text[close] != u'>' && text[close] != u'<') ++close;
        if (close < n && text[close] == u'>') {
          const std::u16string tag = text.substr(i + 1, close - i - 1);
          if (IsBreakTag(tag)) {
            EndHardLine();
          } else {
            FlushWord();
            ApplyTag(tag, FStyle);
          }
          i = close + 1;
          continue;
        }
        // A broken tag shows as it is.
        FCurrent += c;
        ++i;
        continue;
      }
      if (c == u'&') {
        static const struct {
          const char16_t* Entity;
          char16_t Character;
        } entities[] = {{u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&nbsp;", u' '}};
        bool matched = false;
        for (const auto& e : entities) {
          const std::u16string entity(e.Entity);
          if (text.compare(i, entity.size(), entity) == 0) {
            FCurrent += e.Character;
            i += entity.size();
            matched = true;
            break;
          }
        }
        // An unknown entity falls through, so its '&' becomes an ordinary character; "&nbsp;" adds
        // its space inside the current word, so it never splits words.
        if (matched) continue;
      }
      if (c == u' ') {
        // Each space becomes a word of its own, marked Space, which justification can hide at a
        // line's end.
        FlushWord();
        FCurrent = u" ";
        FlushWord(true);
        ++i;
        continue;
      }
      FCurrent += c;
      ++i;
    }
    EndHardLine();
    // When no word was ever flushed, one empty word in the start style keeps the caption one line
    // high; it gets no shadow.
    if (!FAny) {
      // An empty caption is one empty word high.
      FStyle = FStartStyle;
      auto word = MakeWord(u"");
      FGroup.AddMember(word.release());
      return;
    }
    for (TDrawable* member : FGroup.MemberList())
      if (member) member->SetShadow(0, shadowRadius > 0 ? shadowRadius : 0);
  }

private:
  std::unique_ptr<TText> MakeWord(const std::u16string& text) {
    std::unique_ptr<TText> word = TText::CreateText(true, true);
    word->SetTextFont(FFontName, FStyle.Weight, FStyle.StrikeOut, FStyle.Underline, FStyle.Italic,
                      FStyle.Heading ? FSize * 1.5 : FSize);
    word->SetPenColor(FColour);
    word->SetText(text);
    return word;
  }

  void FlushWord(bool space = false) {
    if (FCurrent.empty()) return;
    TWord w;
    w.Text = MakeWord(FCurrent);
    const TDoublePoint p0 = w.Text->GetPoint(0), p1 = w.Text->GetPoint(1);
    w.Width = std::fabs(p1.X - p0.X);
    w.Height = std::fabs(p0.Y - p1.Y);
    w.Space = space;
    FLine.push_back(std::move(w));
    FCurrent.clear();
    FAny = true;
  }

  void EndHardLine() {
    FlushWord();
    const size_t n = FLine.size();
    size_t i = 0;
    while (i < n) {
      double x = 0;
      size_t j = i;
      while (j < n && (j == i || x + FLine[j].Width <= FLimit)) x += FLine[j++].Width;
      PlaceVisualLine(i, j, j == n);
      i = j;
    }
    // Words go to the group only after they are placed; release hands each one over.
    for (TWord& w : FLine) FGroup.AddMember(w.Text.release());
    FLine.clear();
  }

  void PlaceVisualLine(size_t first, size_t end, bool lastOfParagraph) {
    double height = 0, width = 0;
    for (size_t k = first; k < end; ++k) {
      height = std::max(height, FLine[k].Height);
      width += FLine[k].Width;
    }
    double shift = 0, extra = 0;
    size_t placedEnd = end;
    const bool limited = std::isfinite(FLimit);
    if (FAlignment == TGCAlignment::aCenter && limited) {
      // A limit of 100 and a width of 60 shift the line by 20; with an unlimited width, centring
      // does nothing.
      shift = (FLimit - width) / 2;
    } else if (FAlignment == TGCAlignment::aJustify && limited && !lastOfParagraph) {
      // A space ending the line takes no place.
      if (placedEnd - first > 1 && FLine[placedEnd - 1].Space) {
        --placedEnd;
        width -= FLine[placedEnd].Width;
        FLine[placedEnd].Text->SetVisible(false);
      }
      // On any line but a paragraph's last, words 40, space 10, 30, space 10 with limit 100 hide
      // the trailing space, leaving width 80, and the 20 left over gives 10 to each of the two
      // gaps.
      if (placedEnd - first > 1) extra = (FLimit - width) / static_cast<double>(placedEnd - first - 1);
    }
    double x = shift;
    for (size_t k = first; k < end; ++k) {
      TText& t = *FLine[k].Text;
      const TDoublePoint p0 = t.GetPoint(0);
      // Each word's first point goes to x and the line's top to -FTop, so successive lines sit at
      // ever lower Y.
      t.MoveBy(x - p0.X, -FTop - p0.Y);
      x += FLine[k].Width + (k + 1 < placedEnd ? extra : 0);
    }
    FTop += height;
  }

  TDrawableGroup& FGroup;
  double FLimit;
  TGCAlignment FAlignment;
  uint32_t FColour;
  std::u16string FFontName;
  double FSize = 8;
  TStyle FStartStyle, FStyle;
  std::u16string FCurrent;
  std::vector<TWord> FLine;
  // The total height of the lines placed so far, which becomes the next line's top.
  double FTop = 0;
  bool FAny = false;
};

}  // namespace

void LayoutGCCaption(const std::u16string& text, double widthLimit, const TFont& font, TDrawableGroup& group,
                     int shadowRadius, TGCAlignment alignment, TColor textColour) {
  while (!group.MemberList().empty()) {
    const size_t before = group.MemberList().size();
    group.RemoveMember(group.MemberList().back());
    // The loop stops if a removal leaves the count unchanged, so a member the group keeps cannot
    // make it loop forever.
    if (group.MemberList().size() == before) break;
  }
  if (std::isnan(widthLimit)) widthLimit = GCUnlimitedWidth;
  TCaptionLayout layout(font, group, widthLimit, alignment, textColour);
  layout.Run(text, shadowRadius);
  group.InvalidateBounds();
}
