// The reset rule's bookkeeping: Reset answers kErrInvalidCall while any of these is alive.
// - Default-pool resources the caller holds (a resource the caller released that is still bound
//   does not count: the device drops its own references at Reset);
// - queries;
// - references the caller took on the device's back buffer or automatic depth surface (the
//   device's own references do not count).
// Resources report their changes as they are made, released or handed out again.
#pragma once

#include <atomic>
#include <cstdint>

namespace devicekit {

enum class ResetBlockerKind : uint8_t { DefaultResource, Query, SurfaceReference };

class ResetBlockers {
 public:
  void Add(ResetBlockerKind kind) { Counter(kind).fetch_add(1, std::memory_order_relaxed); }
  void Remove(ResetBlockerKind kind) { Counter(kind).fetch_sub(1, std::memory_order_relaxed); }

  uint32_t Count(ResetBlockerKind kind) const {
    const int32_t value = counters_[static_cast<uint32_t>(kind)].load(std::memory_order_relaxed);
    return value > 0 ? static_cast<uint32_t>(value) : 0;
  }
  uint32_t Total() const {
    return Count(ResetBlockerKind::DefaultResource) + Count(ResetBlockerKind::Query) +
           Count(ResetBlockerKind::SurfaceReference);
  }

 private:
  std::atomic<int32_t>& Counter(ResetBlockerKind kind) { return counters_[static_cast<uint32_t>(kind)]; }

  std::atomic<int32_t> counters_[3] = {};
};

}  // namespace devicekit
