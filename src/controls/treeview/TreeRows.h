// The rows of a tree view: the vertical span of each shown node in display
// order, in world units (y grows upwards, so a row's top is above its
// bottom and every row lies below the one before it).
//
// A vertical scroll moves every row by the same distance: the rows keep
// their spans for the distance scrolled when they were laid out, and the
// present distance is one number, so a scroll costs the same with ten or
// ten thousand rows. Rows laid out after a scroll are stored for the
// present distance and stay in line with the older ones.
#pragma once

#include <cstddef>
#include <vector>

class TTreeRows {
public:
  size_t Count() const { return FSpans.size(); }
  bool Empty() const { return FSpans.empty(); }
  void Clear() { FSpans.clear(); }
  // Keeps the first `count` rows.
  void Truncate(size_t count);
  // Takes one row out; the rows below keep their places.
  void Erase(size_t row);
  // A row below the others whose top stands at `top` now.
  void Append(double top, double height);

  // Where a row stands now.
  double Top(size_t row) const { return FSpans[row].Top + FShift; }
  double Bottom(size_t row) const { return FSpans[row].Bottom + FShift; }
  // From the first row's top to the last row's bottom (0 without rows).
  double Height() const;

  // Moves every row up by dy (a scroll down by dy).
  void Scroll(double dy) { FShift += dy; }
  double Shift() const { return FShift; }

  // The first row whose bottom lies below y (Count() when none does).
  size_t FirstBelow(double y) const;
  // The row whose span holds y (its top at or above y, its bottom at or
  // below it), or -1.
  int RowAt(double y) const;
  // The rows that reach into the band from `top` down to `bottom`: rows
  // [First, End) in display order.
  struct TBand {
    size_t First = 0, End = 0;
  };
  TBand Band(double top, double bottom) const;

private:
  struct TSpan {
    double Top, Bottom;
  };
  std::vector<TSpan> FSpans;  // for the shift of zero
  double FShift = 0;
};
