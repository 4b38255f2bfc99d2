/*
 * Unit tests for the shared text, number, date and translation helpers, mostly driven by small
 * case tables whose failure messages print the input that failed. Searching and splitting are
 * checked on positions, case folding and empty fields, while narrowing and float formatting are
 * pinned to exact bytes and exact text forms. The translation test installs global hooks and sets
 * them back to null before it ends, so later tests see texts unchanged.
 */
#include "VeltrimTest.h"
#include "common/DateTime.h"
#include "common/Numbers.h"
#include "common/Texts.h"
#include "common/Translation.h"
#include "core/Cp1250.h"
#include "core/Exception.h"

#include <cmath>
#include <optional>

namespace {

// Unwraps the list into a vector, so a whole result can be compared with one EXPECT_EQ.
std::vector<std::string> Items(const TStringList& list) { return list.Items(); }

}  // namespace

// Positions are 1-based: "abc" is found at 3 in "xxABCx" only when case is ignored. A start below
// 1 searches from 1, so −5 finds the first "x". A start past the text, or an empty needle, gives
// no result. A start of 3 skips ahead to the last "x", at 6.
TEST(FindText, FindsFromPositionWithAndWithoutCase) {
  struct Case {
    const char* needle;
    const char* text;
    int start;
    bool caseSensitive;
    std::optional<int> expected;
  } cases[] = {
      {"abc", "xxABCx", 1, false, 3},        {"abc", "xxABCx", 1, true, std::nullopt},
      {"", "xxABCx", 1, false, std::nullopt}, {"ABC", "xxABCx", 1, true, 3},
      {"x", "xxABCx", 2, true, 2},           {"x", "xxABCx", 3, true, 6},
      {"x", "xxABCx", -5, true, 1},          {"x", "xxABCx", 7, true, std::nullopt},
      {"x", "xxABCx", 99, true, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindText(c.needle, c.text, c.start, c.caseSensitive), c.expected)
        << c.needle << " in " << c.text << " from " << c.start;
}

// Case folding covers Polish capitals in code page 1250. "ŁĄKA" matches at 9, after the 8
// characters of "zielona ".
TEST(FindText, PolishLettersFoldInCodePage1250) {
  EXPECT_EQ(FindText("ŁĄKA"_cp, "zielona łąka"_cp, 1, false), 9);
  EXPECT_EQ(FindText("ŁĄKA"_cp, "zielona łąka"_cp, 1, true), std::nullopt);
}

// With the flag off, empty fields vanish, so "|a||b|" gives two items. With it on, every separator
// splits, giving five. An empty text then still gives one empty field.
TEST(SplitText, KeepsOrDropsEmptyFields) {
  EXPECT_EQ(Items(SplitText("|a||b|", '|', false)), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Items(SplitText("|a||b|", '|', true)), (std::vector<std::string>{"", "a", "", "b", ""}));
  EXPECT_EQ(Items(SplitText("", '|', true)), (std::vector<std::string>{""}));
  EXPECT_TRUE(SplitText("", '|', false).Empty());
  EXPECT_EQ(SplitWideText(u"12|VeltrimSetupPack.vsp", u'|', false).Items(),
            (std::vector<std::u16string>{u"12", u"VeltrimSetupPack.vsp"}));
}

// Each character maps to exactly one code page 1250 byte or to none; no look-alike substitute is
// ever chosen.
TEST(Narrowing, CodePage1250WithoutBestFit) {
  EXPECT_EQ(NarrowChar(u'ą'), '\xB9');
  EXPECT_EQ(NarrowChar(u'€'), '\x80');
  EXPECT_EQ(NarrowChar(u'中'), std::nullopt);
  // Best fit would turn "ä" into "a"; code page 1250 has it, so it stays.
  EXPECT_EQ(NarrowChar(u'ä'), '\xE4');
  EXPECT_EQ(NarrowChar(u'ã'), std::nullopt);
  // The zero character is a character, not a failure.
  EXPECT_EQ(NarrowChar(u'\0'), '\0');
  // A whole text keeps every character that maps and turns one that does not into a numeric "&#"
  // reference with no closing semicolon.
  EXPECT_EQ(WideToAnsiText(u"Zażółć 中"), "Zażółć "_cp + "&#20013");
}

// With 0 decimals the value takes its shortest form of at most 15 significant digits, so 1/3 gives
// fifteen threes. It switches to a capital-E exponent for 1e20 and 1.5e-7 but not for 0.00005. Any
// other count gives that many fixed decimals, so −0.5 becomes "-0.500".
TEST(FloatText, FixedAndShortestFormsUseDot) {
  struct Case {
    int decimals;
    double value;
    const char* expected;
  } cases[] = {
      {2, 3.14159, "3.14"}, {3, -0.5, "-0.500"}, {0, 0.1, "0.1"},        {0, 1.0, "1"},
      {0, -2.5, "-2.5"},    {0, 1e20, "1E20"},   {0, 1.5e-7, "1.5E-7"}, {0, 0.00005, "0.00005"},
      {0, 0, "0"},          {0, 1.0 / 3, "0.333333333333333"},         {0, 123456789012345.0, "123456789012345"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatText(c.decimals, c.value), c.expected) << c.value;
}

// Either a dot or a comma serves as the decimal mark, and surrounding spaces, a sign and an
// exponent are allowed. A second mark, a bare "e", an empty text, inf and nan are all rejected.
TEST(TextToFloat, DotThenComma) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1.5", true, 1.5},  {"1,5", true, 1.5},    {" -2.25 ", true, -2.25}, {"1e3", true, 1000},
      {"+7", true, 7},     {"1.5.2", false, 0},   {"abc", false, 0},        {"", false, 0},
      {"1,5,2", false, 0}, {"1.5e", false, 0},    {"inf", false, 0},        {"nan", false, 0},
  };
  for (const Case& c : cases) {
    double value = -99;
    EXPECT_EQ(TryTextToFloat(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
  // The throwing form reports the rejected text, quoted, in its message.
  try {
    TextToFloat("x1");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x1' is not a valid floating point value");
  }
}

// Halves round away from zero, so 2.5 gives 3 and −2.5 gives −3. Colours are 0x00BBGGRR:
// 0x000010FF reads red FF, green 10, blue 00, giving "#FF1000". For RgbaText the top byte is
// alpha, and 0x80 gives 128/255.
TEST(Numbers, RoundingAndColours) {
  EXPECT_EQ(RoundHalfAway(0.5), 1);
  EXPECT_EQ(RoundHalfAway(-0.5), -1);
  EXPECT_EQ(RoundHalfAway(2.5), 3);
  EXPECT_EQ(RoundHalfAway(-2.5), -3);
  EXPECT_EQ(RoundHalfAway(2.4999), 2);
  EXPECT_EQ(HexColourText(0x000010FF), "#FF1000");
  EXPECT_EQ(HexColourText(0x00ABCDEF), "#EFCDAB");
  EXPECT_EQ(RgbaText(0xFF0010FF), "rgba(255,16,0,1)");
  EXPECT_EQ(RgbaText(0x80030201), "rgba(1,2,3,0.501960784313725)");
  EXPECT_EQ(IntToText(-42), "-42");
}

// Before a hook is set, texts come back untranslated. A text hook then wraps every translated
// text, built-in messages included, and null restores them as they are. The control hook runs even
// for a null component.
TEST(Translation, HooksPassTextsThroughAndFallBack) {
  EXPECT_EQ(UnknownErrorText(), "Błąd nieznany."_cp);
  SetTextTranslationHook([](const std::string& text) { return "[" + text + "]"; });
  EXPECT_EQ(TranslateText("Tak"), "[Tak]");
  EXPECT_EQ(LibraryLoadErrorText(), "[" + "Nie powiodło się wczytanie biblioteki "_cp + "]");
  SetTextTranslationHook(nullptr);
  EXPECT_EQ(TranslateText("Tak"), "Tak");
  bool called = false;
  SetControlTranslationHook([&](TComponent*) { called = true; });
  TranslateControls(nullptr);
  EXPECT_TRUE(called);
  SetControlTranslationHook(nullptr);
}

// Values count days from the first case's date, with the time of day as the fraction. Noon of the
// second case is 36526 days later, hence 36526.5. A day the month lacks encodes as 0.
TEST(DateTime, EncodesAndDecodesWithinTheCalendar) {
  EXPECT_EQ(EncodeDateTime({1899, 12, 30, 0, 0, 0, 0}), 0);
  EXPECT_EQ(EncodeDateTime({2000, 1, 1, 12, 0, 0, 0}), 36526.5);
  EXPECT_EQ(EncodeDateTime({2021, 2, 29, 0, 0, 0, 0}), 0);  // no such day
  // A leap day carrying milliseconds must come back part for part after a round trip.
  const TDateTimeParts parts = DecodeDateTime(EncodeDateTime({2024, 2, 29, 23, 59, 58, 250}));
  EXPECT_EQ(parts.Year, 2024);
  EXPECT_EQ(parts.Month, 2);
  EXPECT_EQ(parts.Day, 29);
  EXPECT_EQ(parts.Hour, 23);
  EXPECT_EQ(parts.Second, 58);
  EXPECT_EQ(parts.Millisecond, 250);
  // Values beyond any calendar date give no date, at once.
  for (double value : {-8e259, 8e259, std::nan(""), -700000.0, 3e6})
    EXPECT_FALSE(IsValidDateTime(DecodeDateTime(value))) << value;
}

// Whole texts are compared without case, Polish letters included. Punctuation still counts, and a
// text sorts before any longer text that begins with it.
TEST(CompareTextInLocale, WholeTextsWithoutCase) {
  EXPECT_EQ(CompareTextInLocale(u"C:\\Program Files\\Veltrim", u"c:\\PROGRAM FILES\\veltrim"), 0);
  EXPECT_EQ(CompareTextInLocale(u"ŻÓŁW.EXE", u"żółw.exe"), 0);
  EXPECT_NE(CompareTextInLocale(u"a-lfa", u"alfa"), 0);  // string sort: the hyphen counts
  EXPECT_LT(CompareTextInLocale(u"Veltrim", u"Veltrim2"), 0);
}
