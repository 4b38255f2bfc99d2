/*
 * Stores the row spans without the scroll shift and adds FShift back on each read, so every lookup
 * is a binary search over spans ordered from top to bottom.
 */
#include "TreeRows.h"

#include <algorithm>

void TTreeRows::Truncate(size_t count) {
  if (count < FSpans.size()) FSpans.resize(count);
}

void TTreeRows::Erase(size_t row) {
  if (row < FSpans.size()) FSpans.erase(FSpans.begin() + static_cast<std::ptrdiff_t>(row));
}

// Subtracting the present shift stores the span as if nothing were scrolled. With FShift 30, a row
// at top 100 and height 20 is stored as 70 to 50 and read back as 100 to 80.
void TTreeRows::Append(double top, double height) { FSpans.push_back({top - FShift, top - height - FShift}); }

double TTreeRows::Height() const { return FSpans.empty() ? 0 : FSpans.front().Top - FSpans.back().Bottom; }

size_t TTreeRows::FirstBelow(double y) const {
  const double stored = y - FShift;
  const auto at =
      std::partition_point(FSpans.begin(), FSpans.end(), [&](const TSpan& s) { return s.Bottom >= stored; });
  return static_cast<size_t>(at - FSpans.begin());
}

int TTreeRows::RowAt(double y) const {
  const double stored = y - FShift;
  const auto at =
      std::partition_point(FSpans.begin(), FSpans.end(), [&](const TSpan& s) { return s.Bottom > stored; });
  // `at` is the first row whose bottom is at or below y. y must also be at or below that row's
  // top, or else it falls in a gap or past the last row.
  if (at == FSpans.end() || at->Top < stored) return -1;
  return static_cast<int>(at - FSpans.begin());
}

TTreeRows::TBand TTreeRows::Band(double top, double bottom) const {
  TBand band;
  band.First = FirstBelow(top);
  const double stored = bottom - FShift;
  // Searching from First, End is the first row whose top is at or below `bottom`, so a row that
  // only touches the band's lower edge is left out.
  const auto end = std::partition_point(FSpans.begin() + static_cast<std::ptrdiff_t>(band.First), FSpans.end(),
                                        [&](const TSpan& s) { return s.Top > stored; });
  band.End = static_cast<size_t>(end - FSpans.begin());
  return band;
}
