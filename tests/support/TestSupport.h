// Helpers shared by the test suites.
#pragma once

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

#include "common/MessageBoxes.h"

// A fresh folder in the temporary folder, removed with its contents at the
// end. Path() is a plain Windows path (no extended-length prefix).
class TTestFolder {
public:
  explicit TTestFolder(const std::string& prefix = "vt");
  ~TTestFolder();
  TTestFolder(const TTestFolder&) = delete;
  TTestFolder& operator=(const TTestFolder&) = delete;

  const std::string& Path() const { return FPath; }
  // Path() + "\" + name.
  std::string operator/(const std::string& name) const { return FPath + "\\" + name; }

private:
  std::string FPath;
};

// Writes a file (folders must exist); returns the path.
std::string WriteTestFile(const std::string& path, const std::string& content);
// The whole content of a file, or "<missing>".
std::string ReadTestFile(const std::string& path);
bool TestFileExists(const std::string& path);

// Answers message boxes in order from a list of buttons and records their
// texts and flags; restores the previous handler at the end. A box beyond
// the list fails the test and is answered with IDCANCEL.
class TMessageBoxRecorder {
public:
  explicit TMessageBoxRecorder(std::deque<int> answers = {});
  ~TMessageBoxRecorder();

  struct TBox {
    std::string Text, Title;
    UINT Flags;
    HWND Owner;
  };
  const std::vector<TBox>& Boxes() const { return FBoxes; }
  void Answer(int button) { FAnswers.push_back(button); }

private:
  std::deque<int> FAnswers;
  std::vector<TBox> FBoxes;
  TMessageBoxHandler FPrevious;
};
