#include "CommandLineQuoting.h"

std::u16string QuoteCommandLineItem(const std::u16string& item) {
  if (!item.empty() && item.find_first_of(u" \t\n\v\"") == std::u16string::npos) return item;
  std::u16string quoted = u"\"";
  size_t backslashes = 0;
  for (const char16_t c : item) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only in front of a quotation mark.
    quoted.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quotation mark follows: the trailing ones are doubled.
  quoted.append(backslashes * 2, u'\\');
  quoted += u'"';
  return quoted;
}

std::u16string BuildCommandLine(const std::u16string& program, const std::vector<std::u16string>& items) {
  std::u16string line = u"\"" + program + u"\"";
  for (const std::u16string& item : items) line += u" " + QuoteCommandLineItem(item);
  return line;
}
