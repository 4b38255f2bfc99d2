// ImageMagick's convert as the peer of the resampling benchmark, and the
// host files it reads and writes (a translation unit without <windows.h>).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes blue, green, red(, alpha) rows (row 0 at `rows`, `stride` bytes
// apart, `bytesPerPixel` 3 or 4) as a binary PPM at a host path.
bool WritePpm(const std::string& path, const uint8_t* rows, int width, int height, int stride, int bytesPerPixel);
// Reads a binary PPM as red, green, blue bytes.
bool ReadPpm(const std::string& path, std::vector<uint8_t>& rgb, int& width, int& height);
// Wall-clock seconds of one run of `convert` with the arguments; negative
// when it could not be started or failed.
double ConvertSeconds(const std::vector<std::string>& arguments);
