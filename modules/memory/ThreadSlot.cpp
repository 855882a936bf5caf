#include "modules/memory/ThreadSlot.h"

#include <atomic>

namespace qv::memory {

__thread uint32_t tThreadSlot __attribute__((tls_model("initial-exec"))) = kThreadSlotUnassigned;

namespace {

static_assert(kThreadSlotCount == 64, "the slots in use are the bits of one 64-bit word");

std::atomic<uint64_t> gSlotsInUse{0};

uint32_t FindFreeSlot() {
  uint64_t used = gSlotsInUse.load(std::memory_order_relaxed);
  for (;;) {
    if (used == ~uint64_t{0}) return kNoThreadSlot;
    const uint32_t slot = static_cast<uint32_t>(__builtin_ctzll(~used));
    // Acquire: the caches of the slot were last written by the thread that gave it back.
    if (gSlotsInUse.compare_exchange_weak(used, used | (uint64_t{1} << slot), std::memory_order_acquire,
                                          std::memory_order_relaxed)) {
      return slot;
    }
  }
}

// Gives the slot back when the thread ends. Later exit work of the thread (other thread-local
// destructors freeing pool elements) then runs without a slot, on the pools' shared lists.
struct SlotReturn {
  ~SlotReturn() {
    const uint32_t slot = tThreadSlot;
    tThreadSlot = kNoThreadSlot;
    if (slot < kThreadSlotCount) {
      gSlotsInUse.fetch_and(~(uint64_t{1} << slot), std::memory_order_release);
    }
  }
};
thread_local SlotReturn tSlotReturn;

}  // namespace

uint32_t TakeThreadSlot() {
  const uint32_t slot = FindFreeSlot();
  tThreadSlot = slot;
  if (slot != kNoThreadSlot) {
    // Odr-using the object constructs it for this thread, which registers its destructor.
    static_cast<void>(&tSlotReturn);
  }
  return slot;
}

}  // namespace qv::memory
