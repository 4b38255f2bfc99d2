// The download bench's peer: the least a Windows program can do to fetch one
// address over HTTP on Winsock. Connect, send the GET, receive into one
// buffer until the server closes; nothing else. Prints the best time:
//   bench_http_peer ADDRESS SIZE [ROUNDS]
// ADDRESS is http://HOST:PORT/PATH with a numeric IPv4 host (the bench's
// site on loopback); SIZE the body's size, checked at the end of each round.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t ReceiveSize = 1024 * 1024;
// Room for the answer's status line and headers.
constexpr size_t HeaderRoom = 64 * 1024;

bool ParseAddress(const std::string& address, std::string& host, unsigned short& port, std::string& path) {
  const std::string scheme = "http://";
  if (address.compare(0, scheme.size(), scheme) != 0) return false;
  const size_t hostStart = scheme.size();
  const size_t pathStart = address.find('/', hostStart);
  const std::string authority = address.substr(hostStart, pathStart == std::string::npos ? std::string::npos
                                                                                           : pathStart - hostStart);
  path = pathStart == std::string::npos ? "/" : address.substr(pathStart);
  const size_t colon = authority.find(':');
  host = authority.substr(0, colon);
  const long number = colon == std::string::npos ? 80 : std::atol(authority.c_str() + colon + 1);
  if (host.empty() || number <= 0 || number > 65535) return false;
  port = static_cast<unsigned short>(number);
  return true;
}

// One GET; the bytes received (headers and body) or -1.
long long Fetch(const sockaddr_in& server, const std::string& request, std::vector<char>& buffer) {
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return -1;
  long long received = -1;
  if (connect(s, reinterpret_cast<const sockaddr*>(&server), sizeof server) == 0 &&
      send(s, request.data(), static_cast<int>(request.size()), 0) == static_cast<int>(request.size())) {
    size_t at = 0;
    for (;;) {
      const size_t room = buffer.size() - at;
      if (room == 0) break;
      const int got = recv(s, buffer.data() + at, static_cast<int>(room < ReceiveSize ? room : ReceiveSize), 0);
      if (got < 0) {
        at = static_cast<size_t>(-1);
        break;
      }
      if (got == 0) break;
      at += static_cast<size_t>(got);
    }
    if (at != static_cast<size_t>(-1)) received = static_cast<long long>(at);
  }
  closesocket(s);
  return received;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_http_peer ADDRESS SIZE [ROUNDS]\n");
    return 2;
  }
  std::string host, path;
  unsigned short port = 0;
  if (!ParseAddress(argv[1], host, port, path)) {
    std::fprintf(stderr, "not an http://HOST:PORT/PATH address: %s\n", argv[1]);
    return 2;
  }
  const long long size = std::atoll(argv[2]);
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  if (size <= 0 || rounds <= 0) {
    std::fprintf(stderr, "the size and the number of rounds must be positive\n");
    return 2;
  }
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 1;
  sockaddr_in server = {};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &server.sin_addr) != 1) {
    std::fprintf(stderr, "not a numeric IPv4 host: %s\n", host.c_str());
    return 2;
  }
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) +
                              "\r\nConnection: close\r\n\r\n";
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  double best = 0;
  for (int round = 0; round < rounds; ++round) {
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    // A fresh buffer each round, as the installer's first round grows its
    // stream from nothing.
    std::vector<char> buffer(static_cast<size_t>(size) + HeaderRoom);
    const long long received = Fetch(server, request, buffer);
    QueryPerformanceCounter(&end);
    const double seconds = double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    long long body = -1;
    if (received > 0) {
      const std::string head(buffer.data(), static_cast<size_t>(received < 65536 ? received : 65536));
      const size_t at = head.find("\r\n\r\n");
      if (at != std::string::npos) body = received - static_cast<long long>(at + 4);
    }
    if (body != size) {
      std::printf("peer round %d failed: %lld body bytes of %lld\n", round + 1, body, size);
      return 1;
    }
    std::printf("peer round %d: %.3f s, %.1f MB/s\n", round + 1, seconds, size / seconds / 1e6);
    if (round == 0 || seconds < best) best = seconds;
  }
  std::printf("peer best: %.3f s\n", best);
  WSACleanup();
  return 0;
}
