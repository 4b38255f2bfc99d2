// Setup packs made for tests with the ODB stream.
#pragma once

#include <string>
#include <utility>
#include <vector>

// A pack of the entries (relative name, content), in memory.
std::string MakeTestPack(const std::vector<std::pair<std::string, std::string>>& entries);
// Bytes that do not compress, the same for the same size.
std::string SampleContent(size_t size);
