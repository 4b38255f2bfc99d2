#include "HostHeaders.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "MagickPeer.h"

extern char** environ;

bool WritePpm(const std::string& path, const uint8_t* rows, int width, int height, int stride, int bytesPerPixel) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0) return false;
  const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  bool ok = write(file, header.data(), header.size()) == static_cast<ssize_t>(header.size());
  std::vector<uint8_t> line(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height && ok; ++y) {
    const uint8_t* row = rows + static_cast<ptrdiff_t>(stride) * y;
    for (int x = 0; x < width; ++x) {
      line[x * 3] = row[x * bytesPerPixel + 2];
      line[x * 3 + 1] = row[x * bytesPerPixel + 1];
      line[x * 3 + 2] = row[x * bytesPerPixel];
    }
    ok = write(file, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }
  close(file);
  return ok;
}

bool ReadPpm(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height) {
  const int file = open(path.c_str(), O_RDONLY);
  if (file < 0) return false;
  std::string data;
  char buffer[1 << 16];
  for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;) data.append(buffer, static_cast<size_t>(n));
  close(file);
  int maxValue = 0, consumed = 0;
  if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &consumed) != 3 || maxValue != 255)
    return false;
  const size_t size = static_cast<size_t>(width) * height * 3;
  if (data.size() < static_cast<size_t>(consumed) + 1 + size) return false;
  rgb.assign(data.begin() + consumed + 1, data.begin() + consumed + 1 + static_cast<ptrdiff_t>(size));
  return true;
}

double ConvertSeconds(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string program = "convert";
  argv.push_back(program.data());
  std::vector<std::string> copies = arguments;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, "convert", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
