/*
 * Expands a 64-bit seed into a repeatable stream of 32-bit draws and shapes them into bounded
 * integers, unit doubles and yes/no choices. Each shaped result consumes draws from the same
 * state, so a replay needs the same calls in the same order.
 */
#include "engine/net/environment/SeededRandom.h"

namespace qv {

namespace {

// Spreads a small seed (0, 1, 2...) over all 64 bits so nearby seeds give unrelated streams.
uint64_t SplitMix64(uint64_t& x) {
  uint64_t z = (x += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

}  // namespace

void Pcg32::Seed(uint64_t seed) {
  uint64_t mix = seed;
  const uint64_t initialState = SplitMix64(mix);
  // The increment has to be odd for the state to run through its full 2^64 period.
  increment_ = (SplitMix64(mix) << 1) | 1u;
  state_ = 0;
  NextU32();
  state_ += initialState;
  NextU32();
}

uint32_t Pcg32::NextU32() {
  const uint64_t old = state_;
  state_ = old * 6364136223846793005ull + increment_;
  const uint32_t xorShifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
  const uint32_t rotation = static_cast<uint32_t>(old >> 59);
  // The mask keeps the left shift at 0 instead of an undefined 32 when rotation is 0.
  return (xorShifted >> rotation) | (xorShifted << ((32 - rotation) & 31));
}

uint32_t Pcg32::NextBelow(uint32_t bound) {
  if (bound == 0) return 0;
  // This is 2^32 mod bound. For bound 10 it is 6, so draws 0 to 5 are rejected and the remaining
  // 4294967290 values divide evenly by 10.
  const uint32_t threshold = (0u - bound) % bound;
  for (;;) {
    const uint32_t r = NextU32();
    if (r >= threshold) return r % bound;
  }
}

double Pcg32::NextUnit() {
  const uint64_t high = NextU32() >> 5;  // 27 bits
  const uint64_t low = NextU32() >> 6;   // 26 bits
  return static_cast<double>((high << 26) | low) * (1.0 / 9007199254740992.0);
}

bool Pcg32::Chance(double p) {
  // The negated test also turns NaN into false. Neither early return draws a number, so the stream
  // does not move.
  if (!(p > 0.0)) return false;
  if (p >= 1.0) return true;
  return NextUnit() < p;
}

uint32_t CSeededRandom::NextU32() {
  std::lock_guard<std::mutex> lock(mutex_);
  return generator_.NextU32();
}

void CSeededRandom::Reseed(uint64_t seed) {
  std::lock_guard<std::mutex> lock(mutex_);
  generator_.Seed(seed);
}

}  // namespace qv
