// The noise volume as its definition states it, written out plainly for the tests: the run-time
// generator seeded 42 (state = state x 214013 + 2531011 mod 2^32, each draw bits 16 to 30), four
// draws per texel (red, green, blue, alpha), each draw x 255 / 32767 rounded to the nearest, the
// texels of each row, the rows of each slice, the slices in order.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace qv::test {

inline std::vector<uint32_t> NoiseVolumeTexels() {
  uint64_t state = 42;
  auto draw = [&state]() {
    state = (state * 214013 + 2531011) % 4294967296ull;
    const uint64_t value = (state / 65536) % 32768;
    return static_cast<uint32_t>(std::lround(static_cast<double>(value) * 255.0 / 32767.0));
  };
  std::vector<uint32_t> texels;
  for (int i = 0; i < 16 * 16 * 16; ++i) {
    const uint32_t red = draw();
    const uint32_t green = draw();
    const uint32_t blue = draw();
    const uint32_t alpha = draw();
    texels.push_back(alpha * 16777216u + red * 65536u + green * 256u + blue);
  }
  return texels;
}

// FNV-1a over the texels' bytes, low byte first.
inline uint32_t HashTexels(const std::vector<uint32_t>& texels, size_t count) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < count && i < texels.size(); ++i) {
    for (int b = 0; b < 4; ++b) {
      hash ^= (texels[i] >> (8 * b)) & 0xFFu;
      hash *= 16777619u;
    }
  }
  return hash;
}

}  // namespace qv::test
