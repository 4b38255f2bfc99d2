// veltrim-lang: the translator's tool.
//   veltrim-lang to-text FILE TEXTFILE    translation file -> UTF-8 text, one escaped entry a line
//   veltrim-lang from-text TEXTFILE FILE  UTF-8 text -> translation file
//   veltrim-lang from-text --cp1250 SIDEFILE FILE
//                                         the translator's side file (code page 1250) -> translation file
//   veltrim-lang missing FILE             the system's texts that FILE does not translate
//   veltrim-lang --help                   the usage, on standard output
// Paths may be Windows paths or host paths ("/home/..."); messages name them
// as typed. Exit codes: 0 done (missing: nothing is missing), 1 texts are
// missing, 2 bad use, a file that cannot be read or written, or a damaged file.
#include <windows.h>

#include <string>

#include "../common/TypedPaths.h"
#include "../common/WineDosPath.h"
#include "SystemTexts.h"
#include "common/Files.h"
#include "common/Processes.h"
#include "common/SystemErrors.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/Exception.h"
#include "core/TMemoryStream.h"
#include "localisation/TTranslationTable.h"
#include "localisation/TranslationFile.h"

namespace {

constexpr int ExitDone = 0;
constexpr int ExitMissing = 1;
constexpr int ExitFailed = 2;

// Through the process's standard handles, which a calling program may have
// redirected (the host C library's streams would not follow them).
void Print(DWORD stream, const std::string& utf8) {
  HANDLE handle = GetStdHandle(stream);
  DWORD done = 0;
  if (handle && handle != INVALID_HANDLE_VALUE)
    WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &done, nullptr);
}

// A failure: the message (code page 1250) on the error stream, exit code 2.
struct TFailure {
  std::string Message;
};

[[noreturn]] void Fail(const std::string& message) { throw TFailure{message}; }

// The paths of the command line in the form the program uses, each with the
// text the user typed for it.
TTypedPaths& TypedPaths() {
  static TTypedPaths paths;
  return paths;
}

// A path argument: a host path ("/...") becomes its Windows form, which Wine
// knows; anything else is used as it is.
std::u16string PathArgument(const std::u16string& typed) {
  if (typed.empty() || typed[0] != u'/') return typed;
  std::u16string path = typed;
  if (std::u16string converted = DosPathUnderWine(WideToUtf8(typed)); !converted.empty()) path = converted;
  TypedPaths().Add(WideToAnsi(path), WideToAnsi(typed));
  return path;
}

TStringList ReadFile(const std::u16string& path) {
  TStringList lines;
  try {
    ReadTranslationFile(path, lines);
  } catch (const Exception& e) {
    Fail(WideToAnsi(path) + ": " + e.Message());
  }
  return lines;
}

// Lines of a UTF-8 text file (a leading byte-order mark is skipped), each
// converted to code page 1250; empty lines are left out. With `cp1250` the
// file is the translator's side file instead: the entries already in code
// page 1250, one a line, lines separated by CR LF.
TStringList ReadTextFile(const std::u16string& path, bool cp1250) {
  TMemoryStream stream;
  if (!LoadFileToStream(path, stream)) Fail(WideToAnsi(path) + ": " + LastErrorText());
  std::string text(stream.Memory() ? stream.Memory() : "", static_cast<size_t>(stream.Size()));
  if (!cp1250 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  TStringList raw;
  raw.SetText(text);
  TStringList lines;
  for (int i = 0; i < raw.Count(); ++i) {
    const std::string& line = raw[i];
    if (line.empty()) continue;
    const std::string where = WideToAnsi(path) + ", line " + std::to_string(i + 1) + ": ";
    const std::string ansi = cp1250 ? line : Utf8ToCp1250(line);
    if (cp1250 && Utf8ToCp1250(Cp1250ToUtf8(ansi)) != ansi) Fail(where + "a byte that code page 1250 does not define");
    if (!cp1250 && Cp1250ToUtf8(ansi) != line) Fail(where + "not UTF-8, or a character outside code page 1250");
    const size_t equals = ansi.find('=');
    if (equals == std::string::npos || equals == 0) Fail(where + "not an entry (text=translation)");
    if (TTranslationTable::IndexOfKeyIn(lines, ansi.substr(0, equals)) >= 0)
      Fail(where + "the text is translated twice");
    lines.Add(ansi);
  }
  return lines;
}

int ToText(const std::u16string& file, const std::u16string& textFile) {
  const TStringList lines = ReadFile(file);
  std::string text;
  for (const std::string& line : lines) text += Cp1250ToUtf8(line) + "\r\n";
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  if (!SaveStreamToFile(stream, textFile)) Fail(WideToAnsi(textFile) + ": " + LastErrorText());
  return ExitDone;
}

int FromText(const std::u16string& textFile, const std::u16string& file, bool cp1250) {
  const TStringList lines = ReadTextFile(textFile, cp1250);
  try {
    WriteTranslationFile(file, lines);
  } catch (const Exception& e) {
    Fail(WideToAnsi(file) + ": " + e.Message());
  }
  return ExitDone;
}

int Missing(const std::u16string& file) {
  const TStringList lines = ReadFile(file);
  int missing = 0;
  for (const std::string& text : SystemTexts()) {
    if (!TTranslationTable::ValueIn(lines, text).empty()) continue;
    Print(STD_OUTPUT_HANDLE, Cp1250ToUtf8(text) + "\n");
    ++missing;
  }
  return missing ? ExitMissing : ExitDone;
}

constexpr char UsageText[] =
    "usage: veltrim-lang to-text FILE TEXTFILE\n"
    "       veltrim-lang from-text TEXTFILE FILE\n"
    "       veltrim-lang from-text --cp1250 SIDEFILE FILE\n"
    "       veltrim-lang missing FILE\n"
    "       veltrim-lang --help\n"
    "TEXTFILE is UTF-8, one escaped entry (text=translation) a line; SIDEFILE is the\n"
    "translator's side file (FILE.txt beside the translation file, code page 1250).\n";

int Usage() {
  Print(STD_ERROR_HANDLE, UsageText);
  return ExitFailed;
}

}  // namespace

int main() {
  try {
    // Paths arrive whole in UTF-16; the commands and options are plain ASCII.
    const TWideStringList args = CommandLineList();
    const std::string command = args.Count() > 0 ? WideToAnsi(args[0]) : std::string();
    if ((command == "--help" || command == "-h") && args.Count() == 1) {
      Print(STD_OUTPUT_HANDLE, UsageText);
      return ExitDone;
    }
    if (command == "to-text" && args.Count() == 3) return ToText(PathArgument(args[1]), PathArgument(args[2]));
    if (command == "from-text" && args.Count() == 3)
      return FromText(PathArgument(args[1]), PathArgument(args[2]), false);
    if (command == "from-text" && args.Count() == 4 && args[1] == u"--cp1250")
      return FromText(PathArgument(args[2]), PathArgument(args[3]), true);
    if (command == "missing" && args.Count() == 2) return Missing(PathArgument(args[1]));
    return Usage();
  } catch (const TFailure& failure) {
    Print(STD_ERROR_HANDLE, "veltrim-lang: " + Cp1250ToUtf8(TypedPaths().AsTyped(failure.Message)) + "\n");
  } catch (const std::exception& e) {
    Print(STD_ERROR_HANDLE, std::string("veltrim-lang: ") + e.what() + "\n");
  }
  return ExitFailed;
}
