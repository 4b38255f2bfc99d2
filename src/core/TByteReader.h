// A cursor over bytes held in memory, for every binary format of the system:
// little-endian fixed-size values, raw bytes, skips and views. Every read
// checks the bytes left before it moves; a read that does not fit returns
// false and leaves the cursor where it was. Counts of elements are checked
// against the bytes left before they are multiplied, so that no size read
// from damaged data can overflow or make a caller allocate for it.
//   TByteReader in(data, size);
//   int32_t count;
//   if (!in.ReadInt32(count) || !in.FitsCount(count, 8)) return damaged;
// The reader does not own the bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

class TByteReader {
public:
  TByteReader() = default;
  TByteReader(const void* data, size_t size) : FData(static_cast<const unsigned char*>(data)), FSize(size) {}

  size_t Size() const { return FSize; }
  size_t Position() const { return FPosition; }
  size_t Remaining() const { return FSize - FPosition; }
  bool AtEnd() const { return FPosition == FSize; }
  // The bytes from the position on (valid for Remaining() bytes).
  const char* Current() const { return reinterpret_cast<const char*>(FData) + FPosition; }

  // Whether count elements of elementSize bytes each lie in what is left; a
  // negative count never does. The product is never formed before it is
  // known to fit.
  [[nodiscard]] bool FitsCount(int64_t count, size_t elementSize) const {
    if (count < 0) return false;
    if (elementSize == 0) return true;
    return static_cast<uint64_t>(count) <= Remaining() / elementSize;
  }

  [[nodiscard]] bool Skip(size_t count) {
    if (count > Remaining()) return false;
    FPosition += count;
    return true;
  }
  // Moves to an absolute position within the bytes.
  [[nodiscard]] bool Seek(size_t position) {
    if (position > FSize) return false;
    FPosition = position;
    return true;
  }

  [[nodiscard]] bool ReadBytes(void* out, size_t count) {
    if (count > Remaining()) return false;
    if (count > 0) std::memcpy(out, FData + FPosition, count);
    FPosition += count;
    return true;
  }
  // count bytes appended to nothing: the bytes as a string.
  [[nodiscard]] bool ReadString(std::string& out, size_t count) {
    if (count > Remaining()) return false;
    out.assign(reinterpret_cast<const char*>(FData) + FPosition, count);
    FPosition += count;
    return true;
  }
  // A view of the next count bytes, which the cursor passes.
  [[nodiscard]] bool ReadView(const char*& view, size_t count) {
    if (count > Remaining()) return false;
    view = reinterpret_cast<const char*>(FData) + FPosition;
    FPosition += count;
    return true;
  }

  [[nodiscard]] bool ReadUInt8(uint8_t& value) { return ReadLittleEndian(value); }
  [[nodiscard]] bool ReadUInt16(uint16_t& value) { return ReadLittleEndian(value); }
  [[nodiscard]] bool ReadInt16(int16_t& value) { return ReadLittleEndian(value); }
  [[nodiscard]] bool ReadUInt32(uint32_t& value) { return ReadLittleEndian(value); }
  [[nodiscard]] bool ReadInt32(int32_t& value) { return ReadLittleEndian(value); }
  [[nodiscard]] bool ReadUInt64(uint64_t& value) { return ReadLittleEndian(value); }
  [[nodiscard]] bool ReadInt64(int64_t& value) { return ReadLittleEndian(value); }
  [[nodiscard]] bool ReadFloat(float& value) {
    uint32_t bits;
    if (!ReadLittleEndian(bits)) return false;
    value = std::bit_cast<float>(bits);
    return true;
  }
  [[nodiscard]] bool ReadDouble(double& value) {
    uint64_t bits;
    if (!ReadLittleEndian(bits)) return false;
    value = std::bit_cast<double>(bits);
    return true;
  }

private:
  template <class Integer>
  bool ReadLittleEndian(Integer& value) {
    if (sizeof(Integer) > Remaining()) return false;
    uint64_t result = 0;
    for (size_t i = sizeof(Integer); i-- > 0;) result = (result << 8) | FData[FPosition + i];
    FPosition += sizeof(Integer);
    value = static_cast<Integer>(static_cast<std::make_unsigned_t<Integer>>(result));
    return true;
  }

  const unsigned char* FData = nullptr;
  size_t FSize = 0;
  size_t FPosition = 0;
};

// The writing side: little-endian values appended to a byte string.
class TByteWriter {
public:
  explicit TByteWriter(std::string& out) : FOut(out) {}

  void WriteBytes(const void* data, size_t count) { FOut.append(static_cast<const char*>(data), count); }
  void WriteUInt8(uint8_t value) { WriteLittleEndian(value); }
  void WriteUInt16(uint16_t value) { WriteLittleEndian(value); }
  void WriteInt32(int32_t value) { WriteLittleEndian(value); }
  void WriteUInt32(uint32_t value) { WriteLittleEndian(value); }
  void WriteInt64(int64_t value) { WriteLittleEndian(value); }
  void WriteFloat(float value) { WriteLittleEndian(std::bit_cast<uint32_t>(value)); }
  void WriteDouble(double value) { WriteLittleEndian(std::bit_cast<uint64_t>(value)); }

private:
  template <class Integer>
  void WriteLittleEndian(Integer value) {
    uint64_t bits = static_cast<std::make_unsigned_t<Integer>>(value);
    for (size_t i = 0; i < sizeof(Integer); ++i, bits >>= 8) FOut += static_cast<char>(bits & 0xFF);
  }

  std::string& FOut;
};
