/*
 * Moves pixels between the benchmark and ImageMagick's convert through binary PPM files on the
 * host, and times convert runs through RunHostShell. WritePpm reorders blue-green-red(-alpha) rows
 * into red-green-blue and drops alpha. ReadPpm loads the whole file and checks its header before
 * copying the pixels. ConvertSeconds quotes each argument into one shell command and parses the
 * timing that the shell prints.
 */
#include "MagickPeer.h"

#include <cstdio>
#include <cstdlib>

#include "HostCommand.h"

bool WritePpm(const std::string& path, const uint8_t* rows, int width, int height, int stride, int bytesPerPixel) {
  std::FILE* file = std::fopen(HostPathForWindows(path).c_str(), "wb");
  if (!file) return false;
  const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  bool ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
  std::vector<uint8_t> line(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height && ok; ++y) {
    // The product is taken in ptrdiff_t, so the row offset stays signed and wide, and a negative
    // stride steps backwards through memory.
    const uint8_t* row = rows + static_cast<ptrdiff_t>(stride) * y;
    for (int x = 0; x < width; ++x) {
      line[x * 3] = row[x * bytesPerPixel + 2];
      line[x * 3 + 1] = row[x * bytesPerPixel + 1];
      line[x * 3 + 2] = row[x * bytesPerPixel];
    }
    ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
  }
  return std::fclose(file) == 0 && ok;
}

bool ReadPpm(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height) {
  std::FILE* file = std::fopen(HostPathForWindows(path).c_str(), "rb");
  if (!file) return false;
  std::string data;
  char buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) data.append(buffer, n);
  std::fclose(file);
  int maxValue = 0, consumed = 0;
  // Whitespace in the format skips any run of spaces or newlines, and %n records where the maxval
  // digits end. For "P6\n4 2\n255\n", consumed is 10.
  if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &consumed) != 3 || maxValue != 255 ||
      width < 1 || height < 1 || static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > (1u << 28))
    return false;
  const size_t size = static_cast<size_t>(width) * height * 3;
  // The +1 skips the single whitespace byte after the maxval. In the example, the 24 pixel bytes
  // start at offset 11, so at least 35 bytes are needed.
  if (data.size() < static_cast<size_t>(consumed) + 1 + size) return false;
  rgb.assign(data.begin() + consumed + 1, data.begin() + consumed + 1 + static_cast<ptrdiff_t>(size));
  return true;
}

namespace {

// One shell word.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  // Each quote closes the word, adds an escaped quote and reopens the word, so it's becomes
  // 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

double ConvertSeconds(const std::string& folder, const std::vector<std::string>& arguments) {
  std::string command = "convert";
  for (const std::string& a : arguments) command += " " + Quoted(a);
  // The clock is read by the shell just before and after: the time between
  // is convert's own (with its start), not that of reaching it from Wine.
  const THostRun run = RunHostShell(
      folder, "s=$(date +%s%N); " + command + "; r=$?; e=$(date +%s%N); echo \"$r $((e - s))\"", 600);
  int code = -1;
  long long nanoseconds = 0;
  // ExitCode belongs to the whole script, whose last step is the echo, while code is convert's own
  // $?, so both must be zero. Output "0 1500000000" gives 1.5 s.
  if (!run.Finished || run.ExitCode != 0 || std::sscanf(run.Output.c_str(), "%d %lld", &code, &nanoseconds) != 2 ||
      code != 0)
    return -1;
  return nanoseconds / 1e9;
}
