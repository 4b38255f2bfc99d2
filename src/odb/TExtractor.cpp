#include "TExtractor.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>

#include "PackEntryNames.h"
#include "SetupPack.h"
#include "TODB.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/SystemErrors.h"
#include "common/TUniqueHandle.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"

namespace {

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
  TKernelHandle file(CreateFileW(W(LongPath(path)), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  const char* data = content.Memory();
  int64_t left = content.Size();
  while (left > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<int64_t>(left, 1 << 30));
    DWORD done = 0;
    if (!WriteFile(file.Get(), data, chunk, &done, nullptr) || done != chunk) {
      // The system's reason survives the closing of the handle.
      const DWORD error = GetLastError();
      file.Reset();
      SetLastError(error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error);
      return false;
    }
    data += done;
    left -= done;
  }
  SetHandleTimes(file.Get(), localTime);
  return true;
}

}  // namespace

void SetFileTimes(const std::u16string& path, TDateTime localTime) {
  if (!IsFileDateTime(localTime)) return;
  TKernelHandle file(CreateFileW(W(LongPath(path)), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file) SetHandleTimes(file.Get(), localTime);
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

TExtractError TExtractor::Extract(const std::u16string& packFileName, const std::u16string& destinationFolder,
                                 std::u16string& errorText, bool testOnly) {
  // The pack's messages are code page 1250; the paths in them are not.
  const auto fail = [&errorText](TExtractError kind, const std::u16string& message) {
    errorText = message;
    return kind;
  };
  const auto damaged = [&fail] {
    return fail(TExtractError::DamagedPack,
                AnsiToWide(TranslateText("Wskazany pakiet instalacyjny jest uszkodzony."_cp)));
  };
  const auto cannotWrite = [&fail](const std::u16string& target) {
    const std::string reason = LastErrorText();
    return fail(TExtractError::CannotWriteFile,
                AnsiToWide(TranslateText("Nie powiódł się zapis pliku "_cp)) + u"\"" + target + u"\": " +
                    AnsiToWide(reason));
  };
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
      return fail(TExtractError::CannotOpenPack,
                  AnsiToWide(TranslateText("Nie powiodło się wczytanie pakietu instalacyjnego: "_cp) + odb->LastError()));
    }
    std::set<std::u16string> plainFolders;
    std::u16string lastFolder;
    try {
      TSetupPackReader pack(*odb);
      TPackEntry entry;
      while (pack.Next(entry, &content)) {
        if (!IsSafeRelativeName(entry.Name) || !IsValidPackEntryName(entry.Name)) return damaged();
        // The stored name is code page 1250, as the format defines it.
        const std::u16string relative = AnsiToWide(entry.Name);
        const std::u16string target = destinationFolder + u"\\" + relative;
        if (PassesThroughLink(destinationFolder, relative, plainFolders)) {
          SetLastError(ERROR_CANT_RESOLVE_FILENAME);
          return cannotWrite(target);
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
        if (!testOnly && !WriteExtractedFile(target, content, entry.Time)) return cannotWrite(target);
        if (OnProgress) OnProgress(this, pack.Handled(), pack.Count());
      }
    } catch (const EODBError&) {
      return damaged();
    }
  } catch (const std::bad_alloc&) {
    // An entry too large for memory is reported, never raised; the pack is
    // what cannot be used.
    damaged();
    return TExtractError::OutOfMemory;
  } catch (const EStreamError&) {
    return damaged();
  } catch (const EOutOfResources&) {
    // A length no memory can hold is a damaged one.
    return damaged();
  } catch (const std::length_error&) {
    return damaged();
  }
  return TExtractError::None;
}

TExtractError TExtractor::ExtractStream(TStream& pack, const std::u16string& destinationFolder,
                                        std::u16string& errorText, bool testOnly) {
  FPackStream = &pack;
  const TExtractError result = Extract(std::u16string(), destinationFolder, errorText, testOnly);
  FPackStream = nullptr;
  return result;
}

namespace {

std::vector<std::string> ReadEntryNames(TODB& odb) {
  std::vector<std::string> names;
  // A damaged pack ends the list: the names read so far are those that an
  // extraction can reach, since it writes an entry's file only after its
  // content was read whole.
  (void)TryODBStep([&] {
    TSetupPackReader reader(odb);
    TPackEntry entry;
    while (reader.Next(entry, nullptr)) names.push_back(entry.Name);
    return true;
  });
  return names;
}

}  // namespace

std::vector<std::string> TExtractor::EntryNames(const std::u16string& packFileName) {
  std::vector<std::string> names;
  // A pack that cannot be opened has no names.
  (void)TryODBStep([&] {
    TODB odb("1");
    odb.OpenFile(packFileName, false);
    names = ReadEntryNames(odb);
    return true;
  });
  return names;
}

std::vector<std::string> TExtractor::EntryNames(TStream& pack) {
  int64_t position = 0;
  if (!TryStreamStep([&] {
        position = pack.Position();
        return true;
      }))
    return {};
  std::vector<std::string> names;
  (void)TryODBStep([&] {
    TODB odb("1");
    odb.AttachStream(&pack, false);
    names = ReadEntryNames(odb);
    return true;
  });
  // The stream goes back where it stood; one that cannot keeps its place.
  (void)TryStreamStep([&] {
    pack.SetPosition(position);
    return true;
  });
  return names;
}
