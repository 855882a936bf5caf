// The generator behind the noise volume: the linear congruential sequence the volume was designed
// with (state = state x 214013 + 2531011 mod 2^32, each draw bits 16-30 of the new state). It is
// private to its user, so the volume comes out the same on every run and no process-wide
// generator changes under anyone else.
#pragma once

#include <cstdint>

namespace qv {

class CNoiseGenerator {
 public:
  static constexpr uint32_t kMultiplier = 214013u;
  static constexpr uint32_t kIncrement = 2531011u;
  static constexpr uint32_t kMaxDraw = 32767u;

  explicit CNoiseGenerator(uint32_t seed) : state_(seed) {}

  // 0 to 32767.
  uint32_t Next() {
    state_ = state_ * kMultiplier + kIncrement;
    return (state_ >> 16) & kMaxDraw;
  }

  // A draw scaled to a byte: draw x 255 / 32767, rounded to the nearest (never a tie: 32767 is odd).
  static uint8_t ToByte(uint32_t draw) {
    return static_cast<uint8_t>((draw * 255u + kMaxDraw / 2) / kMaxDraw);
  }

 private:
  uint32_t state_;
};

}  // namespace qv
