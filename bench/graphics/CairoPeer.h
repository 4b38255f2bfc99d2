// cairo drawing the benchmark scene (a translation unit without <windows.h>).
#pragma once

#include <cstdint>
#include <vector>

#include "BenchScene.h"

// Seconds for `frames` renderings of the scene; checksum: sum of the green
// bytes of the last frame.
double CairoRenderSeconds(const std::vector<TBenchPath>& scene, int frames, uint32_t& checksum);
