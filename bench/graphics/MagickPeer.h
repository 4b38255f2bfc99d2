// ImageMagick's convert as the peer of the resampling benchmark, started
// through the host's shell, and the host files it reads and writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes blue, green, red(, alpha) rows (row 0 at `rows`, `stride` bytes
// apart, `bytesPerPixel` 3 or 4) as a binary PPM at a host path.
bool WritePpm(const std::string& path, const uint8_t* rows, int width, int height, int stride, int bytesPerPixel);
// Reads a binary PPM at a host path as red, green, blue bytes; false for a
// file that is not one (or larger than 2^28 pixels).
bool ReadPpm(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height);
// Wall-clock seconds of one run of `convert` with the arguments, measured by
// the host's shell around it; negative when it could not be run or failed.
// `folder`: a host folder for the shell's script and output.
double ConvertSeconds(const std::string& folder, const std::vector<std::string>& arguments);
