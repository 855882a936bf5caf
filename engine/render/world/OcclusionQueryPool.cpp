/*
 * Lends out a fixed array of query slots, with inUse_ as the parallel record of which are taken.
 * Allocate and Free move a slot between the two states, while releasing and recreating device
 * queries leaves inUse_ alone, so borrowers keep their slot pointers across a device reset.
 */
#include "engine/render/world/OcclusionQueryPool.h"

#include <cstdint>

namespace qv {

COcclusionQueryPool::~COcclusionQueryPool() { ReleaseDeviceQueries(); }

COcclusionQuerySlot* COcclusionQueryPool::Allocate() {
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    if (inUse_[i] != 0) continue;
    inUse_[i] = 1;
    slots_[i].Reset(i);
    return &slots_[i];
  }
  return nullptr;
}

void COcclusionQueryPool::Free(COcclusionQuerySlot* slot) {
  // Compared as integers: a pointer from elsewhere is not ordered against this array.
  const auto address = reinterpret_cast<uintptr_t>(slot);
  const auto base = reinterpret_cast<uintptr_t>(&slots_[0]);
  if (slot == nullptr || address < base || address >= base + sizeof(slots_)) return;
  if ((address - base) % sizeof(COcclusionQuerySlot) != 0) return;
  const auto index = static_cast<uint32_t>((address - base) / sizeof(COcclusionQuerySlot));
  if (inUse_[index] == 0) return;
  slots_[index].ReleaseQueries();
  inUse_[index] = 0;
}

void COcclusionQueryPool::ReleaseDeviceQueries() {
  for (COcclusionQuerySlot& slot : slots_) slot.ReleaseQueries();
}

bool COcclusionQueryPool::RecreateDeviceQueries() {
  bool all = true;
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    // No early exit: after one slot fails, the later ones in use still get their attempt.
    if (inUse_[i] != 0 && !slots_[i].CreateQueries()) all = false;
  }
  return all;
}

uint32_t COcclusionQueryPool::GetInUseCount() const {
  uint32_t count = 0;
  for (uint8_t used : inUse_) count += used != 0 ? 1 : 0;
  return count;
}

}  // namespace qv
