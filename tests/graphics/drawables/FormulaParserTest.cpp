// The reading of formula texts for their layout: where the groups go, and
// that hostile texts (unbalanced, empty, very long or deeply nested, holding
// the group markers) come back bounded and whole, also on a small stack.
#include <algorithm>
#include <string>
#include <vector>

#include "SmallStack.h"
#include "VeltrimTest.h"
#include "graphics/drawables/FormulaParser.h"

namespace {

// Group markers shown as braces.
std::u16string Shown(const std::u16string& text) {
  // Shown: a copy of the text with each open marker turned into '{' and each close marker into
  // '}', so the tables can write expected groups as braces; any other character passes through as
  // it is.
  std::u16string out = text;
  for (char16_t& c : out) {
    if (c == FormulaGroupOpen) c = u'{';
    if (c == FormulaGroupClose) c = u'}';
  }
  return out;
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

// The text without the markers.
std::u16string Plain(const std::u16string& text) {
  // Plain: the text with every marker dropped; comparing it with the input checks that regrouping
  // only adds markers and keeps each other character in its place.
  std::u16string out;
  for (char16_t c : text)
    if (c != FormulaGroupOpen && c != FormulaGroupClose) out += c;
  return out;
}

// Balanced: walks left to right and fails as soon as a close marker comes with no open one before
// it, then needs depth zero at the end; close then open fails at the first character though the
// counts match.
bool Balanced(const std::u16string& text) {
  int depth = 0;
  for (char16_t c : text) {
    if (c == FormulaGroupOpen) ++depth;
    if (c == FormulaGroupClose && --depth < 0) return false;
  }
  return depth == 0;
}

// DeepestGroup: the highest depth reached; an unmatched close lowers depth below zero, so for
// close, open, open the depth runs -1, 0, 1 and the result is 1.
int DeepestGroup(const std::u16string& text) {
  int depth = 0, deepest = 0;
  for (char16_t c : text) {
    if (c == FormulaGroupOpen) deepest = std::max(deepest, ++depth);
    if (c == FormulaGroupClose) --depth;
  }
  return deepest;
}

// Repeated: piece joined times times; zero or a negative count gives an empty text.
std::u16string Repeated(const std::u16string& piece, int times) {
  std::u16string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// One-character texts holding the markers, for building inputs that already contain them.
const std::u16string Open(1, FormulaGroupOpen), Close(1, FormulaGroupClose);

}  // namespace

// Scripts group their operand ("e^x^2" nests to the right), a chain of bars groups from the left
// ("a/b/c" gives "{a/b}/c"), a fraction inside a sum gets its own group, a parenthesised base is
// grouped whole, and unbalanced, empty or blank texts come back with no markers added; "a^" still
// gets an empty group.
TEST(FormulaParser, RegroupsByPriority) {
  struct TCase {
    std::u16string Text, Expected;
  } cases[] = {
      {u"a + b", u"a + b"},
      // The blanks before a grouped part go inside its group, where the
      // fraction's layout keeps them as its lead blanks.
      {u"m_0 = E_0/c^2", u"m_{0} ={ E_{0}/c^{2}}"},
      {u"E_0/c^2", u"E_{0}/c^{2}"},
      {u"a + b/c", u"a +{ b/c}"},
      {u"(a+b)/(c-d)", u"(a+b)/(c-d)"},
      {u"a/b/c", u"{a/b}/c"},
      {u"1/(1+1/x)", u"1/(1+{1/x})"},
      {u"x_i^2", u"x_{i}^{2}"},
      {u"e^x^2", u"e^{x^{2}}"},
      {u"e^(x+1) + 1", u"e^{(x+1)} + 1"},
      {u"2x^2", u"2x^{2}"},
      {u"(a/b)^2", u"{(a/b)}^{2}"},
      {u"-a^2", u"-a^{2}"},
      {u"a <= b", u"a <= b"},
      {u"", u""},
      {u"   ", u"   "},
      {u"a^", u"a^{}"},
      {u"/b", u"/b"},
      {u"(a+b", u"(a+b"},
      {u"a+b)", u"a+b)"},
      {u"\u221a^2 x", u"\u221a^{2} x"},
  };
  // Each case makes three checks: the braced form, that dropping the markers gives the input back
  // exactly, and that the markers pair up.
  for (const TCase& c : cases) {
    SCOPED_TRACE(Narrow(c.Text));
    const std::u16string regrouped = RegroupFormula(c.Text);
    EXPECT_EQ(Narrow(Shown(regrouped)), Narrow(c.Expected));
    EXPECT_EQ(Plain(regrouped), c.Text) << "every character stays";
    EXPECT_TRUE(Balanced(regrouped));
  }
}

TEST(FormulaParser, TheMainFractionBarIsTheFirstOutsideGroups) {
  // The bar inside the parentheses sits within a group, so the one returned is the bar before "d",
  // and the text from it on reads "/d".
  const std::u16string r = RegroupFormula(u"(a/b + c)/d");
  const size_t bar = MainFractionBar(r);
  ASSERT_NE(bar, std::u16string::npos);
  EXPECT_EQ(Narrow(Shown(r.substr(bar))), "/d");
  // Regrouped, "a + b/c" is "a +{ b/c}": its only bar lies inside a group, so there is no main
  // bar.
  EXPECT_EQ(MainFractionBar(RegroupFormula(u"a + b/c")), std::u16string::npos) << "a sum holding a fraction";
}

TEST(FormulaParser, LayoutHelpers) {
  // One pair is taken off only when it encloses the whole text, blanks outside it kept; "(a)+(b)"
  // stays because the first '(' closes early, "((a))" loses one layer only, and an unclosed or
  // empty text is unchanged.
  EXPECT_EQ(StripParentheses(u" (a+b) "), u" a+b ");
  EXPECT_EQ(StripParentheses(u"(a)+(b)"), u"(a)+(b)");
  EXPECT_EQ(StripParentheses(u"((a))"), u"(a)");
  EXPECT_EQ(StripParentheses(u"(a"), u"(a");
  EXPECT_EQ(StripParentheses(u""), u"");
  // g is "x" in one marker pair; the outer pair is stripped only when it spans the whole text, so
  // g + "+" + g stays as it is.
  const std::u16string g = std::u16string(1, FormulaGroupOpen) + u"x" + FormulaGroupClose;
  EXPECT_EQ(StripGroupMarkers(g), u"x");
  EXPECT_EQ(StripGroupMarkers(g + u"+" + g), g + u"+" + g);
  // Starting on the open marker at index 1, TakeOperand returns the group's inside and leaves at
  // on the closing marker, index 3.
  size_t at = 1;
  const std::u16string text = u"^" + g + u"+1";
  EXPECT_EQ(TakeOperand(text, at), u"x");
  EXPECT_EQ(text[at], FormulaGroupClose);
  at = 1;
  // With no group the whole run "abc" is taken and at ends at 4, one past the last character.
  EXPECT_EQ(TakeOperand(u"^abc", at), u"abc");
  EXPECT_EQ(at, 4u);
  at = 0;
  // An unclosed group yields everything after its open marker, and a start past the end yields
  // nothing.
  EXPECT_EQ(TakeOperand(std::u16string(1, FormulaGroupOpen) + u"unclosed", at), u"unclosed");
  at = 9;
  EXPECT_EQ(TakeOperand(u"abc", at), u"");
}

// Very long or deep inputs must keep every character, come back balanced, and nest groups no
// deeper than the bound below.
TEST(FormulaParser, HostileTextsStayBounded) {
  struct TCase {
    const char* Name;
    std::u16string Text;
  } cases[] = {
      {"deep parentheses", std::u16string(5000, u'(') + u"x" + std::u16string(5000, u')')},
      {"deep scripts", [] {
         std::u16string t = u"x";
         for (int i = 0; i < 5000; ++i) t += u"^x";
         return t;
       }()},
      {"long fraction chain", [] {
         std::u16string t = u"1";
         for (int i = 0; i < 5000; ++i) t += u"/2";
         return t;
       }()},
      {"long sum", [] {
         std::u16string t = u"1";
         for (int i = 0; i < 100000; ++i) t += u"+a";
         return t;
       }()},
      {"many signs", std::u16string(20000, u'-') + u"a"},
      {"only operators", std::u16string(3000, u'^') + std::u16string(3000, u'/') + std::u16string(3000, u')')},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::u16string r = RegroupFormula(c.Text);
    EXPECT_EQ(Plain(r), c.Text);
    EXPECT_TRUE(Balanced(r));
    int depth = 0, deepest = 0;
    for (char16_t ch : r) {
      if (ch == FormulaGroupOpen) deepest = std::max(deepest, ++depth);
      if (ch == FormulaGroupClose) --depth;
    }
    EXPECT_LE(deepest, 2 * FormulaMaxDepth + 2) << "groups nest no deeper than the reading";
  }
}

// Markers already in the input are not kept as given: "x_" + open + "1+2" + close comes back as
// "x_{1}+2", where only the script's own group remains, and seventy closes then fifty opens give
// an empty text.
TEST(FormulaParser, GroupMarkersInTheTextAreLeftOut) {
  struct TCase {
    std::u16string Text, Expected;
  } cases[] = {
      {Open + u"a" + Close, u"a"},
      {u"x_" + Open + u"1+2" + Close, u"x_{1}+2"},
      {u"a" + Close + u"/" + Open + u"b", u"a/b"},
      {Open + Open + u"a/b" + Close + u"^2", u"a/b^{2}"},
      {Repeated(Close, 70) + Repeated(Open, 50), u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(Narrow(Shown(c.Text)));
    const std::u16string regrouped = RegroupFormula(c.Text);
    EXPECT_EQ(Narrow(Shown(regrouped)), Narrow(c.Expected));
    // Plain on both sides, since the input's own markers are dropped.
    EXPECT_EQ(Plain(regrouped), Plain(c.Text));
  }
}

namespace {

// Where Expected stays empty only the general checks are made; the whole-text comparison below
// runs only when it is filled.
struct TDeepText {
  const char* Name;
  std::u16string Text;
  // The regrouped text when it is checked whole (shown with braces).
  std::u16string Expected = {};
};

// Texts whose reading nested without bound: long chains of scripts (each
// script of a chain used to nest the chain before it), chains mixed with
// fractions, parentheses and signs, and texts holding the markers. A chain
// of scripts is no nesting: it keeps every operand's group however long.
std::vector<TDeepText> DeepTexts() {
  std::u16string nestedFractionChains = u"x";
  // Chains of fractions each short of the chain limit, one inside another.
  for (int i = 0; i < 30; ++i) nestedFractionChains = u"(" + nestedFractionChains + Repeated(u"/1", 30) + u")";
  // Forty levels, each a parenthesised chain of sixty subscripts raised to "^2".
  std::u16string nestedScriptChains = u"x";
  for (int i = 0; i < 40; ++i) nestedScriptChains = u"(" + nestedScriptChains + Repeated(u"_1", 60) + u")^2";
  // Where given, the expected forms keep one group per script, e.g. "x_1_1" becomes "x_{1}_{1}"
  // however long the chain.
  return {
      {"subscript chain", u"x" + Repeated(u"_1", 5000), u"x" + Repeated(u"_{1}", 5000)},
      {"superscript chain", u"x" + Repeated(u"^1", 5000)},
      {"mixed script chain", u"x" + Repeated(u"_i^2", 2500), u"x" + Repeated(u"_{i}^{2}", 2500)},
      {"scripts of scripts", u"x" + Repeated(u"_(y", 2500) + Repeated(u")", 2500)},
      {"fraction of script chains", u"x" + Repeated(u"_1", 5000) + u"/y" + Repeated(u"^2", 5000)},
      {"script chains in a fraction chain", Repeated(u"x_1_2_3/", 2000) + u"y"},
      {"nested fraction chains", nestedFractionChains},
      {"nested script chains", nestedScriptChains},
      {"signs and scripts", Repeated(u"-x_", 5000) + u"1"},
      {"square roots", Repeated(u"\u221a^(2)", 3000)},
      {"nested markers", Repeated(Open, 5000) + u"x" + Repeated(Close, 5000)},
      {"markers in a script chain", u"x" + Repeated(u"_" + Open + u"1", 5000) + Repeated(Close, 5000)},
  };
}

}  // namespace

// The deep texts read on a 256 KiB stack, in a process of their own.
TEST(FormulaParser, DeepTextsFitASmallStack) {
  // Runs the named test in a child process; that test skips itself in any ordinary run.
  SmallStack::ExpectPassesInChildProcess("FormulaParserSmallStack.DeepTexts");
}

TEST(FormulaParserSmallStack, DeepTexts) {
  if (!SmallStack::InChildProcess()) GTEST_SKIP() << "run in a process of its own by FormulaParser.DeepTextsFitASmallStack";
  for (const TDeepText& c : DeepTexts()) {
    SCOPED_TRACE(c.Name);
    std::u16string regrouped;
    // RanOnSmallStack is false when the call overflowed; the assertion ends the test there instead
    // of checking a result that was never made.
    ASSERT_TRUE(SmallStack::RanOnSmallStack([&] { regrouped = RegroupFormula(c.Text); })) << "the stack overflowed";
    EXPECT_EQ(Plain(regrouped), Plain(c.Text)) << "every character but the markers stays";
    EXPECT_TRUE(Balanced(regrouped));
    EXPECT_LE(DeepestGroup(regrouped), 2 * FormulaMaxDepth + 2);
    // EXPECT_TRUE on == keeps these long texts out of the failure message, which EXPECT_EQ would
    // print whole.
    if (!c.Expected.empty()) EXPECT_TRUE(Shown(regrouped) == c.Expected) << "the chain keeps its groups";
  }
}
