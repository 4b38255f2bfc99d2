// The English translation shipped in the installer: compiled from its UTF-8
// source into an ODB translation file in code page 1250.
#include "LocalisationTestSupport.h"
#include "VeltrimTest.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "localisation/GCLocalisation.h"
#include "localisation/TTranslationTable.h"
#include "localisation/TranslationFile.h"

namespace {

// Empty lines of the UTF-8 source are dropped, so source[i] pairs with built[i] in the test below.
TStringList SourceLines() {
  TStringList raw, lines;
  raw.SetText(ReadTestFile(EnglishSourceFile()));
  for (const std::string& line : raw)
    if (!line.empty()) lines.Add(line);
  return lines;
}

}  // namespace

TEST(EnglishTranslation, TheBuiltFileHoldsEverySourceLineInCodePage1250) {
  const TStringList source = SourceLines();
  // A source of only a few lines would let the loop pass without proving anything, so more than
  // 100 lines shows the real source was read.
  ASSERT_GT(source.Count(), 100);
  TStringList built;
  ReadTranslationFile(BuiltEnglishFile(), built);
  ASSERT_EQ(built.Count(), source.Count());
  for (int i = 0; i < source.Count(); ++i) {
    // Each built line, converted back from code page 1250, must equal its source line exactly, so
    // the build changed no letters.
    EXPECT_EQ(Cp1250ToUtf8(built[i]), source[i]);
    // The '=' must be present, must not come first (an empty key) and must not come last; for
    // example "Tak=" has its '=' at 3 and a size of 4, so the check at 36 fails.
    const size_t equals = built[i].find('=');
    ASSERT_NE(equals, std::string::npos) << source[i];
    EXPECT_GT(equals, 0u) << source[i];
    EXPECT_LT(equals + 1, built[i].size()) << "no translation: " << source[i];
    // The lookup returns the first line with this key, so an index smaller than i means the key
    // appeared earlier.
    EXPECT_EQ(TTranslationTable::IndexOfKeyIn(built, built[i].substr(0, equals)), i) << "twice: " << source[i];
  }
}

TEST(EnglishTranslation, TranslatesTheInstallersTexts) {
  // The fixture only sets the path; the built file is copied there on the next line and is read by
  // the Translate calls below.
  TTranslationFixture fixture(Lines({}), false);
  WriteTestFile(fixture.FilePath(), ReadTestFile(BuiltEnglishFile()));
  struct TCase {
    std::string Polish, English;
  } cases[] = {
      {"Instalacja", "Installation"},
      {"aktualizacjami", "updates"},
      {"Nie powiodło się wczytanie biblioteki "_cp, "Could not load the library "},
      {"Pakiety instalacyjne Veltrim (*VeltrimSetupPack*)|*VeltrimSetupPack*",
       "Veltrim setup packs (*VeltrimSetupPack*)|*VeltrimSetupPack*"},
      {"  |  Wymiary elipsy: ", "  |  Ellipse size: "},
      {"Dowolny kształt (polilinia i krzywe Béziera)"_cp, "Freeform shape (polyline and Bézier curves)"_cp},
      {"Zakończ na teraz"_cp, "Stop for now"},
      {"Inny instalator programu Veltrim jest już uruchomiony."_cp, "Another Veltrim installer is already running."},
  };
  for (const TCase& c : cases) EXPECT_EQ(Translate(c.Polish), c.English);
  // These fixed messages must come back in English as well.
  EXPECT_EQ(UnknownErrorText(), "Unknown error.");
  EXPECT_EQ(LibraryLoadErrorText(), "Could not load the library ");
  EXPECT_EQ(NoClipboardBitmapText(), "There is no BMP image on the clipboard.");
}
