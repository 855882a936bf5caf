// COcclusionQueryPool: the 128 occlusion-query slots that custom meshes borrow when they ask how
// much of them is visible (COcclusionQuerySlot). One pool per scene context, made on first use
// (CSceneContext::GetOcclusionQueryPool).
//
// Contract
// - Allocate hands out the first free slot, reset with its index (its query made), or null when
//   all 128 are in use.
// - Free takes a slot back by address, releasing its query; null, a slot of another pool, an
//   address inside a slot and a slot already free are ignored.
// - Device loss releases the queries of all slots; the restore makes them again for the slots in
//   use. The device's reset lists reach the current context's pool through
//   InstallOcclusionQueryResetHandlers (the device refuses a reset while a query lives).
//
// Threads: render thread; the reset handlers on the main thread while the render thread idles.
#pragma once

#include <cstdint>

#include "engine/render/world/OcclusionQuerySlot.h"

namespace qv {

class COcclusionQueryPool {
 public:
  static constexpr uint32_t kSlotCount = 128;

  COcclusionQueryPool() = default;
  ~COcclusionQueryPool();
  COcclusionQueryPool(const COcclusionQueryPool&) = delete;
  COcclusionQueryPool& operator=(const COcclusionQueryPool&) = delete;

  COcclusionQuerySlot* Allocate();
  void Free(COcclusionQuerySlot* slot);
  void ReleaseDeviceQueries();
  // False when a slot in use could not get its query back.
  bool RecreateDeviceQueries();

  uint32_t GetInUseCount() const;

 private:
  uint8_t inUse_[kSlotCount] = {};
  COcclusionQuerySlot slots_[kSlotCount];
};

// The current scene context's pool.
COcclusionQueryPool& GetOcclusionQueryPool();

// Puts the pool's release and restore into the device's reset lists (before the device is made).
void InstallOcclusionQueryResetHandlers();

}  // namespace qv
