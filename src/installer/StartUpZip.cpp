/*
 * Reads one entry of a ZIP archive stored at the end of a file. The file is wrapped as a
 * TZipSource that TZipReader reads by absolute offset, and ReadAppendedZipEntry copies the found
 * entry's bytes into a memory stream rewound to 0.
 */
#include "StartUpZip.h"

#include <windows.h>

#include "common/Paths.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "core/TMemoryStream.h"
#include "odb/TZipReader.h"

namespace {

// The file as the reader's source, through the system's file functions.
class TFileSource : public TZipSource {
public:
  // A failed open, a failed size query or a negative size raises EZipError CannotRead, so a built
  // source always has a known size. Other processes may still read and write the file.
  explicit TFileSource(const std::u16string& path)
      : FFile(CreateFileW(W(LongPath(path)), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {
    LARGE_INTEGER size{};
    if (!FFile || !GetFileSizeEx(FFile.Get(), &size) || size.QuadPart < 0) throw EZipError(TZipErrorKind::CannotRead);
    FSize = static_cast<uint64_t>(size.QuadPart);
  }
  uint64_t Size() override { return FSize; }
  bool ReadAt(uint64_t offset, void* buffer, size_t count) override {
    // Written as count > FSize - offset so the sum cannot overflow. With FSize 100, offset 90 and
    // count 20, the test is 20 > 10, so the read is refused.
    if (offset > FSize || count > FSize - offset) return false;
    OVERLAPPED at{};
    // The 64-bit offset is split into the OVERLAPPED halves so ReadFile reads at that position.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    auto* bytes = static_cast<char*>(buffer);
    // One read per call stays below 4 GiB: entries and the directory are capped far lower.
    DWORD done = 0;
    if (count > 0xFFFFFFFFu || !ReadFile(FFile.Get(), bytes, static_cast<DWORD>(count), &done, &at)) return false;
    // A short read counts as a failure, the same as an error.
    return done == count;
  }

private:
  TKernelHandle FFile;
  uint64_t FSize = 0;
};

}  // namespace

bool ReadAppendedZipEntry(const std::u16string& path, const std::string& entryName, TMemoryStream& content) {
  // The stream is emptied before the file is opened, so a throw or a missing entry leaves it
  // empty.
  content.Clear();
  content.SetPosition(0);
  TFileSource source(path);
  TZipReader zip(source);
  const std::optional<size_t> index = zip.Find(entryName);
  if (!index) return false;
  const std::string bytes = zip.Read(*index);
  content.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  content.SetPosition(0);
  return true;
}
