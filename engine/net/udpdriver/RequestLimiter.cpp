#include "engine/net/udpdriver/RequestLimiter.h"

namespace qv {

void CRequestLimiter::Configure(const RequestLimiterConfig& config) {
  config_ = config;
  global_ = Bucket{};
  sources_.fill(Bucket{});
}

// Refills the bucket for the time passed, then (when `commit`) takes one token. True when a
// token was there.
bool CRequestLimiter::Take(Bucket& bucket, uint32_t burst, uint32_t refillMs, uint32_t nowMs, bool commit) {
  if (burst == 0) return false;
  if (!bucket.used) {
    bucket.used = true;
    bucket.tokens = burst;
    bucket.lastMs = nowMs;
  } else if (refillMs == 0) {
    bucket.tokens = burst;
    bucket.lastMs = nowMs;
  } else {
    const uint32_t elapsed = nowMs - bucket.lastMs;
    const uint32_t gained = elapsed / refillMs;
    if (gained > 0) {
      const uint64_t tokens = static_cast<uint64_t>(bucket.tokens) + gained;
      bucket.tokens = tokens >= burst ? burst : static_cast<uint32_t>(tokens);
      // Keep the remainder so that slow trickles still add up.
      bucket.lastMs = bucket.tokens == burst ? nowMs : bucket.lastMs + gained * refillMs;
    }
  }
  if (bucket.tokens == 0) return false;
  if (commit) --bucket.tokens;
  return true;
}

bool CRequestLimiter::Allow(uint32_t address, uint32_t nowMs) {
  // Fibonacci hashing spreads neighbouring addresses over the table.
  const uint32_t slot = (address * 2654435761u) >> 24;
  Bucket& source = sources_[slot % kSourceSlots];
  if (!Take(source, config_.perSourceBurst, config_.perSourceRefillMs, nowMs, false)) return false;
  if (!Take(global_, config_.globalBurst, config_.globalRefillMs, nowMs, true)) return false;
  Take(source, config_.perSourceBurst, config_.perSourceRefillMs, nowMs, true);
  return true;
}

}  // namespace qv
