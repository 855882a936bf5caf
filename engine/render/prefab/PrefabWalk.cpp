/*
 * Walks placed prefabs depth first: each level shows its chosen group to the visitor, and an
 * entered child is walked in full before its next sibling is offered. One result is shared by
 * every level, so the work cap covers the whole walk, not one branch.
 */
#include "engine/render/prefab/PrefabWalk.h"

namespace qv {

namespace {

// Recursion is bounded by kMaxPrefabNesting + 1 frames, the work by kMaxPrefabWalkWork.
void Walk(const CPrefabData& prefab, uint32_t root, float metric, uint32_t depth, IPrefabWalkVisitor& visitor,
          PrefabWalkResult& result) {
  const uint32_t chosen = prefab.SelectGroup(root, metric);
  if (chosen == kPrefabNoGroup) return;
  ++result.groupsVisited;
  ++result.work;
  visitor.VisitGroup(prefab, chosen, depth);
  const PrefabPartRun children = CPrefabData::GetChildRange(prefab.GetGroup(chosen));
  for (uint32_t i = children.first; i < children.end && i < prefab.GetInstanceCount(); ++i) {
    // Room for the offer and the child's own visit.
    if (result.work + 2 > kMaxPrefabWalkWork) {
      // Work never falls, so after this return each calling level fails the same test at its next
      // child. At 65534 a child still fits (offer 65535, visit 65536); at 65535 it does not.
      result.workCut = true;
      return;
    }
    ++result.work;
    const PrefabInstance& child = prefab.GetInstance(i);
    const CPrefabData* childPrefab = GetLoadedPrefab(child.prefab.Get());
    if (childPrefab == nullptr) {
      visitor.ChildNotLoaded(child);
      continue;
    }
    if (child.rootNode >= childPrefab->GetGroupCount()) continue;
    if (depth + 1 > kMaxPrefabNesting) {
      result.nestingCut = true;
      continue;
    }
    // A fresh copy per child, so a metric changed for one does not reach its siblings.
    float childMetric = metric;
    if (!visitor.EnterChild(prefab, child, *childPrefab, depth, childMetric)) continue;
    Walk(*childPrefab, child.rootNode, childMetric, depth + 1, visitor, result);
    // Reached even when the walk below was cut, so each accepted EnterChild gets its LeaveChild.
    visitor.LeaveChild(child, depth);
  }
}

}  // namespace

PrefabWalkResult WalkPrefab(const CPrefabData& prefab, uint32_t root, float metric,
                            IPrefabWalkVisitor& visitor) {
  PrefabWalkResult result;
  Walk(prefab, root, metric, 0, visitor, result);
  return result;
}

}  // namespace qv
