// The translation table: unsorted entry lines "escaped text=escaped
// translation". A key is the text before the first "=" of a line, compared
// without case in the user's locale; lines without "=" have no key.
#pragma once

#include <string>

#include "core/TStringList.h"

class TTranslationTable {
public:
  // The value after the first "=" of the first line with this key; empty
  // when no line has it.
  std::string Value(const std::string& key) const { return ValueIn(FLines, key); }
  // Replaces the line of the key, or appends "key=value".
  void SetValue(const std::string& key, const std::string& value);
  int IndexOfKey(const std::string& key) const { return IndexOfKeyIn(FLines, key); }

  bool Empty() const { return FLines.Empty(); }
  int Count() const { return FLines.Count(); }
  void Clear() { FLines.Clear(); }
  TStringList& Lines() { return FLines; }
  const TStringList& Lines() const { return FLines; }

  // The same lookups over any list of entry lines.
  static int IndexOfKeyIn(const TStringList& lines, const std::string& key);
  static std::string ValueIn(const TStringList& lines, const std::string& key);

private:
  TStringList FLines;
};
