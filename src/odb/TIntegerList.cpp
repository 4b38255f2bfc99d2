/*
 * Holds the integers in a vector; indexed reads are bounds-checked and searches scan the whole
 * list.
 */
#include "TIntegerList.h"

#include <string>

#include "core/Exception.h"

int TIntegerList::Add(int32_t value) {
  FItems.push_back(value);
  return Count() - 1;
}

int32_t TIntegerList::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return FItems[static_cast<size_t>(index)];
}

// A linear scan from the front, so with duplicates the lowest matching index wins.
int TIntegerList::IndexOf(int32_t value) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<size_t>(i)] == value) return i;
  return -1;
}
