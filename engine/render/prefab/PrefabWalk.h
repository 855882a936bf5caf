// The walk over a prefab and the child prefabs it places, as the gathering and shadow walks make
// it: at each prefab the level-of-detail group is chosen from its root group by the metric
// (CPrefabData::SelectGroup), the visitor is shown that group, then each child instance of the
// chosen group whose prefab is loaded and whose root node is one of that prefab's groups is
// offered to the visitor, which decides whether to enter it and with what metric (and keeps its
// own transforms, culling and batches).
//
// Nesting is capped: the prefab the walk starts at has depth 0, a child it places depth 1, and no
// child is entered beyond depth kMaxPrefabNesting, so a placement cycle (A places B, B places A)
// or a chain too deep ends there. Children whose prefab is not loaded are reported, not entered.
// The depth cap bounds a cycle's depth but not its work (A placing B k times and B placing A k
// times gives k^16 groups), so one walk's work is capped too: once kMaxPrefabWalkWork groups
// visited and children offered have been counted, no further child is offered.
//
// Threads: render thread (it reads loaded prefabs through their handles).
#pragma once

#include <cstdint>

#include "engine/render/prefab/Prefab.h"

namespace qv {

class IPrefabWalkVisitor {
 public:
  // The group chosen for `prefab` at nesting depth `depth`.
  virtual void VisitGroup(const CPrefabData& prefab, uint32_t group, uint32_t depth) = 0;
  // A child of the group just visited (its prefab loaded, its root node valid), at depth + 1 if
  // entered. True enters it with `childMetric`, which comes in as the parent's metric.
  virtual bool EnterChild(const CPrefabData& parent, const PrefabInstance& child,
                          const CPrefabData& childPrefab, uint32_t depth, float& childMetric) = 0;
  // After a child entered with EnterChild has been walked.
  virtual void LeaveChild(const PrefabInstance& /*child*/, uint32_t /*depth*/) {}
  // A child whose prefab is not loaded (or not a prefab); the gathering asks for it and skips it.
  virtual void ChildNotLoaded(const PrefabInstance& /*child*/) {}

 protected:
  ~IPrefabWalkVisitor() = default;
};

// Groups visited plus children offered (entered or not, loaded or not) in one walk.
inline constexpr uint32_t kMaxPrefabWalkWork = 65536;

struct PrefabWalkResult {
  uint32_t groupsVisited = 0;
  // A child lay beyond kMaxPrefabNesting (the visitor was not asked about it).
  bool nestingCut = false;
  // The walk reached kMaxPrefabWalkWork and offered no further child.
  bool workCut = false;
  uint32_t work = 0;  // groups visited plus children offered
};

// Walks from `root` of `prefab` with `metric`. Nothing when root is not one of its groups.
PrefabWalkResult WalkPrefab(const CPrefabData& prefab, uint32_t root, float metric,
                            IPrefabWalkVisitor& visitor);

}  // namespace qv
