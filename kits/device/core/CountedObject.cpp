/*
 * Keeps both reference counts in one atomic word, so a single operation sees and changes them
 * together. AddExternalRef and ReleaseExternalRef call the hooks when the caller's count leaves or
 * reaches 0. Both kinds of release end in DropCounts when they may be the last, and it calls
 * OnFinalRelease once the whole word is 0.
 */
#include "kits/device/core/CountedObject.h"

namespace devicekit {

namespace {
constexpr uint64_t kExternalOne = 1;
constexpr uint64_t kInternalOne = uint64_t{1} << 32;
constexpr uint64_t kExternalMask = 0xFFFFFFFFull;
}  // namespace

CountedBase::CountedBase(uint32_t external, uint32_t internal)
    : counts_((static_cast<uint64_t>(internal) << 32) | external) {}

uint32_t CountedBase::ExternalCount() const {
  return static_cast<uint32_t>(counts_.load(std::memory_order_acquire) & kExternalMask);
}

uint32_t CountedBase::InternalCount() const {
  return static_cast<uint32_t>(counts_.load(std::memory_order_acquire) >> 32);
}

uint32_t CountedBase::AddExternalRef() {
  const uint64_t old = counts_.fetch_add(kExternalOne, std::memory_order_relaxed);
  const uint32_t external = static_cast<uint32_t>(old & kExternalMask) + 1;
  if (external == 1) OnExternalAcquired();
  return external;
}

uint32_t CountedBase::ReleaseExternalRef() {
  uint64_t old = counts_.load(std::memory_order_relaxed);
  uint64_t next = 0;
  do {
    if ((old & kExternalMask) == 0) return 0;
    next = old - kExternalOne;
    // The last caller reference turns into a device reference for the length of the hook, so
    // that a concurrent release of the device's last reference cannot free the object under it.
    if ((next & kExternalMask) == 0) next += kInternalOne;
  } while (!counts_.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_relaxed));
  // For a sole caller reference, the exchange went from external 1, internal 0 to external 0,
  // internal 1, so the word did not pass through 0 before the hook.
  const uint32_t external = static_cast<uint32_t>(next & kExternalMask);
  if (external == 0) {
    OnExternalReleased();
    DropCounts(kInternalOne);
  }
  return external;
}

void CountedBase::AddInternalRef() { counts_.fetch_add(kInternalOne, std::memory_order_relaxed); }

void CountedBase::ReleaseInternalRef() {
  if (InternalCount() == 0) return;
  DropCounts(kInternalOne);
}

void CountedBase::DropCounts(uint64_t amount) {
  // fetch_sub answers the value before the subtraction, so equality means this call emptied both
  // counts. The object may be deleted here, so no member may be touched afterwards.
  if (counts_.fetch_sub(amount, std::memory_order_acq_rel) == amount) OnFinalRelease();
}

}  // namespace devicekit
