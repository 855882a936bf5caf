// Deterministic random numbers: the same seed gives the same sequence on every machine and build,
// so a simulated run can be replayed exactly.
//
// - Pcg32: the bare generator (PCG-XSH-RR, 64-bit state). Not thread-safe; owners lock around it.
// - CSeededRandom: an INetRandom over Pcg32 behind a mutex, so any thread may draw from it.
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/net/environment/NetEnvironment.h"

namespace qv {

class Pcg32 {
 public:
  explicit Pcg32(uint64_t seed = 0) { Seed(seed); }
  void Seed(uint64_t seed);
  uint32_t NextU32();
  // Uniform in [0, bound); 0 when bound is 0. Unbiased (rejects the short tail of the range).
  uint32_t NextBelow(uint32_t bound);
  // Uniform in [0, 1) with 53 bits of resolution.
  double NextUnit();
  // True with probability p (never for p <= 0, always for p >= 1).
  bool Chance(double p);

 private:
  uint64_t state_ = 0;
  uint64_t increment_ = 0;
};

class CSeededRandom final : public INetRandom {
 public:
  explicit CSeededRandom(uint64_t seed) : generator_(seed) {}
  uint32_t NextU32() override;
  void Reseed(uint64_t seed);

 private:
  std::mutex mutex_;
  Pcg32 generator_;
};

}  // namespace qv
