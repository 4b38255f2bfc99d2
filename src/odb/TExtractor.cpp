#include "TExtractor.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <set>

#include "PackEntryNames.h"
#include "TODB.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/SystemErrors.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"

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

namespace {

// Sets the three times of an open file to the local date-time, when it is one.
void SetHandleTimes(HANDLE file, TDateTime localTime) {
  if (!IsFileDateTime(localTime)) return;
  // Calendar fields taken as local time, then to UTC with the current offset
  // of the local time zone; a value that is no date leaves the times alone.
  const uint64_t utc = LocalDateTimeToFileTime(localTime);
  if (utc == 0) return;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(utc);
  time.dwHighDateTime = static_cast<DWORD>(utc >> 32);
  SetFileTime(file, &time, &time, &time);
}

// Writes the content as the whole file at the path (created, or overwritten
// and truncated) and sets its times, all through the one handle: one write
// call for any file below 1 GiB. False with the system's error when the file
// cannot be created or written; the times are best effort.
bool WriteExtractedFile(const std::u16string& path, TMemoryStream& content, TDateTime localTime) {
  HANDLE file = CreateFileW(W(LongPath(path)), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const char* data = content.Memory();
  int64_t left = content.Size();
  bool ok = true;
  while (ok && left > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<int64_t>(left, 1 << 30));
    DWORD done = 0;
    ok = WriteFile(file, data, chunk, &done, nullptr) && done == chunk;
    data += done;
    left -= done;
  }
  if (ok) SetHandleTimes(file, localTime);
  const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  CloseHandle(file);
  if (!ok) SetLastError(error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error);
  return ok;
}

}  // namespace

void SetFileTimes(const std::u16string& path, TDateTime localTime) {
  if (!IsFileDateTime(localTime)) return;
  HANDLE file = CreateFileW(W(LongPath(path)), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  SetHandleTimes(file, localTime);
  CloseHandle(file);
}

namespace {

// Whether an entry would be written through a link inside the destination (a
// link to a folder on its way, or a link at the file's own place): the file
// would land outside the destination. Folders found plain are remembered.
bool PassesThroughLink(const std::u16string& destination, const std::u16string& relative,
                       std::set<std::u16string>& plainFolders) {
  for (size_t slash = relative.find_first_of(u"\\/"); slash != std::u16string::npos;
       slash = relative.find_first_of(u"\\/", slash + 1)) {
    const std::u16string folder = relative.substr(0, slash);
    if (plainFolders.count(folder)) continue;
    if (IsLink(destination + u"\\" + folder)) return true;
    plainFolders.insert(folder);
  }
  return IsLink(destination + u"\\" + relative);
}

}  // namespace

void TExtractor::Extract(const std::u16string& packFileName, const std::u16string& destinationFolder,
                         std::u16string& errorText, bool testOnly) {
  // The pack's messages are code page 1250; the paths in them are not.
  const auto damaged = [] { return AnsiToWide(TranslateText("Wskazany pakiet instalacyjny jest uszkodzony."_cp)); };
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
      errorText = AnsiToWide(TranslateText("Nie powiodło się wczytanie pakietu instalacyjnego: "_cp) + odb->LastError());
      return;
    }
    std::set<std::u16string> plainFolders;
    std::u16string lastFolder;
    try {
      const int32_t count = odb->ReadInteger();
      for (int32_t i = 1; i <= count; ++i) {
        const std::string name = odb->ReadString();
        const TDateTime time = odb->ReadDouble();
        content.Clear();
        odb->ReadCompressed(content);
        if (!IsSafeRelativeName(name) || !IsValidPackEntryName(name)) throw EDamagedPack();
        // The stored name is code page 1250, as the format defines it.
        const std::u16string relative = AnsiToWide(name);
        if (PassesThroughLink(destinationFolder, relative, plainFolders)) {
          SetLastError(ERROR_CANT_RESOLVE_FILENAME);
          const std::string reason = LastErrorText();
          errorText = AnsiToWide(TranslateText("Nie powiódł się zapis pliku "_cp)) + u"\"" + destinationFolder + u"\\" +
                      relative + u"\": " + AnsiToWide(reason);
          return;
        }
        const size_t slash = relative.find_last_of(u"\\/");
        // Entries of one folder follow each other in a pack: a folder made
        // for an earlier entry is not made again.
        std::u16string folder =
            destinationFolder + u"\\" + (slash == std::u16string::npos ? std::u16string() : relative.substr(0, slash));
        if (folder != lastFolder) {
          ForceFolder(folder);
          lastFolder = std::move(folder);
        }
        if (!testOnly) {
          const std::u16string target = destinationFolder + u"\\" + relative;
          if (!WriteExtractedFile(target, content, time)) {
            const std::string reason = LastErrorText();
            errorText = AnsiToWide(TranslateText("Nie powiódł się zapis pliku "_cp)) + u"\"" + target + u"\": " + AnsiToWide(reason);
            return;
          }
        }
        if (OnProgress) OnProgress(this, i, count);
      }
    } catch (const EODBError&) {
      errorText = damaged();
    } catch (const EDamagedPack&) {
      errorText = damaged();
    }
  } catch (...) {
    // Whatever else fails (memory for a huge entry) is reported, never raised.
    errorText = damaged();
  }
}

void TExtractor::ExtractStream(TStream& pack, const std::u16string& destinationFolder, std::u16string& errorText,
                               bool testOnly) {
  FPackStream = &pack;
  Extract(std::u16string(), destinationFolder, errorText, testOnly);
  FPackStream = nullptr;
}

namespace {

std::vector<std::string> ReadEntryNames(TODB& odb) {
  std::vector<std::string> names;
  try {
    const int32_t count = odb.ReadInteger();
    for (int32_t i = 1; i <= count; ++i) {
      names.push_back(odb.ReadString());
      odb.ReadDouble();
      odb.SkipCompressed();
    }
  } catch (...) {
    // The names read so far are those that an extraction can reach.
  }
  return names;
}

}  // namespace

std::vector<std::string> TExtractor::EntryNames(const std::u16string& packFileName) {
  try {
    TODB odb("1");
    odb.OpenFile(packFileName, false);
    return ReadEntryNames(odb);
  } catch (...) {
    return {};
  }
}

std::vector<std::string> TExtractor::EntryNames(TStream& pack) {
  int64_t position = 0;
  try {
    position = pack.Position();
  } catch (...) {
    return {};
  }
  std::vector<std::string> names;
  try {
    TODB odb("1");
    odb.AttachStream(&pack, false);
    names = ReadEntryNames(odb);
  } catch (...) {
  }
  try {
    pack.SetPosition(position);
  } catch (...) {
  }
  return names;
}
