// The evaluation order of a skeleton's bones (Skeleton::ComputeOrder).
#include "engine/animation/skeleton/BoneControllerTable.h"
#include "engine/animation/skeleton/Skeleton.h"

namespace qv {

// Walks the tree in passes. Bones of the frontier without controllers are visited at once; the
// others wait in the deferred list, retried on each pass until their dependencies are visited.
// Children enter the next frontier only when their parent is visited, so a waiting bone holds back
// its subtree. With root 0, children 1 and 2, and a controller on 1 that depends on 2, the order
// is 0, 2, 1.
int Skeleton::ComputeOrder(const BoneControllerTable* controllers, const uint8_t* includeMask, uint8_t* bones,
                           uint8_t* parents, uint8_t* positions) const {
  if (boneCount_ == 0) return 0;
  bool visited[kMaxOrderLength] = {};
  auto positionValue = [&](uint32_t bone) {
    return static_cast<uint8_t>((bones_[bone].flags & kBoneFlagBindPosition) != 0 ? kBindPositionValue : bone);
  };
  auto included = [&](uint32_t bone) { return includeMask == nullptr || includeMask[bone] != 0; };
  auto hasControllers = [&](uint32_t bone) { return controllers != nullptr && controllers->HasControllers(bone); };
  // Whether every dependency of the bone's controllers has been composed; a dependency outside
  // the skeleton never is.
  auto dependenciesMet = [&](uint32_t bone) {
    for (const BoneController& controller : *controllers->Controllers(bone)) {
      const int dependency = controller.DependencyBone();
      if (dependency < 0) continue;
      if (static_cast<uint32_t>(dependency) >= boneCount_ || !visited[dependency]) return false;
    }
    return true;
  };

  // Entry 0 is the root whatever the mask and the controllers say: its pose is the caller's or
  // the decoded root's, never composed from a parent.
  int length = 1;
  bones[0] = 0;
  parents[0] = kNoBone;
  positions[0] = positionValue(0);

  uint8_t frontier[kMaxOrderLength];
  uint8_t next[kMaxOrderLength];
  uint8_t deferred[kMaxOrderLength];
  size_t frontierCount = 0;
  size_t nextCount = 0;
  size_t deferredCount = 0;
  auto visit = [&](uint32_t bone) {
    visited[bone] = true;
    if (bone != 0 && included(bone)) {
      bones[length] = static_cast<uint8_t>(bone);
      parents[length] = bones_[bone].parent;
      positions[length] = positionValue(bone);
      ++length;
    }
    const uint32_t first = bone + bones_[bone].firstChildOffset;
    for (uint32_t child = first; child < first + bones_[bone].childCount; ++child) {
      // A child left out is never walked, so a controller that depends on it or on a bone below it
      // can never be met.
      if (included(child)) next[nextCount++] = static_cast<uint8_t>(child);
    }
  };

  frontier[frontierCount++] = 0;
  while (frontierCount + deferredCount > 0) {
    bool visitedAny = false;
    nextCount = 0;
    for (size_t i = 0; i < frontierCount; ++i) {
      if (hasControllers(frontier[i])) {
        deferred[deferredCount++] = frontier[i];
      } else {
        visit(frontier[i]);
        visitedAny = true;
      }
    }
    size_t stillDeferred = 0;
    for (size_t i = 0; i < deferredCount; ++i) {
      // A visit here counts at once for the bones later in the list; an earlier one that depends
      // on it waits for the next pass.
      if (dependenciesMet(deferred[i])) {
        visit(deferred[i]);
        visitedAny = true;
      } else {
        // Compacts the list in place, which works because stillDeferred never runs ahead of i.
        deferred[stillDeferred++] = deferred[i];
      }
    }
    deferredCount = stillDeferred;
    // Without a visit nothing has changed and the next frontier is empty, so further passes would
    // repeat this one forever.
    if (!visitedAny) return -1;
    // Children are gathered in a separate array because visit adds them while the frontier is
    // still being read.
    for (size_t i = 0; i < nextCount; ++i) frontier[i] = next[i];
    frontierCount = nextCount;
  }
  return length;
}

bool Skeleton::Validate(const BoneControllerTable* controllers) const {
  uint8_t bones[kMaxOrderLength];
  uint8_t parents[kMaxOrderLength];
  uint8_t positions[kMaxOrderLength];
  // Every bone is included here, so an order that fits may still fail under a mask that hides a
  // dependency. An empty skeleton gives length 0 and passes.
  return ComputeOrder(controllers, nullptr, bones, parents, positions) != -1;
}

}  // namespace qv
