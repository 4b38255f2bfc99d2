/*
 * Tests the runtime translator: lookup of escaped entries, the case of the first letter, behaviour
 * with no file or a damaged file, rereading the file on a miss, saving the table and how a save
 * fails, and translating the controls of a form. Each test sets up a TTranslationFixture, which
 * points the localisation at its file and resets state at its start and end.
 */
#include <windows.h>

#include "LocalisationTestSupport.h"
#include "VeltrimTest.h"
#include <memory>

#include "classlib/TApplication.h"
#include "classlib/TForm.h"
#include "common/Paths.h"
#include "common/TUniqueHandle.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/Exception.h"
#include "localisation/GCLocalisation.h"
#include "localisation/TranslationFile.h"

namespace {

// This is the message that every damaged-file case must raise.
const std::string Damaged = "Dane w nieznanym formacie lub uszkodzone."_cp;

}  // namespace

TEST(Translate, FindsEscapedTextsAndRestoresLineBreaksAndEquals) {
  // The entry is stored escaped; Translate escapes its argument to find it and unescapes the
  // result.
  TTranslationFixture fixture(Lines({"Pierwsza linia\\r\\nDruga%^%trzecia=First line\\r\\nSecond%^%third"}));
  EXPECT_EQ(Translate("Pierwsza linia\r\nDruga=trzecia"), "First line\r\nSecond=third");
  // Through the hook installed at initialisation.
  EXPECT_EQ(TranslateText("Pierwsza linia\r\nDruga=trzecia"), "First line\r\nSecond=third");
}

TEST(Translate, FirstLetterFollowsTheCaseOfTheText) {
  TTranslationFixture fixture(Lines({"Instalacja=installation", "aktualizacjami=Updates", "Łódź=łódź"_cp, "łódka=Boat"_cp,
                                     "1 plik=one file"}));
  // The stored value starts lower case, but the source text starts upper case, so the first letter
  // is raised.
  EXPECT_EQ(Translate("Instalacja"), "Installation");
  EXPECT_EQ(Translate("aktualizacjami"), "updates");
  // The case is changed for Polish letters too: "łódź" comes back as "Łódź".
  EXPECT_EQ(Translate("Łódź"_cp), "Łódź"_cp);
  EXPECT_EQ(Translate("łódka"_cp), "boat");
  // A text starting with a digit has no case, so the value is kept as written.
  EXPECT_EQ(Translate("1 plik"), "one file");
}

TEST(Translate, TextsWithoutTranslationComeBackUnchanged) {
  TTranslationFixture fixture(Lines({"Instalacja=Installation"}));
  EXPECT_EQ(Translate("Nieznany tekst"), "Nieznany tekst");
  // A caption already translated and met again by the window walk.
  EXPECT_EQ(Translate("Installation"), "Installation");
  EXPECT_EQ(Translate(""), "");
  // Misses outside translator mode create no side file.
  EXPECT_FALSE(TestFileExists(fixture.SideFile()));
}

TEST(Translate, NothingIsTranslatedWithoutATranslationFile) {
  {
    // A path with no file behind it leaves the language Polish, just like no path at all.
    TTranslationFixture fixture(Lines({}), false);  // the path is set, no file is there
    EXPECT_EQ(Translate("Instalacja"), "Instalacja");
    EXPECT_EQ(CurrentLanguageCode(), "PL");
  }
  SetTranslationFilePath(u"");
  EXPECT_EQ(Translate("Instalacja"), "Instalacja");
  EXPECT_EQ(CurrentLanguageCode(), "PL");
}

TEST(Translate, CurrentLanguageCodeIsTheEndOfAnExistingFilesPath) {
  TTranslationFixture fixture(Lines({"a=b"}));
  // "EN" is taken from the end of the file name VeltrimRS_EN.
  EXPECT_EQ(CurrentLanguageCode(), "EN");
}

TEST(Translate, AFileInAFolderOutsideCodePage1250IsReadAndSaved) {
  // A user whose temporary folder has a name that code page 1250 cannot hold.
  TTranslationFixture fixture(Lines({}), false);
  const std::u16string path = fixture.Folder() / u"Дизайн\\VeltrimRS_EN";
  ASSERT_TRUE(ForceFolder(FolderPart(path)));
  // The path holds Cyrillic, so reading and saving must work through wide paths and not through
  // code page 1250.
  WriteTranslationFile(path, Lines({"Tak=Yes"}));
  SetTranslationFilePath(path);
  ResetLocalisation();
  EXPECT_EQ(CurrentLanguageCode(), "EN");
  EXPECT_EQ(Translate("Tak"), "Yes");
  TranslationTable().SetValue("Nie", "No");
  SaveTranslations();
  EXPECT_FALSE(TranslatorStopped());
  TStringList lines;
  ReadTranslationFile(path, lines);
  EXPECT_EQ(lines.Items(), (std::vector<std::string>{"Tak=Yes", "Nie=No"}));
}

// Each case is a file that is too short, or one whose counts or lengths the data cannot fill;
// reading any of them must raise the stream error and never read past the end.
TEST(Translate, EmptyOrDamagedFilesRaiseTheStreamsError) {
  struct TCase {
    const char* Name;
    std::string Content;
  } cases[] = {
      {"empty", ""},
      {"short count", std::string("\x02\x00", 2)},
      {"count beyond the data", std::string("\x05\x00\x00\x00\x01\x00\x00\x00x", 9)},
      {"huge count", std::string("\xff\xff\xff\x7f", 4)},
      {"negative string length then nothing", std::string("\x02\x00\x00\x00\xff\xff\xff\xff", 8)},
      {"string longer than the file", std::string("\x01\x00\x00\x00\xff\xff\xff\x7f" "abc", 11)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTranslationFixture fixture(Lines({}), false);
    WriteTestFile(fixture.FilePath(), c.Content);
    try {
      // The file is read the first time a text is translated, so this call raises the error.
      Translate("Instalacja");
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), Damaged);
    }
  }
}

TEST(Translate, ReadsTheFileOnceAndAgainOnAMiss) {
  TTranslationFixture fixture(Lines({"Tak=Yes"}));
  EXPECT_EQ(Translate("Tak"), "Yes");
  // A translation added to the file later is found on the next miss.
  WriteTranslationFile(fixture.FilePath(), Lines({"Tak=Yes", "Nie=No"}));
  // "Nie" is missing from the table that was already loaded, so the miss reads the file again.
  EXPECT_EQ(Translate("Nie"), "No");
}

TEST(SaveTranslations, WritesTheTableToTheTranslationFile) {
  TTranslationFixture fixture(Lines({"Tak=Yes"}));
  TranslationTable().SetValue("Nie", "No");
  SaveTranslations();
  TStringList lines;
  ReadTranslationFile(fixture.FilePath(), lines);
  ASSERT_EQ(lines.Count(), 1);  // the table was empty before: only the new line
  EXPECT_EQ(lines[0], "Nie=No");
}

TEST(SaveTranslations, AFailureWarnsAndStopsTheTranslator) {
  TTranslationFixture fixture(Lines({}), false);
  // The folder does not exist, so writing there must fail.
  const std::u16string missingFolderFile = fixture.Folder() / "no such folder\\VeltrimRS_EN";
  SetTranslationFilePath(missingFolderFile);
  TranslationTable().SetValue("Tak", "Yes");
  // The warning belongs to the application's main window.
  std::unique_ptr<TForm> mainForm(TForm::CreateNew<TForm>(nullptr));
  // The window needs a real handle, so that the message box owner can be compared with it.
  mainForm->HandleNeeded();
  Application().SetMainForm(mainForm.get());
  TMessageBoxRecorder boxes({IDOK});
  SaveTranslations();
  Application().SetMainForm(nullptr);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].Owner, mainForm->Handle());
  // The warning begins with this prefix and then gives the system's error text.
  const std::string prefix = "Nie udało się zapisać pliku lokalizacji: \r\n"_cp;
  EXPECT_EQ(boxes.Boxes()[0].Text.substr(0, prefix.size()), prefix);
  EXPECT_GT(boxes.Boxes()[0].Text.size(), prefix.size());  // the error text follows
  EXPECT_TRUE(boxes.Boxes()[0].Flags & MB_ICONWARNING);
  EXPECT_TRUE(TranslatorStopped());
}

TEST(SaveTranslations, AFileHeldByAnotherProgramCannotBeReplaced) {
  TTranslationFixture fixture(Lines({"Tak=Yes"}));
  // Held open for writing without sharing, as an editor would.
  TKernelHandle file(CreateFileW(W(fixture.FilePath()), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file);
  TranslationTable().SetValue("Nie", "No");
  TMessageBoxRecorder boxes({IDOK});
  SaveTranslations();
  // The handle is closed first; while held, the file could not be read back either.
  file.Reset();  // the other program lets go before the file is read back
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_TRUE(TranslatorStopped());
  TStringList lines;
  ReadTranslationFile(fixture.FilePath(), lines);
  EXPECT_EQ(lines.Count(), 1);  // the file keeps its content
}

TEST(TranslateControls, WalksNewWindowsOnlyWhileATranslationFileIsInUse) {
  std::unique_ptr<TForm> untranslated(TForm::CreateNew<TForm>(nullptr));
  untranslated->SetCaption("Instalacja");
  // With no translation file in use, the walk leaves the captions alone.
  TranslateControls(untranslated.get());  // Polish: no file in use
  EXPECT_EQ(untranslated->Caption(), "Instalacja");

  TTranslationFixture fixture(Lines({"Instalacja=Installation"}));
  std::unique_ptr<TForm> form(TForm::CreateNew<TForm>(nullptr));
  form->SetCaption("Instalacja");
  TranslateControls(form.get());
  EXPECT_EQ(form->Caption(), "Installation");
}
