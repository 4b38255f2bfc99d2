// Shared set-up of the localisation tests: a translation file in a test
// folder made the one in use, and the unit's state reset around each test.
#pragma once

#include <string>

#include "TestSupport.h"
#include "core/TStringList.h"

TStringList Lines(std::initializer_list<std::string> lines);

class TTranslationFixture {
public:
  // The translation file is <folder>\VeltrimRS_EN, written with the lines
  // (code page 1250) unless `write` is false.
  explicit TTranslationFixture(const TStringList& lines, bool write = true);
  ~TTranslationFixture();

  const std::u16string& FilePath() const { return FPath; }
  std::u16string SideFile() const { return FPath + u".txt"; }
  TTestFolder& Folder() { return FFolder; }

private:
  TTestFolder FFolder{"l10n"};
  std::u16string FPath;
};

// <build>/translations/VeltrimRS_EN and the English source.
std::u16string BuiltEnglishFile();
std::u16string EnglishSourceFile();
