/*
 * Keeps a record and the links that cache it consistent. A link sits in the user ring of the
 * record it points to, so the destructor can empty that ring by resetting its first link until
 * none is left. Plans go back through the engine animation interface while the record still
 * exists.
 */
#include "engine/animation/engine/QualifiedAnimation.h"

#include "engine/animation/data/AnimationInfo.h"
#include "engine/animation/engine/EngineAnimationAccess.h"
#include "engine/core/memory/EngineMemory.h"

namespace qv {

void QualifiedAnimationLink::Set(QualifiedAnimation* record) {
  if (record == cached_) return;
  // The old ring has to be left before the link joins another one.
  Reset();
  if (record == nullptr) return;
  cached_ = record;
  record->users_.PushBack(*this);
}

void QualifiedAnimationLink::Reset() {
  Unlink();
  cached_ = nullptr;
}

QualifiedAnimation::QualifiedAnimation(uint32_t id, AnimationSet* usingSet, AnimationSet* dataSet,
                                       const AnimationInfo* info, const BoneRemap* remap)
    : id_(id),
      usingSet_(usingSet),
      dataSet_(dataSet),
      dataSetHandle_(info != nullptr ? info->setHandle : 0),
      info_(info),
      remap_(remap) {}

QualifiedAnimation::~QualifiedAnimation() {
  // A stale pointer that is still read somewhere shows as this id rather than as a live one.
  id_ = kDestroyedQualifiedId;
  ReleaseBindings();
  MemFree(rootCache_);
  rootCache_ = nullptr;
  rootCacheBytes_ = 0;
  rootCacheCount_ = 0;
  while (QualifiedAnimationLink* user = users_.First()) user->Reset();
}

void QualifiedAnimation::ReleaseBindings() {
  for (TrackEvaluationPlan*& binding : bindings_) {
    if (binding == nullptr) continue;
    if (IEngineAnimation* animation = EngineAnimationOfLibrary()) animation->ReleasePlan(binding);
    // Cleared even when the interface is gone, so a later call finds nothing to release.
    binding = nullptr;
  }
}

}  // namespace qv
