#include "TODB.h"

#include <libdeflate.h>
#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "classlib/THandleStream.h"
#include "common/Paths.h"
#include "common/SystemErrors.h"
#include "common/Translation.h"
#include "common/Win32Text.h"
#include "core/Cp1250.h"
#include "core/TMemoryStream.h"

static_assert(std::endian::native == std::endian::little, "values are stored as they lie in memory");

namespace {

// Every string byte is inverted (combined with 0xFF); the mapping is its own
// inverse, and "1" is stored as 0xCE.
constexpr unsigned char ScrambleKey = 0xFF;
constexpr DWORD HiddenTemporary = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY;  // 0x102
constexpr DWORD MoveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;  // 0xB

std::u16string WidePath(const std::u16string& path) { return LongPath(path); }

std::string DamagedText() { return TranslateText("Dane w nieznanym formacie lub uszkodzone."_cp); }
std::string NoSpaceText() { return TranslateText("Brak miejsca na dysku lub w pamięci."_cp); }

// The part after the last "\" or "/".
std::u16string NamePart(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The part before the last "\" or "/"; "." for a bare name.
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  if (slash == std::u16string::npos) return u".";
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

std::u16string FullPath(const std::u16string& path) {
  std::u16string buffer(32768, u'\0');
  const DWORD length = GetFullPathNameW(W(path), static_cast<DWORD>(buffer.size()), W(buffer.data()), nullptr);
  if (length == 0 || length >= buffer.size()) return path;
  buffer.resize(length);
  return ShortPath(buffer);
}

// The level of the compressed blocks written: zlib's default level, which
// libdeflate meets faster and a little smaller.
constexpr int CompressionLevel = 6;
// The read buffer of a pack or other file opened for reading: values are
// taken from it instead of one system call each; larger reads bypass it.
constexpr int64_t ReadBufferSize = 1 << 20;
// Compressed blocks from this size on are inflated from a view of the file.
constexpr int64_t MapThreshold = 1 << 20;

}  // namespace

unsigned char ScrambleByte(unsigned char value) { return static_cast<unsigned char>(value ^ ScrambleKey); }

char16_t ScrambleUnit(char16_t value) {
  return static_cast<char16_t>(ScrambleByte(static_cast<unsigned char>(value & 0xFF)) |
                               (ScrambleByte(static_cast<unsigned char>(value >> 8)) << 8));
}

// A file handle that the stream object owns. A file opened for reading is
// read through a buffer in large sequential pieces, and its size is taken
// once (the lock keeps other programs from writing it meanwhile).
class TODB::TFileHandleStream : public THandleStream {
public:
  TFileHandleStream(HANDLE handle, bool buffered) : THandleStream(handle) {
    if (!buffered) return;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle, &size)) return;  // read unbuffered, as a written file is
    FFileSize = size.QuadPart;
    FBuffer.reset(new (std::nothrow) char[ReadBufferSize]);
  }
  ~TFileHandleStream() override {
    if (FMapping && FMapping != INVALID_HANDLE_VALUE) CloseHandle(FMapping);
    CloseHandle(FHandle);
  }
  TFileHandleStream(const TFileHandleStream&) = delete;
  TFileHandleStream& operator=(const TFileHandleStream&) = delete;

  int64_t Read(void* buffer, int64_t count) override {
    if (!FBuffer) return THandleStream::Read(buffer, count);
    char* out = static_cast<char*>(buffer);
    int64_t total = 0;
    while (count > 0) {
      if (FNext < FEnd) {
        const int64_t n = std::min(count, FEnd - FNext);
        std::memcpy(out + total, FBuffer.get() + FNext, static_cast<size_t>(n));
        FNext += n;
        total += n;
        count -= n;
        continue;
      }
      // The buffer is drained: the handle's position is the stream's.
      if (count >= ReadBufferSize) {
        const int64_t done = THandleStream::Read(out + total, count);
        FHandlePosition += done;
        total += done;
        break;
      }
      const int64_t done = THandleStream::Read(FBuffer.get(), ReadBufferSize);
      FBufferStart = FHandlePosition;
      FHandlePosition += done;
      FNext = 0;
      FEnd = done;
      if (done == 0) break;
    }
    return total;
  }

  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    if (!FBuffer) return THandleStream::Seek(offset, origin);
    const int64_t current = FBufferStart + FNext;
    int64_t target = origin == TSeekOrigin::soBeginning ? offset
                     : origin == TSeekOrigin::soCurrent ? current + offset
                                                        : FFileSize + offset;
    if (target < 0) return -1;
    // Within the buffered piece only the buffer's cursor moves.
    if (target >= FBufferStart && target <= FBufferStart + FEnd) {
      FNext = target - FBufferStart;
      return target;
    }
    const int64_t result = THandleStream::Seek(target, TSeekOrigin::soBeginning);
    if (result < 0) return result;
    FHandlePosition = result;
    FBufferStart = result;
    FNext = FEnd = 0;
    return result;
  }

  int64_t Size() override { return FBuffer ? FFileSize : THandleStream::Size(); }

  // A read-only view of count bytes of the file from position, for the
  // caller to release with UnmapViewOfFile (base), or none (then the bytes
  // are to be read). Only for a file that nobody can write meanwhile.
  const char* MapView(int64_t position, int64_t count, void*& base) {
    base = nullptr;
    if (!FBuffer || count <= 0 || position < 0 || position > FFileSize - count) return nullptr;
    if (!FMapping) {
      FMapping = CreateFileMappingW(FHandle, nullptr, PAGE_READONLY, 0, 0, nullptr);
      if (!FMapping) FMapping = INVALID_HANDLE_VALUE;  // not again
    }
    if (FMapping == INVALID_HANDLE_VALUE) return nullptr;
    const int64_t start = position & ~static_cast<int64_t>(MapGranularity - 1);
    base = MapViewOfFile(FMapping, FILE_MAP_READ, static_cast<DWORD>(start >> 32), static_cast<DWORD>(start),
                         static_cast<SIZE_T>(position - start + count));
    return base ? static_cast<const char*>(base) + (position - start) : nullptr;
  }

  // A stream opened for reading is never written; should it be, the handle
  // first goes back to the stream's position and the buffer is dropped.
  int64_t Write(const void* buffer, int64_t count) override {
    Unbuffer();
    return THandleStream::Write(buffer, count);
  }
  void SetSize(int64_t newSize) override {
    Unbuffer();
    THandleStream::SetSize(newSize);
  }

private:
  void Unbuffer() {
    if (!FBuffer) return;
    const int64_t position = FBufferStart + FNext;
    FBuffer.reset();
    THandleStream::Seek(position, TSeekOrigin::soBeginning);
  }

  // Views start at multiples of the system's allocation granularity.
  static constexpr int64_t MapGranularity = 65536;
  std::unique_ptr<char[]> FBuffer;
  HANDLE FMapping = nullptr;  // made on the first view; INVALID_HANDLE_VALUE when refused
  int64_t FFileSize = 0;
  int64_t FHandlePosition = 0;  // where the handle's own position is
  int64_t FBufferStart = 0;     // the file position of the buffer's first byte
  int64_t FNext = 0;            // the next byte of the buffer to read
  int64_t FEnd = 0;             // the bytes held in the buffer
};

struct TODB::TDeflaters {
  libdeflate_compressor* Compressor = nullptr;
  libdeflate_decompressor* Decompressor = nullptr;
  ~TDeflaters() {
    libdeflate_free_compressor(Compressor);
    libdeflate_free_decompressor(Decompressor);
  }
};

TODB::TDeflaters& TODB::Deflaters() {
  if (!FDeflaters) FDeflaters = std::make_unique<TDeflaters>();
  return *FDeflaters;
}

bool TODB::InflateExactly(const char* input, int64_t inputSize, char* output, int64_t outputSize) {
  TDeflaters& deflaters = Deflaters();
  if (!deflaters.Decompressor) deflaters.Decompressor = libdeflate_alloc_decompressor();
  if (!deflaters.Decompressor || inputSize < 0 || outputSize < 0) return false;
  // With no room for the actual size, the data must inflate to exactly
  // outputSize bytes: shorter or longer data is an error.
  unsigned char none = 0;
  return libdeflate_deflate_decompress(deflaters.Decompressor, input, static_cast<size_t>(inputSize),
                                       outputSize > 0 ? static_cast<void*>(output) : &none,
                                       static_cast<size_t>(outputSize), nullptr) == LIBDEFLATE_SUCCESS;
}

TODB::TODB(const std::string& versionName)
    : FHeader(std::make_unique<TODBHeader>(this)), FVersionName(versionName) {}

TODB::~TODB() {
  if (FIsFile) CloseFile(FForWriting);
  ReleaseLock();
}

// ---------------------------------------------------------------------------
// Opening, resetting and committing

void TODB::OpenFile(const std::u16string& fileName, bool forWriting) {
  Reset();
  if (!FIsFile) FStream = nullptr;  // an attached stream is let go, not closed
  FIsFile = true;
  const std::u16string path = WidePath(fileName);
  if (!forWriting) {
    HANDLE file = CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) RaiseError(LastErrorText());
    FOwnedStream = std::make_unique<TFileHandleStream>(file, true);
    FStream = FOwnedStream.get();
  }
  // The lock: a handle for reading that shares reading only, taken after a
  // trial open for writing has shown that nobody else writes the file.
  HANDLE trial = CreateFileW(W(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (trial == INVALID_HANDLE_VALUE) {
    FWriteDeniedError = GetLastError();
    FWriteDenied = true;
  } else {
    FWriteDenied = false;
    CloseHandle(trial);
    HANDLE lock = CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    FLock = lock == INVALID_HANDLE_VALUE ? nullptr : lock;
  }
  FFileName = fileName;
  FForWriting = forWriting;
}

void TODB::AttachStream(TStream* stream, bool forWriting) {
  Reset();
  FStream = stream;
  FIsFile = false;
  FWriteDenied = false;
  FForWriting = forWriting;
}

void TODB::Commit() {
  if (!FIsFile) RaiseError(TranslateText("Źródło nie jest plikiem."_cp));
  if (!FForWriting) RaiseError(TranslateText("Źródło jest przeznaczone do odczytu."_cp));
  if (FWriteDenied) RaiseError(SystemErrorText(FWriteDeniedError));
  if (!FOwnedStream) return;  // nothing written since opening

  ReleaseLock();
  const std::u16string wideTemp = FTempFileName;
  FOwnedStream.reset();
  FStream = nullptr;
  FTempFileName.clear();
  const DWORD attributes = GetFileAttributesW(W(wideTemp));
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(W(wideTemp), attributes & ~HiddenTemporary);

  std::string failure;
  if (MoveFileExW(W(wideTemp), W(WidePath(FFileName)), MoveFlags)) {
    const std::u16string full = FullPath(FFileName);
    const std::u16string redirected = VirtualStorePath(FolderOf(full)) + u"\\" + NamePart(full);
    if (GetFileAttributesW(W(redirected)) != INVALID_FILE_ATTRIBUTES)
      failure = "The file has been moved to the VirtualStore directory.";
  } else {
    failure = LastErrorText();
    // A failed move leaves no stray copy of the data behind.
    DeleteFileW(W(wideTemp));
  }
  const std::u16string fileName = FFileName;
  OpenFile(fileName, true);
  if (!failure.empty()) RaiseError(failure);
}

void TODB::CloseFile(bool deleteIt) {
  if (!FOwnedStream) return;
  FOwnedStream.reset();
  FStream = nullptr;
  if (deleteIt && !FTempFileName.empty()) DeleteFileW(W(FTempFileName));
  FTempFileName.clear();
}

void TODB::ReleaseLock() {
  if (FLock) CloseHandle(FLock);
  FLock = nullptr;
}

void TODB::ResetObjects() {
  FIdOfObject.clear();
  FObjectOfId.clear();
  FLastId = 0;
}

void TODB::Reset() {
  if (FIsFile) CloseFile(FForWriting);
  ReleaseLock();
  ResetObjects();
  FHeader = std::make_unique<TODBHeader>(this);
  FObjectDepth = 0;
  if (FInflated) {
    if (FStream == FInflated.get()) FStream = nullptr;
    FInflated.reset();
  }
  FTestMode = false;
  FCountedTotal = 0;
  FItemCounter = 0;
  FLastError.clear();
  FWriteDenied = false;
  FWriteDeniedError = 0;
  FLastPercentage = 0;
}

void TODB::RaiseError(const std::string& message) {
  Reset();
  FLastError = message;
  throw EODBError(message);
}

void TODB::RaiseDamaged() { RaiseError(DamagedText()); }

void TODB::RaiseNoSpace() { RaiseError(NoSpaceText()); }

// ---------------------------------------------------------------------------
// Writing

void TODB::EnsureWriteStream() {
  if (!FIsFile || FOwnedStream) return;
  if (FFileName.empty()) RaiseNoSpace();  // nothing was opened
  std::u16string base = NamePart(FFileName);
  const size_t dot = base.find_last_of(u'.');
  if (dot != std::u16string::npos) base.resize(dot);
  const std::u16string temp = TempFileName(FolderOf(FFileName), base + u".");
  if (temp.empty()) RaiseError(LastErrorText());
  const std::u16string& wideTemp = temp;
  HANDLE file = CreateFileW(W(wideTemp), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const std::string message = LastErrorText();
    DeleteFileW(W(wideTemp));
    RaiseError(message);
  }
  FOwnedStream = std::make_unique<TFileHandleStream>(file, false);
  FStream = FOwnedStream.get();
  FTempFileName = temp;
  const DWORD attributes = GetFileAttributesW(W(wideTemp));
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(W(wideTemp), attributes | HiddenTemporary);
}

bool TODB::BeginWrite() {
  EnsureWriteStream();
  if (FTestMode) {
    ++FCountedTotal;
    return false;
  }
  if (!FStream) RaiseNoSpace();
  ++FItemCounter;
  return true;
}

void TODB::EndWrite() {
  if (FTestMode || !OnProgress || FCountedTotal <= 0) return;
  // Below 100 counted operations every operation is reported.
  const int32_t step = FCountedTotal / 100;
  if (step == 0 || FItemCounter % step == 0) OnProgress(this, FItemCounter, FCountedTotal);
}

void TODB::WriteBytes(const void* buffer, int64_t count) {
  if (count <= 0) return;
  bool ok = false;
  try {
    ok = FStream && FStream->Write(buffer, count) == count;
  } catch (...) {
    ok = false;
  }
  if (!ok) RaiseNoSpace();
}

template <class Value>
void TODB::WriteValue(Value value) {
  WriteBytes(&value, sizeof(value));
}

void TODB::WriteInteger(int32_t value) {
  if (BeginWrite()) WriteValue(value);
  EndWrite();
}

void TODB::WriteByte(uint8_t value) {
  if (BeginWrite()) WriteValue(value);
  EndWrite();
}

void TODB::WriteBoolean(bool value) {
  if (BeginWrite()) WriteValue(static_cast<uint8_t>(value ? 1 : 0));
  EndWrite();
}

void TODB::WriteDouble(double value) {
  if (BeginWrite()) WriteValue(value);
  EndWrite();
}

void TODB::WriteCountedString(const std::string& value) {
  if (value.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) RaiseNoSpace();
  std::string stored = value;
  for (char& c : stored) c = static_cast<char>(ScrambleByte(static_cast<unsigned char>(c)));
  WriteValue(static_cast<int32_t>(stored.size()));
  WriteBytes(stored.data(), static_cast<int64_t>(stored.size()));
}

void TODB::WriteString(const std::string& value) {
  if (BeginWrite()) WriteCountedString(value);
  EndWrite();
}

void TODB::WriteWideString(const std::u16string& value) {
  if (BeginWrite()) {
    if (value.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2)) RaiseNoSpace();
    std::u16string stored = value;
    for (char16_t& c : stored) c = ScrambleUnit(c);
    WriteValue(static_cast<int32_t>(stored.size()));
    WriteBytes(stored.data(), static_cast<int64_t>(stored.size()) * 2);
  }
  EndWrite();
}

void TODB::WriteStrings(const TStringList& list) {
  WriteInteger(list.Count());
  for (const std::string& item : list) WriteString(item);
}

void TODB::WriteWideStrings(const TWideStringList& list) {
  WriteInteger(list.Count());
  for (const std::u16string& item : list) WriteWideString(item);
}

void TODB::WriteBlock(TMemoryStream& source) {
  if (BeginWrite()) {
    const int64_t size = source.Size();
    if (size > std::numeric_limits<int32_t>::max()) RaiseNoSpace();
    WriteValue(static_cast<int32_t>(size));
    WriteBytes(source.Memory(), size);
  }
  EndWrite();
}

void TODB::WriteCompressed(TStream& source) {
  if (!BeginWrite()) return;
  // The whole remainder of the source is deflated in one call: a memory
  // stream in place, another stream read into memory first.
  TMemoryStream copy;
  const char* input = nullptr;
  int64_t raw = 0;
  bool ok = true;
  try {
    const int64_t start = source.Position();
    const int64_t end = source.Size();
    raw = std::max<int64_t>(0, end - start);
    if (raw > std::numeric_limits<int32_t>::max()) {
      ok = false;
    } else if (auto* memory = dynamic_cast<TMemoryStream*>(&source)) {
      input = memory->Memory() + start;
      source.SetPosition(end);
    } else {
      copy.SetSizeForOverwrite(raw);
      source.ReadBuffer(copy.Memory(), raw);
      input = copy.Memory();
    }
  } catch (...) {
    ok = false;
  }
  if (!ok) RaiseNoSpace();
  TDeflaters& deflaters = Deflaters();
  if (!deflaters.Compressor) deflaters.Compressor = libdeflate_alloc_compressor(CompressionLevel);
  if (!deflaters.Compressor) RaiseNoSpace();
  size_t compressed = 0;
  try {
    const size_t bound = libdeflate_deflate_compress_bound(deflaters.Compressor, static_cast<size_t>(raw));
    FScratch.Clear();
    FScratch.SetSizeForOverwrite(static_cast<int64_t>(bound));
    compressed = libdeflate_deflate_compress(deflaters.Compressor, raw > 0 ? input : "", static_cast<size_t>(raw),
                                             FScratch.Memory(), bound);
    FScratch.SetSize(static_cast<int64_t>(compressed));
  } catch (...) {
    compressed = 0;
  }
  // The bound always suffices: nothing compressed means no memory.
  if (compressed == 0 || compressed > static_cast<size_t>(std::numeric_limits<int32_t>::max())) RaiseNoSpace();
  WriteValue(static_cast<int32_t>(compressed));
  WriteValue(static_cast<int32_t>(raw));
  WriteBytes(FScratch.Memory(), static_cast<int64_t>(compressed));
  EndWrite();
}

// ---------------------------------------------------------------------------
// Reading

void TODB::ReadBytes(void* buffer, int64_t count) {
  if (count <= 0) return;
  bool ok = false;
  try {
    ok = FStream && FStream->Read(buffer, count) == count;
  } catch (...) {
    ok = false;
  }
  if (!ok) RaiseDamaged();
}

int64_t TODB::Remaining() {
  int64_t position = -1, size = -1;
  try {
    if (FStream) {
      position = FStream->Position();
      size = FStream->Size();
    }
  } catch (...) {
    position = -1;
  }
  if (position < 0 || size < 0) RaiseDamaged();
  return std::max<int64_t>(0, size - position);
}

int64_t TODB::CheckedLength(int32_t length, int64_t unitSize) {
  if (length < 0 || static_cast<int64_t>(length) * unitSize > Remaining()) RaiseDamaged();
  return length;
}

void TODB::EndRead() {
  if (FTestMode || !OnProgress || !FStream) return;
  int64_t position = 0, size = 0;
  try {
    position = FStream->Position();
    size = FStream->Size();
  } catch (...) {
    return;
  }
  if (size <= 0 || position < 0) return;
  const int64_t step = size / 100;
  // Below 100 bytes the percentage is computed directly.
  const int64_t percentage = step > 0 ? position / step : position * 100 / size;
  if (percentage <= FLastPercentage) return;
  FLastPercentage = static_cast<int32_t>(std::min<int64_t>(percentage, std::numeric_limits<int32_t>::max()));
  const auto clamp = [](int64_t v) {
    return static_cast<int32_t>(std::min<int64_t>(v, std::numeric_limits<int32_t>::max()));
  };
  OnProgress(this, clamp(position), clamp(size));
}

template <class Value>
Value TODB::ReadValue() {
  Value value;
  ReadBytes(&value, sizeof(value));
  return value;
}

int32_t TODB::ReadInteger() {
  const int32_t value = ReadValue<int32_t>();
  EndRead();
  return value;
}

uint8_t TODB::ReadByte() {
  const uint8_t value = ReadValue<uint8_t>();
  EndRead();
  return value;
}

bool TODB::ReadBoolean() {
  const bool value = ReadValue<uint8_t>() != 0;
  EndRead();
  return value;
}

double TODB::ReadDouble() {
  const double value = ReadValue<double>();
  EndRead();
  return value;
}

std::string TODB::ReadCountedString() {
  const int32_t length = ReadValue<int32_t>();
  if (length == 0) return {};
  std::string value(static_cast<size_t>(CheckedLength(length, 1)), '\0');
  ReadBytes(value.data(), length);
  if (FFormatVersion >= 4)
    for (char& c : value) c = static_cast<char>(ScrambleByte(static_cast<unsigned char>(c)));
  return value;
}

std::string TODB::ReadString() {
  std::string value = ReadCountedString();
  EndRead();
  return value;
}

std::u16string TODB::ReadWideString() {
  const int32_t length = ReadValue<int32_t>();
  std::u16string value;
  if (length != 0) {
    value.resize(static_cast<size_t>(CheckedLength(length, 2)));
    ReadBytes(value.data(), static_cast<int64_t>(length) * 2);
    if (FFormatVersion >= 4)
      for (char16_t& c : value) c = ScrambleUnit(c);
  }
  EndRead();
  return value;
}

void TODB::ReadStrings(TStringList& list) {
  const int32_t count = ReadInteger();
  for (int32_t i = 0; i < count; ++i) list.Add(ReadString());
}

void TODB::ReadStringsWide(TWideStringList& list) {
  const int32_t count = ReadInteger();
  for (int32_t i = 0; i < count; ++i) list.Add(AnsiToWide(ReadString()));
}

void TODB::ReadWideStrings(TWideStringList& list) {
  const int32_t count = ReadInteger();
  for (int32_t i = 0; i < count; ++i) list.Add(ReadWideString());
}

void TODB::ReadBlock(TMemoryStream& target) {
  const int32_t size = ReadValue<int32_t>();
  if (size != 0) {
    CheckedLength(size, 1);
    bool ok = true;
    try {
      target.CopyFrom(*FStream, size);
    } catch (...) {
      ok = false;
    }
    if (!ok) RaiseDamaged();
  }
  EndRead();
}

void TODB::ReadCompressed(TMemoryStream& target) {
  const int32_t compressed = ReadValue<int32_t>();
  if (FFormatVersion < 3) {
    // Formats 1 and 2 store the bytes as they are.
    if (compressed != 0) {
      CheckedLength(compressed, 1);
      bool ok = true;
      try {
        target.CopyFrom(*FStream, compressed);
      } catch (...) {
        ok = false;
      }
      if (!ok) RaiseDamaged();
    }
    EndRead();
    return;
  }
  const int32_t raw = ReadValue<int32_t>();
  CheckedLength(compressed, 1);
  if (raw < 0 || raw > static_cast<int64_t>(compressed) * MaxInflateRatio) RaiseDamaged();
  bool ok = true;
  int64_t position = 0;
  // An input held in memory (a verified download, an inflated remainder) is
  // inflated where it lies; a large block of a file that the lock keeps from
  // being written is inflated from a view of the file, released at once;
  // other bytes of a file go to the scratch buffer first. Buffers are sized
  // without clearing: the read and the inflation write every byte, and a
  // damaged block touches no more pages than it fills before it fails.
  const char* input = nullptr;
  void* view = nullptr;
  auto* memoryInput = dynamic_cast<TMemoryStream*>(FStream);
  if (memoryInput && memoryInput != &target) {
    const int64_t at = memoryInput->Position();  // compressed bytes are left there, as checked
    input = memoryInput->Memory() + at;
    memoryInput->SetPosition(at + compressed);
  } else if (FStream == FOwnedStream.get() && FLock && !FForWriting && compressed >= MapThreshold &&
             (input = FOwnedStream->MapView(FStream->Position(), compressed, view)) != nullptr) {
    FStream->Seek(compressed, TSeekOrigin::soCurrent);
  } else {
    try {
      FScratch.Clear();
      FScratch.SetSizeForOverwrite(compressed);
    } catch (...) {
      ok = false;
    }
    if (!ok) RaiseDamaged();
    ReadBytes(FScratch.Memory(), compressed);
    input = FScratch.Memory();
  }
  try {
    position = target.Position();
    const int64_t size = target.Size();
    // Bytes between the position and the old end are overwritten; the new
    // ones beyond it are cleared only where inflation cannot reach them.
    if (position == size)
      target.SetSizeForOverwrite(size + raw);
    else
      target.SetSize(size + raw);
    target.SetPosition(position);
  } catch (...) {
    ok = false;
  }
  const bool sized = ok && position + raw <= target.Size();
  const bool inflated =
      sized && (compressed == 0 || InflateExactly(input, compressed, target.Memory() + position, raw));
  if (view) UnmapViewOfFile(view);
  if (!sized) RaiseDamaged();
  if (!inflated) {
    // The unproven bytes go again; what the target held before stays.
    try {
      target.SetSize(target.Size() - raw);
    } catch (...) {
    }
    RaiseDamaged();
  }
  target.SetPosition(position + raw);
  EndRead();
}

void TODB::SkipCompressed() {
  const int32_t compressed = ReadValue<int32_t>();
  if (FFormatVersion >= 3) {
    const int32_t raw = ReadValue<int32_t>();
    if (raw < 0 || raw > static_cast<int64_t>(compressed) * MaxInflateRatio) RaiseDamaged();
  }
  CheckedLength(compressed, 1);
  bool ok = true;
  try {
    FStream->Seek(compressed, TSeekOrigin::soCurrent);
  } catch (...) {
    ok = false;
  }
  if (!ok) RaiseDamaged();
  EndRead();
}

void TODB::SwitchToInflated(int32_t size) {
  const int64_t remaining = Remaining();
  if (size < 0 || size > remaining * MaxInflateRatio) RaiseDamaged();
  auto inflated = std::make_unique<TMemoryStream>();
  bool ok = true;
  try {
    FScratch.Clear();
    FScratch.SetSizeForOverwrite(remaining);
    inflated->SetSizeForOverwrite(size);
  } catch (...) {
    ok = false;
  }
  if (!ok) RaiseNoSpace();
  ReadBytes(FScratch.Memory(), remaining);
  if (!InflateExactly(FScratch.Memory(), remaining, inflated->Memory(), size)) RaiseDamaged();
  // From here the stream reads the inflated bytes as an attached stream; the
  // file and its lock are let go, the header and format version stay.
  if (FIsFile) CloseFile(false);
  ReleaseLock();
  FIsFile = false;
  FInflated = std::move(inflated);
  FStream = FInflated.get();
  FStream->SetPosition(0);
}
