#include <windows.h>

#include "UpdateJournal.h"

#include <zlib.h>

#include <algorithm>
#include <set>

#include "Procedures.h"
#include "TestPause.h"
#include "core/TByteReader.h"
#include "core/TMemoryStream.h"
#include "core/Cp1250.h"
#include "common/Files.h"
#include "common/Paths.h"
#include "common/TUniqueHandle.h"
#include "common/Translation.h"
#include "common/Win32Text.h"

namespace {

constexpr char Magic[4] = {'V', 'U', 'J', 'N'};
constexpr uint16_t FormatVersion = 1;
constexpr size_t HeaderSize = 16;
// A journal lists the files of one installation; anything larger is damage.
constexpr uint32_t MaxPayload = 256u << 20;

// ---- encoding

void PutText(TByteWriter& out, const std::u16string& text) {
  out.WriteUInt32(static_cast<uint32_t>(text.size()));
  for (char16_t unit : text) out.WriteUInt16(unit);
}

void PutList(TByteWriter& out, const std::vector<std::u16string>& list) {
  out.WriteUInt32(static_cast<uint32_t>(list.size()));
  for (const std::u16string& text : list) PutText(out, text);
}

uint32_t Checksum(const char* data, size_t size) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (size > 0) {
    const uInt chunk = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data), chunk);
    data += chunk;
    size -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

// ---- decoding: every count is checked against what is left before use

bool GetText(TByteReader& in, std::u16string& text) {
  uint32_t units = 0;
  if (!in.ReadUInt32(units) || !in.FitsCount(units, 2)) return false;
  text.resize(units);
  for (char16_t& unit : text) {
    uint16_t value = 0;
    if (!in.ReadUInt16(value)) return false;
    unit = static_cast<char16_t>(value);
  }
  return true;
}

bool GetList(TByteReader& in, std::vector<std::u16string>& list) {
  uint32_t count = 0;
  // Every text takes at least its count.
  if (!in.ReadUInt32(count) || !in.FitsCount(count, 4)) return false;
  list.resize(count);
  for (std::u16string& text : list)
    if (!GetText(in, text)) return false;
  return true;
}

// A path relative to the installation folder that stays inside it.
bool IsInsideRelative(const std::u16string& path) {
  if (path.empty() || path.size() > 32767) return false;
  if (path[0] == u'\\' || path[0] == u'/') return false;
  for (char16_t c : path)
    if (c < 32 || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|')
      return false;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find_first_of(u"\\/", start);
    const std::u16string part = path.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (part.empty() || part == u"." || part == u"..") return false;
    if (end == std::u16string::npos) return true;
    start = end + 1;
  }
}

bool IsAbsoluteFolder(const std::u16string& path) {
  if (path.size() < 3 || path.size() > 32767) return false;
  for (char16_t c : path)
    if (c < 32) return false;
  const bool drive = path[1] == u':' && (path[2] == u'\\' || path[2] == u'/');
  const bool network = path[0] == u'\\' && path[1] == u'\\';
  return drive || network;
}

// ---- the files

bool Exists(const std::u16string& path) { return GetFileAttributesW(W(LongPath(path))) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(W(LongPath(path)));
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

uint64_t Fnv1a(const std::u16string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (char16_t unit : text) {
    hash ^= static_cast<uint64_t>(unit);
    hash *= 1099511628211ull;
  }
  return hash;
}

// The journal's name: a hash of the folder in upper case.
std::u16string JournalId(const std::u16string& destination) {
  std::u16string key = ShortPath(WithoutTrailingSeparator(destination));
  if (!key.empty()) CharUpperBuffW(W(key.data()), static_cast<DWORD>(key.size()));
  const uint64_t hash = Fnv1a(key);
  static const char16_t digits[] = u"0123456789abcdef";
  std::u16string id;
  for (int shift = 60; shift >= 0; shift -= 4) id.push_back(digits[(hash >> shift) & 0xF]);
  return id;
}

// The lock of a journal: an unshared handle, the file deleted when it
// closes (also when the process is ended). Null when another process holds it.
TKernelHandle TakeLock(const std::u16string& lockPath, bool& busy) {
  TKernelHandle lock(CreateFileW(W(LongPath(lockPath)), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  busy = !lock && (GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_ACCESS_DENIED);
  return lock;
}

bool ReadWhole(const std::u16string& path, std::string& bytes) {
  const TKernelHandle file(CreateFileW(W(LongPath(path)), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(file.Get(), &size) && size.QuadPart >= 0 &&
            static_cast<uint64_t>(size.QuadPart) <= HeaderSize + static_cast<uint64_t>(MaxPayload);
  if (ok) {
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD done = 0;
    ok = bytes.empty() ||
         (ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size());
  }
  return ok;
}

std::u16string Under(const std::u16string& folder, const std::u16string& relative) {
  return folder + u"\\" + relative;
}

// Whether a path below the folder passes through a link on its way (a link
// to a folder, or a link at its own place): nothing is deleted through one.
bool PassesThroughLink(const std::u16string& folder, const std::u16string& relative) {
  for (size_t slash = relative.find_first_of(u"\\/"); slash != std::u16string::npos;
       slash = relative.find_first_of(u"\\/", slash + 1))
    if (IsLink(Under(folder, relative.substr(0, slash)))) return true;
  return IsLink(Under(folder, relative));
}

std::u16string Upper(std::u16string text) {
  if (!text.empty()) CharUpperBuffW(W(text.data()), static_cast<DWORD>(text.size()));
  for (char16_t& c : text)
    if (c == u'/') c = u'\\';
  return text;
}

TWideStringList OldFileList(const TJournal& journal) {
  TWideStringList files;
  for (const std::u16string& relative : journal.OldFiles) files.Add(Under(journal.Destination, relative));
  return files;
}

// Puts the old version back: every listed file whose backup exists gets it
// back; the pack's files that the old version did not have go, and so do
// the folders made for them. Each step looks at what is there, so that a
// roll-back ended halfway is finished by the next one.
bool RollBack(const TJournal& journal) {
  bool all = true;
  const TWideStringList ordered = AsideOrder(OldFileList(journal));
  int restored = 0;
  for (int i = ordered.Count() - 1; i >= 0; --i) {
    const std::u16string& path = ordered[i];
    const std::u16string backup = BackupName(path);
    if (!Exists(backup)) continue;
    if (Exists(path) && !DeleteFileW(W(LongPath(path)))) {
      all = false;
      continue;
    }
    if (!MoveFileW(W(LongPath(backup)), W(LongPath(path)))) {
      all = false;
      continue;
    }
    TestPausePoint("rollback", ++restored);
  }
  std::set<std::u16string> oldFiles, oldFolders;
  for (const std::u16string& relative : journal.OldFiles) oldFiles.insert(Upper(relative));
  for (const std::u16string& relative : journal.OldFolders) oldFolders.insert(Upper(relative));
  std::set<std::u16string> madeFolders;
  for (const std::u16string& relative : journal.NewFiles) {
    if (oldFiles.count(Upper(relative)) || PassesThroughLink(journal.Destination, relative)) continue;
    const std::u16string path = Under(journal.Destination, relative);
    if (Exists(path) && !IsFolder(path) && !DeleteFileW(W(LongPath(path)))) all = false;
    for (size_t slash = relative.find_first_of(u"\\/"); slash != std::u16string::npos;
         slash = relative.find_first_of(u"\\/", slash + 1))
      if (!oldFolders.count(Upper(relative.substr(0, slash)))) madeFolders.insert(relative.substr(0, slash));
  }
  // Deepest first; a folder that holds anything else stays.
  std::vector<std::u16string> folders(madeFolders.begin(), madeFolders.end());
  std::sort(folders.begin(), folders.end(),
            [](const std::u16string& a, const std::u16string& b) { return a.size() > b.size(); });
  for (const std::u16string& relative : folders)
    if (!PassesThroughLink(journal.Destination, relative))
      RemoveDirectoryW(W(LongPath(Under(journal.Destination, relative))));
  if (journal.CreatedDestination && !IsLink(journal.Destination))
    RemoveDirectoryW(W(LongPath(journal.Destination)));
  return all;
}

std::set<std::u16string> UpperSet(const std::vector<std::u16string>& list) {
  std::set<std::u16string> set;
  for (const std::u16string& text : list) set.insert(Upper(text));
  return set;
}

// The old files in the order of putting back (fewest leading "_" first),
// relative.
std::vector<std::u16string> PutBackOrder(const TJournal& journal) {
  TWideStringList relative;
  for (const std::u16string& path : journal.OldFiles) relative.Add(path);
  const TWideStringList ordered = AsideOrder(relative);
  std::vector<std::u16string> result;
  for (int i = ordered.Count() - 1; i >= 0; --i) result.push_back(ordered[i]);
  return result;
}

std::u16string Translated(const std::string& text) { return AnsiToWide(TranslateText(text)); }

}  // namespace

bool DeleteReplacedBackups(const TJournal& journal) {
  const std::set<std::u16string> brought = UpperSet(journal.NewFiles);
  bool all = true;
  for (const std::u16string& relative : PutBackOrder(journal)) {
    if (!brought.count(Upper(relative))) continue;
    const std::u16string backup = BackupName(Under(journal.Destination, relative));
    // A backup name that the pack brought as a file of its own stays.
    if (brought.count(Upper(backup.substr(journal.Destination.size() + 1)))) continue;
    if (Exists(backup) && !DeleteFileW(W(LongPath(backup)))) all = false;
  }
  return all;
}

bool RestoreDroppedFiles(const TJournal& journal) {
  const std::set<std::u16string> brought = UpperSet(journal.NewFiles);
  bool all = true;
  for (const std::u16string& relative : PutBackOrder(journal)) {
    if (brought.count(Upper(relative))) continue;
    const std::u16string path = Under(journal.Destination, relative), backup = BackupName(path);
    if (Exists(backup) && !Exists(path) && !MoveFileW(W(LongPath(backup)), W(LongPath(path)))) all = false;
  }
  return all;
}

std::string EncodeJournal(const TJournal& journal) {
  std::string payload;
  TByteWriter body(payload);
  body.WriteUInt8(static_cast<uint8_t>(journal.Phase));
  body.WriteUInt8(journal.CreatedDestination ? 1 : 0);
  PutText(body, journal.Destination);
  PutList(body, journal.OldFiles);
  PutList(body, journal.OldFolders);
  PutList(body, journal.NewFiles);
  std::string bytes;
  TByteWriter header(bytes);
  header.WriteBytes(Magic, sizeof(Magic));
  header.WriteUInt16(FormatVersion);
  header.WriteUInt16(0);
  header.WriteUInt32(static_cast<uint32_t>(payload.size()));
  header.WriteUInt32(Checksum(payload.data(), payload.size()));
  return bytes + payload;
}

bool DecodeJournal(const std::string& bytes, TJournal& journal) {
  TByteReader header(bytes.data(), bytes.size());
  std::string magic;
  uint16_t version = 0, reserved = 0;
  uint32_t length = 0, checksum = 0;
  if (!header.ReadString(magic, sizeof(Magic)) || magic != std::string(Magic, sizeof(Magic)) ||
      !header.ReadUInt16(version) || !header.ReadUInt16(reserved) || !header.ReadUInt32(length) ||
      !header.ReadUInt32(checksum))
    return false;
  if (version != FormatVersion || reserved != 0) return false;
  if (length > MaxPayload || length != header.Remaining()) return false;
  if (Checksum(bytes.data() + HeaderSize, length) != checksum) return false;

  TJournal read;
  TByteReader payload(bytes.data() + HeaderSize, length);
  uint8_t phase = 0, flags = 0;
  if (!payload.ReadUInt8(phase) || !payload.ReadUInt8(flags)) return false;
  if (phase < static_cast<uint8_t>(TJournalPhase::Aside) || phase > static_cast<uint8_t>(TJournalPhase::Done))
    return false;
  if ((flags & ~1u) != 0) return false;
  read.Phase = static_cast<TJournalPhase>(phase);
  read.CreatedDestination = flags & 1;
  if (!GetText(payload, read.Destination) || !GetList(payload, read.OldFiles) || !GetList(payload, read.OldFolders) ||
      !GetList(payload, read.NewFiles) || !payload.AtEnd())
    return false;
  if (!IsAbsoluteFolder(read.Destination)) return false;
  for (const auto* list : {&read.OldFiles, &read.OldFolders, &read.NewFiles})
    for (const std::u16string& path : *list)
      if (!IsInsideRelative(path)) return false;
  journal = std::move(read);
  return true;
}

std::u16string JournalFolder() {
  std::u16string base = ExpandEnvironment(u"%LOCALAPPDATA%");
  if (base.empty() || base.find(u'%') != std::u16string::npos) base = ShortPath(TempFolder());
  return WithoutTrailingSeparator(base) + u"\\Veltrim\\Journal";
}

std::u16string JournalPath(const std::u16string& destination) {
  return JournalFolder() + u"\\" + JournalId(destination) + u".journal";
}

TJournalWriter::TJournalWriter(const std::u16string& destination) {
  const std::u16string folder = JournalFolder();
  const std::u16string id = JournalId(destination);
  FPath = folder + u"\\" + id + u".journal";
  FNewPath = folder + u"\\" + id + u".new";
  if (!ForceFolder(folder)) return;
  bool busy = false;
  FLock = TakeLock(folder + u"\\" + id + u".lock", busy);
  if (!FLock) {
    FState = busy ? jwBusy : jwFailed;
    return;
  }
  FState = Exists(FPath) ? jwUnfinished : jwReady;
}

TJournalWriter::~TJournalWriter() = default;

bool TJournalWriter::Write(const TJournal& journal) {
  if (FState != jwReady) return false;
  const std::string bytes = EncodeJournal(journal);
  bool ok;
  {
    const TKernelHandle file(CreateFileW(W(LongPath(FNewPath)), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr));
    if (!file) return false;
    DWORD done = 0;
    ok = WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) && done == bytes.size();
    ok = FlushFileBuffers(file.Get()) && ok;
  }
  ok = ok && MoveFileExW(W(LongPath(FNewPath)), W(LongPath(FPath)), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileW(W(LongPath(FNewPath)));
  return ok;
}

void TJournalWriter::Remove() {
  if (FState == jwReady) DeleteFileW(W(LongPath(FPath)));
  FLock.Reset();
  FState = jwFailed;
}

std::vector<TRecoveryOutcome> RecoverInterruptedProcedures() {
  std::vector<TRecoveryOutcome> outcomes;
  const std::u16string folder = JournalFolder();
  TWideStringList journals;
  ListFiles(folder, u"*.journal", false, false, false, journals);
  for (const std::u16string& path : journals) {
    const std::u16string name = FileNamePart(path);
    const std::u16string suffix = u".journal";
    if (name.size() <= suffix.size() || CompareTextIgnoringCase(name.substr(name.size() - suffix.size()), suffix) != 0)
      continue;
    const std::u16string id = name.substr(0, name.size() - suffix.size());
    bool busy = false;
    const TKernelHandle lock = TakeLock(folder + u"\\" + id + u".lock", busy);
    // A living installer works on it, or it cannot be locked at all.
    if (!lock) continue;
    // A record left half-written when its writer ended never counted.
    DeleteFileW(W(LongPath(folder + u"\\" + id + u".new")));
    std::string bytes;
    TJournal journal;
    if (!Exists(path)) continue;  // finished by another start meanwhile
    if (!ReadWhole(path, bytes) || !DecodeJournal(bytes, journal)) {
      const std::u16string kept = folder + u"\\" + id + u".damaged";
      MoveFileExW(W(LongPath(path)), W(LongPath(kept)), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
      outcomes.push_back({TRecoveryOutcome::rkDamaged, u"", Exists(kept) ? kept : path});
      continue;
    }
    bool done;
    TRecoveryOutcome::TKind kind;
    if (journal.Phase == TJournalPhase::Aside || journal.Phase == TJournalPhase::Extracting) {
      done = RollBack(journal);
      kind = TRecoveryOutcome::rkRolledBack;
    } else {
      done = journal.Phase == TJournalPhase::Done ||
             ((journal.Phase == TJournalPhase::Kept || DeleteReplacedBackups(journal)) && RestoreDroppedFiles(journal));
      kind = TRecoveryOutcome::rkCompleted;
    }
    if (done) DeleteFileW(W(LongPath(path)));
    outcomes.push_back({done ? kind : TRecoveryOutcome::rkIncomplete, journal.Destination, path});
  }
  return outcomes;
}

std::u16string RecoveryMessage(const TRecoveryOutcome& outcome) {
  switch (outcome.Kind) {
    case TRecoveryOutcome::rkRolledBack:
      return Translated("Przerwana instalacja lub aktualizacja została wycofana: przywrócono pliki poprzedniej "
                        "wersji."_cp) +
             u"\r\n" + outcome.Folder;
    case TRecoveryOutcome::rkCompleted:
      return Translated("Przerwana instalacja lub aktualizacja została dokończona: pliki nowej wersji są na "
                        "miejscu."_cp) +
             u"\r\n" + Translated("Aby wprowadzić ustawienia do systemu, przeprowadź instalację ponownie."_cp) +
             u"\r\n" + outcome.Folder;
    case TRecoveryOutcome::rkIncomplete:
      return UnfinishedJournalMessage(outcome.Folder);
    case TRecoveryOutcome::rkDamaged:
      return Translated("Dziennik przerwanej instalacji lub aktualizacji jest uszkodzony; nie zmieniono żadnego "
                        "pliku."_cp) +
             u"\r\n" + outcome.Journal;
  }
  return {};
}

std::u16string UnfinishedJournalMessage(const std::u16string& folder) {
  return Translated("Nie udało się przywrócić wszystkich plików po przerwanej instalacji lub aktualizacji."_cp) +
         u"\r\n" + Translated("Zamknij programy używające tych plików i uruchom instalator ponownie."_cp) + u"\r\n" +
         folder;
}
