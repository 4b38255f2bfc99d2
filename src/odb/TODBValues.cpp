#include "TODBValues.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "TODBFile.h"
#include "classlib/TResourceStream.h"
#include "core/StreamStep.h"
#include "core/TMemoryStream.h"

namespace {

// Every string byte is inverted (combined with 0xFF); the mapping is its own
// inverse, and "1" is stored as 0xCE.
constexpr unsigned char ScrambleKey = 0xFF;
// The read buffer of a file opened by name: values are taken from it instead
// of one system call each; larger reads bypass it.
constexpr int64_t ReadBufferSize = 1 << 20;
// Compressed blocks from this size on are inflated from a view of the file
// when they do not lie in the buffer already.
constexpr int64_t MapThreshold = 1 << 20;
// The level of the compressed blocks written: zlib's default level.
constexpr int CompressionLevel = 6;
// Raw deflate: no zlib header or trailer, the largest window.
constexpr int RawDeflateWindowBits = -15;
constexpr int DeflateMemoryLevel = 8;
constexpr int64_t MaxInt32 = std::numeric_limits<int32_t>::max();

// The bytes of a stream held in memory, or none.
const char* MemoryOf(TStream* stream) {
  if (auto* memory = dynamic_cast<TMemoryStream*>(stream)) return memory->Memory();
  if (auto* resource = dynamic_cast<TResourceStream*>(stream)) return resource->Memory();
  return nullptr;
}

bool IsInMemory(TStream* stream) {
  return dynamic_cast<TMemoryStream*>(stream) || dynamic_cast<TResourceStream*>(stream);
}

}  // namespace

unsigned char ScrambleByte(unsigned char value) { return static_cast<unsigned char>(value ^ ScrambleKey); }

char16_t ScrambleUnit(char16_t value) {
  return static_cast<char16_t>(ScrambleByte(static_cast<unsigned char>(value & 0xFF)) |
                               (ScrambleByte(static_cast<unsigned char>(value >> 8)) << 8));
}

// ---------------------------------------------------------------------------
// Reading

// One read operation on a stream in memory: the cursor is laid over the
// stream's bytes from its position, and the stream's position follows the
// cursor afterwards (the caller may move or change the stream between
// values).
class TODBValueReader::TOperation {
public:
  explicit TOperation(TODBValueReader& reader) : FReader(reader) {
    if (FReader.FMode != TMode::Memory) return;
    FValid = TryStreamStep([&] {
      TStream& stream = *FReader.FStream;
      const int64_t size = stream.Size();
      const int64_t position = stream.Position();
      FReader.FWindow = TByteReader(MemoryOf(&stream), static_cast<size_t>(std::max<int64_t>(size, 0)));
      return position >= 0 && FReader.FWindow.Seek(static_cast<size_t>(position));
    });
    if (!FValid) FReader.FWindow = TByteReader();
  }
  ~TOperation() {
    if (FReader.FMode != TMode::Memory || !FValid) return;
    // A stream that cannot take the position back keeps its own; the value
    // was read.
    (void)TryStreamStep([&] {
      FReader.FStream->SetPosition(static_cast<int64_t>(FReader.FWindow.Position()));
      return true;
    });
  }
  TOperation(const TOperation&) = delete;
  TOperation& operator=(const TOperation&) = delete;

private:
  TODBValueReader& FReader;
  bool FValid = true;
};

TODBValueReader::TODBValueReader(TGrowingMemoryStream& scratch) : FScratch(scratch) {}

TODBValueReader::~TODBValueReader() {
  if (!FInflater) return;
  inflateEnd(FInflater);
  delete FInflater;
}

void TODBValueReader::Attach(TStream* stream, TODBFileStream* file, bool mappable) {
  FStream = stream;
  FFile = nullptr;
  FMappable = false;
  FWindow = TByteReader();
  FBufferStart = 0;
  FFileSize = 0;
  if (!stream) {
    FMode = TMode::None;
    return;
  }
  if (IsInMemory(stream)) {
    FMode = TMode::Memory;
    return;
  }
  FMode = TMode::Direct;
  if (!file || file != stream) return;
  // The lock keeps others from writing the file meanwhile: its size is taken
  // once, and the buffer holds what lies ahead of the position.
  const bool placed = TryStreamStep([&] {
    FBufferStart = stream->Position();
    FFileSize = stream->Size();
    return true;
  });
  if (!placed) return;
  if (FBufferStart < 0 || FFileSize < 0) return;
  if (!FBuffer) FBuffer.reset(new (std::nothrow) char[ReadBufferSize]);
  if (!FBuffer) return;  // read value by value, as a written file is
  FWindow = TByteReader(FBuffer.get(), 0);
  FFile = file;
  FMappable = mappable;
  FMode = TMode::Buffered;
}

int64_t TODBValueReader::StreamRead(void* buffer, int64_t count) {
  int64_t done = -1;
  if (!TryStreamStep([&] {
        done = FStream->Read(buffer, count);
        return true;
      }))
    return -1;
  return done;
}

void TODBValueReader::Refill(int64_t count) {
  const size_t left = FWindow.Remaining();
  if (left > 0) std::memmove(FBuffer.get(), FWindow.Current(), left);
  FBufferStart += static_cast<int64_t>(FWindow.Position());
  int64_t filled = static_cast<int64_t>(left);
  while (filled < count) {
    const int64_t done = StreamRead(FBuffer.get() + filled, ReadBufferSize - filled);
    if (done <= 0) break;
    filled += done;
  }
  FWindow = TByteReader(FBuffer.get(), static_cast<size_t>(filled));
}

const char* TODBValueReader::Take(int64_t count) {
  const char* bytes = nullptr;
  switch (FMode) {
    case TMode::None:
      return nullptr;
    case TMode::Memory:
      return FWindow.ReadView(bytes, static_cast<size_t>(count)) ? bytes : nullptr;
    case TMode::Buffered:
      if (FWindow.Remaining() < static_cast<size_t>(count)) Refill(count);
      return FWindow.ReadView(bytes, static_cast<size_t>(count)) ? bytes : nullptr;
    case TMode::Direct:
      FValueBytes.resize(static_cast<size_t>(count));
      return StreamRead(FValueBytes.data(), count) == count ? FValueBytes.data() : nullptr;
  }
  return nullptr;
}

bool TODBValueReader::ReadBytes(void* buffer, int64_t count) {
  if (count <= 0) return true;
  char* out = static_cast<char*>(buffer);
  switch (FMode) {
    case TMode::None:
      return false;
    case TMode::Memory:
      return FWindow.ReadBytes(out, static_cast<size_t>(count));
    case TMode::Direct:
      return StreamRead(out, count) == count;
    case TMode::Buffered: {
      const int64_t held = std::min<int64_t>(count, static_cast<int64_t>(FWindow.Remaining()));
      if (!FWindow.ReadBytes(out, static_cast<size_t>(held))) return false;
      out += held;
      count -= held;
      if (count == 0) return true;
      if (count < ReadBufferSize) {
        Refill(count);
        return FWindow.ReadBytes(out, static_cast<size_t>(count));
      }
      // The buffer is drained: the file's own position is the cursor's, and
      // a large piece goes straight to its place.
      FBufferStart += static_cast<int64_t>(FWindow.Position());
      FWindow = TByteReader(FBuffer.get(), 0);
      const int64_t done = StreamRead(out, count);
      if (done > 0) FBufferStart += done;
      return done == count;
    }
  }
  return false;
}

bool TODBValueReader::Skip(int64_t count) {
  if (count <= 0) return count == 0;
  switch (FMode) {
    case TMode::None:
      return false;
    case TMode::Memory:
      return FWindow.Skip(static_cast<size_t>(count));
    case TMode::Direct: {
      const std::optional<int64_t> left = Remaining();
      if (!left || count > *left) return false;
      return TryStreamStep([&] {
        FStream->Seek(count, TSeekOrigin::soCurrent);
        return true;
      });
    }
    case TMode::Buffered: {
      if (static_cast<size_t>(count) <= FWindow.Remaining()) return FWindow.Skip(static_cast<size_t>(count));
      const int64_t target = FBufferStart + static_cast<int64_t>(FWindow.Position()) + count;
      if (target > FFileSize) return false;
      int64_t moved = -1;
      if (!TryStreamStep([&] {
            moved = FStream->Seek(target, TSeekOrigin::soBeginning);
            return true;
          }))
        return false;
      if (moved != target) return false;
      FBufferStart = target;
      FWindow = TByteReader(FBuffer.get(), 0);
      return true;
    }
  }
  return false;
}

std::optional<TODBValueReader::TPlace> TODBValueReader::Place() {
  switch (FMode) {
    case TMode::None:
      return std::nullopt;
    case TMode::Memory:
      return TPlace{static_cast<int64_t>(FWindow.Position()), static_cast<int64_t>(FWindow.Size())};
    case TMode::Buffered:
      return TPlace{FBufferStart + static_cast<int64_t>(FWindow.Position()), FFileSize};
    case TMode::Direct: {
      TPlace place{-1, -1};
      if (!TryStreamStep([&] {
            place = TPlace{FStream->Position(), FStream->Size()};
            return place.Position >= 0 && place.Size >= 0;
          }))
        return std::nullopt;
      return place;
    }
  }
  return std::nullopt;
}

std::optional<int64_t> TODBValueReader::Remaining() {
  if (FMode == TMode::Memory) return static_cast<int64_t>(FWindow.Remaining());
  const std::optional<TPlace> place = Place();
  if (!place) return std::nullopt;
  return std::max<int64_t>(0, place->Size - place->Position);
}

bool TODBValueReader::FitsLength(int32_t length, int64_t unitSize) {
  if (length < 0) return false;
  const std::optional<int64_t> left = Remaining();
  return left && static_cast<uint64_t>(length) <= static_cast<uint64_t>(*left) / static_cast<uint64_t>(unitSize);
}

bool TODBValueReader::TakeInt32(int32_t& value) {
  const char* bytes = Take(4);
  return bytes && TByteReader(bytes, 4).ReadInt32(value);
}

std::optional<size_t> TODBValueReader::TakeLength(int64_t unitSize) {
  int32_t length = 0;
  if (!TakeInt32(length)) return std::nullopt;
  if (length != 0 && !FitsLength(length, unitSize)) return std::nullopt;
  return static_cast<size_t>(length);
}

bool TODBValueReader::ReadInteger(int32_t& value) {
  TOperation operation(*this);
  return TakeInt32(value);
}

bool TODBValueReader::ReadByte(uint8_t& value) {
  TOperation operation(*this);
  const char* bytes = Take(1);
  return bytes && TByteReader(bytes, 1).ReadUInt8(value);
}

bool TODBValueReader::ReadBoolean(bool& value) {
  uint8_t byte = 0;
  if (!ReadByte(byte)) return false;
  value = byte != 0;
  return true;
}

bool TODBValueReader::ReadDouble(double& value) {
  TOperation operation(*this);
  const char* bytes = Take(8);
  return bytes && TByteReader(bytes, 8).ReadDouble(value);
}

bool TODBValueReader::ReadString(std::string& value) {
  TOperation operation(*this);
  const std::optional<size_t> length = TakeLength(1);
  if (!length) return false;
  value.resize(*length);
  if (!ReadBytes(value.data(), static_cast<int64_t>(*length))) return false;
  if (FFormatVersion >= 4)
    for (char& c : value) c = static_cast<char>(ScrambleByte(static_cast<unsigned char>(c)));
  return true;
}

bool TODBValueReader::ReadWideString(std::u16string& value) {
  TOperation operation(*this);
  const std::optional<size_t> length = TakeLength(2);
  if (!length) return false;
  std::string stored(*length * 2, '\0');
  if (!ReadBytes(stored.data(), static_cast<int64_t>(stored.size()))) return false;
  value.resize(*length);
  TByteReader units(stored.data(), stored.size());
  for (char16_t& c : value) {
    uint16_t unit = 0;
    if (!units.ReadUInt16(unit)) return false;
    c = FFormatVersion >= 4 ? ScrambleUnit(static_cast<char16_t>(unit)) : static_cast<char16_t>(unit);
  }
  return true;
}

bool TODBValueReader::ReadBlock(TMemoryStream& target) {
  TOperation operation(*this);
  const std::optional<size_t> length = TakeLength(1);
  if (!length) return false;
  const int64_t size = static_cast<int64_t>(*length);
  if (size == 0) return true;
  return TryStreamStep([&] {
    const char* view = nullptr;
    if (FMode == TMode::Memory && FStream != &target) {
      if (!FWindow.ReadView(view, static_cast<size_t>(size))) return false;
      target.WriteBuffer(view, size);
      return true;
    }
    FScratch.Clear();
    FScratch.SetSizeForOverwrite(size);
    if (!ReadBytes(FScratch.Memory(), size)) return false;
    target.WriteBuffer(FScratch.Memory(), size);
    return true;
  });
}

std::optional<int32_t> TODBValueReader::SkipCompressed() {
  TOperation operation(*this);
  int32_t compressed = 0, raw = 0;
  if (!TakeInt32(compressed)) return std::nullopt;
  if (FFormatVersion < 3)
    raw = compressed;
  else if (!TakeInt32(raw))
    return std::nullopt;
  if (!FitsLength(compressed, 1)) return std::nullopt;
  if (FFormatVersion >= 3 && (raw < 0 || raw > static_cast<int64_t>(compressed) * MaxInflateRatio)) return std::nullopt;
  if (!Skip(compressed)) return std::nullopt;
  return std::max(raw, 0);
}

bool TODBValueReader::ReadCompressed(TMemoryStream& target) {
  TOperation operation(*this);
  int32_t compressed = 0;
  if (!TakeInt32(compressed)) return false;
  if (FFormatVersion < 3) {
    // Formats 1 and 2 store the bytes as they are.
    if (compressed == 0) return true;
    if (!FitsLength(compressed, 1)) return false;
    return TryStreamStep([&] {
      const int64_t position = target.Position();
      target.SetSize(std::max(target.Size(), position + compressed));
      target.SetPosition(position);
      if (!ReadBytes(target.Memory() + position, compressed)) return false;
      target.SetPosition(position + compressed);
      return true;
    });
  }
  int32_t raw = 0;
  if (!TakeInt32(raw)) return false;
  if (!FitsLength(compressed, 1)) return false;
  if (raw < 0 || raw > static_cast<int64_t>(compressed) * MaxInflateRatio) return false;

  // Compressed bytes in memory (a stream in memory, the file's buffer) are
  // inflated where they lie; a large block of a file that the lock keeps
  // from being written is inflated from a view of the file; other bytes go
  // to the scratch buffer first. Buffers are sized without clearing: the
  // read and the inflation write every byte, and a damaged block touches no
  // more pages than it fills before it fails.
  const char* input = nullptr;
  TMappedView view;
  if (FMode == TMode::Memory && FStream != &target) {
    if (!FWindow.ReadView(input, static_cast<size_t>(compressed))) return false;
  } else if (FMode == TMode::Buffered && FWindow.Remaining() >= static_cast<size_t>(compressed)) {
    if (!FWindow.ReadView(input, static_cast<size_t>(compressed))) return false;
  } else if (FMode == TMode::Buffered && FMappable && compressed >= MapThreshold &&
             (input = FFile->MapView(FBufferStart + static_cast<int64_t>(FWindow.Position()), compressed, view))) {
    if (!Skip(compressed)) return false;
  } else {
    if (!TryStreamStep([&] {
          FScratch.Clear();
          FScratch.SetSizeForOverwrite(compressed);
          return true;
        }))
      return false;
    if (!ReadBytes(FScratch.Memory(), compressed)) return false;
    input = FScratch.Memory();
  }
  int64_t position = 0;
  if (!TryStreamStep([&] {
        position = target.Position();
        const int64_t size = target.Size();
        // Bytes between the position and the old end are overwritten; the
        // new ones beyond it are cleared only where inflation cannot reach
        // them.
        if (position == size)
          target.SetSizeForOverwrite(size + raw);
        else
          target.SetSize(size + raw);
        target.SetPosition(position);
        return true;
      }))
    return false;
  if (position + raw > target.Size()) return false;
  if (compressed > 0 && !InflateExactly(input, compressed, target.Memory() + position, raw)) {
    // The unproven bytes go again; what the target held before stays (a
    // shrinking that fails leaves them, and the read fails all the same).
    (void)TryStreamStep([&] {
      target.SetSize(target.Size() - raw);
      return true;
    });
    return false;
  }
  target.SetPosition(position + raw);
  return true;
}

bool TODBValueReader::InflateExactly(const char* input, int64_t inputSize, char* output, int64_t outputSize) {
  if (inputSize < 0 || outputSize < 0 || inputSize > MaxInt32 || outputSize > MaxInt32) return false;
  // One inflater per reader, reset for each block.
  if (!FInflater) {
    auto* made = new (std::nothrow) z_stream{};
    if (!made) return false;
    if (inflateInit2(made, RawDeflateWindowBits) != Z_OK) {
      delete made;
      return false;
    }
    FInflater = made;
  } else if (inflateReset(FInflater) != Z_OK) {
    return false;
  }
  // The whole output in one call with Z_FINISH: zlib inflates straight into
  // it (no window of its own). With no room beyond outputSize, data that
  // inflates to more stops with the output full and no stream end, data that
  // inflates to less ends with room left: both are errors, as is damaged or
  // cut-off data.
  unsigned char none = 0;
  FInflater->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input));
  FInflater->avail_in = static_cast<uInt>(inputSize);
  FInflater->next_out = outputSize > 0 ? reinterpret_cast<Bytef*>(output) : &none;
  FInflater->avail_out = static_cast<uInt>(outputSize);
  return inflate(FInflater, Z_FINISH) == Z_STREAM_END && FInflater->avail_out == 0;
}

// ---------------------------------------------------------------------------
// Writing

TODBValueWriter::TODBValueWriter(TGrowingMemoryStream& scratch) : FScratch(scratch) {}

TODBValueWriter::~TODBValueWriter() {
  if (!FDeflater) return;
  deflateEnd(FDeflater);
  delete FDeflater;
}

bool TODBValueWriter::WriteBytes(const void* buffer, int64_t count) {
  if (count <= 0) return true;
  return TryStreamStep([&] { return FStream && FStream->Write(buffer, count) == count; });
}

bool TODBValueWriter::Flush() {
  const bool ok = WriteBytes(FEncoded.data(), static_cast<int64_t>(FEncoded.size()));
  FEncoded.clear();
  return ok;
}

bool TODBValueWriter::WriteInteger(int32_t value) {
  TByteWriter(FEncoded).WriteInt32(value);
  return Flush();
}

bool TODBValueWriter::WriteByte(uint8_t value) {
  TByteWriter(FEncoded).WriteUInt8(value);
  return Flush();
}

bool TODBValueWriter::WriteBoolean(bool value) { return WriteByte(value ? 1 : 0); }

bool TODBValueWriter::WriteDouble(double value) {
  TByteWriter(FEncoded).WriteDouble(value);
  return Flush();
}

bool TODBValueWriter::WriteString(const std::string& value) {
  if (value.size() > static_cast<size_t>(MaxInt32)) return false;
  TByteWriter out(FEncoded);
  out.WriteInt32(static_cast<int32_t>(value.size()));
  for (char c : value) out.WriteUInt8(ScrambleByte(static_cast<unsigned char>(c)));
  return Flush();
}

bool TODBValueWriter::WriteWideString(const std::u16string& value) {
  if (value.size() > static_cast<size_t>(MaxInt32 / 2)) return false;
  TByteWriter out(FEncoded);
  out.WriteInt32(static_cast<int32_t>(value.size()));
  for (char16_t c : value) out.WriteUInt16(ScrambleUnit(c));
  return Flush();
}

bool TODBValueWriter::WriteBlock(TMemoryStream& source) {
  const int64_t size = source.Size();
  if (size > MaxInt32) return false;
  TByteWriter(FEncoded).WriteInt32(static_cast<int32_t>(size));
  return Flush() && WriteBytes(source.Memory(), size);
}

bool TODBValueWriter::WriteCompressed(TStream& source) {
  // The whole remainder of the source is deflated in one call: a memory
  // stream in place, another stream read into memory first.
  TMemoryStream copy;
  const char* input = nullptr;
  int64_t raw = 0;
  if (!TryStreamStep([&] {
        const int64_t start = source.Position();
        const int64_t end = source.Size();
        raw = std::max<int64_t>(0, end - start);
        if (raw > MaxInt32) return false;
        if (auto* memory = dynamic_cast<TMemoryStream*>(&source)) {
          input = memory->Memory() + start;
          source.SetPosition(end);
        } else {
          copy.SetSizeForOverwrite(raw);
          source.ReadBuffer(copy.Memory(), raw);
          input = copy.Memory();
        }
        return true;
      }))
    return false;
  // One deflater per writer, reset for each block.
  if (!FDeflater) {
    auto* made = new (std::nothrow) z_stream{};
    if (!made) return false;
    if (deflateInit2(made, CompressionLevel, Z_DEFLATED, RawDeflateWindowBits, DeflateMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
      delete made;
      return false;
    }
    FDeflater = made;
  } else if (deflateReset(FDeflater) != Z_OK) {
    return false;
  }
  size_t compressed = 0;
  const uLong bound = deflateBound(FDeflater, static_cast<uLong>(raw));
  if (bound > static_cast<uLong>(MaxInt32)) return false;
  if (!TryStreamStep([&] {
        FScratch.Clear();
        FScratch.SetSizeForOverwrite(static_cast<int64_t>(bound));
        unsigned char none = 0;
        FDeflater->next_in = raw > 0 ? reinterpret_cast<Bytef*>(const_cast<char*>(input)) : &none;
        FDeflater->avail_in = static_cast<uInt>(raw);
        FDeflater->next_out = reinterpret_cast<Bytef*>(FScratch.Memory());
        FDeflater->avail_out = static_cast<uInt>(bound);
        // The bound lets one call with Z_FINISH take the whole input.
        if (deflate(FDeflater, Z_FINISH) == Z_STREAM_END)
          compressed = static_cast<size_t>(bound - FDeflater->avail_out);
        FScratch.SetSize(static_cast<int64_t>(compressed));
        return true;
      }))
    compressed = 0;
  // The bound always suffices: nothing compressed means no memory.
  if (compressed == 0 || compressed > static_cast<size_t>(MaxInt32)) return false;
  TByteWriter sizes(FEncoded);
  sizes.WriteInt32(static_cast<int32_t>(compressed));
  sizes.WriteInt32(static_cast<int32_t>(raw));
  return Flush() && WriteBytes(FScratch.Memory(), static_cast<int64_t>(compressed));
}
