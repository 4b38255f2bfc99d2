#include "Files.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "Paths.h"
#include "Win32Text.h"
#include "classlib/TMemoryStream.h"

namespace {

std::u16string WidePath(const std::string& path) { return AnsiToWide(LongPath(path)); }

HANDLE OpenShared(const std::string& path, DWORD access, DWORD disposition) {
  return CreateFileW(W(WidePath(path)), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool IsDots(const WIN32_FIND_DATAW& data) {
  const std::u16string name = FromW(data.cFileName);
  return name == u"." || name == u"..";
}

// Calls visit for each entry the search finds, in the system's order.
template <class Visit>
void Search(const std::string& pattern, Visit visit) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(W(WidePath(pattern)), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (!IsDots(data)) visit(data);
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

}  // namespace

bool LoadFileToStream(const std::string& path, TMemoryStream& stream) {
  HANDLE file = OpenShared(path, GENERIC_READ, OPEN_EXISTING);
  if (file == INVALID_HANDLE_VALUE) {
    stream.SetSize(0);
    return false;
  }
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  bool ok = true;
  try {
    stream.SetSize(size.QuadPart);
  } catch (...) {
    stream.SetSize(0);
    CloseHandle(file);
    return false;
  }
  stream.SetPosition(0);
  int64_t total = 0;
  while (ok && total < size.QuadPart) {
    const DWORD chunk = static_cast<DWORD>(std::min<int64_t>(size.QuadPart - total, 1 << 30));
    DWORD done = 0;
    ok = ReadFile(file, stream.Memory() + total, chunk, &done, nullptr) && done == chunk;
    total += done;
  }
  CloseHandle(file);
  return total == stream.Size();
}

bool SaveStreamToFile(TMemoryStream& stream, const std::string& path) {
  HANDLE file = OpenShared(path, GENERIC_WRITE, CREATE_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) return false;
  int64_t total = 0;
  bool ok = true;
  while (ok && total < stream.Size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<int64_t>(stream.Size() - total, 1 << 30));
    DWORD done = 0;
    ok = WriteFile(file, stream.Memory() + total, chunk, &done, nullptr) && done == chunk;
    total += done;
  }
  SetEndOfFile(file);
  CloseHandle(file);
  return total == stream.Size();
}

TDateTime FileTimeToLocalDateTime(uint64_t fileTime) {
  FILETIME utc, local;
  utc.dwLowDateTime = static_cast<DWORD>(fileTime);
  utc.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return 0;
  return EncodeDateTime({st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds});
}

uint64_t LocalDateTimeToFileTime(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  if (!IsValidDateTime(p) || p.Year < 1601) return 0;
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(p.Year);
  st.wMonth = static_cast<WORD>(p.Month);
  st.wDay = static_cast<WORD>(p.Day);
  st.wHour = static_cast<WORD>(p.Hour);
  st.wMinute = static_cast<WORD>(p.Minute);
  st.wSecond = static_cast<WORD>(p.Second);
  st.wMilliseconds = static_cast<WORD>(p.Millisecond);
  FILETIME local, utc;
  if (!SystemTimeToFileTime(&st, &local) || !LocalFileTimeToFileTime(&local, &utc)) return 0;
  return (static_cast<uint64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
}

TDateTime FileModifiedTime(const std::string& path) {
  HANDLE file = CreateFileW(W(WidePath(path)), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  FILETIME written;
  const bool ok = GetFileTime(file, nullptr, nullptr, &written);
  CloseHandle(file);
  if (!ok) return 0;
  return FileTimeToLocalDateTime((static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
}

int64_t FileSizeOf(const std::string& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(W(WidePath(ExpandEnvironment(path))), &data);
  if (find == INVALID_HANDLE_VALUE) return -1;
  FindClose(find);
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void ListFiles(const std::string& folder, const std::string& mask, bool skipHidden, bool addFolders, bool recurse,
               TStringList& list) {
  const DWORD hiddenOrSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  Search(folder + "\\" + mask, [&](const WIN32_FIND_DATAW& data) {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
    if (skipHidden && (data.dwFileAttributes & hiddenOrSystem)) return;
    list.Add(folder + "\\" + WideToAnsi(FromW(data.cFileName)));
  });
  if (!recurse) return;
  Search(folder + "\\*", [&](const WIN32_FIND_DATAW& data) {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    if (skipHidden && (data.dwFileAttributes & hiddenOrSystem)) return;
    const std::string subfolder = folder + "\\" + WideToAnsi(FromW(data.cFileName));
    if (addFolders) list.Add(subfolder);
    ListFiles(subfolder, mask, skipHidden, addFolders, recurse, list);
  });
}

void SortFilesByDate(TStringList& list) {
  // Stable: files of equal time keep their order, so the last of several
  // newest files stays the last. Each time is read once.
  std::vector<std::pair<TDateTime, std::string>> items;
  for (const std::string& path : list) items.emplace_back(FileModifiedTime(path), path);
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (int i = 0; i < list.Count(); ++i) list[i] = items[static_cast<size_t>(i)].second;
}

void DeleteFolderContents(const std::string& folder, bool recurse) {
  TStringList entries;
  ListFiles(folder, "*", false, recurse, recurse, entries);
  for (int i = entries.Count() - 1; i >= 0; --i) {
    const std::u16string path = WidePath(entries[i]);
    const DWORD attributes = GetFileAttributesW(W(path));
    if (attributes == INVALID_FILE_ATTRIBUTES) continue;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
      RemoveDirectoryW(W(path));
    else
      DeleteFileW(W(path));
  }
}
