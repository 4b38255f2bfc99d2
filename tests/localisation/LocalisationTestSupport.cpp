/*
 * Supports the localisation tests: builds string lists, points the localisation at a translation
 * file in a test folder, and returns it to Polish afterwards.
 */
#include "LocalisationTestSupport.h"

#include "common/Win32Text.h"
#include "localisation/GCLocalisation.h"
#include "localisation/TranslationFile.h"

TStringList Lines(std::initializer_list<std::string> lines) {
  TStringList list;
  for (const std::string& line : lines) list.Add(line);
  return list;
}

// FPath is built from FFolder, which the header declares first, so the folder already exists at
// this point.
TTranslationFixture::TTranslationFixture(const TStringList& lines, bool write) : FPath(FFolder / "VeltrimRS_EN") {
  if (write) WriteTranslationFile(FPath, lines);
  // The reset comes after the new path, so no table or state from an earlier test carries over.
  SetTranslationFilePath(FPath);
  ResetLocalisation();
}

TTranslationFixture::~TTranslationFixture() {
  // An empty path means no translation file, which is the Polish state.
  SetTranslationFilePath(u"");
  ResetLocalisation();
}

// The folders are host paths, in UTF-8.
std::u16string BuiltEnglishFile() { return Utf8ToWide(VELTRIM_BUILD_DIR) + u"/translations/VeltrimRS_EN"; }
std::u16string EnglishSourceFile() {
  return Utf8ToWide(VELTRIM_SOURCE_DIR) + u"/resources/translations/VeltrimRS_EN.txt";
}
