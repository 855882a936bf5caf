/*
 * Hands out shadow map slots in order and looks them up by light; entries are appended, never
 * removed here.
 */
#include "engine/render/shadows/ShadowLightTable.h"

namespace qv {

bool ShadowSlotsFit(const ShadowLightTable& table, uint32_t slotCount, uint32_t n) {
  if (n == 0) return false;
  // Summed in 64 bits because a huge n would wrap in 32 and seem to fit.
  const uint64_t wanted = uint64_t{table.count} + n;
  return wanted <= slotCount && wanted <= kMaxShadowLights;
}

int32_t AllocShadowSlots(ShadowLightTable& table, uint32_t slotCount, const CSceneObject* light, uint32_t n) {
  if (!ShadowSlotsFit(table, slotCount, n)) return -1;
  const uint32_t first = table.count;
  for (uint32_t i = 0; i < n; ++i) table.lights[first + i] = light;
  table.count = first + n;
  return static_cast<int32_t>(first);
}

int32_t FindShadowSlot(const ShadowLightTable& table, const CSceneObject* light) {
  // The clamp keeps the scan inside the array whatever the count says.
  const uint32_t count = table.count < kMaxShadowLights ? table.count : kMaxShadowLights;
  for (uint32_t i = 0; i < count; ++i) {
    if (table.lights[i] == light) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace qv
