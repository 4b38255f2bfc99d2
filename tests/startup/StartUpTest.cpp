// Start-up steps run inside the test process, on copies of the installer.
#include <windows.h>

#include "StartUpTestSupport.h"
#include "VeltrimTest.h"
#include "classlib/TApplication.h"
#include "common/Cp1250.h"
#include "common/Paths.h"
#include "common/Win32Text.h"
#include "installer/HandOver.h"
#include "installer/StartUp.h"
#include "installer/StartUpZip.h"
#include "classlib/TMemoryStream.h"
#include "localisation/GCLocalisation.h"

namespace {

// The text the user sees, or the log holds, whenever start-up fails.
const std::string FailureText = "Nie powiodło się inicjowanie instalatora."_cp;

// Adds the items in the order given; CommandLineItem's first-match rule depends on that order.
TStringList Items(std::initializer_list<std::string> items) {
  TStringList list;
  for (const std::string& item : items) list.Add(item);
  return list;
}

// The short form of the temporary folder, as the runs name their translation files there; TearDown
// deletes these paths.
std::string TempFile(const std::string& name) { return ShortPath(TempFolder()) + "\\" + name; }

// The localisation and the application title back as at start, files of
// the run removed.
class TStartUpFixture : public testing::Test {
protected:
  // Each test runs a fresh copy of the installer inside its own test folder.
  void SetUp() override {
    ASSERT_TRUE(CopyTestFile(InstallerPath(), Installer()));
    Reset();
  }
  // Removes the translation files the runs leave in the temporary folder. A failed run leaves its
  // file there, as the failure test shows.
  void TearDown() override {
    Reset();
    for (const char* code : {"EN", "xx", "pl", "q0"}) DeleteFileW(W(AnsiToWide(TempFile(std::string("VeltrimRS_") + code))));
  }
  // Called before each case in the looping tests, so no language or title carries over from the
  // previous run.
  static void Reset() {
    SetTranslationFilePath("");
    ResetLocalisation();
    Application().SetTitle("Veltrim");
  }
  std::string Installer() const { return FFolder / "VtStartIn.exe"; }

  // Removed with its contents when the fixture ends.
  TTestFolder FFolder{"start"};
  // No relaunch: AppDir is absent.
  TRegistryValue FAppDir{HKEY_CLASSES_ROOT, "Veltrim", "AppDir", std::nullopt};
};

}  // namespace

// Names are matched without case and the first match wins ("LANG=en" before "lang=second"). The
// value is everything after the first '=', and an item with no '=' ("x") counts as absent.
TEST(CommandLine, ItemsAreFoundByNameWithoutCase) {
  const TStringList items = Items({"x", "LANG=en", "action=update", "cvn=1.2=3", "lang=second", "empty="});
  EXPECT_EQ(CommandLineItem(items, "lang"), "en");
  EXPECT_EQ(CommandLineItem(items, "Action"), "update");
  EXPECT_EQ(CommandLineItem(items, "cvn"), "1.2=3");
  EXPECT_EQ(CommandLineItem(items, "empty"), "");
  EXPECT_EQ(CommandLineItem(items, "missing"), "");
  EXPECT_EQ(CommandLineItem(items, "x"), "");
}

// Without lang, a pl-PL locale gives PL and any other locale gives EN. A given lang keeps its
// case, and an unknown code such as "xx" passes through unchanged.
TEST(StartUpLanguage, LangOrTheSystemLanguage) {
  struct TCase {
    std::vector<std::string> Parameters;
    std::string Locale, Expected;
  } cases[] = {
      {{}, "de-DE", "EN"},
      {{}, "pl-PL", "PL"},
      {{}, "en-GB", "EN"},
      {{"lang=PL"}, "de-DE", "PL"},
      {{"LANG=en"}, "pl-PL", "en"},
      {{"lang=xx"}, "pl-PL", "xx"},
  };
  for (const TCase& c : cases) {
    // Sets the user's locale name for this case only.
    TRegistryValue locale(HKEY_CURRENT_USER, "Control Panel\\International", "LocaleName", c.Locale);
    TStringList parameters;
    for (const std::string& p : c.Parameters) parameters.Add(p);
    // The executable path does not have to exist for the language to be chosen.
    EXPECT_EQ(TStartUp("C:\\x\\VeltrimSetup.exe", parameters).LanguageCode(), c.Expected) << c.Locale;
  }
}

TEST_F(TStartUpFixture, UnpacksTheEntryOfTheLanguageInAnyCase) {
  TStartUp startUp(Installer(), Items({"lang=en"}));
  // The lower-case code still finds the entry "VeltrimRS_EN", but the file is written under the
  // code as given, as VeltrimRS_en.
  startUp.UnpackTranslation("en");
  EXPECT_EQ(TranslationFilePath(), TempFolder() + "\\VeltrimRS_en");
  EXPECT_EQ(ReadTestFile(TempFile("VeltrimRS_en")), ReadTestFile(BuiltEnglishFile()));
  EXPECT_EQ(CurrentLanguageCode(), "en");
  EXPECT_EQ(Translate("Instalacja"), "Installation");
  // Once the file is gone, the current language reads as PL again, as the next line expects.
  DeleteFileW(W(AnsiToWide(TempFile("VeltrimRS_en"))));
  EXPECT_EQ(CurrentLanguageCode(), "PL");
}

// A normal end returns 0, sets the title for the action, keeps the translation path, and deletes
// the unpacked file.
TEST_F(TStartUpFixture, RunsWithEnglishAndDeletesItsTranslationFile) {
  struct TCase {
    std::vector<std::string> Parameters;
    std::string Title;
  } cases[] = {
      {{"lang=EN"}, "Installation"},
      {{"lang=EN", "action=uninstall"}, "Uninstallation"},
      {{"action=update", "lang=EN"}, "Update"},
  };
  for (const TCase& c : cases) {
    Reset();
    TStringList parameters;
    for (const std::string& p : c.Parameters) parameters.Add(p);
    EXPECT_EQ(TStartUp(Installer(), parameters).Run(), 0);
    EXPECT_EQ(Application().Title(), c.Title);
    EXPECT_EQ(TranslationFilePath(), TempFolder() + "\\VeltrimRS_EN");
    EXPECT_FALSE(TestFileExists(TempFile("VeltrimRS_EN")));
  }
}

// Polish is built in: nothing is unpacked, no path is set, and the title stays Polish.
TEST_F(TStartUpFixture, PolishUnpacksNothing) {
  EXPECT_EQ(TStartUp(Installer(), Items({"lang=PL"})).Run(), 0);
  EXPECT_EQ(TranslationFilePath(), "");
  EXPECT_EQ(CurrentLanguageCode(), "PL");
  EXPECT_EQ(Application().Title(), "Instalacja");
  EXPECT_FALSE(TestFileExists(TempFile("VeltrimRS_PL")));
}

// The archive has no entry for these codes; lower-case "pl" is not taken as the built-in Polish.
TEST_F(TStartUpFixture, ACodeWithoutEntryEndsInTheFailureMessage) {
  for (const char* code : {"xx", "pl"}) {
    Reset();
    // Answers the first box with OK; any further box fails the test.
    TMessageBoxRecorder boxes({IDOK});
    // An interactive failure still returns 0 once the box is answered.
    EXPECT_EQ(TStartUp(Installer(), Items({std::string("lang=") + code})).Run(), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u) << code;
    EXPECT_EQ(boxes.Boxes()[0].Text, FailureText);
    EXPECT_EQ(boxes.Boxes()[0].Flags, static_cast<UINT>(MB_ICONINFORMATION | MB_OK));
    EXPECT_EQ(boxes.Boxes()[0].Title, "Veltrim");
    // The empty file was written, and it stays: only a normal end deletes it.
    EXPECT_EQ(ReadTestFile(TempFile(std::string("VeltrimRS_") + code)), "");
  }
}

// With silent=1 the failure goes to the log, in UTF-8, and the exit code is 1.
TEST_F(TStartUpFixture, UnattendedTheFailureIsLoggedAndGivesOne) {
  const std::string log = FFolder / "start.log";
  // It has no answers, so any box at all would fail the test.
  TMessageBoxRecorder noBox;
  EXPECT_EQ(TStartUp(Installer(), Items({"silent=1", "lang=xx", "log=" + log})).Run(), 1);
  EXPECT_TRUE(noBox.Boxes().empty());
  EXPECT_NE(ReadTestFile(log).find(AnsiToUtf8(FailureText)), std::string::npos) << ReadTestFile(log);
}

TEST_F(TStartUpFixture, MissingOrDamagedArchivesEndInTheFailureMessage) {
  const std::string installer = ReadTestFile(InstallerPath());
  const size_t name = installer.find("VeltrimRS_EN");
  ASSERT_NE(name, std::string::npos);
  std::string badData = installer;
  // XORs twenty bytes, 40 to 59 bytes past the first occurrence of the entry name, with 0x5A,
  // damaging the bytes that follow the name.
  for (size_t i = name + 40; i < name + 60; ++i) badData[i] = static_cast<char>(badData[i] ^ 0x5A);
  // Cuts off the last 22 bytes, the length of an end record without a comment.
  std::string noDirectory = installer.substr(0, installer.size() - 22);
  std::string hugeEntry = installer;
  // The uncompressed size in the central directory entry: four bytes at 24
  // from its signature "PK\1\2".
  const size_t central = hugeEntry.rfind("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  // Little-endian 0x7FFFFFFF.
  hugeEntry.replace(central + 24, 4, "\xff\xff\xff\x7f", 4);

  struct TCase {
    const char* Name;
    std::string Content;
  } cases[] = {
      {"no archive", ReadTestFile(ExecutablePath())},
      {"empty file", ""},
      {"damaged data", badData},
      {"no central directory", noDirectory},
      {"absurd size", hugeEntry},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Reset();
    // The same path is reused for each case; WriteTestFile replaces the file each time.
    const std::string path = FFolder / "VtBroken.exe";
    WriteTestFile(path, c.Content);
    TMessageBoxRecorder boxes({IDOK});
    EXPECT_EQ(TStartUp(path, Items({"lang=EN"})).Run(), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text, FailureText);
  }
}

TEST_F(TStartUpFixture, ALanguageCodeCannotLeaveTheTemporaryFolder) {
  // Codes with separators of either kind, parent steps or a colon are refused: one failure box and
  // no translation path.
  for (const char* code : {"..\\VtEscape", "../VtEscape", "a:b", "x\\..\\..\\VtEscape"}) {
    Reset();
    TMessageBoxRecorder boxes({IDOK});
    EXPECT_EQ(TStartUp(Installer(), Items({std::string("lang=") + code})).Run(), 0);
    EXPECT_EQ(boxes.Boxes().size(), 1u) << code;
    EXPECT_EQ(TranslationFilePath(), "");
  }
  // Both paths are checked one level above the temporary folder, where an escaping code would have
  // written its file.
  const std::string temp = ShortPath(TempFolder());
  const std::string parent = temp.substr(0, temp.find_last_of('\\'));
  EXPECT_FALSE(TestFileExists(parent + "\\VtEscape"));
  EXPECT_FALSE(TestFileExists(parent + "\\VeltrimRS_..\\VtEscape"));
}

// The name is matched without case, and the stream is left at position 0.
TEST(AppendedZip, ReadsTheEntryWithoutCaseAndReportsAbsentOnes) {
  TMemoryStream content;
  EXPECT_TRUE(ReadAppendedZipEntry(InstallerPath(), "veltrimrs_en", content));
  EXPECT_EQ(std::string(content.Memory(), static_cast<size_t>(content.Size())), ReadTestFile(BuiltEnglishFile()));
  EXPECT_EQ(content.Position(), 0);
  // The same stream is reused: a miss returns false and leaves it empty, though it held the
  // English file before.
  EXPECT_FALSE(ReadAppendedZipEntry(InstallerPath(), "VeltrimRS_DE", content));
  EXPECT_EQ(content.Size(), 0);
}

// No case relaunches: either the executable is the copy in the temporary folder (named in its
// short or long form), or it lies outside the registered folder.
TEST(StartUpRelaunch, OnlyFromTheRegisteredFolderAndNeverFromTheCopy) {
  const std::string temp = ShortPath(TempFolder());
  struct TCase {
    std::string AppDir, Executable;
    bool Relaunch;
  } cases[] = {
      // The copy in the temporary folder, with the product registered there.
      {temp, temp + "\\VtNoCopy.exe", false},
      {temp, TempFolder() + "\\VtNoCopy.exe", false},
      // Another folder than the registered one.
      {"C:\\Program Files\\Veltrim", "C:\\Program Files\\Veltrim2\\VtNoCopy.exe", false},
      {"C:\\Program Files\\Veltrim", "C:\\Program Files\\VtNoCopy.exe", false},
  };
  for (const TCase& c : cases) {
    TRegistryValue appDir(HKEY_CLASSES_ROOT, "Veltrim", "AppDir", c.AppDir);
    EXPECT_EQ(TStartUp(c.Executable, TStringList()).RelaunchFromTemporaryCopy(), c.Relaunch) << c.Executable;
  }
  // With no AppDir registered, even the product's usual path does not relaunch.
  TRegistryValue noAppDir(HKEY_CLASSES_ROOT, "Veltrim", "AppDir", std::nullopt);
  EXPECT_FALSE(TStartUp("C:\\Program Files\\Veltrim\\VtNoCopy.exe", TStringList()).RelaunchFromTemporaryCopy());
}

TEST(StartUpRelaunch, TheCopyWaitsForTheProcessThatHandedOver) {
  TRegistryValue appDir(HKEY_CLASSES_ROOT, "Veltrim", "AppDir", std::nullopt);
  TTestFolder folder("handover");
  const std::string exe = folder / "VtHandOver.exe";
  ASSERT_TRUE(CopyTestFile(InstallerPath(), exe));
  // It stands for the first process: it runs until its failure message is
  // answered.
  TTestProcess first("\"" + exe + "\" lang=q6");
  ASSERT_TRUE(first.Started());
  // lang=q6 has no entry, so the first process shows the failure box and waits on it.
  HWND box = WaitForMessageBox(first.Id());
  ASSERT_NE(box, nullptr);
  const std::string id = std::to_string(first.Id());
  // The id is ASCII digits, so widening each char is enough.
  const std::u16string wideId(id.begin(), id.end());

  // The variable names the process the copy must wait for.
  SetEnvironmentVariableW(W(HandingOverProcessVariable), W(wideId));
  // The 200 ms limit passes while the box is still open, so the wait reports false.
  EXPECT_FALSE(WaitForHandingOverProcess(200));  // still running at the limit
  // Read once: nothing started later waits for that process.
  EXPECT_EQ(GetEnvironmentVariableW(W(HandingOverProcessVariable), nullptr, 0), 0u);

  // Set again, because the previous wait removed it.
  SetEnvironmentVariableW(W(HandingOverProcessVariable), W(wideId));
  // Answering the box lets the first process end.
  PressOK(box);
  EXPECT_TRUE(WaitForHandingOverProcess(60000));
  // A zero timeout only checks; the process must already have ended.
  EXPECT_TRUE(first.WaitForExit(0));  // it has ended when the wait returns

  // No process, or no process id: nothing to wait for.
  for (const char16_t* value : {u"", u"x12", u"99999999999999999999"}) {
    if (*value) SetEnvironmentVariableW(W(HandingOverProcessVariable), W(value));
    EXPECT_TRUE(WaitForHandingOverProcess(60000));
    EXPECT_EQ(GetEnvironmentVariableW(W(HandingOverProcessVariable), nullptr, 0), 0u);
  }
  // The failed first process left its empty translation file behind.
  DeleteFileW(W(AnsiToWide(TempFile("VeltrimRS_q6"))));
}
