// The translator's tool, run as a program.
#include <windows.h>

#include "LocalisationTestSupport.h"
#include "VeltrimTest.h"
#include "common/Cp1250.h"
#include "common/Paths.h"
#include "common/Win32Text.h"
#include "common/Files.h"
#include "localisation/GCLocalisation.h"
#include "localisation/TranslationFile.h"

namespace {

struct TRun {
  DWORD ExitCode = 0xFFFFFFFF;
  std::string Output;  // standard output
  std::string Errors;  // standard error
};

// Everything that arrives on a pipe until its writers have closed it.
std::string ReadAll(HANDLE readEnd) {
  std::string text;
  char buffer[4096];
  DWORD done = 0;
  while (ReadFile(readEnd, buffer, sizeof(buffer), &done, nullptr) && done > 0) text.append(buffer, done);
  return text;
}

// Runs veltrim-lang.exe with the arguments (each quoted) and collects its
// standard output and standard error (short texts: the second pipe cannot
// fill up while the first is read).
TRun RunTool(const std::vector<std::string>& arguments) {
  std::string commandLine = "\"" + ExecutableFolder() + "\\veltrim-lang.exe\"";
  for (const std::string& argument : arguments) commandLine += " \"" + argument + "\"";
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd, writeEnd, errorRead, errorWrite;
  TRun run;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  if (!CreatePipe(&errorRead, &errorWrite, &inherit, 0)) {
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    return run;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errorRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = errorWrite;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  std::u16string wide = AnsiToWide(commandLine);
  const BOOL started =
      CreateProcessW(nullptr, W(wide.data()), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(writeEnd);
  CloseHandle(errorWrite);
  if (started) {
    run.Output = ReadAll(readEnd);
    run.Errors = ReadAll(errorRead);
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.ExitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(readEnd);
  CloseHandle(errorRead);
  return run;
}

// A folder under the host's /tmp, which the tests reach as Z:\tmp\...
struct THostFolder {
  THostFolder() {
    Unix = "/tmp/veltrim-lang-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
    Windows = "Z:" + Unix;
    for (char& c : Windows)
      if (c == '/') c = '\\';
    CreateDirectoryW(W(AnsiToWide(Windows)), nullptr);
  }
  ~THostFolder() {
    DeleteFolderContents(Windows, true);
    RemoveDirectoryW(W(AnsiToWide(Windows)));
  }
  std::string Unix, Windows;
};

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

TEST(VeltrimLang, HelpGoesToStandardOutputAndEndsWell) {
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const TRun run = RunTool({option});
    EXPECT_EQ(run.ExitCode, 0u);
    EXPECT_NE(run.Output.find("usage: veltrim-lang to-text FILE TEXTFILE"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("from-text --cp1250 SIDEFILE FILE"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Errors, "");
  }
  // A wrong use still gets the usage on standard error, and exit code 2.
  const TRun wrong = RunTool({"--helpme"});
  EXPECT_EQ(wrong.ExitCode, 2u);
  EXPECT_EQ(wrong.Output, "");
  EXPECT_NE(wrong.Errors.find("usage: veltrim-lang"), std::string::npos);
}

TEST(VeltrimLang, ReadsTheSideFileThatTheTranslatorsModeWrites) {
  // The translator's mode writes its side file: the table in code page 1250,
  // escaped entries, CR LF between lines.
  const TStringList entries = Lines({"Zażółć gęślą jaźń=Fill it"_cp, "Wiersz\\r\\ndrugi%^%=Line\\r\\nsecond%^%",
                                     "Zakończ na teraz=Stop for now"_cp});
  TTranslationFixture fixture(entries);
  WriteTestFile(fixture.SideFile(), "");
  TranslationTable().Lines() = entries;
  SaveTranslations();
  ASSERT_EQ(ReadTestFile(fixture.SideFile()),
            "Zażółć gęślą jaźń=Fill it\r\nWiersz\\r\\ndrugi%^%=Line\\r\\nsecond%^%\r\nZakończ na teraz=Stop for now\r\n"_cp);

  const std::string compiled = fixture.Folder() / "VeltrimRS_XX";
  const TRun run = RunTool({"from-text", "--cp1250", fixture.SideFile(), compiled});
  EXPECT_EQ(run.ExitCode, 0u) << run.Errors;
  TStringList lines;
  ReadTranslationFile(compiled, lines);
  EXPECT_EQ(lines.Items(), entries.Items());

  // Read as UTF-8 the same file is refused: its Polish letters are single bytes.
  EXPECT_EQ(RunTool({"from-text", fixture.SideFile(), fixture.Folder() / "other"}).ExitCode, 2u);
  // A side file with a byte that code page 1250 lacks, or a line that is no
  // entry, is refused like a bad text file.
  WriteTestFile(fixture.Folder() / "undefined.txt", "Tak=Yes\x98\r\n");
  WriteTestFile(fixture.Folder() / "no-entry.txt", "Tak=Yes\r\njust a line\r\n");
  for (const char* name : {"undefined.txt", "no-entry.txt"}) {
    const TRun bad = RunTool({"from-text", "--cp1250", fixture.Folder() / name, fixture.Folder() / "bad"});
    EXPECT_EQ(bad.ExitCode, 2u) << name;
    EXPECT_NE(bad.Errors.find(fixture.Folder() / name), std::string::npos) << bad.Errors;
  }
  EXPECT_FALSE(TestFileExists(fixture.Folder() / "bad"));
}

TEST(VeltrimLang, NamesFilesAsTheyWereTyped) {
  THostFolder host;
  WriteTestFile(host.Windows + "\\in.txt", "Tak=Yes\r\n");
  // Host paths work...
  EXPECT_EQ(RunTool({"from-text", host.Unix + "/in.txt", host.Unix + "/VeltrimRS_XX"}).ExitCode, 0u);
  TStringList lines;
  ReadTranslationFile(host.Windows + "\\VeltrimRS_XX", lines);
  EXPECT_EQ(lines.Items(), std::vector<std::string>{"Tak=Yes"});
  // ...and messages name them as typed, not in their Windows form.
  const TRun run = RunTool({"missing", host.Unix + "/absent"});
  EXPECT_EQ(run.ExitCode, 2u);
  EXPECT_EQ(run.Errors.rfind("veltrim-lang: " + host.Unix + "/absent: ", 0), 0u) << run.Errors;
  EXPECT_EQ(run.Errors.find("Z:\\"), std::string::npos) << run.Errors;
}
