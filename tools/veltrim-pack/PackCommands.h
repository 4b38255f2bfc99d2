// The commands of veltrim-pack. Each is one row of the table: its name, the
// arguments it takes, a line of help and the function that runs it. A new
// command is a new function and a new row in PackCommands().
#pragma once

#include <string>
#include <vector>

class TPackConsole;

struct TPackCommand {
  std::string Name;
  // Argument names as shown in the usage text ("PACK FOLDER"); the command
  // gets exactly that many arguments, paths already in Windows form where
  // PathArguments says so.
  std::vector<std::string> Arguments;
  std::string Summary;
  // Exit code: 0 success, 1 failure.
  int (*Run)(const std::vector<std::string>& arguments, TPackConsole& console);
  // Which arguments are file-system paths (converted from host paths).
  std::vector<bool> PathArguments;
};

const std::vector<TPackCommand>& PackCommands();
