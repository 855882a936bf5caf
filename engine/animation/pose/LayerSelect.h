// Which bones each layer of a pose job decodes, and which layer fully replaces each bone.
//
// - BuildOverrideTable: for every order entry, the highest layer that replaces it outright (a
//   layer at full weight over a bone whose mask entry replaces at full weight, or the layer that
//   samples its tracker's root movement on that entry); 0 when none. Lower layers then decode
//   nothing for those bones. A root layer whose mask does not replace its root bone's position
//   and rotation at its weight (a plain or untouched entry, or a layer short of full weight) only
//   blends onto that bone, or leaves it; such an entry is marked in context.underlays.
// - SelectBaseBones: the base layer decodes every entry no higher layer overrides, every entry in
//   context.underlays (something must be under the root layer's blend; left undecoded, the bone
//   would keep whatever an earlier job left in the context), and always entry 0.
// - SelectLayerBones: a masked layer decodes the entries its mask lets it touch at its weight.
// Rotation lists take the entry's bone; position lists take its position value unless that is
// kBindPositionValue (the bone's position then always comes from the bind pose).
//
// Threads: plain functions of the context they are given.
#pragma once

#include <cstdint>

#include "engine/animation/data/BoneMask.h"
#include "engine/animation/pose/PoseContext.h"
#include "engine/animation/pose/PoseLayer.h"

namespace qv {

// The mask entries of a layer's registered slot (null and count 0 when it has none).
const BoneMaskEntry* LayerMaskEntries(const PoseContext& context, uint32_t layer, uint32_t* count);

// Fills context.overrides for layers 1 .. layerCount - 1 (layers whose mask slot is kNoSlot are
// passed over; a later layer overwrites an earlier one), and context.underlays.
void BuildOverrideTable(PoseContext& context, const PoseLayer* layers, uint32_t layerCount);

// Fills lists with the base layer's bones.
void SelectBaseBones(const PoseContext& context, BoneLists& lists);

// Fills lists with the bones layer n (its weight, mask entries and root value) touches. A bone past
// the mask's entries counts as untouched (flags 6).
void SelectLayerBones(const PoseContext& context, uint32_t layer, const PoseLayer& pose, const BoneMaskEntry* mask,
                      uint32_t maskCount, BoneLists& lists);

}  // namespace qv
