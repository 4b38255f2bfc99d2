// Downloads one address with HttpGet (the installer's own client and waits)
// and prints the time it took: bench_http_download ADDRESS SIZE [ROUNDS]
// The first round grows the stream from nothing, as the installer's one
// download does; later rounds reuse the stream's memory.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "classlib/TMemoryStream.h"
#include "installer/HttpClient.h"
#include "installer/ServerClient.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_http_download ADDRESS SIZE [ROUNDS]\n");
    return 2;
  }
  const std::string address = argv[1];
  const long long size = std::atoll(argv[2]);
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  THttpClient client(nullptr);
  TMemoryStream stream;
  double best = 0, first = 0;
  for (int round = 0; round < rounds; ++round) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    bool ok = HttpGet(client, address, stream, 1, nullptr, size);
    QueryPerformanceCounter(&end);
    double seconds = double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    if (!ok) {
      std::printf("round %d failed after %.3f s (%lld bytes)\n", round + 1, seconds, (long long)stream.Size());
      return 1;
    }
    std::printf("round %d: %.3f s, %.1f MB/s\n", round + 1, seconds, size / seconds / 1e6);
    if (round == 0) first = seconds;
    if (round == 0 || seconds < best) best = seconds;
  }
  std::printf("veltrim best: %.3f s\n", best);
  std::printf("veltrim first: %.3f s\n", first);
  return 0;
}
