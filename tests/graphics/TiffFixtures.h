// TIFF files made byte by byte: little-endian, one image of one sample per
// pixel in a single strip, with whatever size, compression and strip data a
// test gives (the strip's byte count is the data's length).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

inline std::string TiffFile(uint32_t width, uint32_t height, uint16_t bitsPerSample, uint16_t compression,
                            const std::string& strip) {
  struct TEntry {
    uint16_t Tag, Type;
    uint32_t Value;
  };
  constexpr uint16_t Short = 3, Long = 4;
  const uint32_t entryCount = 9, dataAt = 8 + 2 + entryCount * 12 + 4;
  const std::vector<TEntry> entries = {
      {256, Long, width},          {257, Long, height},     {258, Short, bitsPerSample},
      {259, Short, compression},   {262, Short, 1},         {273, Long, dataAt},
      {277, Short, 1},             {278, Long, height},     {279, Long, static_cast<uint32_t>(strip.size())},
  };
  std::string file("II*\0", 4);
  const auto put = [&file](uint32_t value, int bytes) { file.append(reinterpret_cast<const char*>(&value), bytes); };
  put(8, 4);
  put(entryCount, 2);
  for (const TEntry& e : entries) {
    put(e.Tag, 2);
    put(e.Type, 2);
    put(1, 4);
    put(e.Value, 4);  // a short sits in the first two bytes of the field
  }
  put(0, 4);  // no further image
  return file + strip;
}
