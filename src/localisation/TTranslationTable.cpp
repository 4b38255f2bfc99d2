/*
 * Linear lookups and updates over the table's "key=value" lines. The first matching line wins, so
 * a duplicate key later in the list is neither read nor replaced.
 */
#include "TTranslationTable.h"

int TTranslationTable::IndexOfKeyIn(const TStringList& lines, const std::string& key) {
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    if (CompareTextIgnoringCase(line.substr(0, equals), key) == 0) return i;
  }
  return -1;
}

std::string TTranslationTable::ValueIn(const TStringList& lines, const std::string& key) {
  const int index = IndexOfKeyIn(lines, key);
  if (index < 0) return {};
  const std::string& line = lines[index];
  return line.substr(line.find('=') + 1);
}

void TTranslationTable::SetValue(const std::string& key, const std::string& value) {
  // The stored line takes the key as passed, so a replacement also changes the key's letter case
  // to the new spelling.
  const int index = IndexOfKey(key);
  if (index >= 0)
    FLines.SetStrings(index, key + "=" + value);
  else
    FLines.Add(key + "=" + value);
}
