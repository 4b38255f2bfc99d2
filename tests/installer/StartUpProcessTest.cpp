// Start-up as the user meets it: real copies of bin/VeltrimSetup.exe started
// as processes. A language without an entry in the archive ("q1", ...) makes
// a copy stop at the start-up failure message, which keeps it running until
// the test presses OK, and leaves the empty file VeltrimRS_<code> behind.
#include <windows.h>

#include "StartUpTestSupport.h"
#include "VeltrimTest.h"
#include "common/Paths.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"

namespace {

const std::string FailureText = "Nie powiodło się inicjowanie instalatora."_cp;

std::u16string TempFile(const std::u16string& name) { return ShortPath(TempFolder()) + u"\\" + name; }

std::u16string Upper(std::u16string text) {
  CharUpperBuffW(W(text.data()), static_cast<DWORD>(text.size()));
  return text;
}

void Delete(const std::u16string& path) { DeleteFileW(W(LongPath(path))); }

// Answers the failure message of a process and waits for it to end.
void AnswerFailure(DWORD processId) {
  HWND box = WaitForMessageBox(processId);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBoxText(box), FailureText);
  const TKernelHandle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, processId));
  PressOK(box);
  if (process) {
    EXPECT_EQ(WaitForSingleObject(process.Get(), 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(process.Get(), &code);
    EXPECT_EQ(code, 0u);
  }
}

}  // namespace

TEST(StartUpProcess, FromTheInstallationFolderACopyRunsFromTheTemporaryFolder) {
  TTestFolder folder("relaunch");
  const std::u16string exe = folder / "VtRelaunch.exe";
  ASSERT_TRUE(CopyTestFile(InstallerPath(), exe));
  Delete(TempFile(u"VtRelaunch.exe"));
  Delete(TempFile(u"VeltrimRS_q1"));
  // The registered folder in another letter case.
  TRegistryValue appDir(HKEY_CLASSES_ROOT, u"Veltrim", u"AppDir", Upper(folder.Path()));

  // Items with blanks, a trailing backslash and quotation marks, quoted as
  // the system's parser wants them.
  TTestProcess first(u"\"" + exe +
                     u"\" lang=q1 \"dst=C:\\Program Files\\Veltrim\\\\\" \"say=a \\\"quoted\\\" word\" back\\slash\\ "
                     u"\"\" second=2");
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(first.WaitForExit());
  EXPECT_EQ(first.ExitCode(), 0u);

  // The copy runs with the same parameters: it unpacked for "q1" and stops
  // at the failure message.
  EXPECT_TRUE(TestFileExists(TempFile(u"VtRelaunch.exe")));
  std::vector<DWORD> copies;
  for (int i = 0; i < 600 && copies.empty(); ++i, Sleep(50)) copies = ProcessesNamed(u"VtRelaunch.exe");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(copies[0], first.Id());
  // Each item arrives in the copy as it was given, character for character.
  const std::u16string copyLine = ProcessCommandLine(copies[0]);
  std::vector<std::u16string> items = SplitCommandLine(copyLine);
  ASSERT_FALSE(items.empty()) << WideToUtf8(copyLine);
  items.erase(items.begin());
  EXPECT_EQ(items, (std::vector<std::u16string>{u"lang=q1", u"dst=C:\\Program Files\\Veltrim\\",
                                                u"say=a \"quoted\" word", u"back\\slash\\", u"", u"second=2"}))
      << WideToUtf8(copyLine);
  AnswerFailure(copies[0]);
  EXPECT_TRUE(TestFileExists(TempFile(u"VeltrimRS_q1")));
  Delete(TempFile(u"VeltrimRS_q1"));
  Delete(TempFile(u"VtRelaunch.exe"));
}

TEST(StartUpProcess, ASecondInstanceEndsSilently) {
  TTestFolder folder("single");
  const std::u16string exe = folder / "VtSingle.exe";
  ASSERT_TRUE(CopyTestFile(InstallerPath(), exe));
  TRegistryValue appDir(HKEY_CLASSES_ROOT, u"Veltrim", u"AppDir", std::nullopt);
  Delete(TempFile(u"VeltrimRS_q3"));

  TTestProcess first(u"\"" + exe + u"\" lang=q2");
  ASSERT_TRUE(first.Started());
  HWND box = WaitForMessageBox(first.Id());
  ASSERT_NE(box, nullptr);  // the first one runs

  TTestProcess second(u"\"" + exe + u"\" lang=q3");
  ASSERT_TRUE(second.Started());
  ASSERT_TRUE(second.WaitForExit());
  EXPECT_EQ(second.ExitCode(), 0u);
  EXPECT_FALSE(TestFileExists(TempFile(u"VeltrimRS_q3")));  // it ended before choosing a language

  AnswerFailure(first.Id());
  Delete(TempFile(u"VeltrimRS_q2"));
}

TEST(StartUpProcess, UnattendedASecondInstanceLogsAndGivesOne) {
  TTestFolder folder("single");
  const std::u16string exe = folder / "VtSingleSilent.exe";
  ASSERT_TRUE(CopyTestFile(InstallerPath(), exe));
  TRegistryValue appDir(HKEY_CLASSES_ROOT, u"Veltrim", u"AppDir", std::nullopt);

  TTestProcess first(u"\"" + exe + u"\" lang=q7");
  ASSERT_TRUE(first.Started());
  ASSERT_NE(WaitForMessageBox(first.Id()), nullptr);  // the first one runs

  const std::u16string log = folder / "second.log";
  TTestProcess second(u"\"" + exe + u"\" silent=1 lang=PL \"log=" + log + u"\"");
  ASSERT_TRUE(second.Started());
  ASSERT_TRUE(second.WaitForExit());
  EXPECT_EQ(second.ExitCode(), 1u);
  EXPECT_NE(ReadTestFile(log).find(AnsiToUtf8("Inny instalator programu Veltrim jest już uruchomiony."_cp)),
            std::string::npos)
      << ReadTestFile(log);

  AnswerFailure(first.Id());
  Delete(TempFile(u"VeltrimRS_q7"));
}

TEST(StartUpProcess, TwoCopiesFromTheTemporaryFolderBothRun) {
  TRegistryValue appDir(HKEY_CLASSES_ROOT, u"Veltrim", u"AppDir", std::nullopt);
  // Started the way the relaunch starts a copy: through the extended-length
  // form of the temporary folder.
  const std::u16string exe = TempFolder() + u"\\VtTwice.exe";
  ASSERT_TRUE(CopyTestFile(InstallerPath(), exe));

  TTestProcess first(u"\"" + exe + u"\" lang=q4");
  ASSERT_TRUE(first.Started());
  ASSERT_NE(WaitForMessageBox(first.Id()), nullptr);
  TTestProcess second(u"\"" + exe + u"\" lang=q5");
  ASSERT_TRUE(second.Started());
  ASSERT_NE(WaitForMessageBox(second.Id()), nullptr);

  AnswerFailure(first.Id());
  AnswerFailure(second.Id());
  Delete(TempFile(u"VeltrimRS_q4"));
  Delete(TempFile(u"VeltrimRS_q5"));
  Delete(exe);
}

TEST(StartUpProcess, EnglishUnpacksAndDeletesItsTranslationFile) {
  TTestFolder folder("english");
  const std::u16string exe = folder / "VtEnglish.exe";
  ASSERT_TRUE(CopyTestFile(InstallerPath(), exe));
  TRegistryValue appDir(HKEY_CLASSES_ROOT, u"Veltrim", u"AppDir", std::nullopt);
  TTestProcess run(u"\"" + exe + u"\" lang=EN");
  // The window comes; closed, the installer ends and cleans up.
  const HWND window = WaitForMainWindow(run.Id());
  ASSERT_NE(window, nullptr);
  PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_TRUE(run.WaitForExit());
  EXPECT_EQ(run.ExitCode(), 0u);
  EXPECT_FALSE(TestFileExists(TempFile(u"VeltrimRS_EN")));
}

TEST(StartUpProcess, TheRelaunchCopyRunsFromATemporaryFolderOfAnyName) {
  TTestFolder folder("relaunchØ");
  const std::u16string installed = folder / u"Ørsted Дизайн";
  const std::u16string temp = folder / u"Tmp Дизайн Ørsted";
  ASSERT_TRUE(ForceFolder(installed));
  ASSERT_TRUE(ForceFolder(temp));
  const std::u16string exe = installed + u"\\VtДизайн.exe";
  ASSERT_TRUE(CopyTestFile(InstallerPath(), exe));
  TRegistryValue appDir(HKEY_CLASSES_ROOT, u"Veltrim", u"AppDir", installed);
  // The processes started from here inherit the temporary folder.
  TTempFolderOverride tempOverride(temp);

  TTestProcess first(u"\"" + exe + u"\" lang=q6 \"second=Ørsted Дизайн\"");
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(first.WaitForExit());
  EXPECT_EQ(first.ExitCode(), 0u);

  EXPECT_EQ(ReadTestFile(temp + u"\\VtДизайн.exe"), ReadTestFile(exe));
  std::vector<DWORD> copies;
  for (int i = 0; i < 600 && copies.empty(); ++i, Sleep(50)) copies = ProcessesNamed(u"VtДизайн.exe");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_NE(copies[0], first.Id());
  AnswerFailure(copies[0]);
  // The copy wrote its translation file into that temporary folder.
  EXPECT_TRUE(TestFileExists(temp + u"\\VeltrimRS_q6"));
}
