/*
 * Checks several core types one test at a time, with no state shared between tests: the memory
 * stream's reads, writes, seeks and resizing; the string list's editing, sorting, line splitting
 * and case-insensitive search; text comparison that ignores case across several scripts, in both
 * UTF-16 and 8-bit form; and two geometry helpers. Each case is given with its expected numbers.
 */
#include <cmath>
#include <numbers>

#include "TestSupport.h"
#include "VeltrimTest.h"
#include "core/Cp1250.h"
#include "core/Exception.h"
#include "core/Geometry.h"
#include "core/TMemoryStream.h"
#include "core/TStringList.h"

TEST(TMemoryStream, ReadWriteSeekAndSize) {
  TMemoryStream stream;
  EXPECT_EQ(stream.Size(), 0);
  stream.WriteBuffer("hello", 5);
  EXPECT_EQ(stream.Position(), 5);
  stream.SetPosition(8);  // beyond the end: the gap reads as zeros
  stream.WriteBuffer("!", 1);
  EXPECT_EQ(stream.Size(), 9);
  EXPECT_EQ(std::string(stream.Memory(), 9), std::string("hello\0\0\0!", 9));

  stream.SetPosition(1);
  char buffer[4] = {};
  EXPECT_EQ(stream.Read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "ello");
  stream.SetPosition(7);
  EXPECT_EQ(stream.Read(buffer, 4), 2);  // only what is left
  EXPECT_THROW(stream.ReadBuffer(buffer, 1), EReadError);

  // Shrinking to 3 pulls the position back from 9 to the new end, and the bytes beyond it are
  // dropped.
  stream.SetSize(3);
  EXPECT_EQ(stream.Position(), 3);
  EXPECT_EQ(std::string(stream.Memory(), 3), "hel");
  // Growing again fills the new bytes with zeros, not the old "lo!".
  stream.SetSize(6);
  EXPECT_EQ(std::string(stream.Memory(), 6), std::string("hel\0\0\0", 6));
  // A seek before the start stops at 0 rather than failing; from the end, -1 on a size of 6 gives
  // 5.
  EXPECT_EQ(stream.Seek(-100, TSeekOrigin::soCurrent), 0);
  EXPECT_EQ(stream.Seek(-1, TSeekOrigin::soEnd), 5);
  EXPECT_THROW(stream.SetSize(-1), EStreamError);
}

TEST(TStringList, EditingTextAndCaseInsensitiveSearch) {
  TStringList list;
  list.Add("Beta");
  list.Add("alfa");
  list.Insert(0, "Żaba"_cp);
  // Search ignores case by default, and this covers the accented capital as well.
  EXPECT_EQ(list.IndexOf("ALFA"), 2);
  EXPECT_EQ(list.IndexOf("żABA"_cp), 0);
  EXPECT_EQ(list.IndexOf("a-lfa"), -1);  // no word-sort equality
  list.CaseSensitive = true;
  EXPECT_EQ(list.IndexOf("ALFA"), -1);
  // Every item, the last included, ends with CR LF.
  EXPECT_EQ(list.GetText(), "Żaba\r\nBeta\r\nalfa\r\n"_cp);
  // After sorting, "alfa" comes before "Beta" even though 'B' sorts before 'a' by byte value, so
  // the order is not plain byte order.
  list.Sort();
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"alfa", "Beta", "Żaba"_cp}));
  list.Delete(1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_THROW(list[2], EListError);
  EXPECT_THROW(list.Insert(5, "x"), EListError);

  // Lines split at CR LF, at a lone LF and at a lone CR.
  list.SetText("a\r\nb\nc\rd");
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"a", "b", "c", "d"}));
  // A final line break adds no item, but the empty line before it stays.
  list.SetText("a\r\n\r\n");
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"a", ""}));

  TWideStringList wide;
  wide.Add(u"Łódź");
  EXPECT_EQ(wide.IndexOf(u"łÓDŹ"), 0);
}

TEST(CompareTextIgnoringCase, FoldsTheLettersOfOurScriptsAlike) {
  struct Case {
    std::u16string A, B;
    int Sign;
  } cases[] = {
      {u"Veltrim.EXE", u"veltrim.exe", 0},
      {u"ZAŻÓŁĆ GĘŚLĄ JAŹŃ", u"zażółć gęślą jaźń", 0},
      {u"ĽŠČŤŽÝÁÍÉ", u"ľščťžýáíé", 0},
      {u"ŸÀÖØÞ", u"ÿàöøþ", 0},
      {u"ΑΒΓ ДЖЁ", u"αβγ джё", 0},
      {u"×", u"÷", -1},  // signs, not letters: no pair
      {u"a-lfa", u"alfa", -1},
      {u"alfa", u"ALF", 1},
      {u"", u"", 0},
      {u"Beta", u"żaba", -1},
  };
  for (const Case& c : cases) {
    const int result = CompareTextIgnoringCase(c.A, c.B);
    // Only the sign of the result is fixed, so it is reduced to -1, 0 or 1.
    EXPECT_EQ((result > 0) - (result < 0), c.Sign) << Utf8(c.A) << " / " << Utf8(c.B);
  }
  // 8-bit texts are code page 1250.
  const Case narrow[] = {
      {u"ZAŻÓŁĆ GĘŚLĄ JAŹŃ", u"zażółć gęślą jaźń", 0},
      {u"ĽŠČŤŽÝÁÍÉŔ", u"ľščťžýáíéŕ", 0},
      {u"×", u"÷", -1},
      {u"alfa", u"ALF", 1},
  };
  for (const Case& c : narrow) {
    // The same pairs are converted to 8-bit form, so the 8-bit comparison must fold these letters
    // as the UTF-16 one does.
    const int result = CompareTextIgnoringCase(Utf8ToCp1250(Utf8(c.A)), Utf8ToCp1250(Utf8(c.B)));
    EXPECT_EQ((result > 0) - (result < 0), c.Sign) << Utf8(c.A) << " / " << Utf8(c.B);
  }
}

TEST(Geometry, RotatePointTurnsCounterClockwiseOnScreen) {
  const TDoublePoint same = RotatePoint({3, 4}, {1, 1}, 0);
  EXPECT_EQ(same, (TDoublePoint{3, 4}));
  const TDoublePoint up = RotatePoint({1, 0}, {0, 0}, std::numbers::pi / 2);
  EXPECT_NEAR(up.X, 0, 1e-12);
  EXPECT_NEAR(up.Y, -1, 1e-12);  // y grows downwards: "up" is negative
  const TDoublePoint around = RotatePoint({12, 10}, {10, 10}, std::numbers::pi);
  EXPECT_NEAR(around.X, 8, 1e-12);
  EXPECT_NEAR(around.Y, 10, 1e-12);
}

TEST(Geometry, PopupPositionStaysOnScreen) {
  const TSize screen{1000, 800};
  struct Case {
    TSize popup;
    TPoint origin;
    TSize control;
    TPoint expected;
  } cases[] = {
      // Below a wide control.
      {{200, 100}, {100, 100}, {80, 20}, {100, 120}},
      // Right of a tall control.
      {{200, 100}, {100, 100}, {20, 80}, {120, 100}},
      // Would leave the bottom: moved up and to the right of the control.
      {{200, 100}, {100, 750}, {80, 20}, {180, 700}},
      // Would leave the right edge: pulled back inside.
      {{200, 100}, {900, 100}, {80, 20}, {800, 120}},
      // Both: moved up, then placed left of the control's right edge.
      {{200, 100}, {900, 750}, {80, 20}, {780, 700}},
  };
  // Worked example, third case: 750 + 20 + 100 = 870 overflows 800, so y becomes 800 - 100 = 700
  // and x becomes 100 + 80 = 180, to the right of the control.
  for (const Case& c : cases) {
    EXPECT_EQ(PopupPosition(c.popup, c.origin, c.control, screen), c.expected)
        << c.origin.X << "," << c.origin.Y;
  }
}
