/*
 * Holds a tree view's columns as owned items, and each column knows its collection. A column's
 * title or width change, an add and a delete each reach the observer when there is one, so the
 * tree can lay itself out again. A column's left edge is worked out from the observer's origin
 * plus the widths of the columns before it. Clear and Assign never take the collection below one
 * column.
 */
#include "TGCColumns.h"

#include <algorithm>

// ---- A column.

VELTRIM_CLASS_INFO_IMPL(TGCColumn, TPersistent, [](TPublisher<TGCColumn>& p) {
  p.WideString("Text", [](TGCColumn& c) { return c.Text(); },
               [](TGCColumn& c, const std::u16string& v) { c.SetText(v); });
  p.Float("Width", [](TGCColumn& c) { return c.Width(); }, [](TGCColumn& c, double v) { c.SetWidth(v); });
}, false)

void TGCColumn::SetText(const std::u16string& text) {
  if (text == FText) return;
  FText = text;
  // Index is a linear search of the owner's items, so the observer learns the position as it is
  // now.
  if (FOwner && FOwner->Observer()) FOwner->Observer()->ColumnTitleChanged(Index());
}

void TGCColumn::SetWidth(double width) {
  // The clamp comes before the comparison: a width of 4 becomes 10, and setting 4 a second time
  // notifies nothing.
  width = std::max(10.0, width);
  if (width == FWidth) return;
  FWidth = width;
  if (FOwner && FOwner->Observer()) FOwner->Observer()->ColumnWidthChanged(Index());
}

int TGCColumn::Index() const {
  if (!FOwner) return -1;
  for (int i = 0; i < FOwner->Count(); ++i)
    if (FOwner->Items(i) == this) return i;
  return -1;
}

double TGCColumn::Left() const { return FOwner ? FOwner->LeftOf(Index()) : 0; }

// ---- The collection.

VELTRIM_CLASS_INFO_IMPL(TGCColumns, TPersistent, nullptr, false)

TGCColumn* TGCColumns::Add() {
  FItems.push_back(std::make_unique<TGCColumn>(this));
  if (FObserver) FObserver->ColumnsCounted(Count());
  return FItems.back().get();
}

void TGCColumns::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  FItems.erase(FItems.begin() + index);
  // The observer hears at least 1 even when the last item goes, since the tree keeps one column.
  if (FObserver) FObserver->ColumnsCounted(std::max(1, Count()));
}

void TGCColumns::Clear() {
  // A tree keeps one column.
  while (Count() > 1) Delete(Count() - 1);
}

void TGCColumns::Assign(const TGCColumns& source) {
  if (&source == this) return;
  // An empty source still leaves one column, and that column keeps its own text and width, because
  // the copy loop runs over the source's count.
  const int n = std::max(1, source.Count());
  while (Count() < n) Add();
  while (Count() > n) Delete(Count() - 1);
  for (int i = 0; i < source.Count(); ++i) {
    Items(i)->SetText(source.Items(i)->Text());
    Items(i)->SetWidth(source.Items(i)->Width());
  }
}

double TGCColumns::LeftOf(int index) const {
  if (!FObserver || index < 0 || index >= Count()) return 0;
  double x = FObserver->ColumnsOrigin();
  // With an origin of -30 and widths 100 and 80, LeftOf(2) is -30 + 100 + 80 = 150.
  for (int i = 0; i < index; ++i) x += Items(i)->Width();
  return x;
}
