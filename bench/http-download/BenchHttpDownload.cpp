// Downloads one address with HttpGet (the installer's own client and waits)
// and prints the time it took:
//   bench_http_download ADDRESS SIZE [ROUNDS [PUBLIC-KEY-FILE SAVE-FILE]]
// With a key, each round also takes the rest of DownloadLatestPack's path:
// the signature check of the pack in memory and its save to a file; the
// times of the parts are printed and the total is what is compared.
// The first round grows the stream from nothing, as the installer's one
// download does; later rounds reuse the stream's memory.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/Files.h"
#include "common/Win32Text.h"
#include "core/TMemoryStream.h"
#include "installer/HttpClient.h"
#include "odb/PackSignatureFiles.h"
#include "installer/ServerClient.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_http_download ADDRESS SIZE [ROUNDS]\n");
    return 2;
  }
  const std::string address = argv[1];
  const long long size = std::atoll(argv[2]);
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  std::string key, error;
  const bool whole = argc > 5;
  if (whole) {
    const std::optional<std::string> read = ReadPackKeyFile(AnsiToWide(argv[4]), error);
    if (!read) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 2;
    }
    key = *read;
  }
  THttpClient client(nullptr);
  TMemoryStream stream;
  double best = 0, first = 0, bestGet = 0;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const auto since = [&](const LARGE_INTEGER& start) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
  };
  for (int round = 0; round < rounds; ++round) {
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    bool ok = HttpGet(client, address, stream, 1, nullptr, size);
    const double get = since(start);
    if (!ok) {
      std::printf("round %d failed after %.3f s (%lld bytes)\n", round + 1, get, (long long)stream.Size());
      return 1;
    }
    double seconds = get;
    if (whole) {
      LARGE_INTEGER part;
      QueryPerformanceCounter(&part);
      const TPackSignatureCheck check = CheckPackInMemory(stream, {key});
      const double checked = since(part);
      QueryPerformanceCounter(&part);
      const bool saved = SaveStreamToFile(stream, AnsiToWide(argv[5]));
      const double save = since(part);
      seconds = since(start);
      if (check != TPackSignatureCheck::Valid || !saved) {
        std::printf("round %d: the pack %s\n", round + 1, saved ? "is not validly signed" : "cannot be saved");
        return 1;
      }
      // The check's walk over the pack's entries alone, outside the round's
      // total: the rest of the check is the signature's hash of the content.
      QueryPerformanceCounter(&part);
      (void)FindPackContentEnd(stream);
      const double walk = since(part);
      std::printf("round %d: download %.3f s, signature check %.3f s (of which the walk over the entries %.3f s), "
                  "save %.3f s\n",
                  round + 1, get, checked, walk, save);
    }
    std::printf("round %d: %.3f s, %.1f MB/s\n", round + 1, seconds, size / seconds / 1e6);
    if (round == 0 || get < bestGet) bestGet = get;
    if (round == 0) first = seconds;
    if (round == 0 || seconds < best) best = seconds;
  }
  // What the first round pays for memory alone: a fresh stream filled with
  // the same bytes in chunks as the transfer delivers them (512 KiB).
  {
    TMemoryStream fresh;
    LARGE_INTEGER part;
    QueryPerformanceCounter(&part);
    const int64_t chunk = 512 * 1024;
    for (int64_t at = 0; at < stream.Size(); at += chunk)
      fresh.WriteBuffer(stream.Memory() + at, std::min(chunk, stream.Size() - at));
    std::printf("a fresh stream filled from memory in 512 KiB chunks: %.3f s\n", since(part));
  }
  std::printf("veltrim best: %.3f s\n", best);
  std::printf("veltrim first: %.3f s\n", first);
  std::printf("veltrim download best: %.3f s\n", bestGet);
  return 0;
}
