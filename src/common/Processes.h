// Processes, the command line and the system language.
#pragma once

#include <string>

#include "core/TStringList.h"

// Running processes whose executable name begins with the file name of the
// given path (case-insensitive, over the length of that name).
int CountProcesses(const std::u16string& executablePath);
// Parameters 1 to N of this process as the system delivers them in UTF-16,
// quotes removed.
TWideStringList CommandLineList();
// Each item as ` "item"`, concatenated.
std::u16string CommandLineFromList(const TWideStringList& list);
// Starts a command line with no inherited handles and waits for its end;
// whether it started.
bool RunAndWait(std::u16string commandLine);
// Two upper-case letters of the user's language; "PL" when none is found.
std::string SystemLanguage();
// Tells the system this process handles DPI itself, when it can be told.
void DeclareDpiAware();
