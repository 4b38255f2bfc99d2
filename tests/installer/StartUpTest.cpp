// Start-up steps run inside the test process, on copies of the installer.
#include <windows.h>

#include "StartUpTestSupport.h"
#include "VeltrimTest.h"
#include "classlib/TApplication.h"
#include "common/Paths.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"
#include "installer/HandOver.h"
#include "installer/StartUp.h"
#include "installer/StartUpZip.h"
#include "localisation/GCLocalisation.h"

namespace {

// The message every start-up failure shows. It is compared with the recorded box text as it
// stands, and searched for in the unattended log after AnsiToUtf8.
const std::string FailureText = "Nie powiodło się inicjowanie instalatora."_cp;

// Builds a parameter list in the given order. The order matters where a name repeats, because the
// first match wins in CommandLineItem.
TWideStringList Items(std::initializer_list<std::u16string> items) {
  TWideStringList list;
  for (const std::u16string& item : items) list.Add(item);
  return list;
}

// Uses the short form of the temporary folder, so the result matches paths that the tests pass
// through ShortPath.
std::u16string TempFile(const std::u16string& name) { return ShortPath(TempFolder()) + u"\\" + name; }

// The localisation and the application title back as at start, files of
// the run removed.
class TStartUpFixture : public testing::Test {
protected:
  // Each test runs on its own copy of the installer inside FFolder; a failed copy ends the test
  // before anything runs.
  void SetUp() override {
    ASSERT_TRUE(CopyTestFile(InstallerPath(), Installer()));
    Reset();
  }
  // Failed runs leave their translation file behind, so the file of every listed code is removed
  // here, whether or not it was written.
  void TearDown() override {
    Reset();
    for (const char16_t* code : {u"EN", u"xx", u"pl", u"q0", u"en"})
      DeleteFileW(W(LongPath(TempFile(std::u16string(u"VeltrimRS_") + code))));
  }
  // Each loop case also calls this, so a language or title set by one run never shows in the next.
  static void Reset() {
    SetTranslationFilePath(u"");
    ResetLocalisation();
    Application().SetTitle("Veltrim");
  }
  std::u16string Installer() const { return FFolder / "VtStartIn.exe"; }

  // Declared before FAppDir, so the registry value is restored before the folder is removed.
  TTestFolder FFolder{"start"};
  // No relaunch: AppDir is absent.
  TRegistryValue FAppDir{HKEY_CLASSES_ROOT, u"Veltrim", u"AppDir", std::nullopt};
};

}  // namespace

// The first match wins: lang finds LANG=en and never reaches lang=second. A value keeps everything
// after the first '=', so cvn gives 1.2=3. An item without '=' such as x, an empty value and an
// absent name all give an empty string.
TEST(CommandLine, ItemsAreFoundByNameWithoutCase) {
  const TWideStringList items = Items({u"x", u"LANG=en", u"action=update", u"cvn=1.2=3", u"lang=second", u"empty="});
  EXPECT_EQ(CommandLineItem(items, "lang"), "en");
  EXPECT_EQ(CommandLineItem(items, "Action"), "update");
  EXPECT_EQ(CommandLineItem(items, "cvn"), "1.2=3");
  EXPECT_EQ(CommandLineItem(items, "empty"), "");
  EXPECT_EQ(CommandLineItem(items, "missing"), "");
  EXPECT_EQ(CommandLineItem(items, "x"), "");
}

// Without lang, only a Polish locale gives PL and any other gives EN. A lang value wins over the
// locale and is returned as written, with its case and even when the code is unknown.
TEST(StartUpLanguage, LangOrTheSystemLanguage) {
  struct TCase {
    std::vector<std::u16string> Parameters;
    std::u16string Locale;
    std::string Expected;
  } cases[] = {
      {{}, u"de-DE", "EN"},
      {{}, u"pl-PL", "PL"},
      {{}, u"en-GB", "EN"},
      {{u"lang=PL"}, u"de-DE", "PL"},
      {{u"LANG=en"}, u"pl-PL", "en"},
      {{u"lang=xx"}, u"pl-PL", "xx"},
  };
  for (const TCase& c : cases) {
    // Set for each case and put back when the case ends.
    TRegistryValue locale(HKEY_CURRENT_USER, u"Control Panel\\International", u"LocaleName", c.Locale);
    TWideStringList parameters;
    for (const std::u16string& p : c.Parameters) parameters.Add(p);
    EXPECT_EQ(TStartUp(u"C:\\x\\VeltrimSetup.exe", parameters).LanguageCode(), c.Expected) << Utf8(c.Locale);
  }
}

// The entry is found whatever its case: lang=en writes the content of the English file under the
// lower-case name, and the loaded translation turns Instalacja into Installation. Once the file is
// deleted, the current code reads PL again.
TEST_F(TStartUpFixture, UnpacksTheEntryOfTheLanguageInAnyCase) {
  TStartUp startUp(Installer(), Items({u"lang=en"}));
  startUp.UnpackTranslation("en");
  EXPECT_EQ(TranslationFilePath(), TempFolder() + u"\\VeltrimRS_en");
  EXPECT_EQ(ReadTestFile(TempFile(u"VeltrimRS_en")), ReadTestFile(BuiltEnglishFile()));
  EXPECT_EQ(CurrentLanguageCode(), "en");
  EXPECT_EQ(Translate("Instalacja"), "Installation");
  DeleteFileW(W(LongPath(TempFile(u"VeltrimRS_en"))));
  EXPECT_EQ(CurrentLanguageCode(), "PL");
}

// The order of parameters does not matter. The title comes from the overridden CreateWindows,
// translated. After a normal end the path still names the file, but the file itself is gone.
TEST_F(TStartUpFixture, RunsWithEnglishAndDeletesItsTranslationFile) {
  struct TCase {
    std::vector<std::u16string> Parameters;
    std::string Title;
  } cases[] = {
      {{u"lang=EN"}, "Installation"},
      {{u"lang=EN", u"action=uninstall"}, "Uninstallation"},
      {{u"action=update", u"lang=EN"}, "Update"},
  };
  for (const TCase& c : cases) {
    Reset();
    TWideStringList parameters;
    for (const std::u16string& p : c.Parameters) parameters.Add(p);
    EXPECT_EQ(TWindowlessStartUp(Installer(), parameters).Run(), 0);
    EXPECT_EQ(Application().Title(), c.Title);
    EXPECT_EQ(TranslationFilePath(), TempFolder() + u"\\VeltrimRS_EN");
    EXPECT_FALSE(TestFileExists(TempFile(u"VeltrimRS_EN")));
  }
}

// Polish is the untranslated language: no file is unpacked, the path stays empty and the title is
// the Polish text itself.
TEST_F(TStartUpFixture, PolishUnpacksNothing) {
  EXPECT_EQ(TWindowlessStartUp(Installer(), Items({u"lang=PL"})).Run(), 0);
  EXPECT_EQ(TranslationFilePath(), u"");
  EXPECT_EQ(CurrentLanguageCode(), "PL");
  EXPECT_EQ(Application().Title(), "Instalacja");
  EXPECT_FALSE(TestFileExists(TempFile(u"VeltrimRS_PL")));
}

// Only PL, in that case, means Polish. The code pl is looked up as an archive entry, just like xx,
// and finds none. The run then answers with the failure box and still returns 0 when it is
// interactive.
TEST_F(TStartUpFixture, ACodeWithoutEntryEndsInTheFailureMessage) {
  for (const char16_t* code : {u"xx", u"pl"}) {
    Reset();
    // Answers the one expected box with OK.
    TMessageBoxRecorder boxes({IDOK});
    EXPECT_EQ(TWindowlessStartUp(Installer(), Items({std::u16string(u"lang=") + code})).Run(), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u) << Utf8(code);
    EXPECT_EQ(boxes.Boxes()[0].Text, FailureText);
    EXPECT_EQ(boxes.Boxes()[0].Flags, static_cast<UINT>(MB_ICONINFORMATION | MB_OK));
    EXPECT_EQ(boxes.Boxes()[0].Title, "Veltrim");
    // The empty file was written, and it stays: only a normal end deletes it.
    EXPECT_EQ(ReadTestFile(TempFile(std::u16string(u"VeltrimRS_") + code)), "");
  }
}

// With silent=1 no box is shown: the failure text goes to the log in UTF-8, and Run returns 1.
TEST_F(TStartUpFixture, UnattendedTheFailureIsLoggedAndGivesOne) {
  const std::u16string log = FFolder / "start.log";
  TMessageBoxRecorder noBox;
  EXPECT_EQ(TWindowlessStartUp(Installer(), Items({u"silent=1", u"lang=xx", u"log=" + log})).Run(), 1);
  EXPECT_TRUE(noBox.Boxes().empty());
  EXPECT_NE(ReadTestFile(log).find(AnsiToUtf8(FailureText)), std::string::npos) << ReadTestFile(log);
}

// Every case is a broken installer and ends in the same failure box: the test executable itself
// with no appended archive, an empty file, damaged entry data, the installer cut by its last 22
// bytes (the length of a ZIP end-of-central-directory record without a comment), and an entry
// whose recorded uncompressed size is set to 0x7FFFFFFF.
TEST_F(TStartUpFixture, MissingOrDamagedArchivesEndInTheFailureMessage) {
  const std::string installer = ReadTestFile(InstallerPath());
  const size_t name = installer.find("VeltrimRS_EN");
  ASSERT_NE(name, std::string::npos);
  std::string badData = installer;
  // Bytes 40 to 59 after the first occurrence of the entry name are XORed with a nonzero mask, so
  // each of them changes.
  for (size_t i = name + 40; i < name + 60; ++i) badData[i] = static_cast<char>(badData[i] ^ 0x5A);
  std::string noDirectory = installer.substr(0, installer.size() - 22);
  std::string hugeEntry = installer;
  // The uncompressed size in the central directory entry: four bytes at 24
  // from its signature "PK\1\2".
  const size_t central = hugeEntry.rfind("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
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
    const std::u16string path = FFolder / "VtBroken.exe";
    // The same path is rewritten for every case.
    WriteTestFile(path, c.Content);
    TMessageBoxRecorder boxes({IDOK});
    EXPECT_EQ(TWindowlessStartUp(path, Items({u"lang=EN"})).Run(), 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Text, FailureText);
  }
}

// Codes with a separator, a parent reference or a colon are refused before any file is written.
// Each gives one failure box and no translation path. Nothing lands in the parent of the temporary
// folder, either directly or under a VeltrimRS_.. prefix.
TEST_F(TStartUpFixture, ALanguageCodeCannotLeaveTheTemporaryFolder) {
  for (const char16_t* code : {u"..\\VtEscape", u"../VtEscape", u"a:b", u"x\\..\\..\\VtEscape"}) {
    Reset();
    TMessageBoxRecorder boxes({IDOK});
    EXPECT_EQ(TWindowlessStartUp(Installer(), Items({std::u16string(u"lang=") + code})).Run(), 0);
    EXPECT_EQ(boxes.Boxes().size(), 1u) << Utf8(code);
    EXPECT_EQ(TranslationFilePath(), u"");
  }
  const std::u16string temp = ShortPath(TempFolder());
  const std::u16string parent = FolderPart(temp);
  EXPECT_FALSE(TestFileExists(parent + u"\\VtEscape"));
  EXPECT_FALSE(TestFileExists(parent + u"\\VeltrimRS_..\\VtEscape"));
}

// The lower-case name finds VeltrimRS_EN, and the stream is rewound to 0 for reading. An absent
// entry returns false and leaves the stream empty, even though it held the earlier entry.
TEST(AppendedZip, ReadsTheEntryWithoutCaseAndReportsAbsentOnes) {
  TMemoryStream content;
  EXPECT_TRUE(ReadAppendedZipEntry(InstallerPath(), "veltrimrs_en", content));
  EXPECT_EQ(std::string(content.Memory(), static_cast<size_t>(content.Size())), ReadTestFile(BuiltEnglishFile()));
  EXPECT_EQ(content.Position(), 0);
  EXPECT_FALSE(ReadAppendedZipEntry(InstallerPath(), "VeltrimRS_DE", content));
  EXPECT_EQ(content.Size(), 0);
}

// No case here relaunches: a copy already in the registered temporary folder, whether its path is
// given in short or long form; a folder beside or above the registered one (Veltrim2 does not
// count as Veltrim); and a run with AppDir absent.
TEST(StartUpRelaunch, OnlyFromTheRegisteredFolderAndNeverFromTheCopy) {
  const std::u16string temp = ShortPath(TempFolder());
  struct TCase {
    std::u16string AppDir, Executable;
    bool Relaunch;
  } cases[] = {
      // The copy in the temporary folder, with the product registered there.
      {temp, temp + u"\\VtNoCopy.exe", false},
      {temp, TempFolder() + u"\\VtNoCopy.exe", false},
      // Another folder than the registered one.
      {u"C:\\Program Files\\Veltrim", u"C:\\Program Files\\Veltrim2\\VtNoCopy.exe", false},
      {u"C:\\Program Files\\Veltrim", u"C:\\Program Files\\VtNoCopy.exe", false},
  };
  for (const TCase& c : cases) {
    TRegistryValue appDir(HKEY_CLASSES_ROOT, u"Veltrim", u"AppDir", c.AppDir);
    EXPECT_EQ(TStartUp(c.Executable, TWideStringList()).RelaunchFromTemporaryCopy(), c.Relaunch) << Utf8(c.Executable);
  }
  TRegistryValue noAppDir(HKEY_CLASSES_ROOT, u"Veltrim", u"AppDir", std::nullopt);
  EXPECT_FALSE(TStartUp(u"C:\\Program Files\\Veltrim\\VtNoCopy.exe", TWideStringList()).RelaunchFromTemporaryCopy());
}

// The folder name has a space and non-Latin letters. The assertion confirms the override is in
// effect before anything is unpacked. Paths are compared in short form.
TEST_F(TStartUpFixture, TheTranslationFileGoesIntoATemporaryFolderOfAnyName) {
  const std::u16string temp = FFolder / u"Tmp Дизайн Ørsted";
  ASSERT_TRUE(ForceFolder(temp));
  TTempFolderOverride tempOverride(temp);
  ASSERT_EQ(ShortPath(TempFolder()), temp);

  TStartUp startUp(Installer(), Items({u"lang=EN"}));
  startUp.UnpackTranslation("EN");
  EXPECT_EQ(ShortPath(TranslationFilePath()), temp + u"\\VeltrimRS_EN");
  EXPECT_EQ(ReadTestFile(temp + u"\\VeltrimRS_EN"), ReadTestFile(BuiltEnglishFile()));
  EXPECT_EQ(Translate("Instalacja"), "Installation");

  // The whole start-up: the file is used, then deleted.
  Reset();
  // No box may appear. Reset clears the first unpack, so Run unpacks its own file and deletes it
  // at the end.
  TMessageBoxRecorder none;
  EXPECT_EQ(TWindowlessStartUp(Installer(), Items({u"lang=EN", u"action=update"})).Run(), 0);
  EXPECT_EQ(Application().Title(), "Update");
  EXPECT_EQ(ShortPath(TranslationFilePath()), temp + u"\\VeltrimRS_EN");
  EXPECT_FALSE(TestFileExists(temp + u"\\VeltrimRS_EN"));
}

// The first process is a copy started with lang=q6, which has no entry. It sits at its failure box
// until the box is answered, so it stands for a process that is still running.
TEST(StartUpRelaunch, TheCopyWaitsForTheProcessThatHandedOver) {
  TRegistryValue appDir(HKEY_CLASSES_ROOT, u"Veltrim", u"AppDir", std::nullopt);
  TTestFolder folder("handover");
  const std::u16string exe = folder / "VtHandOver.exe";
  ASSERT_TRUE(CopyTestFile(InstallerPath(), exe));
  // It stands for the first process: it runs until its failure message is
  // answered.
  TTestProcess first(u"\"" + exe + u"\" lang=q6");
  ASSERT_TRUE(first.Started());
  HWND box = WaitForMessageBox(first.Id());
  ASSERT_NE(box, nullptr);
  const std::string id = std::to_string(first.Id());
  const std::u16string wideId(id.begin(), id.end());

  SetEnvironmentVariableW(W(HandingOverProcessVariable), W(wideId));
  EXPECT_FALSE(WaitForHandingOverProcess(200));  // still running at the limit
  // Read once: nothing started later waits for that process.
  EXPECT_EQ(GetEnvironmentVariableW(W(HandingOverProcessVariable), nullptr, 0), 0u);

  // The variable is read and cleared even when the wait times out, so it has to be set again
  // before the second wait.
  SetEnvironmentVariableW(W(HandingOverProcessVariable), W(wideId));
  PressOK(box);
  EXPECT_TRUE(WaitForHandingOverProcess(60000));
  EXPECT_TRUE(first.WaitForExit(0));  // it has ended when the wait returns

  // No process, or no process id: nothing to wait for.
  for (const char16_t* value : {u"", u"x12", u"99999999999999999999"}) {
    if (*value) SetEnvironmentVariableW(W(HandingOverProcessVariable), W(value));
    EXPECT_TRUE(WaitForHandingOverProcess(60000));
    EXPECT_EQ(GetEnvironmentVariableW(W(HandingOverProcessVariable), nullptr, 0), 0u);
  }
  // The first process's failed start left its empty translation file behind, and this test has no
  // fixture teardown, so the file is removed here.
  DeleteFileW(W(TempFile(u"VeltrimRS_q6")));
}
