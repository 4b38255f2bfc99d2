#include "LocalisationTestSupport.h"

#include "localisation/GCLocalisation.h"
#include "localisation/TranslationFile.h"

TStringList Lines(std::initializer_list<std::string> lines) {
  TStringList list;
  for (const std::string& line : lines) list.Add(line);
  return list;
}

TTranslationFixture::TTranslationFixture(const TStringList& lines, bool write) : FPath(FFolder / "VeltrimRS_EN") {
  if (write) WriteTranslationFile(FPath, lines);
  SetTranslationFilePath(FPath);
  ResetLocalisation();
}

TTranslationFixture::~TTranslationFixture() {
  SetTranslationFilePath("");
  ResetLocalisation();
}

std::string BuiltEnglishFile() { return std::string(VELTRIM_BUILD_DIR) + "/translations/VeltrimRS_EN"; }
std::string EnglishSourceFile() { return std::string(VELTRIM_SOURCE_DIR) + "/resources/translations/VeltrimRS_EN.txt"; }
