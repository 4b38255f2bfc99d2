// Command lines that the system's parser (CommandLineToArgvW, and the C
// run-time's argv) splits back into exactly the items they were built from.
#pragma once

#include <string>
#include <vector>

// One item as it goes on a command line: unchanged when it holds no blank,
// tab, line break or double quotation mark and is not empty; otherwise in
// double quotation marks, with each quotation mark inside escaped by a
// backslash, the backslashes in front of a quotation mark doubled, and the
// backslashes at its end doubled before the closing quotation mark.
std::u16string QuoteCommandLineItem(const std::u16string& item);

// The program path in double quotation marks (a path holds none), then each
// item quoted as above, separated by single blanks.
std::u16string BuildCommandLine(const std::u16string& program, const std::vector<std::u16string>& items);
