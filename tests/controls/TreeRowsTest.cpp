// The rows of a tree view without a window: rows laid out top to bottom,
// y to row by binary search, and a scroll that moves every row at once,
// rows laid out after it included.
#include <vector>

#include "VeltrimTest.h"
#include "controls/treeview/TreeRows.h"

namespace {

// Rows of the given heights from `top` down, 4 apart.
TTreeRows Lay(double top, const std::vector<double>& heights) {
  TTreeRows rows;
  for (double h : heights) {
    rows.Append(top, h);
    top = rows.Bottom(rows.Count() - 1) - 4;
  }
  return rows;
}

}  // namespace

TEST(TreeRows, RowsStandBelowEachOtherAndKeepTheirSpans) {
  const TTreeRows rows = Lay(0, {10, 20, 10});
  ASSERT_EQ(rows.Count(), 3u);
  EXPECT_EQ(rows.Top(0), 0);
  EXPECT_EQ(rows.Bottom(0), -10);
  EXPECT_EQ(rows.Top(1), -14);
  EXPECT_EQ(rows.Bottom(1), -34);
  EXPECT_EQ(rows.Top(2), -38);
  EXPECT_EQ(rows.Height(), 48);
  EXPECT_EQ(TTreeRows().Height(), 0);
}

TEST(TreeRows, AYFindsTheRowThatSpansItAtEveryScroll) {
  // Rows at 0..-10, -14..-24, -28..-38 before the scroll.
  struct TCase {
    double Shift, Y;
    int Row;         // RowAt
    size_t Below;    // FirstBelow
  };
  const TCase cases[] = {
      {0, 0, 0, 0},      {0, -10, 0, 1},   {0, -11, -1, 1},  {0, -14, 1, 1},  {0, -24, 1, 2},
      {0, -26, -1, 2},   {0, -38, 2, 3},   {0, -39, -1, 3},  {0, 5, -1, 0},   {30, 30, 0, 0},
      {30, 20, 0, 1},    {30, 16, 1, 1},   {30, 0, 2, 2},    {30, -8, 2, 3},  {-5, -3, -1, 0},
      {-5, -5, 0, 0},    {-5, -43, 2, 3},  {-5, -44, -1, 3},
  };
  for (const TCase& c : cases) {
    TTreeRows rows = Lay(0, {10, 10, 10});
    rows.Scroll(c.Shift);
    EXPECT_EQ(rows.RowAt(c.Y), c.Row) << "shift " << c.Shift << " y " << c.Y;
    EXPECT_EQ(rows.FirstBelow(c.Y), c.Below) << "shift " << c.Shift << " y " << c.Y;
  }
}

TEST(TreeRows, TheBandHoldsTheRowsThatReachIntoIt) {
  struct TCase {
    double Shift, Top, Bottom;
    size_t First, End;
  };
  const TCase cases[] = {
      {0, 0, -100, 0, 3},  {0, -12, -13, 1, 1}, {0, -12, -20, 1, 2},
      {0, -5, -30, 0, 3},  {0, 50, 1, 0, 0},    {14, 0, -10, 1, 2},
      {100, 0, -100, 3, 3}};
  for (const TCase& c : cases) {
    TTreeRows rows = Lay(0, {10, 10, 10});
    rows.Scroll(c.Shift);
    const TTreeRows::TBand band = rows.Band(c.Top, c.Bottom);
    EXPECT_EQ(band.First, c.First) << c.Shift << " " << c.Top << " " << c.Bottom;
    EXPECT_EQ(band.End, c.End) << c.Shift << " " << c.Top << " " << c.Bottom;
  }
}

TEST(TreeRows, RowsLaidOutAfterAScrollLineUpWithTheOlderOnes) {
  TTreeRows rows = Lay(0, {10, 10});
  rows.Scroll(50);
  // The third row goes below the second where the second stands now.
  rows.Append(rows.Bottom(1) - 4, 10);
  EXPECT_EQ(rows.Top(1), 36);
  EXPECT_EQ(rows.Top(2), 22);
  rows.Scroll(-50);
  EXPECT_EQ(rows.Top(0), 0);
  EXPECT_EQ(rows.Top(2), -28);
  EXPECT_EQ(rows.RowAt(-30), 2);
  EXPECT_EQ(rows.Shift(), 0);
}

TEST(TreeRows, TruncatingAndErasingKeepTheOtherRowsInPlace) {
  TTreeRows rows = Lay(0, {10, 10, 10, 10});
  rows.Erase(1);
  ASSERT_EQ(rows.Count(), 3u);
  EXPECT_EQ(rows.Top(1), -28);
  EXPECT_EQ(rows.RowAt(-20), -1);
  rows.Truncate(1);
  EXPECT_EQ(rows.Count(), 1u);
  rows.Truncate(5);
  EXPECT_EQ(rows.Count(), 1u);
  rows.Erase(7);
  EXPECT_EQ(rows.Count(), 1u);
}
