// The pacing bucket that keeps a connection's output near its rate: a burst of B = 200 ms of the
// rate may go out at once; beyond that the backlog has to drain first. Sizes in bits, times in
// milliseconds of the wrapping 32-bit clock.
//
// Rates go up to 2147483647 bits per second, so every product is taken in 64 bits and clamped to
// 32 bits; the fill and backlog sums are compared in 64 bits.
#pragma once

#include <cstdint>

namespace qv {

// Clamps a 64-bit intermediate to 32 bits.
constexpr uint32_t ClampToU32(uint64_t value) {
  return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// Every datagram is charged its bytes (checksum byte included) plus 28 bytes of IP and UDP headers.
constexpr uint32_t ChargedDatagramBits(uint64_t payloadBits) {
  return ClampToU32(((payloadBits + 15) & ~uint64_t{7}) + 224);
}

class CPacingBucket {
 public:
  static constexpr uint32_t kBurstMs = 200;
  static constexpr uint32_t kDrainStepMs = 16;

  explicit CPacingBucket(uint32_t rate);

  // Stores the rate and re-derives the burst size.
  void SetRate(uint32_t bitsPerSecond);
  // The first call initialises the bucket; later ones drain when more than 16 ms passed.
  void Drain(uint32_t nowMs);
  void Charge(uint32_t bits);
  // Drains, then: would `bits` more overfill the bucket (fill + backlog + bits > 2B)? An empty
  // bucket refuses nothing, so a datagram larger than 2B still goes once the bucket has drained.
  bool Refuses(uint32_t nowMs, uint64_t bits);

  uint32_t GetRate() const { return rate_; }
  uint32_t GetBurstSize() const { return burst_; }
  uint32_t GetFill() const { return fill_; }
  uint32_t GetBacklog() const { return backlog_; }
  uint32_t GetDrainTime() const { return drainTime_; }
  bool IsInitialised() const { return initialised_; }

 private:
  void DeriveBurst();

  uint32_t rate_;
  bool initialised_ = false;
  uint32_t fill_ = 0;
  uint32_t backlog_ = 0;
  uint32_t drainTime_ = 0;
  uint32_t burst_ = 0;
};

}  // namespace qv
