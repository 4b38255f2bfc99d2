/*
 * Reads and rewrites name=value items in a list of wide-string command-line items, matching names
 * without case. A lookup returns the text after the first "=" of the first matching item. The
 * narrow overloads convert that result with WideToAnsi, and the overload without a list reads
 * CommandLineList on each call.
 */
#include "CommandLine.h"

#include "common/Processes.h"
#include "common/Win32Text.h"

namespace {

// The name part of an item (all of it when it has no "=").
std::u16string ItemName(const std::u16string& item) {
  const size_t equals = item.find(u'=');
  return equals == std::u16string::npos ? item : item.substr(0, equals);
}

}  // namespace

std::u16string CommandLinePath(const TWideStringList& items, const std::string& name) {
  const std::u16string wanted = AnsiToWide(name);
  for (const std::u16string& item : items) {
    if (CompareTextIgnoringCase(ItemName(item), wanted) != 0) continue;
    const size_t equals = item.find(u'=');
    // An item with the name but no "=" gives empty, the same as a name that is missing.
    return equals == std::u16string::npos ? std::u16string() : item.substr(equals + 1);
  }
  return {};
}

std::string CommandLineItem(const TWideStringList& items, const std::string& name) {
  return WideToAnsi(CommandLinePath(items, name));
}

std::string CommandLineItem(const std::string& name) { return CommandLineItem(CommandLineList(), name); }

TWideStringList WithCommandLineItem(const TWideStringList& items, const std::string& name, const std::u16string& value) {
  const std::u16string wanted = AnsiToWide(name);
  const std::u16string item = wanted + u"=" + value;
  TWideStringList result;
  bool replaced = false;
  // Every item with the name is replaced in place, so duplicates each become the new item and the
  // order is kept.
  for (const std::u16string& current : items) {
    if (CompareTextIgnoringCase(ItemName(current), wanted) == 0) {
      result.Add(item);
      replaced = true;
    } else {
      result.Add(current);
    }
  }
  if (!replaced) result.Add(item);
  return result;
}
