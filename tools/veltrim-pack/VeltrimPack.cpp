// veltrim-pack: builds, lists, checks and extracts setup packs.
//   veltrim-pack COMMAND ARGUMENTS...
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "PackCommands.h"
#include "TPackConsole.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"

namespace {

// The usage on standard error, or on standard output when it was asked for.
void Usage(TPackConsole& console, bool asked = false) {
  const auto line = [&](const std::string& text) { asked ? console.Out(text) : console.Error(text); };
  line("Usage: veltrim-pack COMMAND ARGUMENTS");
  for (const TPackCommand& command : PackCommands()) {
    std::string text = "  " + command.Name;
    for (const std::string& argument : command.Arguments) text += " " + argument;
    // The name and arguments are padded to column 32 before the summary. A prefix that is already
    // 32 characters or longer gets a single space instead.
    text += std::string(text.size() < 32 ? 32 - text.size() : 1, ' ') + command.Summary;
    line(text);
  }
  line("  --help, -h                    this text");
}

}  // namespace

int main() {
  TPackConsole console;
  int count = 0;
  // Index 0 of the split command line is the program itself and is skipped. If the split fails,
  // raw is null, nothing is collected, and the usage follows with exit 2.
  const TLocalMemory<LPWSTR*> raw(CommandLineToArgvW(GetCommandLineW(), &count));
  std::vector<std::u16string> arguments;
  for (int i = 1; raw && i < count; ++i) arguments.push_back(FromW(raw.Get()[i]));

  if (arguments.empty()) {
    Usage(console);
    return 2;
  }
  const std::string name = WideToAnsi(arguments[0]);
  // --help and -h count only when given alone. With more arguments they go through the command
  // lookup like any other name.
  if ((name == "--help" || name == "-h") && arguments.size() == 1) {
    Usage(console, true);
    return 0;
  }
  for (const TPackCommand& command : PackCommands()) {
    if (command.Name != name) continue;
    // arguments still holds the command name, hence the minus one. For example, a row with two
    // argument names needs three arguments in all.
    if (arguments.size() - 1 != command.Arguments.size()) {
      Usage(console);
      return 2;
    }
    std::vector<std::string> values;
    for (size_t i = 0; i < command.Arguments.size(); ++i) {
      const std::u16string& argument = arguments[i + 1];
      // PathArguments may be shorter than Arguments; any position it does not cover is treated as
      // not a path.
      const bool isPath = i < command.PathArguments.size() && command.PathArguments[i];
      std::string value = isPath ? TPackConsole::HostPath(argument) : WideToAnsi(argument);
      // HostPath returns empty for a path it cannot write in code page 1250. An empty argument
      // also ends up here, with the same message.
      if (value.empty()) {
        console.Error("Error: cannot use the path " + WideToAnsi(argument) + " (a path must be written in code page 1250).");
        return 1;
      }
      // Messages name the file as the user typed it.
      if (isPath) console.ShowPathAs(value, WideToAnsi(argument));
      values.push_back(value);
    }
    // The first row whose name matches runs, and its return value becomes the exit code.
    return command.Run(values, console);
  }
  console.Error("Unknown command: " + name);
  Usage(console);
  return 2;
}
