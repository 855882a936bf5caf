/*
 * Decides which order entries a layer decodes, so that no work is spent on bones a higher layer
 * will overwrite. BuildOverrideTable must run first, once the masks are registered and the order
 * is computed. The two Select functions then read the table it leaves in the context, and each
 * refills the bone lists from zero.
 */
#include "engine/animation/pose/LayerSelect.h"

#include "engine/animation/math/AnimationMath.h"

namespace qv {
namespace {

constexpr BoneMaskEntry kUntouched{kMaskSkipWeighted | kMaskSkipUnweighted, 0.0f};

// The two lists are not index-aligned and can differ in length, as a bone with a bind position
// adds only a rotation.
void Take(const PoseContext& context, uint32_t entry, BoneLists& lists) {
  lists.rotations[lists.rotationCount++] = context.orderBones[entry];
  const uint8_t position = context.orderPositions[entry];
  if (position != kBindPositionValue) lists.positions[lists.positionCount++] = position;
}

const BoneMaskEntry& EntryOf(const BoneMaskEntry* mask, uint32_t count, uint32_t bone) {
  return bone < count ? mask[bone] : kUntouched;
}

}  // namespace

const BoneMaskEntry* LayerMaskEntries(const PoseContext& context, uint32_t layer, uint32_t* count) {
  *count = 0;
  if (layer >= kPoseMaxLayers) return nullptr;
  size_t held = 0;
  // An unset slot is kNoSlot (255), which is past the largest possible block count of 64, so
  // BlockArray gives null and a count of 0.
  const BoneMaskEntry* entries = context.BlockArray<BoneMaskEntry>(context.maskSlot[layer], &held);
  *count = static_cast<uint32_t>(held);
  return entries;
}

void BuildOverrideTable(PoseContext& context, const PoseLayer* layers, uint32_t layerCount) {
  for (uint8_t& value : context.overrides) value = 0;
  for (uint8_t& value : context.underlays) value = 0;
  if (layerCount > kPoseMaxLayers) layerCount = kPoseMaxLayers;
  // Starts at 1 because 0 in the table means no override, and rises so that the highest layer
  // wins.
  for (uint32_t n = 1; n < layerCount; ++n) {
    uint32_t maskCount = 0;
    const BoneMaskEntry* mask = LayerMaskEntries(context, n, &maskCount);
    if (mask == nullptr) continue;
    if (IsFullLayerWeight(layers[n].weight)) {
      for (uint32_t k = 0; k < context.orderLength; ++k) {
        if ((EntryOf(mask, maskCount, context.orderBones[k]).flags & kMaskReplaceWhenFull) != 0) {
          context.overrides[k] = static_cast<uint8_t>(n);
        }
      }
    }
    // The root value names an order entry; -1 (no root movement) reads as far above 256.
    const uint32_t root = static_cast<uint32_t>(layers[n].rootValue);
    if (root < kMaxOrderLength) context.overrides[root] = static_cast<uint8_t>(n);
  }
  // A second pass, because only the final winner of an entry counts. For example, layer 2 at
  // weight 0.5 whose root entry 3 has only the replace-when-full bit leaves overrides[3] = 2 and
  // underlays[3] = 1, so the base still decodes entry 3.
  for (uint32_t k = 0; k < context.orderLength; ++k) {
    const uint32_t n = context.overrides[k];
    if (n == 0) continue;
    uint32_t maskCount = 0;
    const BoneMaskEntry* mask = LayerMaskEntries(context, n, &maskCount);
    const uint32_t flags = EntryOf(mask, maskCount, context.orderBones[k]).flags;
    const bool replaced = (flags & (kMaskReplacePosition | kMaskReplaceRotation)) ==
                              (kMaskReplacePosition | kMaskReplaceRotation) ||
                          ((flags & kMaskReplaceWhenFull) != 0 && IsFullLayerWeight(layers[n].weight));
    context.underlays[k] = replaced ? 0 : 1;
  }
}

void SelectBaseBones(const PoseContext& context, BoneLists& lists) {
  lists.positionCount = 0;
  lists.rotationCount = 0;
  for (uint32_t k = 0; k < context.orderLength; ++k) {
    if (k == 0 || context.overrides[k] == 0 || context.underlays[k] != 0) Take(context, k, lists);
  }
}

void SelectLayerBones(const PoseContext& context, uint32_t layer, const PoseLayer& pose, const BoneMaskEntry* mask,
                      uint32_t maskCount, BoneLists& lists) {
  lists.positionCount = 0;
  lists.rotationCount = 0;
  const bool zero = IsZeroLayerWeight(pose.weight);
  const uint32_t skip = zero ? (kMaskSkipWeighted | kMaskSkipUnweighted) : kMaskSkipWeighted;
  const uint32_t root = static_cast<uint32_t>(pose.rootValue);
  for (uint32_t k = 0; k < context.orderLength; ++k) {
    const uint32_t flags = EntryOf(mask, maskCount, context.orderBones[k]).flags;
    // At zero weight only the bones the layer adds onto or replaces regardless of weight matter.
    if (zero && (flags & (kMaskAdditive | kMaskReplacePosition | kMaskReplaceWhenFull)) == 0) continue;
    // The root entry bypasses both tests. Elsewhere an override of 2 drops layer 1 but lets layers
    // 2 and 3 through, since they land at or above the replacement.
    if (k != root && ((flags & skip) != 0 || layer < context.overrides[k])) continue;
    Take(context, k, lists);
  }
}

}  // namespace qv
