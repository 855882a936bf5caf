/*
 * Turns animation ids and keys into key requests that a pose decoder can read. Ids are resolved
 * through the engine's table, and the record found does the search in its own LocateKeys. A
 * located request carries a lock on the key data, so decoding has to come before
 * ReleaseKeyRequests. SampleNodeAtKey runs that whole sequence on a context of its own, while
 * LocateLayerKeys leaves the locks in the caller's requests.
 */
#include "engine/animation/engine/KeyLocation.h"

#include <cstdio>

#include "engine/animation/data/AnimationInfo.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/QualifiedAnimation.h"
#include "engine/animation/pose/KeyDecode.h"
#include "engine/animation/pose/PoseContext.h"
#include "engine/animation/pose/PoseLayer.h"

namespace qv {

namespace {

// The id a message shows for a record: its own id, 0 when there is none. (The record's address
// does not fit the 32-bit field.)
uint32_t RecordWord(const QualifiedAnimation* record) { return record != nullptr ? record->Id() : 0; }

}  // namespace

bool LocateLayerKeys(IAnimationEngine& engine, const PoseLayer& layer, PoseContext& context, KeyRequest& next,
                     KeyRequest& previous) {
  // One LocateKeys call for both keys lets the record walk its key chain once instead of twice.
  if (layer.previousAnimationId == layer.animationId) {
    const QualifiedAnimation* record = engine.FindQualifiedAnimation(layer.animationId);
    if (record == nullptr) {
      std::printf("Failed to locate qual anim 0x%08x\n", layer.animationId);
      return false;
    }
    KeyRequest* const requests[2] = {&next, &previous};
    const uint32_t keys[2] = {layer.nextKey, layer.previousKey};
    return record->LocateKeys(context, requests, keys, 2);
  }
  const QualifiedAnimation* current = engine.FindQualifiedAnimation(layer.animationId);
  const QualifiedAnimation* before = engine.FindQualifiedAnimation(layer.previousAnimationId);
  if (current == nullptr || before == nullptr) {
    std::printf("Failed to locate qual anim 0x%08x->0x%08x 0x%08x->0x%08x\n", layer.animationId, RecordWord(current),
                layer.previousAnimationId, RecordWord(before));
    return false;
  }
  KeyRequest* const nextRequest[1] = {&next};
  KeyRequest* const previousRequest[1] = {&previous};
  // Both calls run before the results are combined. LocateKeys fills a request's skeleton fields
  // even when it fails, so short-circuiting on the first failure would leave the previous request
  // without its bind pose.
  const bool nextFound = current->LocateKeys(context, nextRequest, &layer.nextKey, 1);
  const bool previousFound = before->LocateKeys(context, previousRequest, &layer.previousKey, 1);
  return nextFound && previousFound;
}

void ReleaseKeyRequests(PoseContext& context) {
  for (auto& layer : context.requests) {
    for (KeyRequest& request : layer) {
      if (request.locked != nullptr) request.locked->UnlockKeyData();
      // Clearing the mark makes a second release of the same context harmless; otherwise the lock
      // would be dropped twice.
      request.locked = nullptr;
    }
  }
}

bool SampleNodeAtKey(const AnimationInfo& info, RigidTransform& out, uint32_t node, uint32_t key,
                     const QualifiedAnimation& animation, float fraction) {
  out = RigidTransform();
  if (node >= kPoseMaxBones) return false;
  PoseContext context;
  KeyRequest& request = context.requests[0][kNextKeyRequest];
  KeyRequest* const requests[1] = {&request};
  const bool located = animation.LocateKeys(context, requests, &key, 1);
  // The bone count can only be checked now, because LocateKeys is what fills it in. With 40 bones
  // and node 50 the key may be located, yet nothing is decoded.
  const bool sampled = located && node < request.usingBoneCount;
  if (sampled) {
    BoneLists& lists = context.lists;
    // One-entry lists limit the decoding to this node.
    lists.positions[0] = static_cast<uint8_t>(node);
    lists.rotations[0] = static_cast<uint8_t>(node);
    lists.positionCount = 1;
    lists.rotationCount = 1;
    DecodeKeys(context, request, lists, fraction, info.delta != 0, context.decoded);
    const float* p = context.decoded.positions[0];
    const float* q = context.decoded.rotations[0];
    out.Set({p[0], p[1], p[2]}, {q[0], q[1], q[2], q[3]});
  }
  // Runs even when nothing was sampled, since a located key holds its lock although the node was
  // out of range.
  ReleaseKeyRequests(context);
  return sampled;
}

}  // namespace qv
