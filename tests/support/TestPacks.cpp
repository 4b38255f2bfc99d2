/*
 * Builds setup packs in memory for tests: MakeTestPack feeds each entry through a pack writer onto
 * an ODB stream and returns the stream's bytes, and SampleContent gives repeatable filler.
 */
#include "TestPacks.h"

#include <cstdint>

#include "core/TMemoryStream.h"
#include "odb/SetupPack.h"
#include "odb/TODB.h"

std::string MakeTestPack(const std::vector<std::pair<std::string, std::string>>& entries) {
  TMemoryStream pack;
  TODB odb("1");
  odb.AttachStream(&pack, true);
  TSetupPackWriter writer(odb, static_cast<int32_t>(entries.size()));
  for (const auto& [name, content] : entries) {
    TMemoryStream source;
    source.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
    source.SetPosition(0);
    writer.Add(name, 46000.5, source);
  }
  // Memory() may be null, so an empty text is passed instead of it.
  return std::string(pack.Memory() ? pack.Memory() : "", static_cast<size_t>(pack.Size()));
}

std::string SampleContent(size_t size) {
  std::string content;
  content.reserve(size);
  uint32_t state = 12345;
  while (content.size() < size) {
    // A linear congruential step; the top byte is kept because the low bits of such a generator
    // repeat quickly.
    state = state * 1103515245u + 12345u;
    content += static_cast<char>(state >> 24);
  }
  return content;
}
