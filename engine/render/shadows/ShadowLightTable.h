// The shadow-light table of a view (ShadowLightTable, held by the scene renderer): which light owns
// each slot of the shadow map. Up to kMaxShadowLights entries, each owning the slot of its index;
// the outdoor light's cascades are entered as null lights, one per cascade. Reset at the start of
// every view, filled by the shadow passes, read by the deferred lights (to find a light's own slot,
// or whether the cascaded mask exists).
//
// Threads: render thread only.
#pragma once

#include <cstdint>

#include "engine/render/sceneframe/RenderScene.h"

namespace qv {

class CSceneObject;

// Appends `n` entries of `light` and answers the first one's index, or -1 (nothing appended) when
// they would not fit: more than `slotCount` (the shadow map's slots) or more than the table holds.
// n = 0 answers -1.
int32_t AllocShadowSlots(ShadowLightTable& table, uint32_t slotCount, const CSceneObject* light, uint32_t n);

// Whether `n` more entries would fit (AllocShadowSlots would succeed).
bool ShadowSlotsFit(const ShadowLightTable& table, uint32_t slotCount, uint32_t n);

// The first entry of `light` (null: the cascades), or -1.
int32_t FindShadowSlot(const ShadowLightTable& table, const CSceneObject* light);

}  // namespace qv
