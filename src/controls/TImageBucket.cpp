#include "TImageBucket.h"

#include "common/Files.h"
#include "common/Numbers.h"
#include "common/Texts.h"
#include "common/Win32Text.h"
#include "core/Exception.h"
#include "core/TMemoryStream.h"
#include "graphics/drawables/PictureFormats.h"

namespace {

// Holds the bucket's critical section for its lifetime.
class TLocked {
public:
  explicit TLocked(CRITICAL_SECTION& section) : FSection(section) { EnterCriticalSection(&FSection); }
  ~TLocked() { LeaveCriticalSection(&FSection); }
  TLocked(const TLocked&) = delete;
  TLocked& operator=(const TLocked&) = delete;

private:
  CRITICAL_SECTION& FSection;
};

std::string Bytes(TStream& stream) {
  stream.SetPosition(0);
  std::string bytes(static_cast<size_t>(stream.Size()), '\0');
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

// The content hash of the file at the path, or empty when it cannot be read.
std::u16string FileHash(const std::u16string& path) {
  TMemoryStream content;
  if (!LoadFileToStream(path, content)) return {};
  return PictureDigestName(std::string(content.Memory(), static_cast<size_t>(content.Size())));
}

}  // namespace

void TImageBucket::SetPrefix(const std::u16string& folder, const std::u16string& prefix) {
  const TLocked lock(FLock);
  for (auto& [f, p] : FPrefixes)
    if (CompareTextInLocale(f, folder) == 0) {
      p = prefix;
      return;
    }
  FPrefixes.emplace_back(folder, prefix);
}

std::u16string TImageBucket::PrefixOf(const std::u16string& folder) const {
  for (const auto& [f, p] : FPrefixes)
    if (CompareTextInLocale(f, folder) == 0) return p;
  return {};
}

std::u16string TImageBucket::StoreImage(TStream& stream, const std::u16string& folder,
                                        const std::u16string& extension) {
  const std::string bytes = Bytes(stream);
  const std::u16string hash = PictureDigestName(bytes);
  const TLocked lock(FLock);
  const TEntry* found = nullptr;
  int inFolder = 0;
  for (const TEntry& e : FEntries) {
    if (CompareTextInLocale(e.Folder, folder) != 0) continue;
    ++inFolder;
    if (e.Hash == hash) {
      found = &e;
      break;
    }
  }
  std::u16string path;
  if (found) {
    path = found->Path;
  } else {
    // A file of other content at a new name is somebody else's: the next
    // number is taken instead of overwriting it.
    for (int number = inFolder + 1;; ++number) {
      path = folder + u"\\" + PrefixOf(folder) + Utf8ToWide(IntToText(number)) + extension;
      const std::optional<int64_t> size = FileSizeOf(path);
      if (!size || (*size == static_cast<int64_t>(bytes.size()) && FileHash(path) == hash)) break;
    }
    FEntries.push_back({folder, path, hash});
  }
  // Written unless it holds exactly the content (a damaged or missing file
  // of ours is written again).
  const std::optional<int64_t> size = FileSizeOf(path);
  if (!size || *size != static_cast<int64_t>(bytes.size()) || FileHash(path) != hash) {
    TMemoryStream content;
    content.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    if (!SaveStreamToFile(content, path)) throw Exception("Cannot write " + WideToUtf8(path));
  }
  return path;
}

TImageBucket& ImageBucket() {
  static TImageBucket bucket;
  return bucket;
}
