// The translator's tool, run as a program.
#include <windows.h>

#include "LocalisationTestSupport.h"
#include "VeltrimTest.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "localisation/GCLocalisation.h"
#include "localisation/TranslationFile.h"

namespace {

// Runs veltrim-lang.exe with the arguments, each quoted.
TProgramRun RunTool(const std::vector<std::u16string>& arguments) {
  std::u16string commandLine = u"\"" + ExecutableFolder() + u"\\veltrim-lang.exe\"";
  for (const std::u16string& argument : arguments) commandLine += u" \"" + argument + u"\"";
  return RunConsoleProgram(commandLine);
}

}  // namespace

TEST(VeltrimLang, ConvertsBetweenTranslationFileAndUtf8Text) {
  // The second round's files lie in a folder whose name code page 1250
  // cannot hold: the paths reach the tool whole.
  for (const std::u16string sub : {u"", u"Дизайн\\"}) {
    SCOPED_TRACE(Utf8(sub));
    TTestFolder folder("lang");
    if (!sub.empty()) {
      ASSERT_TRUE(ForceFolder(folder / sub));
    }
    const std::string utf8 = "Zażółć=Fill\r\nNowy\\r\\ntekst%^%=New\\r\\ntext%^%\r\n";
    // A byte-order mark and an empty line.
    WriteTestFile(folder / (sub + u"in.txt"), "\xEF\xBB\xBF" + utf8 + "\r\n");
    EXPECT_EQ(RunTool({u"from-text", folder / (sub + u"in.txt"), folder / (sub + u"VeltrimRS_XX")}).ExitCode, 0);
    TStringList lines;
    ReadTranslationFile(folder / (sub + u"VeltrimRS_XX"), lines);
    ASSERT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines[0], "Zażółć=Fill"_cp);  // code page 1250 inside

    EXPECT_EQ(RunTool({u"to-text", folder / (sub + u"VeltrimRS_XX"), folder / (sub + u"out.txt")}).ExitCode, 0);
    EXPECT_EQ(ReadTestFile(folder / (sub + u"out.txt")), utf8);
  }
}

TEST(VeltrimLang, ListsTheSystemsTextsThatATranslationLacks) {
  TTestFolder folder("lang");
  EXPECT_EQ(RunTool({u"missing", BuiltEnglishFile()}).Output, "");
  EXPECT_EQ(RunTool({u"missing", BuiltEnglishFile()}).ExitCode, 0);

  // The English file without two of its texts, one of them with an empty
  // translation.
  TStringList lines;
  ReadTranslationFile(BuiltEnglishFile(), lines);
  for (int i = lines.Count() - 1; i >= 0; --i) {
    if (lines[i].rfind("Instaluj i uruchom=", 0) == 0) lines.Delete(i);
    if (lines[i].rfind("Zakończ na teraz="_cp, 0) == 0) lines.SetStrings(i, "Zakończ na teraz="_cp);
  }
  WriteTranslationFile(folder / "VeltrimRS_XX", lines);
  const TProgramRun run = RunTool({u"missing", folder / "VeltrimRS_XX"});
  EXPECT_EQ(run.ExitCode, 1);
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
    std::vector<std::u16string> Arguments;
  } cases[] = {
      {{u"missing", folder / "empty"}},
      {{u"missing", folder / "damaged"}},
      {{u"missing", folder / "absent"}},
      {{u"to-text", folder / "damaged", folder / "out.txt"}},
      {{u"to-text", folder / "empty", folder / "out.txt"}},
      {{u"from-text", folder / "no-entry.txt", folder / "out"}},
      {{u"from-text", folder / "twice.txt", folder / "out"}},
      {{u"from-text", folder / "outside.txt", folder / "out"}},
      {{u"from-text", folder / "not-utf8.txt", folder / "out"}},
      {{u"from-text", folder / "absent.txt", folder / "out"}},
      {{u"unknown"}},
      {{}},
  };
  for (const TCase& c : cases) {
    std::string line;
    for (const std::u16string& argument : c.Arguments) line += Utf8(argument) + " ";
    EXPECT_EQ(RunTool(c.Arguments).ExitCode, 2) << line;
  }
  EXPECT_FALSE(TestFileExists(folder / "out.txt"));
  EXPECT_FALSE(TestFileExists(folder / "out"));
}

TEST(VeltrimLang, HelpGoesToStandardOutputAndEndsWell) {
  for (const char16_t* option : {u"--help", u"-h"}) {
    SCOPED_TRACE(Utf8(option));
    const TProgramRun run = RunTool({option});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_NE(run.Output.find("usage: veltrim-lang to-text FILE TEXTFILE"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("from-text --cp1250 SIDEFILE FILE"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Errors, "");
  }
  // A wrong use still gets the usage on standard error, and exit code 2.
  const TProgramRun wrong = RunTool({u"--helpme"});
  EXPECT_EQ(wrong.ExitCode, 2);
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

  const std::u16string compiled = fixture.Folder() / "VeltrimRS_XX";
  const TProgramRun run = RunTool({u"from-text", u"--cp1250", fixture.SideFile(), compiled});
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  TStringList lines;
  ReadTranslationFile(compiled, lines);
  EXPECT_EQ(lines.Items(), entries.Items());

  // Read as UTF-8 the same file is refused: its Polish letters are single bytes.
  EXPECT_EQ(RunTool({u"from-text", fixture.SideFile(), fixture.Folder() / "other"}).ExitCode, 2);
  // A side file with a byte that code page 1250 lacks, or a line that is no
  // entry, is refused like a bad text file.
  WriteTestFile(fixture.Folder() / "undefined.txt", "Tak=Yes\x98\r\n");
  WriteTestFile(fixture.Folder() / "no-entry.txt", "Tak=Yes\r\njust a line\r\n");
  for (const char* name : {"undefined.txt", "no-entry.txt"}) {
    const TProgramRun bad = RunTool({u"from-text", u"--cp1250", fixture.Folder() / name, fixture.Folder() / "bad"});
    EXPECT_EQ(bad.ExitCode, 2) << name;
    EXPECT_NE(bad.Errors.find(WideToAnsi(fixture.Folder() / name)), std::string::npos) << bad.Errors;
  }
  EXPECT_FALSE(TestFileExists(fixture.Folder() / "bad"));
}

TEST(VeltrimLang, NamesFilesAsTheyWereTyped) {
  THostFolder host("veltrim-lang");
  WriteTestFile(host.Windows + u"\\in.txt", "Tak=Yes\r\n");
  // Host paths work...
  EXPECT_EQ(RunTool({u"from-text", Utf8ToWide(host.Unix + "/in.txt"), Utf8ToWide(host.Unix + "/VeltrimRS_XX")}).ExitCode,
            0u);
  TStringList lines;
  ReadTranslationFile(host.Windows + u"\\VeltrimRS_XX", lines);
  EXPECT_EQ(lines.Items(), std::vector<std::string>{"Tak=Yes"});
  // ...and messages name them as typed, not in their Windows form.
  const TProgramRun run = RunTool({u"missing", Utf8ToWide(host.Unix + "/absent")});
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_EQ(run.Errors.rfind("veltrim-lang: " + host.Unix + "/absent: ", 0), 0u) << run.Errors;
  EXPECT_EQ(run.Errors.find("Z:\\"), std::string::npos) << run.Errors;
}
