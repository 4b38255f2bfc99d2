#include "TExtractor.h"

#include <windows.h>

#include <memory>

#include "PackEntryNames.h"
#include "TODB.h"
#include "classlib/TMemoryStream.h"
#include "common/Cp1250.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/SystemErrors.h"
#include "common/Translation.h"
#include "common/Win32Text.h"

namespace {

// A pack that does not read to its end, or that names a file outside the
// destination folder.
class EDamagedPack {};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "..", and names that the system's path rules would turn into it (dots and
// blanks only, with at least two dots).
bool IsParentPart(const std::string& part) {
  int dots = 0;
  for (char c : part) {
    if (c == '.')
      ++dots;
    else if (c != ' ')
      return false;
  }
  return dots >= 2;
}

}  // namespace

bool IsSafeRelativeName(const std::string& name) {
  if (name.empty()) return true;  // the save fails on its own
  if (IsSeparator(name[0])) return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (IsParentPart(name.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

bool IsFileDateTime(TDateTime value) {
  // 1601-01-01 and the day after 9999-12-31, in days from 1899-12-30.
  return value >= -109205.0 && value < 2958466.0;
}

void SetFileTimes(const std::string& path, TDateTime localTime) {
  if (!IsFileDateTime(localTime)) return;
  HANDLE file = CreateFileW(W(AnsiToWide(LongPath(path))), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  // Calendar fields taken as local time, then to UTC with the current offset
  // of the local time zone; a value that is no date leaves the times alone.
  const uint64_t utc = LocalDateTimeToFileTime(localTime);
  if (utc != 0) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(utc);
    time.dwHighDateTime = static_cast<DWORD>(utc >> 32);
    SetFileTime(file, &time, &time, &time);
  }
  CloseHandle(file);
}

void TExtractor::Extract(const std::string& packFileName, const std::string& destinationFolder,
                         std::string& errorText, bool testOnly) {
  errorText.clear();
  try {
    auto odb = std::make_unique<TODB>("1");
    // One content stream serves every entry, as the stream's scratch buffer
    // does for the compressed data.
    TGrowingMemoryStream content;
    try {
      if (FPackStream)
        odb->AttachStream(FPackStream, false);
      else
        odb->OpenFile(packFileName, false);
    } catch (const EODBError&) {
      errorText = TranslateText("Nie powiodło się wczytanie pakietu instalacyjnego: "_cp) + odb->LastError();
      return;
    }
    try {
      const int32_t count = odb->ReadInteger();
      for (int32_t i = 1; i <= count; ++i) {
        const std::string name = odb->ReadString();
        const TDateTime time = odb->ReadDouble();
        content.Clear();
        odb->ReadCompressed(content);
        if (!IsSafeRelativeName(name) || !IsValidPackEntryName(name)) throw EDamagedPack();
        const size_t slash = name.find_last_of("\\/");
        ForceFolder(destinationFolder + "\\" + (slash == std::string::npos ? std::string() : name.substr(0, slash)));
        if (!testOnly) {
          const std::string target = destinationFolder + "\\" + name;
          if (!SaveStreamToFile(content, target)) {
            errorText = TranslateText("Nie powiódł się zapis pliku "_cp) + "\"" + target + "\": " + LastErrorText();
            return;
          }
          SetFileTimes(target, time);
        }
        if (OnProgress) OnProgress(this, i, count);
      }
    } catch (const EODBError&) {
      errorText = TranslateText("Wskazany pakiet instalacyjny jest uszkodzony."_cp);
    } catch (const EDamagedPack&) {
      errorText = TranslateText("Wskazany pakiet instalacyjny jest uszkodzony."_cp);
    }
  } catch (...) {
    // Whatever else fails (memory for a huge entry) is reported, never raised.
    errorText = TranslateText("Wskazany pakiet instalacyjny jest uszkodzony."_cp);
  }
}

void TExtractor::ExtractStream(TStream& pack, const std::string& destinationFolder, std::string& errorText,
                               bool testOnly) {
  FPackStream = &pack;
  Extract(std::string(), destinationFolder, errorText, testOnly);
  FPackStream = nullptr;
}
