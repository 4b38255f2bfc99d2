#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>

#include "UpdateJournal.h"

#include <algorithm>
#include <set>

#include "FilesAside.h"
#include "ProtectedFolders.h"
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
constexpr uint16_t FormatVersion = 2;
constexpr size_t HeaderSize = 12;
constexpr size_t MacSize = 32;
// A journal lists the files of one installation; anything larger is damage.
constexpr uint32_t MaxPayload = 256u << 20;

// Where the installation keeps the journals' key (HKEY_LOCAL_MACHINE).
constexpr char16_t KeyParent[] = u"Software\\VESKOR\\Veltrim";
constexpr char16_t KeyName[] = u"Software\\VESKOR\\Veltrim\\Setup";
constexpr char16_t KeyValue[] = u"JournalKey";
// Full access for the administrators and the system, nothing for anyone
// else; not inherited from the parent.
constexpr char16_t KeyAccess[] = u"D:P(A;OICI;KA;;;BA)(A;OICI;KA;;;SY)";

// ---- encoding

void PutText(TByteWriter& out, const std::u16string& text) {
  out.WriteUInt32(static_cast<uint32_t>(text.size()));
  for (char16_t unit : text) out.WriteUInt16(unit);
}

void PutList(TByteWriter& out, const std::vector<std::u16string>& list) {
  out.WriteUInt32(static_cast<uint32_t>(list.size()));
  for (const std::u16string& text : list) PutText(out, text);
}

// A status of the cryptography provider: negative values are failures.
bool Succeeded(NTSTATUS status) { return status >= 0; }

// HMAC-SHA256 of the bytes under the key, by the system's own provider;
// empty when the provider fails.
std::string Mac(const char* data, size_t size, const TJournalKey& key) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!Succeeded(BCryptOpenAlgorithmProvider(&algorithm, W(u"SHA256"), nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG)))
    return {};
  std::string mac(MacSize, '\0');
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = Succeeded(BCryptCreateHash(algorithm, &hash, nullptr, 0, const_cast<PUCHAR>(key.data()),
                                            static_cast<ULONG>(key.size()), 0));
  while (ok && size > 0) {
    const ULONG chunk = static_cast<ULONG>(std::min<size_t>(size, 1u << 30));
    ok = Succeeded(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data)), chunk, 0));
    data += chunk;
    size -= chunk;
  }
  ok = ok && Succeeded(BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(mac.data()), MacSize, 0));
  if (hash) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return ok ? mac : std::string();
}

// Equal MACs, in a time that does not depend on where they differ.
bool SameMac(const std::string& a, const char* b) {
  if (a.size() != MacSize) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < MacSize; ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// The key's value as it stands: none when absent or not a key; `denied`
// when this process may not read it.
std::optional<TJournalKey> ReadKey(bool& denied) {
  denied = false;
  TRegistryKey key;
  const LSTATUS opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, W(KeyName), 0, KEY_QUERY_VALUE, key.Receive());
  if (opened != ERROR_SUCCESS) {
    denied = opened == ERROR_ACCESS_DENIED;
    return std::nullopt;
  }
  TJournalKey value{};
  DWORD type = 0, size = static_cast<DWORD>(value.size());
  const LSTATUS read = RegQueryValueExW(key.Get(), W(KeyValue), nullptr, &type, value.data(), &size);
  denied = read == ERROR_ACCESS_DENIED;
  if (read != ERROR_SUCCESS || type != REG_BINARY || size != value.size()) return std::nullopt;
  return value;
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

uint64_t Fnv1a(const std::u16string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (char16_t unit : text) {
    hash ^= static_cast<uint64_t>(unit);
    hash *= 1099511628211ull;
  }
  return hash;
}

// The journal's name: a hash of the folder's normal form in upper case.
std::u16string JournalId(const std::u16string& destination) {
  std::u16string key = NormalPath(WithoutTrailingSeparator(destination));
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

std::set<std::u16string> UpperSet(const std::vector<std::u16string>& list) {
  std::set<std::u16string> set;
  for (const std::u16string& text : list) set.insert(Upper(text));
  return set;
}

// Where the backups of a journal's old files are. An old file's backup has
// its backup name, but for two cases that the folder alone cannot tell:
// - The pack brings a file of that name ("_a.txt" beside an old "a.txt"):
//   before the extraction the backup moves on to its displaced name (the
//   backup name with "~1", or the first free number), so that the pack's
//   file does not overwrite it. From Extracting on, a displaced backup that
//   is gone has been put back already.
// - The backup name is itself an old file's name: it holds the backup only
//   while that old file is aside; once that one is back (a roll-back ended
//   halfway), or before it ever went, the name is its own.
class TBackupPlaces {
public:
  explicit TBackupPlaces(const TJournal& journal)
      : FJournal(journal), FOld(UpperSet(journal.OldFiles)), FNew(UpperSet(journal.NewFiles)) {
    for (const std::u16string& relative : journal.OldFiles) FOldBackups.insert(Upper(BackupName(relative)));
  }

  // The backup's name when the pack takes its backup name (relative); empty
  // when it does not.
  std::u16string Displaced(const std::u16string& relative) const {
    const std::u16string backup = BackupName(relative);
    if (!FNew.count(Upper(backup))) return {};
    for (int number = 1;; ++number) {
      const std::u16string candidate = backup + u"~" + AnsiToWide(std::to_string(number));
      const std::u16string key = Upper(candidate);
      if (!FNew.count(key) && !FOld.count(key) && !FOldBackups.count(key)) return candidate;
    }
  }

  // Where the old file's backup is now (a full path); empty when it has none.
  std::u16string Current(const std::u16string& relative) const {
    // The chain of old files whose backup names are old files' names, each
    // step judged from the next: walked from its far end, no recursion.
    std::vector<std::u16string> chain{relative};
    while (FOld.count(Upper(BackupName(chain.back()))) && chain.size() <= FOld.size())
      chain.push_back(BackupName(chain.back()));
    std::u16string next;  // the backup of the chain's next old file
    for (size_t i = chain.size(); i-- > 0;) {
      next = Place(chain[i], i + 1 == chain.size() || PathExists(next));
    }
    return next;
  }

private:
  // `nameIsFree`: the backup name does not hold an old file that is back.
  std::u16string Place(const std::u16string& relative, bool nameIsFree) const {
    const std::u16string displaced = Displaced(relative);
    if (!displaced.empty()) {
      const std::u16string path = Under(FJournal.Destination, displaced);
      if (PathExists(path)) return path;
      if (FJournal.Phase >= TJournalPhase::Extracting) return {};
    }
    if (!nameIsFree) return {};
    return Under(FJournal.Destination, BackupName(relative));
  }

  const TJournal& FJournal;
  std::set<std::u16string> FOld, FNew, FOldBackups;
};

// Each old file back from its backup, in the reverse of the order they went
// aside (fewest leading "_" first). The pack's other files stay.
bool PutOldFilesBack(const TJournal& journal, bool countForPausePoint) {
  bool all = true;
  const TBackupPlaces places(journal);
  TWideStringList relative;
  for (const std::u16string& path : journal.OldFiles) relative.Add(path);
  const TWideStringList ordered = AsideOrder(relative);
  int restored = 0;
  for (int i = ordered.Count() - 1; i >= 0; --i) {
    const std::u16string path = Under(journal.Destination, ordered[i]);
    const std::u16string backup = places.Current(ordered[i]);
    if (backup.empty() || !PathExists(backup)) continue;
    if (PathExists(path) && !DeleteFileW(W(LongPath(path)))) {
      all = false;
      continue;
    }
    if (!MoveFileW(W(LongPath(backup)), W(LongPath(path)))) {
      all = false;
      continue;
    }
    if (countForPausePoint) TestPausePoint("rollback", ++restored);
  }
  return all;
}

}  // namespace

bool RollBackJournal(const TJournal& journal) {
  bool all = PutOldFilesBack(journal, true);
  std::set<std::u16string> oldFiles, oldFolders;
  for (const std::u16string& relative : journal.OldFiles) oldFiles.insert(Upper(relative));
  for (const std::u16string& relative : journal.OldFolders) oldFolders.insert(Upper(relative));
  std::set<std::u16string> madeFolders;
  for (const std::u16string& relative : journal.NewFiles) {
    if (oldFiles.count(Upper(relative)) || PassesThroughLink(journal.Destination, relative)) continue;
    const std::u16string path = Under(journal.Destination, relative);
    if (PathExists(path) && !FolderExists(path) && !DeleteFileW(W(LongPath(path)))) all = false;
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

namespace {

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
  const TBackupPlaces places(journal);
  bool all = true;
  for (const std::u16string& relative : PutBackOrder(journal)) {
    if (!brought.count(Upper(relative))) continue;
    const std::u16string backup = places.Current(relative);
    // A backup name that the pack brought as a file of its own is never
    // where a backup is: those backups were displaced.
    if (!backup.empty() && PathExists(backup) && !DeleteFileW(W(LongPath(backup)))) all = false;
  }
  return all;
}

bool RestoreDroppedFiles(const TJournal& journal) {
  const std::set<std::u16string> brought = UpperSet(journal.NewFiles);
  const TBackupPlaces places(journal);
  bool all = true;
  for (const std::u16string& relative : PutBackOrder(journal)) {
    if (brought.count(Upper(relative))) continue;
    const std::u16string path = Under(journal.Destination, relative), backup = places.Current(relative);
    if (!backup.empty() && PathExists(backup) && !PathExists(path) && !MoveFileW(W(LongPath(backup)), W(LongPath(path))))
      all = false;
  }
  return all;
}

bool NeedsDisplacedBackups(const TJournal& journal) {
  const TBackupPlaces places(journal);
  for (const std::u16string& relative : journal.OldFiles)
    if (!places.Displaced(relative).empty()) return true;
  return false;
}

bool DisplaceBackups(const TJournal& journal) {
  const TBackupPlaces places(journal);
  for (const std::u16string& relative : journal.OldFiles) {
    const std::u16string displaced = places.Displaced(relative);
    if (displaced.empty()) continue;
    const std::u16string backup = Under(journal.Destination, BackupName(relative));
    if (PathExists(backup) && !MoveFileW(W(LongPath(backup)), W(LongPath(Under(journal.Destination, displaced)))))
      return false;
  }
  return true;
}

bool PutOldFilesBack(const TJournal& journal) { return PutOldFilesBack(journal, false); }

std::optional<TJournalKey> ReadJournalKey() {
  bool denied = false;
  return ReadKey(denied);
}

std::optional<TJournalKey> MakeJournalKey() {
  if (std::optional<TJournalKey> existing = ReadJournalKey()) return existing;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(W(KeyAccess), SDDL_REVISION_1, &descriptor, nullptr))
    return std::nullopt;
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
  TRegistryKey key;
  const LSTATUS created = RegCreateKeyExW(HKEY_LOCAL_MACHINE, W(KeyName), 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                                          &attributes, key.Receive(), nullptr);
  LocalFree(descriptor);
  if (created != ERROR_SUCCESS) return std::nullopt;
  TJournalKey value{};
  if (!Succeeded(BCryptGenRandom(nullptr, value.data(), static_cast<ULONG>(value.size()),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    return std::nullopt;
  if (RegSetValueExW(key.Get(), W(KeyValue), 0, REG_BINARY, value.data(), static_cast<DWORD>(value.size())) !=
      ERROR_SUCCESS)
    return std::nullopt;
  key.Reset();
  // Read back: what the registry holds is what the journals are checked with.
  return ReadJournalKey();
}

void DeleteJournalKey() {
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, W(KeyName));
  // The parents only when nothing else of the vendor's is in them.
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, W(KeyParent));
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, W(u"Software\\VESKOR"));
}

std::string EncodeJournal(const TJournal& journal, const TJournalKey& key) {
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
  bytes += payload;
  return bytes + Mac(bytes.data(), bytes.size(), key);
}

bool DecodeJournal(const std::string& bytes, const TJournalKey& key, TJournal& journal) {
  TByteReader header(bytes.data(), bytes.size());
  std::string magic;
  uint16_t version = 0, reserved = 0;
  uint32_t length = 0;
  if (!header.ReadString(magic, sizeof(Magic)) || magic != std::string(Magic, sizeof(Magic)) ||
      !header.ReadUInt16(version) || !header.ReadUInt16(reserved) || !header.ReadUInt32(length))
    return false;
  if (version != FormatVersion || reserved != 0) return false;
  if (length > MaxPayload || header.Remaining() < MacSize || length != header.Remaining() - MacSize) return false;
  // Nothing of a journal that the key did not make is looked at.
  if (!SameMac(Mac(bytes.data(), HeaderSize + length, key), bytes.data() + HeaderSize + length)) return false;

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
  FFolder = NormalPath(WithoutTrailingSeparator(destination));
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
  if (PathExists(FPath)) {
    FState = jwUnfinished;
    return;
  }
  const std::optional<TJournalKey> key = MakeJournalKey();
  if (!key) {
    FLock.Reset();
    return;
  }
  FKey = *key;
  FState = jwReady;
}

TJournalWriter::~TJournalWriter() = default;

bool TJournalWriter::Write(const TJournal& journal) {
  if (FState != jwReady) return false;
  const std::string bytes = EncodeJournal(journal, FKey);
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

namespace {

bool SameText(const std::u16string& a, const std::u16string& b) { return CompareTextIgnoringCase(a, b) == 0; }

std::u16string WithBackslashes(std::u16string path) {
  std::replace(path.begin(), path.end(), u'/', u'\\');
  return path;
}

// Whether a journal that the key made may act: on the folder registered
// when this run started, under the folder's own name, on a local folder that
// is no protected one, and only on paths that stay inside it as they stand
// now (no link, short name or other spelling that leads elsewhere).
bool MayAct(const TJournal& journal, const std::u16string& id, const std::optional<std::u16string>& registered) {
  const std::u16string& folder = journal.Destination;
  const bool drivePath = folder.size() > 3 && folder[1] == u':' && folder[2] == u'\\' &&
                         ((folder[0] >= u'A' && folder[0] <= u'Z') || (folder[0] >= u'a' && folder[0] <= u'z'));
  if (!drivePath || !SameText(NormalPath(folder), folder)) return false;
  if (!SameText(JournalId(folder), id)) return false;
  if (!registered || registered->empty() || !SameText(NormalPath(WithoutTrailingSeparator(*registered)), folder))
    return false;
  if (IsProtectedFolder(folder)) return false;
  for (const auto* list : {&journal.OldFiles, &journal.OldFolders, &journal.NewFiles})
    for (const std::u16string& relative : *list) {
      const std::u16string path = Under(folder, WithBackslashes(relative));
      if (PassesThroughLink(folder, relative) || !SameText(NormalPath(path), path)) return false;
    }
  return true;
}

}  // namespace

std::vector<TRecoveryOutcome> RecoverInterruptedProcedures(const std::optional<std::u16string>& registered) {
  std::vector<TRecoveryOutcome> outcomes;
  const std::u16string folder = JournalFolder();
  TWideStringList journals;
  ListFiles(folder, u"*.journal", false, false, false, journals);
  if (journals.Empty()) return outcomes;
  bool denied = false;
  const std::optional<TJournalKey> key = ReadKey(denied);
  // Without the rights to the key nothing can be judged: the journals wait
  // for a start that has them.
  if (denied) return outcomes;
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
    if (!PathExists(path)) continue;  // finished by another start meanwhile
    if (!key || !ReadWhole(path, bytes) || !DecodeJournal(bytes, *key, journal) || !MayAct(journal, id, registered)) {
      const std::u16string kept = folder + u"\\" + id + u".damaged";
      MoveFileExW(W(LongPath(path)), W(LongPath(kept)), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
      outcomes.push_back({TRecoveryOutcome::rkDamaged, u"", PathExists(kept) ? kept : path});
      continue;
    }
    bool done;
    TRecoveryOutcome::TKind kind;
    if (journal.Phase == TJournalPhase::Aside || journal.Phase == TJournalPhase::Extracting) {
      done = RollBackJournal(journal);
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
