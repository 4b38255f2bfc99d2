// Lists of texts: TStringList holds 8-bit texts (code page 1250),
// TWideStringList UTF-16 texts. Both keep the order of insertion; IndexOf
// compares without case sensitivity unless CaseSensitive is set.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Exception.h"

// Compares texts without case (0 when equal, else the sign of the first
// difference); 8-bit texts are code page 1250. The same on every machine:
// the letters are folded by table, not by the user's locale.
int CompareTextIgnoringCase(const std::string& a, const std::string& b);
int CompareTextIgnoringCase(const std::u16string& a, const std::u16string& b);

template <class Text>
class TBasicStringList {
public:
  using Compare = std::function<int(const Text&, const Text&)>;

  int Count() const { return static_cast<int>(FItems.size()); }
  bool Empty() const { return FItems.empty(); }

  const Text& operator[](int index) const { return FItems[Checked(index)]; }
  Text& operator[](int index) { return FItems[Checked(index)]; }
  const Text& Strings(int index) const { return (*this)[index]; }
  void SetStrings(int index, Text value) { (*this)[index] = std::move(value); }

  int Add(Text item) {
    FItems.push_back(std::move(item));
    return Count() - 1;
  }
  void AddStrings(const TBasicStringList& other) { FItems.insert(FItems.end(), other.FItems.begin(), other.FItems.end()); }
  void Insert(int index, Text item) {
    if (index < 0 || index > Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    FItems.insert(FItems.begin() + index, std::move(item));
  }
  void Delete(int index) { FItems.erase(FItems.begin() + Checked(index)); }
  void Clear() { FItems.clear(); }
  void Exchange(int a, int b) { std::swap(FItems[Checked(a)], FItems[Checked(b)]); }

  int IndexOf(const Text& item) const {
    for (int i = 0; i < Count(); ++i)
      if (CaseSensitive ? FItems[i] == item : CompareTextIgnoringCase(FItems[i], item) == 0) return i;
    return -1;
  }

  // The items joined, each followed by CR LF.
  Text GetText() const {
    Text result;
    for (const Text& item : FItems) {
      result += item;
      result.push_back('\r');
      result.push_back('\n');
    }
    return result;
  }
  // Splits at CR LF, LF or CR; a last line without a break counts too.
  void SetText(const Text& text) {
    FItems.clear();
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' || text[i] == '\n') {
        FItems.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
      }
    }
    if (start < text.size()) FItems.push_back(text.substr(start));
  }

  // Stable sort by the comparison (case-insensitive by default).
  void Sort(Compare compare = {}) {
    if (!compare) compare = [](const Text& a, const Text& b) { return CompareTextIgnoringCase(a, b); };
    std::stable_sort(FItems.begin(), FItems.end(), [&](const Text& a, const Text& b) { return compare(a, b) < 0; });
  }

  typename std::vector<Text>::const_iterator begin() const { return FItems.begin(); }
  typename std::vector<Text>::const_iterator end() const { return FItems.end(); }
  const std::vector<Text>& Items() const { return FItems; }

  bool CaseSensitive = false;

private:
  size_t Checked(int index) const {
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return static_cast<size_t>(index);
  }

  std::vector<Text> FItems;
};

using TStringList = TBasicStringList<std::string>;
using TWideStringList = TBasicStringList<std::u16string>;
