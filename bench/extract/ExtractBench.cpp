// The extraction benchmark's Windows side, driven by run-bench.sh:
//   extract_bench generate FOLDER MEGABYTES   a tree of mixed files
//   extract_bench pack FOLDER PACK            builds the setup pack
//   extract_bench extract PACK FOLDER         times TExtractor::Extract
//   extract_bench extract-test PACK FOLDER    the same in test-only mode (reading and inflating)
//   extract_bench inflate PACK                times inflating every entry in memory (zlib)
//   extract_bench inflate PACK FOLDER         the same, each entry written with one plain write
// Each timing line is "name seconds peak-working-set-bytes base-working-set-bytes".
#include <windows.h>
#include <psapi.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/Files.h"
#include "common/Paths.h"
#include "common/Processes.h"
#include "common/TUniqueHandle.h"
#include "common/Win32Text.h"
#include "core/Exception.h"
#include "core/TMemoryStream.h"
#include "odb/SetupPack.h"
#include "odb/TExtractor.h"
#include "odb/TGrowingMemoryStream.h"
#include "odb/TODB.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TMemory {
  uint64_t Peak = 0, Current = 0;
};

TMemory Memory() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return {counters.PeakWorkingSetSize, counters.WorkingSetSize};
}

void Report(const char* name, Clock::time_point start, const TMemory& base) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%s %.3f %llu %llu\n", name, seconds, static_cast<unsigned long long>(Memory().Peak),
              static_cast<unsigned long long>(base.Current));
  std::fflush(stdout);
}

std::u16string Number(int value) { return Utf8ToWide(std::to_string(value)); }

bool WriteWhole(const std::u16string& path, const std::string& data) {
  TMemoryStream stream;
  stream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  return SaveStreamToFile(stream, path);
}

// Text-like data: words from a small vocabulary (compresses about 3:1).
std::string TextData(std::mt19937& random, size_t size) {
  static const char* words[] = {"veltrim", "drawable", "layout", "pixel", "colour", "stream", "setup", "pack",
                                "folder", "control", "window", "the", "of", "and", "a", "shadow", "graph", "point"};
  std::string data;
  data.reserve(size + 16);
  while (data.size() < size) {
    data += words[random() % (sizeof(words) / sizeof(words[0]))];
    data += (random() % 12 == 0) ? "\r\n" : " ";
  }
  data.resize(size);
  return data;
}

std::string RandomData(std::mt19937& random, size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const uint32_t value = random();
    std::memcpy(&data[i], &value, 4);
  }
  return data;
}

// Structured binary: records with counters and runs (compresses well).
std::string BinaryData(std::mt19937& random, size_t size) {
  std::string data(size, '\0');
  uint32_t counter = random();
  for (size_t i = 0; i + 16 <= size; i += 16) {
    std::memcpy(&data[i], &counter, 4);
    counter += 1 + random() % 3;
    if (random() % 4 == 0) data[i + 4 + random() % 12] = static_cast<char>(random());
  }
  return data;
}

int Generate(const std::u16string& folder, int megabytes) {
  std::mt19937 random(42);
  const uint64_t target = static_cast<uint64_t>(megabytes) << 20;
  uint64_t total = 0;
  int index = 0;
  while (total < target) {
    // Mostly small and medium files, now and then a large one.
    size_t size;
    const unsigned kind = random() % 100;
    if (kind < 60)
      size = 1024 + random() % (64 * 1024);
    else if (kind < 90)
      size = 64 * 1024 + random() % (1024 * 1024);
    else if (kind < 98)
      size = (1 + random() % 4) << 20;
    else
      size = (8 + random() % 12) << 20;
    if (total + size > target) size = static_cast<size_t>(target - total);
    std::string data;
    switch (random() % 4) {
      case 0: data = TextData(random, size); break;
      case 1: data = RandomData(random, size); break;
      case 2: data = BinaryData(random, size); break;
      default: data = TextData(random, size / 2) + RandomData(random, size - size / 2); break;
    }
    const std::u16string sub = folder + u"\\dir" + Number(index % 7) + u"\\sub" + Number(index % 3);
    ForceFolder(sub);
    if (!WriteWhole(sub + u"\\file" + Number(index) + u".dat", data)) {
      std::fprintf(stderr, "cannot write into %s\n", WideToUtf8(sub).c_str());
      return 1;
    }
    total += size;
    ++index;
  }
  std::printf("generated %d files, %llu bytes\n", index, static_cast<unsigned long long>(total));
  return 0;
}

int Pack(const std::u16string& folder, const std::u16string& pack) {
  const TMemory base = Memory();
  const auto start = Clock::now();
  try {
    CreatePack(folder, pack, {});
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.Message().c_str());
    return 1;
  }
  Report("pack", start, base);
  return 0;
}

int Extract(const std::u16string& pack, const std::u16string& folder, bool testOnly = false) {
  const TMemory base = Memory();
  const auto start = Clock::now();
  TExtractor extractor;
  std::u16string error;
  extractor.Extract(pack, folder, error, testOnly);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", WideToUtf8(error).c_str());
    return 1;
  }
  Report("extract", start, base);
  return 0;
}

// The ceilings: the pack read into memory once, then every entry inflated
// into one reused buffer, with no file system at all; with a folder, each
// entry is also written there with one plain write of a freshly created file
// (folders made beforehand, outside the timing).
// The inflater is zlib's, as the stream's own, with one reused state.
int Inflate(const std::u16string& pack, const std::u16string& folder = std::u16string()) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return 1;
  TMemoryStream whole;
  if (!LoadFileToStream(pack, whole)) return 1;
  const TMemory base = Memory();
  const auto start = Clock::now();
  const char* p = whole.Memory();
  const char* end = p + whole.Size();
  const auto take = [&](void* out, size_t n) {
    if (static_cast<size_t>(end - p) < n) throw Exception("short");
    std::memcpy(out, p, n);
    p += n;
  };
  TGrowingMemoryStream buffer;
  int64_t largest = 0;
  const bool write = !folder.empty();
  if (write) {
    // The folders of the entries, made before the clock starts.
    const char* q = p;
    int32_t count = 0;
    std::memcpy(&count, q, 4);
    q += 4;
    for (int32_t i = 0; i < count && end - q >= 4; ++i) {
      int32_t length = 0, compressed = 0;
      std::memcpy(&length, q, 4);
      std::string name(q + 4, static_cast<size_t>(length));
      for (char& c : name) c = static_cast<char>(c ^ 0xFF);
      q += 4 + length + 8;
      std::memcpy(&compressed, q, 4);
      q += 8 + compressed;
      const size_t slash = name.find_last_of('\\');
      if (slash != std::string::npos) ForceFolder(folder + u"\\" + AnsiToWide(name.substr(0, slash)));
    }
  }
  const auto start2 = Clock::now();
  try {
    int32_t count = 0;
    take(&count, 4);
    for (int32_t i = 0; i < count; ++i) {
      int32_t length = 0, compressed = 0, raw = 0;
      double time = 0;
      take(&length, 4);
      std::string name;
      if (write) {
        name.assign(p, static_cast<size_t>(length));
        for (char& c : name) c = static_cast<char>(c ^ 0xFF);
      }
      p += length;
      take(&time, 8);
      take(&compressed, 4);
      take(&raw, 4);
      buffer.SetSize(raw);
      largest = std::max<int64_t>(largest, raw);
      unsigned char none = 0;
      if (inflateReset(&z) != Z_OK) throw Exception("inflate");
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
      z.avail_in = static_cast<uInt>(compressed);
      z.next_out = raw > 0 ? reinterpret_cast<Bytef*>(buffer.Memory()) : &none;
      z.avail_out = static_cast<uInt>(raw);
      if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.avail_out != 0) throw Exception("inflate");
      p += compressed;
      if (write) {
        TKernelHandle file(CreateFileW(W(folder + u"\\" + AnsiToWide(name)), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD done = 0;
        if (!file) throw Exception("create");
        const bool ok = raw == 0 || (WriteFile(file.Get(), buffer.Memory(), static_cast<DWORD>(raw), &done, nullptr) &&
                                     done == static_cast<DWORD>(raw));
        file.Reset();
        if (!ok) throw Exception("write");
      }
    }
  } catch (const Exception&) {
    inflateEnd(&z);
    std::fprintf(stderr, "damaged pack\n");
    return 1;
  }
  inflateEnd(&z);
  Report(write ? "inflate+write" : "inflate", write ? start2 : start, base);
  std::printf("largest %lld\n", static_cast<long long>(largest));
  return 0;
}

// Reading the pack through the ODB stream alone, split into the time spent
// reading the compressed blocks and the rest.
int ReadPack(const std::u16string& pack, bool inMemory) {
  TMemoryStream whole;
  if (inMemory && !LoadFileToStream(pack, whole)) return 1;
  const auto start = Clock::now();
  TODB odb("1");
  if (inMemory)
    odb.AttachStream(&whole, false);
  else
    odb.OpenFile(pack, false);
  TGrowingMemoryStream content;
  const int32_t count = odb.ReadInteger();
  double blocks = 0;
  for (int32_t i = 0; i < count; ++i) {
    odb.ReadString();
    odb.ReadDouble();
    content.Clear();
    const auto b = Clock::now();
    odb.ReadCompressed(content);
    blocks += std::chrono::duration<double>(Clock::now() - b).count();
  }
  std::printf("read %.3f blocks %.3f\n", std::chrono::duration<double>(Clock::now() - start).count(), blocks);
  return 0;
}

}  // namespace

int main() {
  // Paths arrive whole in UTF-16, as the system delivers the command line.
  const TWideStringList args = CommandLineList();
  const std::u16string command = args.Count() > 0 ? args[0] : std::u16string();
  if (command == u"generate" && args.Count() == 3) return Generate(args[1], std::atoi(WideToUtf8(args[2]).c_str()));
  if (command == u"pack" && args.Count() == 3) return Pack(args[1], args[2]);
  if (command == u"extract" && args.Count() == 3) return Extract(args[1], args[2]);
  if (command == u"extract-test" && args.Count() == 3) return Extract(args[1], args[2], true);
  if (command == u"read" && args.Count() == 2) return ReadPack(args[1], false);
  if (command == u"read-memory" && args.Count() == 2) return ReadPack(args[1], true);
  if (command == u"inflate" && args.Count() == 2) return Inflate(args[1]);
  if (command == u"inflate" && args.Count() == 3) return Inflate(args[1], args[2]);
  std::fprintf(stderr, "usage: extract_bench generate|pack|extract|inflate ...\n");
  return 2;
}
