// Unattended mode for deployment tools: the procedure of the mode runs with
// no window. Items on the command line:
//   silent=1          unattended mode
//   dst=FOLDER        installation folder (default: the registered one, or
//                     the programs folder followed by "\Veltrim")
//   src=PACK | src=download   where the setup pack comes from
//   accept=1          the licence is accepted (needed to install)
//   log=FILE          where messages go (default: standard error)
//   run=0             do not start the product at the end
// Message boxes are answered with their default button (OK; No for Yes/No;
// Cancel for Retry/Cancel and OK/Cancel, but OK for the uninstallation's
// confirmation) and written to the log with the time.
#pragma once

#include <string>

#include "Procedures.h"
#include "common/MessageBoxes.h"
#include "core/TStringList.h"

// Exit codes of an unattended run.
enum TUnattendedExitCode { ueSuccess = 0, ueFailed = 1, ueBadItems = 2 };

// Whether the command-line items ask for unattended mode.
bool IsUnattended(const TWideStringList& parameters);
// Runs the procedure of the mode (`action`) with the settings the start-up
// hands over (the items `run` and the folders are read here) and gives the
// exit code.
int RunUnattended(const TWideStringList& parameters, TProcedureSettings settings);
// The items with the paths of `dst`, `src` (a file, not `download`) and `log`
// made full against this process's current folder, so that they name the
// same files for a process that works from another folder.
TWideStringList WithFullPaths(const TWideStringList& parameters);

// For its lifetime every message box is answered with its default button, as
// the unattended mode of the items wants it, and its text goes to the log.
class TUnattendedAnswers {
public:
  explicit TUnattendedAnswers(const TWideStringList& parameters);
  ~TUnattendedAnswers();
  TUnattendedAnswers(const TUnattendedAnswers&) = delete;
  TUnattendedAnswers& operator=(const TUnattendedAnswers&) = delete;

private:
  TMessageBoxHandler FPrevious;
};

// Writes one line to the log that the items name (`log`, else standard error).
void WriteUnattendedLog(const TWideStringList& parameters, const std::string& text);
void WriteUnattendedLog(const TWideStringList& parameters, const std::u16string& text);
