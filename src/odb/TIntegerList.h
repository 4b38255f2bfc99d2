// A list of 32-bit integers.
#pragma once

#include <cstdint>
#include <vector>

class TIntegerList {
public:
  // Appends; returns the new item's index.
  int Add(int32_t value);
  // The value at an index; EListError outside the list.
  int32_t Items(int index) const;
  // The index of the first equal value, -1 when there is none.
  int IndexOf(int32_t value) const;
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }

private:
  std::vector<int32_t> FItems;
};
