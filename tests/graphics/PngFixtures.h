// PNG files made by hand for the tests, for what the encoder does not make:
// chunks with their checksums, headers of any size, raw image data.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

inline const std::string PngSignature("\x89PNG\r\n\x1a\n", 8);

inline void PutBig32(std::string& data, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) data[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

inline std::string Big32(uint32_t value) {
  std::string out(4, '\0');
  PutBig32(out, 0, value);
  return out;
}

// A chunk with its length and CRC.
inline std::string Chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return Big32(static_cast<uint32_t>(data.size())) + body + Big32(static_cast<uint32_t>(crc));
}

inline std::string Header(uint32_t width, uint32_t height, int bitDepth, int colorType, int interlace = 0) {
  return Chunk("IHDR", Big32(width) + Big32(height) + char(bitDepth) + char(colorType) + '\0' + '\0' + char(interlace));
}

// The bytes as a zlib stream, as an IDAT chunk holds them.
inline std::string Deflated(const std::string& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}
