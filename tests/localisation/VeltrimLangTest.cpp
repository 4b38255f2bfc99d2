// The translator's tool, run as a program.
#include <windows.h>

#include "LocalisationTestSupport.h"
#include "VeltrimTest.h"
#include "common/Cp1250.h"
#include "common/Paths.h"
#include "common/Win32Text.h"
#include "localisation/TranslationFile.h"

namespace {

struct TRun {
  DWORD ExitCode = 0xFFFFFFFF;
  std::string Output;  // standard output
};

// Runs veltrim-lang.exe with the arguments (each quoted) and collects its
// standard output.
TRun RunTool(const std::vector<std::string>& arguments) {
  std::string commandLine = "\"" + ExecutableFolder() + "\\veltrim-lang.exe\"";
  for (const std::string& argument : arguments) commandLine += " \"" + argument + "\"";
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd, writeEnd;
  TRun run;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  std::u16string wide = AnsiToWide(commandLine);
  const BOOL started =
      CreateProcessW(nullptr, W(wide.data()), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(writeEnd);
  if (started) {
    char buffer[4096];
    DWORD done = 0;
    while (ReadFile(readEnd, buffer, sizeof(buffer), &done, nullptr) && done > 0) run.Output.append(buffer, done);
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.ExitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(readEnd);
  return run;
}

}  // namespace

TEST(VeltrimLang, ConvertsBetweenTranslationFileAndUtf8Text) {
  TTestFolder folder("lang");
  const std::string utf8 = "Zażółć=Fill\r\nNowy\\r\\ntekst%^%=New\\r\\ntext%^%\r\n";
  WriteTestFile(folder / "in.txt", "\xEF\xBB\xBF" + utf8 + "\r\n");  // a byte-order mark and an empty line
  EXPECT_EQ(RunTool({"from-text", folder / "in.txt", folder / "VeltrimRS_XX"}).ExitCode, 0u);
  TStringList lines;
  ReadTranslationFile(folder / "VeltrimRS_XX", lines);
  ASSERT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines[0], "Zażółć=Fill"_cp);  // code page 1250 inside

  EXPECT_EQ(RunTool({"to-text", folder / "VeltrimRS_XX", folder / "out.txt"}).ExitCode, 0u);
  EXPECT_EQ(ReadTestFile(folder / "out.txt"), utf8);
}

TEST(VeltrimLang, ListsTheSystemsTextsThatATranslationLacks) {
  TTestFolder folder("lang");
  EXPECT_EQ(RunTool({"missing", BuiltEnglishFile()}).Output, "");
  EXPECT_EQ(RunTool({"missing", BuiltEnglishFile()}).ExitCode, 0u);

  // The English file without two of its texts, one of them with an empty
  // translation.
  TStringList lines;
  ReadTranslationFile(BuiltEnglishFile(), lines);
  for (int i = lines.Count() - 1; i >= 0; --i) {
    if (lines[i].rfind("Instaluj i uruchom=", 0) == 0) lines.Delete(i);
    if (lines[i].rfind("Zakończ na teraz="_cp, 0) == 0) lines.SetStrings(i, "Zakończ na teraz="_cp);
  }
  WriteTranslationFile(folder / "VeltrimRS_XX", lines);
  const TRun run = RunTool({"missing", folder / "VeltrimRS_XX"});
  EXPECT_EQ(run.ExitCode, 1u);
  EXPECT_EQ(run.Output, "Instaluj i uruchom\nZakończ na teraz\n");
}

TEST(VeltrimLang, RefusesDamagedFilesAndBadText) {
  TTestFolder folder("lang");
  WriteTestFile(folder / "empty", "");
  WriteTestFile(folder / "damaged", std::string("\x03\x00\x00\x00\x10\x00\x00\x00zz", 10));
  WriteTestFile(folder / "no-entry.txt", "Tak=Yes\r\njust a line\r\n");
  WriteTestFile(folder / "twice.txt", "Tak=Yes\r\ntak=Yes again\r\n");
  WriteTestFile(folder / "outside.txt", "Tak=\xE2\x82\xAC\xE2\x88\x9A\r\n");  // a square root is not in code page 1250
  WriteTestFile(folder / "not-utf8.txt", "Tak=\xB9\r\n");
  struct TCase {
    std::vector<std::string> Arguments;
  } cases[] = {
      {{"missing", folder / "empty"}},
      {{"missing", folder / "damaged"}},
      {{"missing", folder / "absent"}},
      {{"to-text", folder / "damaged", folder / "out.txt"}},
      {{"to-text", folder / "empty", folder / "out.txt"}},
      {{"from-text", folder / "no-entry.txt", folder / "out"}},
      {{"from-text", folder / "twice.txt", folder / "out"}},
      {{"from-text", folder / "outside.txt", folder / "out"}},
      {{"from-text", folder / "not-utf8.txt", folder / "out"}},
      {{"from-text", folder / "absent.txt", folder / "out"}},
      {{"unknown"}},
      {{}},
  };
  for (const TCase& c : cases) {
    std::string line;
    for (const std::string& argument : c.Arguments) line += argument + " ";
    EXPECT_EQ(RunTool(c.Arguments).ExitCode, 2u) << line;
  }
  EXPECT_FALSE(TestFileExists(folder / "out.txt"));
  EXPECT_FALSE(TestFileExists(folder / "out"));
}
