// Resamples a photograph-like image down and up with each of the seven kernels,
// with ResizeBitmap and with ImageMagick's convert (one thread, the same
// filter, the same pixels; a host program started through the host's shell in
// the same run), and prints the times, their ratios and how far apart the two
// results are.
#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "HostCommand.h"
#include "MagickPeer.h"
#include "classlib/TBitmap.h"
#include "graphics/ImageOperations.h"
#include "graphics/RasterHelpers.h"

namespace {

// Smooth light, a few hard edges and fine texture with some noise.
void PaintPhoto(TBitmap& bitmap) {
  // The seed is fixed, so every run paints the same image.
  uint32_t state = 987654321;
  const int w = bitmap.Width(), h = bitmap.Height();
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(bitmap.ScanLine(y));
    for (int x = 0; x < w; ++x) {
      // A linear congruential step. Bits 24 to 28 of the state give noise from -16 to 15.
      state = state * 1664525u + 1013904223u;
      const double noise = ((state >> 24) & 0x1F) - 16.0;
      const double u = double(x) / w, v = double(y) / h;
      double r = 90 + 100 * u + 30 * std::sin(v * 9) + noise;
      double g = 70 + 120 * v + 25 * std::sin((u + v) * 40) + noise;
      double b = 160 - 80 * u * v + 40 * std::sin(u * 200) * std::sin(v * 150) + noise;
      const double dx = x - w * 0.6, dy = y - h * 0.4;
      // The disc is centred at (0.6 w, 0.4 h) with radius 0.2 h. For the default 2048 x 1536, the
      // centre is (1228.8, 614.4) and the radius 307.2.
      if (dx * dx + dy * dy < (h * 0.2) * (h * 0.2)) r = 230 + noise, g = 200, b = 40;  // a disc
      // In 64-pixel squares whose column plus row tile index is a multiple of 7, green keeps 40%
      // of its value, giving diagonal bands.
      if ((x / 64 + y / 64) % 7 == 0) g *= 0.4;                                            // tiles
      // Out-of-range values are pinned to 0 or 255, and the rest are truncated, not rounded.
      const auto clamp = [](double c) { return static_cast<uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c); };
      // Bytes go blue, green, red, alpha, the order WritePpm expects for 4 bytes per pixel.
      row[x * 4] = clamp(b);
      row[x * 4 + 1] = clamp(g);
      row[x * 4 + 2] = clamp(r);
      row[x * 4 + 3] = 255;
    }
  }
}

bool Save(const TBitmap& bitmap, const std::string& path) {
  uint8_t* row0 = nullptr;
  int stride = 0;
  // GetScanlines gives row 0 and the distance between rows, which WritePpm uses as given.
  GetScanlines(bitmap, row0, stride);
  return WritePpm(path, row0, bitmap.Width(), bitmap.Height(), stride, 4);
}

// Mean absolute difference per channel between our result and convert's.
double MeanDifference(const TBitmap& ours, const std::string& theirs) {
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  // Returns -1 when convert's file cannot be read or has dimensions other than ours.
  if (!ReadPpm(theirs, rgb, w, h) || w != ours.Width() || h != ours.Height()) return -1;
  double total = 0;
  for (int y = 0; y < h; ++y) {
    const auto* row = static_cast<const uint8_t*>(ours.ScanLine(y));
    // Channel c of the PPM is red, green, blue for c = 0, 1, 2, taken from BGRA bytes 2, 1, 0.
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) total += std::abs(row[x * 4 + 2 - c] - rgb[(size_t(y) * w + x) * 3 + c]);
  }
  // The total is averaged over every channel sample, so identical images give 0 and the largest
  // possible value is 255.
  return total / (double(w) * h * 3);
}

}  // namespace

int main(int argc, char** argv) {
  const int width = argc > 1 ? std::atoi(argv[1]) : 2048;
  const int height = argc > 2 ? std::atoi(argv[2]) : 1536;
  // Each side becomes 3/8 of its size with integer division, so 2048 x 1536 shrinks to 768 x 576.
  const int smallWidth = width * 3 / 8, smallHeight = height * 3 / 8;
  const std::string folder = "/tmp/veltrim-resample-bench-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(HostPathForWindows(folder).c_str(), nullptr);
  const std::string largePpm = folder + "/large.ppm", smallPpm = folder + "/small.ppm", out = folder + "/out.ppm";

  TBitmap photo(width, height, TPixelFormat::pf32bit);
  PaintPhoto(photo);
  TBitmap smallPhoto;
  // The small source is our own downscale with kernel index 5, which the table below pairs with
  // convert's Lanczos. Both sources are then written out for convert.
  ResizeBitmap(smallWidth, smallHeight, 5, smallPhoto, photo);
  if (!Save(photo, largePpm) || !Save(smallPhoto, smallPpm)) {
    std::printf("cannot write the images to %s\n", folder.c_str());
    return 1;
  }
  // convert's own reading and writing, measured apart and taken off.
  double baseLarge = 1e9, baseSmall = 1e9;
  // Takes the best of five runs that only read the image and write to null:. A single failed run
  // returns -1 and makes the minimum negative, which the check below catches.
  for (int i = 0; i < 5; ++i) {
    baseLarge = std::min(baseLarge, ConvertSeconds(folder, {"-limit", "thread", "1", largePpm, "null:"}));
    baseSmall = std::min(baseSmall, ConvertSeconds(folder, {"-limit", "thread", "1", smallPpm, "null:"}));
  }
  if (baseLarge < 0 || baseSmall < 0) {
    std::printf("convert (ImageMagick) could not be run\n");
    return 1;
  }
  std::printf("down: %d x %d -> %d x %d; up: %d x %d -> %d x %d; convert -limit thread 1, load time taken off\n",
              width, height, smallWidth, smallHeight, smallWidth, smallHeight, width, height);
  std::printf("%-9s %-10s %10s %10s %8s %10s\n", "kernel", "direction", "ours ms", "convert ms", "ratio",
              "mean diff");
  // convert's filter names, indexed like ResampleFilter, so each row passes the name at the same
  // index.
  const char* magickFilters[ResampleFilterCount] = {"Box", "Triangle", "Hermite", "Quadratic", "Spline", "Lanczos",
                                                    "Mitchell"};
  // The product and count of the ratios, kept for their geometric mean at the end.
  double ratioProduct = 1;
  int ratioCount = 0;
  for (int filter = 0; filter < ResampleFilterCount; ++filter) {
    for (bool down : {true, false}) {
      const TBitmap& source = down ? photo : smallPhoto;
      const int w = down ? smallWidth : width, h = down ? smallHeight : height;
      TBitmap result;
      double ours = 1e9;
      // Our time is the best of two runs.
      for (int run = 0; run < 2; ++run) {
        const auto start = std::chrono::steady_clock::now();
        ResizeBitmap(w, h, filter, result, source);
        ours = std::min(ours, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      }
      // The trailing ! makes convert resize to exactly w x h regardless of aspect ratio, for
      // example 768x576!.
      const std::string geometry = std::to_string(w) + "x" + std::to_string(h) + "!";
      const std::string input = down ? largePpm : smallPpm;
      double theirs = 1e9;
      for (int run = 0; run < 3; ++run) {
        const double seconds = ConvertSeconds(folder, {"-limit", "thread", "1", input, "-filter",
                                                       magickFilters[filter], "-resize", geometry, "null:"});
        // Failed runs return -1 and are skipped. If all three fail, theirs stays 1e9, which the
        // check below treats as failure.
        if (seconds >= 0) theirs = std::min(theirs, seconds);
      }
      if (theirs == 1e9) {
        std::printf("%-9s %-10s convert failed\n", ResampleFilter(filter).Name, down ? "down" : "up");
        continue;
      }
      // Subtracts the load-and-write baseline of the same input image.
      theirs -= down ? baseLarge : baseSmall;
      // One more untimed run writes convert's result to out.ppm for the comparison.
      ConvertSeconds(folder, {"-limit", "thread", "1", input, "-filter", magickFilters[filter], "-resize", geometry, out});
      const double difference = MeanDifference(result, out);
      // On a busy machine the load time taken off can exceed the whole run:
      // no ratio then.
      if (theirs <= 0) {
        std::printf("%-9s %-10s %10.1f %10s %8s %10.2f\n", ResampleFilter(filter).Name, down ? "down" : "up",
                    ours * 1000, "(noise)", "-", difference);
        continue;
      }
      // A ratio above 1 means ours was slower than convert.
      const double ratio = ours / theirs;
      ratioProduct *= ratio;
      ++ratioCount;
      std::printf("%-9s %-10s %10.1f %10.1f %8.2f %10.2f\n", ResampleFilter(filter).Name, down ? "down" : "up",
                  ours * 1000, theirs * 1000, ratio, difference);
    }
  }
  // For example, ratios 0.5 and 2 multiply to 1, so their geometric mean is 1.
  if (ratioCount > 0)
    std::printf("geometric mean of the %d ratios ours / convert: %.2f (below 1: faster than convert)\n", ratioCount,
                std::pow(ratioProduct, 1.0 / ratioCount));
  // The files go first, because RemoveDirectoryA succeeds only on an empty folder.
  for (const std::string& path : {largePpm, smallPpm, out}) DeleteFileA(HostPathForWindows(path).c_str());
  RemoveDirectoryA(HostPathForWindows(folder).c_str());
  return 0;
}
