// The translator's mode: a side file beside the translation file.
#include <windows.h>

#include "LocalisationTestSupport.h"
#include "VeltrimTest.h"
#include "classlib/TApplication.h"
#include "common/Paths.h"
#include "common/TUniqueHandle.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "localisation/GCLocalisation.h"
#include "localisation/TLocalisationForm.h"
#include "localisation/TranslationFile.h"

namespace {

// Answers every translator's dialog through its real controls: types the
// next answer into the memo and presses OK, or presses "Zakończ na teraz"
// for an empty answer. Records the Polish texts shown.
class TTranslatorAtKeyboard {
public:
  explicit TTranslatorAtKeyboard(std::vector<std::string> answers) : FAnswers(std::move(answers)) {
    // The hook runs for each dialog that is created; it reads the Polish label with room for the
    // terminator, then cuts the text to the length actually copied.
    TLocalisationForm::SetCreatedHook([this](HWND__* dialog) {
      HWND label = GetDlgItem(dialog, TLocalisationForm::idPolishLabel);
      std::u16string text(static_cast<size_t>(GetWindowTextLengthW(label)) + 1, u'\0');
      text.resize(static_cast<size_t>(GetWindowTextW(label, W(text.data()), static_cast<int>(text.size()))));
      Shown.push_back(WideToAnsi(text));
      // Any dialog beyond the given answers gets an empty answer, which means stop.
      const std::string answer = Shown.size() <= FAnswers.size() ? FAnswers[Shown.size() - 1] : std::string();
      if (answer.empty()) {
        // The click is posted rather than sent, so the dialog handles it in its own loop after the
        // hook returns.
        PostMessageW(GetDlgItem(dialog, TLocalisationForm::idButton1), BM_CLICK, 0, 0);
      } else {
        SetDlgItemTextW(dialog, TLocalisationForm::idTranslatedMemo, W(AnsiToWide(answer)));
        PostMessageW(GetDlgItem(dialog, TLocalisationForm::idOKButton), BM_CLICK, 0, 0);
      }
    });
  }
  // The hook is cleared, so later tests do not get dialogs answered for them.
  ~TTranslatorAtKeyboard() { TLocalisationForm::SetCreatedHook(nullptr); }

  std::vector<std::string> Shown;

private:
  std::vector<std::string> FAnswers;
};

// This is the warning expected when Dorvane.dll cannot be loaded.
std::string DorvaneWarning() { return LibraryLoadErrorText() + "\"Dorvane.dll\"."; }

}  // namespace

TEST(TranslatorMode, TheSideFileIsTheMasterCopy) {
  TTranslationFixture fixture(Lines({"Tak=Yes from the file", "Nie=No"}));
  WriteTestFile(fixture.SideFile(), "Tak=Yes from the side file\r\nZamknij=Close\r\n");
  // When a side file is present, the table comes from it, and the translation file's own "Tak"
  // value is ignored.
  EXPECT_EQ(Translate("Tak"), "Yes from the side file");
  // The table came from the side file and was saved to the translation file.
  TStringList lines;
  ReadTranslationFile(fixture.FilePath(), lines);
  ASSERT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines[0], "Tak=Yes from the side file");
  EXPECT_EQ(lines[1], "Zamknij=Close");
}

TEST(TranslatorMode, ATextOnlyInTheSideFileIsTakenAndSaved) {
  TTranslationFixture fixture(Lines({"Tak=Yes"}));
  EXPECT_EQ(Translate("Tak"), "Yes");  // the table is filled from the file
  // The side file is written after the table was loaded, and the next miss reads it again.
  WriteTestFile(fixture.SideFile(), "Tak=Yes\r\nNie=No\r\n");
  EXPECT_EQ(Translate("Nie"), "No");
  TStringList lines;
  ReadTranslationFile(fixture.FilePath(), lines);
  EXPECT_EQ(lines.Count(), 2);
  EXPECT_EQ(ReadTestFile(fixture.SideFile()), "Tak=Yes\r\nNie=No\r\n");
}

TEST(TranslatorMode, AsksOncePerMissingTextAndNeverAfterStopping) {
  TTranslationFixture fixture(Lines({"Tak=Yes"}));
  WriteTestFile(fixture.SideFile(), "Tak=Yes\r\n");
  // The first dialog gets an answer that contains a line break and '='; the second gets an empty
  // answer, which stops the translator.
  TTranslatorAtKeyboard translator({"Lines\r\nwith=sign", ""});
  // The window-stack library is not beside the test program: its warning
  // comes before each dialog.
  TMessageBoxRecorder boxes({IDOK, IDOK});

  EXPECT_EQ(Translate("Nowy tekst\r\nz=znakiem"), "Lines\r\nwith=sign");
  // The answer is now in the table, so the same text needs no dialog.
  EXPECT_EQ(Translate("Nowy tekst\r\nz=znakiem"), "Lines\r\nwith=sign");  // no second dialog
  ASSERT_EQ(translator.Shown.size(), 1u);
  EXPECT_EQ(translator.Shown[0], "Nowy tekst\r\nz=znakiem");
  // The answer is stored escaped in both files.
  TStringList lines;
  ReadTranslationFile(fixture.FilePath(), lines);
  EXPECT_EQ(lines.Count(), 2);
  EXPECT_EQ(ReadTestFile(fixture.SideFile()), "Tak=Yes\r\nNowy tekst\\r\\nz%^%znakiem=Lines\\r\\nwith%^%sign\r\n");

  // "Zakończ na teraz": the text comes back unchanged, and no dialog follows.
  EXPECT_EQ(Translate("Drugi tekst"), "Drugi tekst");
  EXPECT_TRUE(TranslatorStopped());
  EXPECT_EQ(Translate("Trzeci tekst"), "Trzeci tekst");
  // Once stopped, even a text that was already asked about shows no dialog.
  EXPECT_EQ(Translate("Drugi tekst"), "Drugi tekst");
  EXPECT_EQ(translator.Shown.size(), 2u);

  // There are two warnings, one before each of the two dialogs.
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  for (const auto& box : boxes.Boxes()) {
    EXPECT_EQ(box.Text, DorvaneWarning());
    EXPECT_TRUE(box.Flags & MB_ICONWARNING);
  }
}

TEST(TranslatorMode, SuspendsTheIdleHandlerWhileAsking) {
  TTranslationFixture fixture(Lines({"Tak=Yes"}));
  WriteTestFile(fixture.SideFile(), "Tak=Yes\r\n");
  bool idleRan = false;
  Application().OnIdle = [&] {
    idleRan = true;
    return true;
  };
  // This starts as true, so the check at 460 also fails if the hook never runs.
  bool idleSetWhileAsking = true;
  TLocalisationForm::SetCreatedHook([&](HWND__* dialog) {
    // The hook records whether OnIdle was still set while the dialog was open.
    idleSetWhileAsking = static_cast<bool>(Application().OnIdle);
    PostMessageW(GetDlgItem(dialog, TLocalisationForm::idOKButton), BM_CLICK, 0, 0);
  });
  TMessageBoxRecorder boxes({IDOK});
  EXPECT_EQ(Translate("Coś"_cp), "Coś"_cp);  // OK with the text unchanged
  TLocalisationForm::SetCreatedHook(nullptr);
  EXPECT_FALSE(idleSetWhileAsking);
  EXPECT_TRUE(static_cast<bool>(Application().OnIdle));  // restored
  Application().OnIdle = nullptr;
  // The idle handler must not run at any time during the call.
  EXPECT_FALSE(idleRan);
}

TEST(TranslatorMode, TheWindowStackGetsTheDialogAndTheApplicationsWindow) {
  // The probe and a recording stand-in of the library, side by side.
  TTestFolder folder("stack");
  const std::u16string probe = folder / "probe.exe";
  // The probe and the library are copied side by side into one folder, so the probe loads this
  // copy of Dorvane.dll.
  ASSERT_TRUE(CopyFileW(W(ExecutableFolder() + u"\\localisation_windowstack_probe.exe"), W(probe), FALSE));
  ASSERT_TRUE(CopyFileW(W(ExecutableFolder() + u"\\..\\standin\\Dorvane.dll"), W(folder / "Dorvane.dll"), FALSE));
  WriteTranslationFile(folder / "VeltrimRS_EN", Lines({"Tak=Yes"}));
  WriteTestFile(folder / "VeltrimRS_EN.txt", "Tak=Yes\r\n");
  const std::u16string log = folder / "calls.log";
  // The variable is set before the process starts, because the child takes a copy of the
  // environment; it is cleared right after the start.
  SetEnvironmentVariableW(W(u"VELTRIM_WINDOWSTACK_LOG"), W(log));
  std::u16string line = u"\"" + probe + u"\" \"" + folder.Path() + u"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(nullptr, W(line.data()), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableW(W(u"VELTRIM_WINDOWSTACK_LOG"), nullptr);
  ASSERT_TRUE(started);
  const TProcessHandles probeProcess(pi);
  const DWORD waited = WaitForSingleObject(probeProcess.Process.Get(), 60000);
  // A probe that hangs is killed, so no process is left running, and the assert below then fails.
  if (waited != WAIT_OBJECT_0) TerminateProcess(probeProcess.Process.Get(), 1);
  DWORD code = 1;
  GetExitCodeProcess(probeProcess.Process.Get(), &code);
  ASSERT_EQ(waited, WAIT_OBJECT_0);
  EXPECT_EQ(code, 0u);

  TStringList calls;
  calls.SetText(ReadTestFile(log));
  // Five lines are expected: adding the dialog, removing it, the main window's handle, the
  // dialog's handle and the result.
  ASSERT_EQ(calls.Count(), 5) << calls.GetText();
  // The handle is the text after the first space, as in "main 1234".
  const std::string main = calls[2].substr(calls[2].find(' ') + 1);
  const std::string dialog = calls[3].substr(calls[3].find(' ') + 1);
  EXPECT_EQ(calls[2].rfind("main ", 0), 0u);
  EXPECT_NE(main, "0");
  EXPECT_NE(dialog, "0");
  // The dialog is added with the application's main window given as its owner, and it is removed
  // again on the next line.
  EXPECT_EQ(calls[0], "AddWindow " + dialog + " 0 " + main);
  EXPECT_EQ(calls[1], "DeleteWindow " + dialog);
  EXPECT_EQ(calls[4], "result Brakujacy tekst");
}
