// The values of an ODB stream and their bytes: the reader takes typed values
// from an input stream, the writer puts them into an output stream. Both
// report failure by returning false: a read that fails met short or damaged
// data, a write that fails could not be completed (no space). Counting,
// progress and the errors the user sees belong to the stream object (TODB).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "TGrowingMemoryStream.h"
#include "core/TByteReader.h"

class TStream;
class TMemoryStream;
class TODBFileStream;
struct z_stream_s;

// Raw deflate never reaches a ratio above 1032 to 1 (a 258-byte match costs
// at least two bits, and every block has a header): an uncompressed size
// beyond that many times the compressed bytes present is a damaged length,
// not data, and no memory is set aside for it.
constexpr int64_t MaxInflateRatio = 1032;

// The fixed self-inverse substitution through which strings are stored from
// format version 4 on, and its 16-bit form for wide strings (the byte
// mapping applied to both bytes of the unit).
unsigned char ScrambleByte(unsigned char value);
char16_t ScrambleUnit(char16_t value);

class TODBValueReader {
public:
  // The scratch buffer is the stream object's, shared with the writer.
  explicit TODBValueReader(TGrowingMemoryStream& scratch);
  ~TODBValueReader();
  TODBValueReader(const TODBValueReader&) = delete;
  TODBValueReader& operator=(const TODBValueReader&) = delete;

  // Reads from the stream's position on. A stream held in memory is read
  // where it lies, and its position follows each value; a file opened by
  // name for reading (`file`, the same stream) is read ahead through a
  // buffer and its size taken once (large blocks of it are mapped when
  // `mappable`: nobody can write the file meanwhile); any other stream is
  // read value by value.
  void Attach(TStream* stream, TODBFileStream* file = nullptr, bool mappable = false);
  void Detach() { Attach(nullptr); }
  TStream* Stream() const { return FStream; }

  // The format version governs strings (scrambled from 4 on) and compressed
  // blocks (stored plain below 3).
  int32_t FormatVersion() const { return FFormatVersion; }
  void SetFormatVersion(int32_t value) { FFormatVersion = value; }

  [[nodiscard]] bool ReadInteger(int32_t& value);
  [[nodiscard]] bool ReadByte(uint8_t& value);
  [[nodiscard]] bool ReadBoolean(bool& value);
  [[nodiscard]] bool ReadDouble(double& value);
  // A negative length, or one beyond the input, is damaged data.
  [[nodiscard]] bool ReadString(std::string& value);
  [[nodiscard]] bool ReadWideString(std::u16string& value);
  [[nodiscard]] bool ReadBlock(TMemoryStream& target);
  // Enlarges the target by the uncompressed size and inflates into it at its
  // position; on failure the target keeps what it held before.
  [[nodiscard]] bool ReadCompressed(TMemoryStream& target);
  // Reads a compressed block's sizes, checks them as ReadCompressed does
  // before inflating, and passes its bytes: the uncompressed size, or none.
  [[nodiscard]] std::optional<int32_t> SkipCompressed();
  // Exactly count bytes.
  [[nodiscard]] bool ReadBytes(void* buffer, int64_t count);

  // Where the input stands: its position and size, for progress and for
  // checking lengths. None when the stream cannot tell.
  struct TPlace {
    int64_t Position;
    int64_t Size;
  };
  std::optional<TPlace> Place();
  // Bytes left between the position and the end of the input; none when
  // the stream cannot tell.
  std::optional<int64_t> Remaining();

  // Inflates raw deflate data into exactly outputSize bytes: false when the
  // data is damaged or inflates to another size.
  [[nodiscard]] bool InflateExactly(const char* input, int64_t inputSize, char* output, int64_t outputSize);

private:
  enum class TMode { None, Memory, Buffered, Direct };
  class TOperation;

  // The next count bytes, contiguous, passed by the cursor; none when the
  // input has fewer. count is at most ReadBufferSize.
  const char* Take(int64_t count);
  bool TakeInt32(int32_t& value);
  // An Integer length of units of unitSize bytes: none when it is negative
  // or reaches beyond the input.
  std::optional<size_t> TakeLength(int64_t unitSize);
  bool Skip(int64_t count);
  // Moves the unread bytes of the buffer to its start and reads behind them
  // until count bytes are held or the input ends.
  void Refill(int64_t count);
  int64_t StreamRead(void* buffer, int64_t count);
  // A length read from the input: within what is left, unitSize bytes per unit.
  bool FitsLength(int32_t length, int64_t unitSize);

  TGrowingMemoryStream& FScratch;
  TStream* FStream = nullptr;
  TODBFileStream* FFile = nullptr;
  bool FMappable = false;
  TMode FMode = TMode::None;
  int32_t FFormatVersion = 4;
  // The cursor over the bytes at hand: the whole memory of a stream in
  // memory, or the buffer of a file, whose first byte lies at FBufferStart.
  TByteReader FWindow;
  std::unique_ptr<char[]> FBuffer;
  int64_t FBufferStart = 0;
  int64_t FFileSize = 0;
  std::string FValueBytes;  // one value of a stream read value by value
  z_stream_s* FInflater = nullptr;  // zlib's, made on first use
};

class TODBValueWriter {
public:
  explicit TODBValueWriter(TGrowingMemoryStream& scratch);
  ~TODBValueWriter();
  TODBValueWriter(const TODBValueWriter&) = delete;
  TODBValueWriter& operator=(const TODBValueWriter&) = delete;

  void Attach(TStream* stream) { FStream = stream; }
  TStream* Stream() const { return FStream; }

  [[nodiscard]] bool WriteInteger(int32_t value);
  [[nodiscard]] bool WriteByte(uint8_t value);
  [[nodiscard]] bool WriteBoolean(bool value);
  [[nodiscard]] bool WriteDouble(double value);
  // Integer length, then the scrambled bytes (units) of a copy of the text.
  [[nodiscard]] bool WriteString(const std::string& value);
  [[nodiscard]] bool WriteWideString(const std::u16string& value);
  // Integer size, then the whole source from its first byte.
  [[nodiscard]] bool WriteBlock(TMemoryStream& source);
  // Integer compressed size C, Integer uncompressed size R, C bytes of raw
  // deflate of the source from its position to its end. The whole block is
  // staged in the scratch buffer, since C precedes the data.
  [[nodiscard]] bool WriteCompressed(TStream& source);

private:
  // Writes what was encoded and empties it.
  bool Flush();
  bool WriteBytes(const void* buffer, int64_t count);

  TGrowingMemoryStream& FScratch;
  TStream* FStream = nullptr;
  std::string FEncoded;
  z_stream_s* FDeflater = nullptr;  // zlib's, made on first use
};
