// Rate limits on new connections, so that forged requests cannot fill a server's slots faster
// than a trickle: a token bucket per source address (hashed into a fixed table, so memory stays
// bounded whatever the number of senders) and one global bucket. A request that finds either
// bucket empty is dropped without a reply; a real client resends every 300 ms and gets in as soon
// as a token is back, so normal clients see the same results as without the limit.
//
// Threads: one caller at a time (the UDP driver holds its settings lock around it).
#pragma once

#include <array>
#include <cstdint>

namespace qv {

struct RequestLimiterConfig {
  // Per source address: up to `perSourceBurst` new connections at once, then one more every
  // `perSourceRefillMs`. Room for a few clients behind one address connecting together.
  uint32_t perSourceBurst = 16;
  uint32_t perSourceRefillMs = 250;
  // Whole driver: up to `globalBurst` at once, then one more every `globalRefillMs`.
  uint32_t globalBurst = 64;
  uint32_t globalRefillMs = 50;
};

class CRequestLimiter {
 public:
  static constexpr uint32_t kSourceSlots = 256;

  void Configure(const RequestLimiterConfig& config);
  // True when a new connection from `address` may be made now; takes a token from both buckets.
  bool Allow(uint32_t address, uint32_t nowMs);

 private:
  struct Bucket {
    uint32_t tokens = 0;
    uint32_t lastMs = 0;
    bool used = false;
  };
  static bool Take(Bucket& bucket, uint32_t burst, uint32_t refillMs, uint32_t nowMs, bool commit);

  RequestLimiterConfig config_;
  Bucket global_;
  std::array<Bucket, kSourceSlots> sources_{};
};

}  // namespace qv
