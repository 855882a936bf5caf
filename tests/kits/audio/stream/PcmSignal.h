#pragma once
// Plain sample blocks for the PCM stream tests.
#include <cmath>
#include <cstdint>
#include <vector>

namespace pcmtest {

// `frames` frames of a sine of `hz` at `amplitude` (0..1) on the channels marked in `on`
// (bit 0 left or mono, bit 1 right); the other channels are silent.
inline std::vector<int16_t> Sine(double hz, int rate, int channels, size_t frames, double amplitude = 0.5,
                                 unsigned on = 3) {
  std::vector<int16_t> out(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    const double v = amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate);
    for (int c = 0; c < channels; ++c)
      out[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          (on >> c) & 1u ? static_cast<int16_t>(std::lround(v)) : int16_t{0};
  }
  return out;
}

}  // namespace pcmtest
