// The pack tool's terminal: texts out as UTF-8 (or to the console), a
// progress bar when the output is a console, and host paths in.
#pragma once

#include <cstdint>
#include <string>

#include "../common/TypedPaths.h"

class TPackConsole {
public:
  TPackConsole();
  // Texts are 8-bit (code page 1250); each call writes one line.
  void Out(const std::string& line);
  void Error(const std::string& line);
  // Redraws the bar on a console; nothing elsewhere.
  void Progress(int64_t done, int64_t total, const std::string& label);
  // Ends a drawn bar with a line break.
  void EndProgress();
  bool IsConsole() const { return FConsole; }

  // A path as a shell user types it: absolute host paths ("/home/...")
  // become their Windows form, relative ones are taken from the current
  // folder. The result is 8-bit (code page 1250); empty when the path cannot
  // be written in that code page.
  static std::string HostPath(const std::u16string& argument);
  // From now on, lines written name the path as the user typed it.
  void ShowPathAs(const std::string& path, const std::string& typed);

private:
  void Write(void* handle, const std::string& text);
  std::string AsTyped(const std::string& line) const;

  bool FConsole = false;
  bool FBarShown = false;
  int FLastPercent = -1;
  TTypedPaths FTypedPaths;
};
