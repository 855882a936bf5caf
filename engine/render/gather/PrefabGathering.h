// Prefab gathering: the batches of a prefab placed in the world or drawn by a world model. From
// the root level-of-detail node the walk picks, for the metric (the squared distance from the eye
// to the prefab's box, in the prefab's own units), the finest node the distance allows, adds that
// node's parts, and enters each child prefab the node places that is drawn, loaded, near enough
// (within its largest metric), inside the six view planes and not hidden by an occluder set.
// Prefabs near their largest distance fade out by shrinking (LodFadeFactor); a child faded to
// kGatherFadedOut or less is not drawn.
//
// Nesting is capped at kMaxPrefabNesting levels (the shared prefab walk, PrefabWalk.h): a chain
// of placements deeper than that, or a placement cycle (A places B, B places A), ends there with
// the deeper children skipped, and never overflows the stack. Prefabs that are not loaded are
// requested and skipped this frame.
//
// Threads: render thread only.
#pragma once

#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/core/math/Vec.h"
#include "engine/render/prefab/Prefab.h"
#include "engine/render/prefab/PrefabWalk.h"

namespace qv {

class CSceneObject;
class CSceneWorldModel;
class IGatherBatchSink;
class OccluderPlaneSets;
struct GatherViewSettings;

// What one prefab walk carries from node to node.
struct PrefabGatherContext {
  const GatherViewSettings* view = nullptr;
  IGatherBatchSink* sink = nullptr;
  const OccluderPlaneSets* occluders = nullptr;  // null: none
  uint64_t occluderMask = ~uint64_t{0};
  const CSceneObject* object = nullptr;  // null for prefabs the world places
  uint32_t colour = 0xFFFFFFFFu;
  bool shadow = false;       // shadow walk: the node's shadow run of `detailLevel`
  uint32_t detailLevel = 3;  // 0-2 with `shadow`
};

// Gathers a prefab: nothing when `root` is not one of its nodes, or when `largestMetric` <=
// PrefabMetric(box, eye). `transform` is the prefab's placement (null: the object's). The fade
// length serves LodFadeFactor (a world model's own, or the placement's scale).
void GatherPrefab(const PrefabGatherContext& context, const Vec3& boxMin, const Vec3& boxMax,
                  const ScaledTransform* transform, const CPrefabData& prefab, uint32_t root,
                  float largestMetric, float fadeLength);

// The walk from node `root` with transform `transform` (in frame memory or owned by the caller for
// the walk's length) and metric. Answers the shared walk's result (nesting and work cuts).
PrefabWalkResult WalkPrefabNode(const PrefabGatherContext& context, const CPrefabData& prefab, uint32_t root,
                                const ScaledTransform* transform, float metric);

// A world model's prefab over its bounds box with its colour, root node and fade length; not
// loaded: requested and skipped. `shadow` and `detailLevel` as in PrefabGatherContext (a normal
// view passes false and 3).
void GatherWorldModel(const CSceneWorldModel& object, bool shadow, uint32_t detailLevel,
                      IGatherBatchSink& sink, const GatherViewSettings& view,
                      const OccluderPlaneSets* occluders);

}  // namespace qv
