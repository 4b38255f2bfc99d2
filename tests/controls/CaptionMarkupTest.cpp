// Caption markup laid out into text drawables: styles, breaks, entities,
// wrapping and alignment, and hostile captions.
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "VeltrimTest.h"
#include "classlib/TFont.h"
#include "classlib/TForm.h"
#include "common/Translation.h"
#include "controls/GCCaption.h"
#include "controls/TGCCheckBox.h"
#include "controls/TGCLabel.h"
#include "core/Cp1250.h"
#include "localisation/TranslateWindow.h"
#include "graphics/drawables/TDrawableGroup.h"
#include "graphics/drawables/TText.h"

namespace {

// One laid-out text drawable as these tests see it: its text, its style flags, its visual line,
// and its box with Top measured downward.
struct TWordSeen {
  std::u16string Text;
  bool Bold, Italic, Underline, StrikeOut, Heading;
  int Line;  // visual line, from 0
  double Left, Top, Width, Height;
};

// Lays the caption out with a default font and collects every text drawable. Y is negative below
// the origin, so top is −p0.Y. A word's line is the count of distinct earlier tops more than half
// a pixel above it, so lines must arrive top first. Bold means weight 700, and a heading is a font
// over 1.25 times the base size.
std::vector<TWordSeen> Layout(const std::u16string& caption, double limit = GCUnlimitedWidth,
                              TGCAlignment alignment = TGCAlignment::aLeft) {
  TFont font;
  TDrawableGroup group;
  LayoutGCCaption(caption, limit, font, group, 0, alignment, 0x202020);
  std::vector<TWordSeen> words;
  std::vector<double> tops;
  for (TDrawable* d : group.MemberList()) {
    auto* t = dynamic_cast<TText*>(d);
    if (!t) continue;
    const TDoublePoint p0 = t->GetPoint(0), p1 = t->GetPoint(1);
    const double top = -p0.Y;
    int line = 0;
    for (double seen : tops)
      if (top > seen + 0.5) ++line;
    // Tops within half a pixel of each other count as one line and are recorded once.
    if (std::find_if(tops.begin(), tops.end(), [&](double s) { return std::fabs(s - top) < 0.5; }) == tops.end())
      tops.push_back(top);
    words.push_back({t->Text(), t->Weight() == 700, t->Italic(), t->Underline(), t->StrikeOut(),
                     t->FontSize() > font.Size() * 1.25, line, p0.X, top, p1.X - p0.X, p0.Y - p1.Y});
  }
  return words;
}

// Keeps only the low byte of each UTF-16 unit. Both sides of every comparison pass through it, and
// it also feeds the trace messages.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

}  // namespace

// Each row gives a caption and its expected words in order. Tags match without case, spaces form
// words of their own, and &nbsp; joins two words into one. Unknown tags and links lose the tag but
// keep their text. Each of <br>, CR LF, LF CR and a lone LF starts exactly one new line.
TEST(CaptionMarkup, WordsAndStylesAsTheMarkupSays) {
  // Each expected word: text, then flags b i u s h, then its visual line.
  struct TExpect {
    const char16_t* Text;
    const char* Flags;
    int Line;
  };
  struct TRow {
    const char16_t* Caption;
    std::vector<TExpect> Words;
  } rows[] = {
      {u"a<b>b</b>c", {{u"a", "", 0}, {u"b", "b", 0}, {u"c", "", 0}}},
      {u"<i>x</i><u>y</u><s>z</s>", {{u"x", "i", 0}, {u"y", "u", 0}, {u"z", "s", 0}}},
      {u"<h>Big</h> small", {{u"Big", "h", 0}, {u" ", "", 0}, {u"small", "", 0}}},
      {u"<B><I>both</i></b>", {{u"both", "bi", 0}}},
      {u"a&nbsp;b", {{u"a b", "", 0}}},
      {u"a b", {{u"a", "", 0}, {u" ", "", 0}, {u"b", "", 0}}},
      {u"&lt;tag&gt;", {{u"<tag>", "", 0}}},
      {u"one<br>two", {{u"one", "", 0}, {u"two", "", 1}}},
      {u"one\r\ntwo", {{u"one", "", 0}, {u"two", "", 1}}},
      {u"one\n\rtwo", {{u"one", "", 0}, {u"two", "", 1}}},
      {u"one\ntwo", {{u"one", "", 0}, {u"two", "", 1}}},
      {u"x<unknown>y", {{u"x", "", 0}, {u"y", "", 0}}},
      {u"<a href=\"q\">link</a>", {{u"link", "", 0}}},
      // Broken markup shows as it is.
      {u"a<b", {{u"a<b", "", 0}}},
      {u"1 < 2 <b>3", {{u"1", "", 0}, {u" ", "", 0}, {u"<", "", 0}, {u" ", "", 0}, {u"2", "", 0}, {u" ", "", 0}, {u"3", "b", 0}}},
      {u"&amp;&nbsp", {{u"&amp;&nbsp", "", 0}}},
      {u"</b>plain", {{u"plain", "", 0}}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(Narrow(row.Caption));
    const std::vector<TWordSeen> seen = Layout(row.Caption);
    // A wrong word count stops the row, because indexing the expectations would otherwise run past
    // their end.
    ASSERT_EQ(seen.size(), row.Words.size());
    for (size_t i = 0; i < seen.size(); ++i) {
      const TExpect& e = row.Words[i];
      const std::string flags = e.Flags;
      SCOPED_TRACE(i);
      EXPECT_EQ(Narrow(seen[i].Text), Narrow(e.Text));
      EXPECT_EQ(seen[i].Bold, flags.find('b') != std::string::npos);
      EXPECT_EQ(seen[i].Italic, flags.find('i') != std::string::npos);
      EXPECT_EQ(seen[i].Underline, flags.find('u') != std::string::npos);
      EXPECT_EQ(seen[i].StrikeOut, flags.find('s') != std::string::npos);
      EXPECT_EQ(seen[i].Heading, flags.find('h') != std::string::npos);
      EXPECT_EQ(seen[i].Line, e.Line);
    }
  }
}

// Styled words follow on directly: the first starts at x 0, and each later one starts exactly
// where the one before it ends.
TEST(CaptionMarkup, WordsFollowOneAnotherWithoutGaps) {
  const std::vector<TWordSeen> w = Layout(u"a<b>b</b>c");
  ASSERT_EQ(w.size(), 3u);
  EXPECT_DOUBLE_EQ(w[0].Left, 0);
  EXPECT_NEAR(w[1].Left, w[0].Left + w[0].Width, 1e-9);
  EXPECT_NEAR(w[2].Left, w[1].Left + w[1].Width, 1e-9);
}

// In "a\r\rb" the second word sits directly under the first, so the empty line between them adds
// no height. An empty caption still yields one word with the height of a line.
TEST(CaptionMarkup, AnEmptyLineTakesNoHeight) {
  const std::vector<TWordSeen> two = Layout(u"a\r\rb");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_NEAR(two[1].Top, two[0].Height, 1e-9);
  const std::vector<TWordSeen> empty = Layout(u"");
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_GT(empty[0].Height, 5);
}

// The limit fits three words and two spaces plus 1 px, so seven words need at least two lines.
// Left lines start at 0, centred lines leave equal margins on both sides, and justified lines
// reach the limit on every line but the last.
TEST(CaptionMarkup, WrappingAndAlignments) {
  const std::u16string text = u"aaa bbb ccc ddd eee fff ggg";
  const std::vector<TWordSeen> one = Layout(text);
  const double wordWidth = one[0].Width;
  const double limit = std::floor(wordWidth * 3 + one[1].Width * 2 + 1);
  for (TGCAlignment alignment : {TGCAlignment::aLeft, TGCAlignment::aCenter, TGCAlignment::aJustify}) {
    SCOPED_TRACE(static_cast<int>(alignment));
    const std::vector<TWordSeen> w = Layout(text, limit, alignment);
    int lines = 0;
    for (const TWordSeen& s : w) lines = std::max(lines, s.Line + 1);
    EXPECT_GE(lines, 2);
    for (int line = 0; line < lines; ++line) {
      double left = 1e9, right = -1e9;
      for (const TWordSeen& s : w)
        if (s.Line == line && !(alignment == TGCAlignment::aJustify && s.Text == u" " && s.Left + s.Width > limit + 1e-6)) {
          left = std::min(left, s.Left);
          right = std::max(right, s.Left + s.Width);
        }
      EXPECT_LE(right, limit + 1e-6);
      if (alignment == TGCAlignment::aLeft) EXPECT_DOUBLE_EQ(left, 0);
      if (alignment == TGCAlignment::aCenter) EXPECT_NEAR(left, limit - right, 1e-6);
      if (alignment == TGCAlignment::aJustify) {
        EXPECT_DOUBLE_EQ(left, 0);
        // Every line but the last ends at the limit; the last is left-aligned.
        if (line + 1 < lines) EXPECT_NEAR(right, limit, 1e-6);
        else EXPECT_LT(right, limit - 1);
      }
    }
  }
}

// A fixed seed makes the 300 random captions repeatable. Each joins up to 39 pieces of markup
// fragments, breaks, entities and text, and is laid out 60 wide with a random alignment. Every
// layout must return at least one word.
TEST(CaptionMarkup, HostileCaptionsNeverBreakTheLayout) {
  const std::u16string pieces[] = {u"<", u">", u"&", u"&lt;", u"&nbsp;", u"<b>", u"</b>", u"<h>", u"<br>", u"\r",
                                   u"\n",  u" ", u"x", u"<<",   u">>",     u"&gt", u"<br", u"\u0105", u"\t", u"</"};
  std::mt19937 random(20);
  for (int round = 0; round < 300; ++round) {
    std::u16string caption;
    const int n = static_cast<int>(random() % 40);
    for (int i = 0; i < n; ++i) caption += pieces[random() % std::size(pieces)];
    SCOPED_TRACE(round);
    const std::vector<TWordSeen> w = Layout(caption, 60, static_cast<TGCAlignment>(random() % 4));
    EXPECT_FALSE(w.empty());
    // Every character that is not markup is somewhere in the words: a lone
    // "<" with no ">" after it stays visible.
    if (caption.find(u'>') == std::u16string::npos && caption.find(u'<') != std::u16string::npos) {
      bool shown = false;
      for (const TWordSeen& s : w) shown = shown || s.Text.find(u'<') != std::u16string::npos;
      EXPECT_TRUE(shown);
    }
  }
}

// The window walk of the translation translates the captions of labels and
// check boxes (their UTF-16 captions), so that a form in English shows them
// in English; markup the table does not hold stays as it is.
TEST(CaptionMarkup, TheWindowWalkTranslatesLabelCaptions) {
  std::unique_ptr<TForm> form(TForm::CreateNew<TForm>(nullptr));
  auto* label = new TGCLabel(form.get());
  label->SetParent(form.get());
  label->SetCaption(u"Zwykła etykieta");
  auto* check = new TGCCheckBox(form.get());
  check->SetParent(form.get());
  check->SetCaption(u"Zaznaczone");
  auto* untouched = new TGCLabel(form.get());
  untouched->SetParent(form.get());
  untouched->SetCaption(u"<b>Pogrubiona</b>");
  // The hook receives captions as code page 1250 text, so the Polish literal needs _cp. Any other
  // text comes back unchanged, which leaves the bold caption as it was.
  SetTextTranslationHook([](const std::string& text) {
    if (text == "Zwykła etykieta"_cp) return std::string("Plain label");
    if (text == "Zaznaczone") return std::string("Checked");
    return text;
  });
  TranslateWindowTexts(form.get());
  // The hook is cleared before the checks, so no later test inherits it.
  SetTextTranslationHook(nullptr);
  EXPECT_EQ(label->Caption(), u"Plain label");
  EXPECT_EQ(check->Caption(), u"Checked");
  EXPECT_EQ(untouched->Caption(), u"<b>Pogrubiona</b>");
  EXPECT_TRUE(label->NeedsBuild()) << "a new caption is laid out again";
}
