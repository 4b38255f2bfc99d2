#include "Files.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "Paths.h"
#include "TUniqueHandle.h"
#include "Win32Text.h"
#include "core/StreamStep.h"
#include "core/TMemoryStream.h"
#include "core/TStringList.h"

namespace {

TKernelHandle OpenShared(const std::u16string& path, DWORD access, DWORD disposition) {
  return TKernelHandle(CreateFileW(W(LongPath(path)), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool IsDots(const WIN32_FIND_DATAW& data) {
  const std::u16string name = FromW(data.cFileName);
  return name == u"." || name == u"..";
}

// Calls visit for each entry the search finds, in the system's order.
template <class Visit>
void Search(const std::u16string& pattern, Visit visit) {
  WIN32_FIND_DATAW data;
  const TFindHandle find(FindFirstFileW(W(LongPath(pattern)), &data));
  if (!find) return;
  do {
    if (!IsDots(data)) visit(data);
  } while (FindNextFileW(find.Get(), &data));
}


bool UnderWine() {
  static const bool wine =
      GetProcAddress(GetModuleHandleW(W(u"ntdll.dll")), "wine_get_version") != nullptr;
  return wine;
}

// The path the system resolves an existing entry to (links followed);
// empty when the entry cannot be opened.
std::u16string ResolvedPath(const std::u16string& path) {
  const TKernelHandle entry(CreateFileW(W(LongPath(path)), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!entry) return {};
  std::u16string resolved(MAX_PATH, u'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(entry.Get(), W(resolved.data()), static_cast<DWORD>(resolved.size()),
                                                   FILE_NAME_NORMALIZED);
    if (length == 0) return {};
    if (length < resolved.size()) {
      resolved.resize(length);
      return resolved;
    }
    resolved.resize(length + 1);
  }
}

// Whether the system resolves the entry somewhere other than its folder's
// resolved path followed by its own name: then the entry is another name for
// something elsewhere.
// `resolvedFolder`, when given, is the resolved path of the entry's folder.
bool ResolvesElsewhere(const std::u16string& path, const std::u16string* resolvedFolder) {
  const std::u16string plain = WithoutTrailingSeparator(path);
  const size_t slash = plain.find_last_of(u"\\/");
  if (slash == std::u16string::npos) return false;
  const std::u16string folder = resolvedFolder ? *resolvedFolder : ResolvedPath(plain.substr(0, slash) + u"\\");
  const std::u16string entry = ResolvedPath(plain);
  if (folder.empty() || entry.empty()) return false;
  // Wine reports names that end in dots or spaces without them.
  const auto trimmed = [](const std::u16string& path) {
    std::u16string result;
    size_t start = 0;
    for (;;) {
      const size_t end = std::min(path.find(u'\\', start), path.size());
      size_t last = end;
      while (last > start && (path[last - 1] == u'.' || path[last - 1] == u' ')) --last;
      // "." and ".." stay what they are.
      if (last == start) last = end;
      result.append(path, start, last - start);
      if (end == path.size()) return result;
      result.push_back(u'\\');
      start = end + 1;
    }
  };
  return CompareTextIgnoringCase(trimmed(WithoutTrailingSeparator(folder) + u"\\" + plain.substr(slash + 1)),
                                 trimmed(entry)) != 0;
}

// Whether an entry is a link (a symbolic link, a junction, a mount point).
// Windows marks every one with the reparse-point attribute and a tag that is
// a name surrogate; other tags (deduplicated, compressed or cloud files) mark
// files and folders that are really there. Wine marks a host symbolic link to
// a folder with the attribute and no tag, and one to a file not at all: there
// the entry's resolved path tells.
bool IsLinkEntry(const std::u16string& path, DWORD attributes, DWORD tag,
                 const std::u16string* resolvedFolder = nullptr) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return tag == 0 || IsReparseTagNameSurrogate(tag);
  return UnderWine() && ResolvesElsewhere(path, resolvedFolder);
}

// What IsLinkEntry needs of a folder whose entries it looks at.
std::u16string ResolvedFolderForLinks(const std::u16string& folder) {
  return UnderWine() ? ResolvedPath(folder + u"\\") : std::u16string();
}

void DeleteContents(const std::u16string& folder, bool recurse) {
  const std::u16string resolvedFolder = ResolvedFolderForLinks(folder);
  Search(folder + u"\\*", [&](const WIN32_FIND_DATAW& data) {
    const std::u16string name = FromW(data.cFileName);
    const std::u16string path = folder + u"\\" + name;
    const bool isFolder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    if (!isFolder || recurse) {
      if (IsLinkEntry(path, data.dwFileAttributes, data.dwReserved0, &resolvedFolder)) {
        RemoveLink(path);
        return;
      }
    }
    if (isFolder) {
      if (!recurse) return;
      DeleteContents(path, recurse);
      RemoveDirectoryW(W(LongPath(path)));
    } else {
      DeleteFileW(W(LongPath(path)));
    }
  });
}

}  // namespace

std::string HostPathUnderWine(const std::u16string& path) {
  using TUnixName = char*(CDECL*)(LPCWSTR);
  static const auto unixName = reinterpret_cast<TUnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(W(u"kernel32.dll")), "wine_get_unix_file_name")));
  if (!unixName) return {};
  char* name = unixName(W(LongPath(path)));
  if (!name) return {};
  std::string result(name);
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

bool LoadFileToStream(const std::u16string& path, TMemoryStream& stream) {
  const TKernelHandle file = OpenShared(path, GENERIC_READ, OPEN_EXISTING);
  if (!file) {
    stream.SetSize(0);
    return false;
  }
  LARGE_INTEGER size{};
  GetFileSizeEx(file.Get(), &size);
  bool ok = true;
  if (!TryStreamStep([&] {
        stream.SetSize(size.QuadPart);
        return true;
      })) {
    // More than memory holds.
    stream.SetSize(0);
    return false;
  }
  stream.SetPosition(0);
  int64_t total = 0;
  while (ok && total < size.QuadPart) {
    const DWORD chunk = static_cast<DWORD>(std::min<int64_t>(size.QuadPart - total, 1 << 30));
    DWORD done = 0;
    ok = ReadFile(file.Get(), stream.Memory() + total, chunk, &done, nullptr) && done == chunk;
    total += done;
  }
  return total == stream.Size();
}

bool SaveStreamToFile(TMemoryStream& stream, const std::u16string& path) {
  const TKernelHandle file = OpenShared(path, GENERIC_WRITE, CREATE_ALWAYS);
  if (!file) return false;
  int64_t total = 0;
  bool ok = true;
  while (ok && total < stream.Size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<int64_t>(stream.Size() - total, 1 << 30));
    DWORD done = 0;
    ok = WriteFile(file.Get(), stream.Memory() + total, chunk, &done, nullptr) && done == chunk;
    total += done;
  }
  SetEndOfFile(file.Get());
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

TDateTime FileModifiedTime(const std::u16string& path) {
  const TKernelHandle file(CreateFileW(W(LongPath(path)), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return 0;
  FILETIME written;
  if (!GetFileTime(file.Get(), nullptr, nullptr, &written)) return 0;
  return FileTimeToLocalDateTime((static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
}

bool PathExists(const std::u16string& path) { return GetFileAttributesW(W(LongPath(path))) != INVALID_FILE_ATTRIBUTES; }

bool FolderExists(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(W(LongPath(path)));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<int64_t> FileSizeOf(const std::u16string& path) {
  WIN32_FIND_DATAW data;
  const TFindHandle find(FindFirstFileW(W(LongPath(ExpandEnvironment(path))), &data));
  if (!find) return std::nullopt;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void ListFiles(const std::u16string& folder, const std::u16string& mask, bool skipHidden, bool addFolders,
               bool recurse, TWideStringList& list) {
  const DWORD hiddenOrSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const std::u16string resolvedFolder = ResolvedFolderForLinks(folder);
  Search(folder + u"\\" + mask, [&](const WIN32_FIND_DATAW& data) {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
    if (skipHidden && (data.dwFileAttributes & hiddenOrSystem)) return;
    const std::u16string name = FromW(data.cFileName);
    const std::u16string path = folder + u"\\" + name;
    if (IsLinkEntry(path, data.dwFileAttributes, data.dwReserved0, &resolvedFolder)) return;
    list.Add(path);
  });
  if (!recurse) return;
  Search(folder + u"\\*", [&](const WIN32_FIND_DATAW& data) {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    if (skipHidden && (data.dwFileAttributes & hiddenOrSystem)) return;
    const std::u16string name = FromW(data.cFileName);
    const std::u16string subfolder = folder + u"\\" + name;
    if (IsLinkEntry(subfolder, data.dwFileAttributes, data.dwReserved0, &resolvedFolder)) return;
    if (addFolders) list.Add(subfolder);
    ListFiles(subfolder, mask, skipHidden, addFolders, recurse, list);
  });
}

void SortFilesByDate(TWideStringList& list) {
  // Stable: files of equal time keep their order, so the last of several
  // newest files stays the last. Each time is read once.
  std::vector<std::pair<TDateTime, std::u16string>> items;
  for (const std::u16string& path : list) items.emplace_back(FileModifiedTime(path), path);
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (int i = 0; i < list.Count(); ++i) list[i] = items[static_cast<size_t>(i)].second;
}

void DeleteFolderContents(const std::u16string& folder, bool recurse) {
  // Contents before their folder, folders after their contents; a link is
  // an entry of its own and is never entered.
  DeleteContents(folder, recurse);
}

bool IsLink(const std::u16string& path) {
  const std::u16string plain = WithoutTrailingSeparator(ShortPath(path));
  const TKernelHandle entry(CreateFileW(W(LongPath(plain)), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!entry) return false;
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(entry.Get(), FileAttributeTagInfo, &info, sizeof(info))) return false;
  return IsLinkEntry(plain, info.FileAttributes, info.ReparseTag);
}

bool RemoveLink(const std::u16string& path) {
  const std::u16string plain = WithoutTrailingSeparator(ShortPath(path));
  // Wine's DeleteFileW, RemoveDirectoryW and MoveFileW act on what a host
  // symbolic link points to, and no Windows call removes the link itself:
  // there it stays.
  if (UnderWine() || !IsLink(plain)) return false;
  // On Windows both calls remove a link or junction itself.
  const DWORD attributes = GetFileAttributesW(W(LongPath(plain)));
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return RemoveDirectoryW(W(LongPath(plain)));
  return DeleteFileW(W(LongPath(plain)));
}
