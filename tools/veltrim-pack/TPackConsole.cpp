/*
 * Writes the tool's 8-bit text lines, draws a one-line progress bar on standard error, and turns
 * command-line arguments into full 8-bit Windows paths. Write decides for each handle: a console
 * gets UTF-16 through WriteConsoleW, and a pipe or file gets the text converted to UTF-8. Out and
 * Error first close any drawn bar, so a line never lands on the bar's row. They also rewrite paths
 * into the typed form that ShowPathAs registered. FConsole is fixed in the constructor from
 * standard error and gates the bar. FBarShown and FLastPercent carry the bar's state between
 * calls.
 */
#include "TPackConsole.h"

#include <windows.h>

#include <algorithm>

#include "../common/WineDosPath.h"
#include "common/Win32Text.h"

namespace {

bool IsConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

TPackConsole::TPackConsole() { FConsole = IsConsoleHandle(GetStdHandle(STD_ERROR_HANDLE)); }

void TPackConsole::Write(void* handle, const std::string& text) {
  if (IsConsoleHandle(handle)) {
    const std::u16string wide = AnsiToWide(text);
    DWORD done = 0;
    WriteConsoleW(handle, W(wide), static_cast<DWORD>(wide.size()), &done, nullptr);
  } else {
    const std::string utf8 = AnsiToUtf8(text);
    DWORD done = 0;
    WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &done, nullptr);
  }
}

void TPackConsole::Out(const std::string& line) {
  EndProgress();
  Write(GetStdHandle(STD_OUTPUT_HANDLE), AsTyped(line) + "\n");
}

void TPackConsole::Error(const std::string& line) {
  EndProgress();
  Write(GetStdHandle(STD_ERROR_HANDLE), AsTyped(line) + "\n");
}

void TPackConsole::Progress(int64_t done, int64_t total, const std::string& label) {
  if (!FConsole || total <= 0) return;
  const int percent = static_cast<int>(std::clamp<int64_t>(done * 100 / total, 0, 100));
  // The bar is redrawn only when the whole percent changes, or on the last step. For example, 250
  // of 1000 gives 25, and 251 of 1000 also gives 25, so it is skipped.
  if (percent == FLastPercent && done != total) return;
  FLastPercent = percent;
  constexpr int Width = 30;
  const int filled = percent * Width / 100;
  std::string bar = "\r[" + std::string(static_cast<size_t>(filled), '#') +
                    std::string(static_cast<size_t>(Width - filled), '.') + "] " + std::to_string(percent) + "% " +
                    std::to_string(done) + "/" + std::to_string(total) + " ";
  std::string name = label;
  // The bar starts with \r and overwrites its own row. Long labels keep their last 33 characters
  // behind "...", and padding to 80 columns blanks out any leftover text from a longer earlier
  // bar.
  if (name.size() > 36) name = "..." + name.substr(name.size() - 33);
  bar += name;
  bar += std::string(bar.size() < 80 ? 80 - bar.size() : 0, ' ');
  Write(GetStdHandle(STD_ERROR_HANDLE), bar);
  FBarShown = true;
}

void TPackConsole::EndProgress() {
  if (!FBarShown) return;
  FBarShown = false;
  FLastPercent = -1;
  Write(GetStdHandle(STD_ERROR_HANDLE), "\n");
}

std::string TPackConsole::HostPath(const std::u16string& argument) {
  std::u16string windows;
  if (!argument.empty() && argument[0] == u'/') {
    // Wine knows which drive shows the host's file system.
    windows = DosPathUnderWine(WideToUtf8(argument));
  } else {
    windows = argument;
    std::replace(windows.begin(), windows.end(), u'/', u'\\');
  }
  if (windows.empty()) return {};
  // Relative paths are resolved against the current folder. If the result would not fit in 32768
  // characters, or the call fails, windows keeps its unresolved form.
  std::u16string full(32768, u'\0');
  const DWORD length = GetFullPathNameW(W(windows), static_cast<DWORD>(full.size()), W(full.data()), nullptr);
  if (length > 0 && length < full.size()) {
    full.resize(length);
    windows = full;
  }
  const std::string ansi = WideToAnsi(windows);
  // If the round trip through code page 1250 changes the text, some characters have no form there,
  // so the path is refused with an empty result.
  if (AnsiToWide(ansi) != windows) return {};
  return ansi;
}

void TPackConsole::ShowPathAs(const std::string& path, const std::string& typed) { FTypedPaths.Add(path, typed); }

std::string TPackConsole::AsTyped(const std::string& line) const { return FTypedPaths.AsTyped(line); }
