// Finding the keys a pose needs: a layer's two key requests located in the qualified animations
// its ids name, and one node of one animation sampled at a key.
//
// - LocateLayerKeys (layer, next request, previous request): with the same animation id for the
//   previous and the current animation, both keys are located in that one record (the next key
//   into `next`, the previous key into `previous`); an id without a record prints
//   "Failed to locate qual anim 0x%08x" with the id. With two ids each is located with its own
//   key; when either has no record, "Failed to locate qual anim 0x%08x->0x%08x 0x%08x->0x%08x"
//   is printed with the animation id, its record's id (0 when missing), the previous id and its
//   record's id, and nothing is located. Both messages go to the standard output; the layer then
//   samples its bind pose. False when anything was not located.
// - SampleNodeAtKey: one node of one animation at a key, interpolated towards the key after it by
//   the fraction (the last key stays): one request located for the key, the node decoded with
//   the animation's delta flag, the data unlocked. Identity and false when the node is not a
//   bone of the using skeleton or the key cannot be located. Used by trackers and the root cache.
//   It takes its own lock of the key data, so a caller that already holds one may call it.
//
// Every request a call leaves with `locked` set holds one lock of that animation's key data;
// ReleaseKeyRequests drops them.
//
// Threads: any thread with its own context (SampleNodeAtKey uses one on its stack); the engine's
// tables must not change meanwhile (they belong to the main thread).
#pragma once

#include <cstdint>

#include "engine/core/math/Transform.h"

namespace qv {

class IAnimationEngine;
class QualifiedAnimation;
struct AnimationInfo;
struct KeyRequest;
struct PoseContext;
struct PoseLayer;

bool LocateLayerKeys(IAnimationEngine& engine, const PoseLayer& layer, PoseContext& context, KeyRequest& next,
                     KeyRequest& previous);

// Unlocks the key data every request of the context holds and clears their marks.
void ReleaseKeyRequests(PoseContext& context);

bool SampleNodeAtKey(const AnimationInfo& info, RigidTransform& out, uint32_t node, uint32_t key,
                     const QualifiedAnimation& animation, float fraction);

}  // namespace qv
