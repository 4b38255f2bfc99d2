/*
 * Reads and writes translation files through an ODB stream. Reading fills a local list first and
 * moves it into `lines` only after ReadStrings returns, so a raised error leaves the caller's list
 * unchanged.
 */
#include "TranslationFile.h"

#include "odb/TODB.h"

void ReadTranslationFile(const std::u16string& path, TStringList& lines) {
  TODB odb("1");
  odb.OpenFile(path, false);
  TStringList read;
  odb.ReadStrings(read);
  lines = std::move(read);
}

void WriteTranslationFile(const std::u16string& path, const TStringList& lines) {
  TODB odb("1");
  odb.OpenFile(path, true);
  odb.WriteStrings(lines);
  odb.Commit();
}
