/*
 * Holds a model's bone transforms between evaluations and lets callbacks adjust bones while a pose
 * is composed. Bind lays the transforms and the requested bytes into a block the caller supplies;
 * Evaluate then hands both, with the controller table, to an immediate job and clears the stale
 * mark when the job ends well. The controller rings are shared with that job, so calling_ counts
 * the callbacks in progress: removal during one only marks a controller, and
 * FreeRemovedControllers unlinks and deletes the marked ones at a later change or evaluation.
 */
#include "engine/model/nodecache/ModelNodeCache.h"

#include <new>

#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/jobs/AnimationJobEngine.h"
#include "engine/animation/skeleton/Skeleton.h"
#include "engine/model/file/ModelFile.h"

namespace qv {

// A controller as the table holds it: the callback, its user data, and the record handed over.
class CModelNodeCache::Controller final : public BoneController {
 public:
  Controller(CModelNodeCache& cache, ModelNodeControllerCallback callback, void* user, int32_t dependencyBone)
      : BoneController(dependencyBone), cache_(cache), callback_(callback), user_(user) {}

  void Call(const BoneControllerCall& call) override {
    if (removed_) return;
    // The callback works on a copy with scale 1, and only position and rotation are written back
    // below, so a scale it sets is dropped.
    ScaledTransform transform(call.output.position, call.output.rotation, 1.0f);
    ModelNodeControllerRecord record{&transform, call.bone, call.boneHash, &call.localBind, &call.parentOutput,
                                     call.context};
    // Raised around the callback so that a RemoveControllers made from inside it marks this
    // controller and does not delete it; the lines after the callback still use its members.
    cache_.calling_.fetch_add(1, std::memory_order_acq_rel);
    callback_(record, user_);
    cache_.calling_.fetch_sub(1, std::memory_order_acq_rel);
    call.output.Set(transform.position, transform.rotation);
  }
  void Release() override { delete this; }

  bool Matches(ModelNodeControllerCallback callback, void* user) const {
    // A null user matches whatever user data the controller has. A controller already marked no
    // longer matches, so a second removal during the same call does not count it twice.
    return !removed_ && callback_ == callback && (user == nullptr || user_ == user);
  }
  bool IsRemoved() const { return removed_; }
  void MarkRemoved() { removed_ = true; }

 private:
  CModelNodeCache& cache_;
  ModelNodeControllerCallback callback_;
  void* user_;
  bool removed_ = false;
};

namespace {

// Rounds up to a multiple of the second argument: 13 bytes with 8 give 20 / 8 * 8 = 16. Bind must
// offset the requested bytes by the same rounding GetBlockSize uses.
size_t RoundUp(size_t bytes, size_t to) { return (bytes + to - 1) / to * to; }

uint32_t SkeletonBones(const CModelFile* file) {
  return file != nullptr && file->GetSkeleton() != nullptr ? file->GetSkeleton()->BoneCount() : 0;
}

}  // namespace

CModelNodeCache::~CModelNodeCache() { Unbind(); }

size_t CModelNodeCache::GetBlockSize(const CModelFile* file) {
  const uint32_t bones = SkeletonBones(file);
  if (bones == 0) return 0;
  return RoundUp(sizeof(RigidTransform) * bones, 8) + RoundUp(bones, 8);
}

bool CModelNodeCache::Bind(const CModelFile* file, uint8_t* block) {
  Unbind();
  const uint32_t bones = SkeletonBones(file);
  // Unbind has already run, so a failure here leaves the cache unbound and not on its old file.
  if (bones == 0 || block == nullptr || !controllers_.Create(bones)) return false;
  file_ = file;
  skeleton_ = file->GetSkeleton();
  boneCount_ = bones;
  transforms_ = new (block) RigidTransform[bones]();
  requested_ = new (block + RoundUp(sizeof(RigidTransform) * bones, 8)) uint8_t[bones];
  RequestAll();
  stale_ = 1;
  return true;
}

void CModelNodeCache::Unbind() {
  controllers_.Clear(true, true);
  file_ = nullptr;
  skeleton_ = nullptr;
  boneCount_ = 0;
  transforms_ = nullptr;
  requested_ = nullptr;
  stale_ = 1;
}

void CModelNodeCache::RequestAll() {
  for (uint32_t bone = 0; bone < boneCount_; ++bone) requested_[bone] = 1;
}

bool CModelNodeCache::RequestWithAncestors(uint32_t bone) {
  if (bone >= boneCount_) return false;
  const BoneRecord* bones = skeleton_->Bones();
  // Parents have lower indexes, so the walk ends; the bound guards a malformed tree all the same.
  for (uint32_t steps = 0; bone < boneCount_ && steps <= boneCount_; ++steps) {
    requested_[bone] = 1;
    // A parent that is no valid bone index ends the walk. With bone 5 under 2 under root 0, the
    // bytes of 5, 2 and 0 are set.
    bone = bones[bone].parent;
  }
  return true;
}

bool CModelNodeCache::HasAnyController() const {
  for (uint32_t bone = 0; bone < controllers_.BoneCount(); ++bone)
    if (controllers_.HasControllers(bone)) return true;
  return false;
}

bool CModelNodeCache::Evaluate(const AnimationTrackerList& trackers) {
  IAnimationEngine* engine = GetAnimationEngine();
  if (engine == nullptr || boneCount_ == 0) return false;
  // Clears out controllers marked earlier, so the job does not walk them; the second call, after
  // the wait, frees those that callbacks removed during this job.
  FreeRemovedControllers();
  AnimationJobHandle handle;
  engine->SubmitJob(&handle, trackers, transforms_, Controllers(), this, requested_, kPoseJobImmediate, nullptr);
  const bool done = engine->WaitForJobs(handle) == kPoseJobDone;
  FreeRemovedControllers();
  if (!done) return false;
  stale_ = 0;
  return true;
}

void CModelNodeCache::FreeRemovedControllers() {
  if (InControllerCall()) return;
  for (uint32_t bone = 0; bone < controllers_.BoneCount(); ++bone) {
    const IntrusiveList<BoneController>* ring = controllers_.Controllers(bone);
    for (BoneController* controller = ring->First(); controller != nullptr;) {
      BoneController* next = ring->Next(*controller);
      auto* own = static_cast<Controller*>(controller);
      if (own->IsRemoved()) {
        own->Unlink();
        delete own;
      }
      controller = next;
    }
  }
}

bool CModelNodeCache::AddController(uint32_t bone, ModelNodeControllerCallback callback, void* user,
                                    int32_t dependencyBone) {
  if (bone >= boneCount_ || callback == nullptr) return false;
  if (dependencyBone < -1 || dependencyBone >= static_cast<int32_t>(boneCount_)) return false;
  FreeRemovedControllers();
  auto* controller = new (std::nothrow) Controller(*this, callback, user, dependencyBone);
  if (controller == nullptr) return false;
  if (!controllers_.Add(bone, *controller)) {
    delete controller;
    return false;
  }
  // The check needs the new controller in the table to see its dependency, so it is linked first
  // and taken out again on refusal.
  if (!skeleton_->Validate(&controllers_)) {
    controller->Unlink();
    delete controller;
    return false;
  }
  return true;
}

uint32_t CModelNodeCache::RemoveControllers(uint32_t bone, ModelNodeControllerCallback callback, void* user) {
  const IntrusiveList<BoneController>* ring = controllers_.Controllers(bone);
  if (ring == nullptr) return 0;
  FreeRemovedControllers();
  // Inside a call the composition still walks the rings: the controllers only stop being called.
  const bool keepLinked = InControllerCall();
  uint32_t removed = 0;
  for (BoneController* controller = ring->First(); controller != nullptr;) {
    BoneController* next = ring->Next(*controller);
    auto* own = static_cast<Controller*>(controller);
    if (own->Matches(callback, user)) {
      if (keepLinked) {
        own->MarkRemoved();
      } else {
        own->Unlink();
        delete own;
      }
      ++removed;
    }
    controller = next;
  }
  return removed;
}

}  // namespace qv
