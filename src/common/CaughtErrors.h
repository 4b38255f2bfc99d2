// Errors that stop where no exception may pass on: a window procedure, a
// hook, a system callback, a destructor. They are never dropped: each one
// becomes a line of the debug log (OutputDebugString) and is counted, and
// those that end a piece of the user's work go to the handler the
// application object installs (its HandleException: OnException or a
// message box).
#pragma once

#include <exception>
#include <functional>
#include <string>

// The text of an error: the message of the system's own exceptions, what()
// of other standard ones, a fixed text for anything else.
std::string CaughtErrorText(const std::exception_ptr& error);

using TCaughtErrorHandler = std::function<void(const std::exception&)>;
void SetCaughtErrorHandler(TCaughtErrorHandler handler);

// Only inside a catch block. Writes "where: text" of the error being handled
// to the debug log and counts it.
void LogCaughtError(const char* where) noexcept;
// The same, then hands the error to the installed handler (an error that is
// no standard exception as an Exception with the text "Unknown error").
// Without a handler the log line is all.
void ReportCaughtError(const char* where) noexcept;

// How many errors were logged since the process started, and the last line
// written (for tests).
int CaughtErrorCount();
std::string LastCaughtErrorLine();
