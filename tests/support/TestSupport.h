// Helpers shared by the test suites.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/MessageBoxes.h"

// Code page 1250 to UTF-16 (test names and contents).
std::u16string TestWide(const std::string& text);

// A fresh folder in the temporary folder (or in `parent`), removed with its
// contents at the end. Path() is a plain Windows path (no extended-length
// prefix). Names given as 8-bit texts are code page 1250.
class TTestFolder {
public:
  explicit TTestFolder(const std::string& prefix = "vt");
  TTestFolder(const std::u16string& prefix, const std::u16string& parent);
  ~TTestFolder();
  TTestFolder(const TTestFolder&) = delete;
  TTestFolder& operator=(const TTestFolder&) = delete;

  const std::u16string& Path() const { return FPath; }
  // Path() + "\" + name.
  std::u16string operator/(const std::u16string& name) const { return FPath + u"\\" + name; }
  std::u16string operator/(const std::string& name) const;
  std::u16string operator/(const char* name) const { return *this / std::string(name); }
  std::u16string operator/(const char16_t* name) const { return *this / std::u16string(name); }

private:
  std::u16string FPath;
};

// Writes a file (folders must exist); returns the path.
std::u16string WriteTestFile(const std::u16string& path, const std::string& content);
// The whole content of a file, or "<missing>".
std::string ReadTestFile(const std::u16string& path);
bool TestFileExists(const std::u16string& path);
// Code page 1250 path helpers for texts that are 8-bit already.
inline std::u16string WriteTestFile(const std::string& path, const std::string& content) {
  return WriteTestFile(TestWide(path), content);
}
inline std::string ReadTestFile(const std::string& path) { return ReadTestFile(TestWide(path)); }
inline bool TestFileExists(const std::string& path) { return TestFileExists(TestWide(path)); }
// UTF-16 in test output (UTF-8).
std::string Utf8(const std::u16string& text);

// Points this process's temporary folder (TEMP and TMP, which the processes
// it starts inherit) at `path` until the end, then puts the old values back.
class TTempFolderOverride {
public:
  explicit TTempFolderOverride(const std::u16string& path);
  ~TTempFolderOverride();
  TTempFolderOverride(const TTempFolderOverride&) = delete;
  TTempFolderOverride& operator=(const TTempFolderOverride&) = delete;

private:
  struct TOld {
    const char16_t* Name;
    bool Set;
    std::u16string Value;
  };
  std::vector<TOld> FOld;
};

// A host symbolic link at `link` pointing at `target` (both Windows paths),
// made by the host system as a user's `ln -s` would; false when the host
// cannot make one.
bool MakeHostSymbolicLink(const std::u16string& link, const std::u16string& target);

// What a console program left on its standard output and error, and its exit
// code (-1 when it did not start). For short texts: the second pipe cannot
// fill up while the first is read.
struct TProgramRun {
  int ExitCode = -1;
  std::string Output, Errors;
};
// Runs the command line in the folder (the caller's when empty) and waits up
// to a minute for its end.
TProgramRun RunConsoleProgram(std::u16string commandLine, const std::u16string& folder = {});

// A folder under the host's /tmp, reached by the tests as Z:\tmp\...; removed
// with its contents at the end.
struct THostFolder {
  explicit THostFolder(const std::string& prefix);
  ~THostFolder();
  THostFolder(const THostFolder&) = delete;
  THostFolder& operator=(const THostFolder&) = delete;
  std::string Unix;  // UTF-8
  std::u16string Windows;
};

// Runs a host (Unix) command line with /bin/sh in the host folder and waits
// up to `limitSeconds` for its end. Wine starts a host program on its own:
// RunConsoleProgram gets no process to wait for and no pipes (the program
// would still be running, with the test's own output, when the test goes on
// and removes its files). So the shell writes the output, the errors and,
// last, the exit code into files of the folder, and the run ends when the
// exit code is there. Paths in the command are host paths (`Unix`).
TProgramRun RunHostCommand(const THostFolder& folder, const std::string& command, int limitSeconds = 300);

// The host's process id of this test program (each Windows process under
// Wine is a host process of its own), read from the host's /proc; 0 when
// there is none.
int HostProcessId();

// The items of a command line as the system's own parser (CommandLineToArgvW)
// reads them, the program first.
std::vector<std::u16string> SplitCommandLine(const std::u16string& commandLine);

// Answers message boxes in order from a list of buttons and records their
// texts and flags; restores the previous handler at the end. A box beyond
// the list fails the test and is answered with IDCANCEL.
class TMessageBoxRecorder {
public:
  explicit TMessageBoxRecorder(std::deque<int> answers = {});
  ~TMessageBoxRecorder();

  struct TBox {
    std::string Text, Title;  // Text in code page 1250
    UINT Flags;
    std::u16string WideText;  // the text as shown, paths whole
    HWND Owner;
  };
  const std::vector<TBox>& Boxes() const { return FBoxes; }
  void Answer(int button) { FAnswers.push_back(button); }

private:
  std::deque<int> FAnswers;
  std::vector<TBox> FBoxes;
  TMessageBoxHandler FPrevious;
};

// Handles the waiting messages of the thread (the application's loop once).
void PumpMessages();
// Handles messages until the condition holds; false after 5 seconds.
bool PumpUntil(const std::function<bool()>& condition);
// Polls the condition every 100 ms until it holds (true) or the seconds pass
// (false): waits on a condition of another process or of the screen.
bool WaitUntil(const std::function<bool()>& condition, int seconds = 60);
// The X display the tests' windows are on (DISPLAY), for host programs that
// drive or photograph them.
std::string XDisplay();
