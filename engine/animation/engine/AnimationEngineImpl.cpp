#include "engine/animation/engine/AnimationEngineImpl.h"

#include <new>

#include "engine/animation/engine/AnimationLoader.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/engine/QualifiedAnimation.h"
#include "engine/core/memory/EngineMemory.h"
#include "engine/core/ref/ObjectRef.h"
#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

constexpr char kDefaultJobEngineName[] = "Default";

}  // namespace

AnimationEngineImpl::AnimationEngineImpl() : defaultJobEngine_(this) {
  for (PoseLayer*& layers : frameLayers_) {
    layers = static_cast<PoseLayer*>(MemAlloc(sizeof(PoseLayer) * kFrameLayerCapacity));
    if (layers == nullptr) frameCapacity_ = 0;
  }
  RegisterJobEngine(kDefaultJobEngineName, &defaultJobEngine_);
  SelectJobEngine(kDefaultJobEngineName);
}

AnimationEngineImpl::~AnimationEngineImpl() {
  // Sets still registered belong to their owners; their records go with the engine.
  for (const auto& entry : qualified_) delete entry.value;
  qualified_.Clear();
  sets_.Clear();
  for (PoseLayer*& layers : frameLayers_) {
    MemFree(layers);
    layers = nullptr;
  }
  if (loader_ != nullptr) {
    loader_->Release();
    loader_ = nullptr;
  }
  for (auto& ring : jobEngines_) ring.UnlinkAll();
  selectedJobEngine_ = nullptr;
}

// ---- Job engines ----

uint8_t AnimationEngineImpl::WaitForJobs(const AnimationJobHandle& handle) {
  return selectedJobEngine_ != nullptr ? selectedJobEngine_->Wait(handle) : kPoseJobFailed;
}

void AnimationEngineImpl::SubmitJob(AnimationJobHandle* handle, const AnimationTrackerList& trackers,
                                    RigidTransform* pose, const BoneControllerTable* controllers, void* user,
                                    const uint8_t* includeMask, int32_t jobType, IPoseJobCallback* callback) {
  if (selectedJobEngine_ != nullptr) {
    selectedJobEngine_->Submit(handle, trackers, pose, controllers, user, includeMask, jobType, callback);
  } else if (handle != nullptr) {
    *handle = AnimationJobHandle{};
  }
}

void AnimationEngineImpl::CancelJob(const AnimationJobHandle& handle) {
  if (selectedJobEngine_ != nullptr) selectedJobEngine_->Cancel(handle);
}

uint32_t AnimationEngineImpl::EndFrame() {
  // From a callback or controller of the running batch: the frame ends once, from the outside.
  // Switching the layer store here would hand the layers of the jobs queued meanwhile to the
  // next frame's jobs before they have run.
  if (endingFrame_) return frameIndex_;
  endingFrame_ = true;
  if (selectedJobEngine_ != nullptr) selectedJobEngine_->RunBatch();
  frameIndex_ ^= 1u;
  frameCount_ = 0;
  endingFrame_ = false;
  return frameIndex_;
}

PoseLayer* AnimationEngineImpl::AllocateFrameLayers(uint32_t count) {
  if (count == 0 || count > frameCapacity_ - frameCount_) return nullptr;
  PoseLayer* layers = frameLayers_[frameIndex_] + frameCount_;
  frameCount_ += count;
  for (uint32_t i = 0; i < count; ++i) layers[i] = PoseLayer{};
  return layers;
}

void AnimationEngineImpl::RegisterJobEngine(const char* name, AnimationJobEngine* jobEngine) {
  if (jobEngine == nullptr || StrIsEmpty(name)) return;
  const uint32_t hash = ComputeNameHash(name);
  jobEngine->SetName(name, hash);
  jobEngines_[hash & 7].PushBack(*jobEngine);
}

AnimationJobEngine* AnimationEngineImpl::FindJobEngine(const char* name) const {
  if (name == nullptr) return nullptr;
  const uint32_t hash = ComputeNameHash(name);
  for (AnimationJobEngine& jobEngine : jobEngines_[hash & 7]) {
    if (jobEngine.NameHash() == hash && StrICompare(jobEngine.Name(), name) == 0) return &jobEngine;
  }
  return nullptr;
}

bool AnimationEngineImpl::SelectJobEngine(const char* name) {
  AnimationJobEngine* found = FindJobEngine(name);
  if (found == nullptr) return false;
  // The owners of the outgoing engine's jobs will wait for and cancel them through the new one,
  // which knows nothing of their handles: a queued job would never run (its owner pending for
  // ever) and a running one would write into an owner that believed it ended and went.
  if (selectedJobEngine_ != nullptr && selectedJobEngine_ != found) selectedJobEngine_->FinishPendingJobs();
  selectedJobEngine_ = found;
  return true;
}

// ---- Sets ----

AnimationSet* AnimationEngineImpl::GetAnimationSet(uint32_t handle) { return sets_.Get(handle, nullptr); }

AnimationSet* AnimationEngineImpl::CreateAnimationSet(const char* name) {
  if (StrIsEmpty(name)) return nullptr;
  if (sets_.Contains(ComputeNameHash(name))) return nullptr;
  auto* set = new (std::nothrow) AnimationSet(*this, name);
  if (set == nullptr) return nullptr;
  if (set->Name() == nullptr || !sets_.Insert(set->Handle(), set)) {
    delete set;
    return nullptr;
  }
  return set;
}

bool AnimationEngineImpl::DeleteAnimationSet(uint32_t handle) {
  AnimationSet* set = GetAnimationSet(handle);
  if (set == nullptr) return false;
  void* block = set->Block();
  if (block != nullptr) {
    set->~AnimationSet();
    MemFree(block);
  } else {
    delete set;
  }
  return true;
}

bool AnimationEngineImpl::UnregisterAnimationSet(uint32_t handle) {
  AnimationSet* set = GetAnimationSet(handle);
  if (set == nullptr) return false;
  // A set out of the table must not stay linked: its parents would keep showing (and later
  // rebuild from) whatever set takes its handle next, and its children would name a parent the
  // engine no longer knows.
  set->LeaveAttachments();
  bool removed = false;
  for (size_t i = 0; i < qualified_.Count();) {
    QualifiedAnimation* record = qualified_[i].value;
    if (record->UsingSet() == set || record->DataSetHandle() == handle) {
      qualified_.RemoveSwapAt(i);
      delete record;
      removed = true;
    } else {
      ++i;
    }
  }
  if (removed) qualified_.Resort();
  sets_.Remove(handle);
  // Every record made from this set's data is gone, and with them every user of the remaps made
  // for its skeleton: a set that takes the handle later may have other bones.
  for (const auto& entry : sets_) entry.value->DropBoneRemaps(handle);
  set->DropBoneRemaps();
  return true;
}

bool AnimationEngineImpl::IsReachable(uint32_t from, uint32_t target) const {
  if (from == target) return true;
  SortedIdArray seen;
  GrowableArray<uint32_t, 16> pending;
  if (!pending.PushBack(from) || !seen.Insert(from)) return true;  // no memory: assume the worst
  while (!pending.IsEmpty()) {
    const uint32_t handle = pending[pending.Count() - 1];
    pending.RemoveSwap(pending.Count() - 1);
    const AnimationSet* set = sets_.Get(handle, nullptr);
    if (set == nullptr) continue;
    for (const uint32_t child : set->AttachedSets()) {
      if (child == target) return true;
      if (seen.Contains(child)) continue;
      if (!seen.Insert(child) || !pending.PushBack(child)) return true;
    }
  }
  return false;
}

bool AnimationEngineImpl::AttachAnimationSet(uint32_t parent, uint32_t child) {
  AnimationSet* parentSet = GetAnimationSet(parent);
  AnimationSet* childSet = GetAnimationSet(child);
  if (parentSet == nullptr || childSet == nullptr || parent == child) return false;
  // A parent reachable from the child would make every rebuild climb the loop for ever.
  if (IsReachable(child, parent)) return false;
  if (!parentSet->Attach(*childSet)) return false;
  parentSet->Rebuild();
  return true;
}

const BoneMaskRecord* AnimationEngineImpl::FindBoneMask(uint32_t set, uint32_t maskHash) {
  const AnimationSet* found = GetAnimationSet(set);
  return found != nullptr ? found->FindMask(maskHash) : nullptr;
}

const BoneMaskRecord* AnimationEngineImpl::FindBoneMaskByName(uint32_t set, const char* maskName) {
  return FindBoneMask(set, HashName(maskName));
}

const Skeleton* AnimationEngineImpl::GetSkeleton(uint32_t set) {
  const AnimationSet* found = GetAnimationSet(set);
  return found != nullptr ? found->GetSkeleton() : nullptr;
}

uint32_t AnimationEngineImpl::HashName(const char* name) { return name != nullptr ? ComputeNameHash(name) : 0; }

uint32_t AnimationEngineImpl::GetSetInfo(uint32_t set) {
  const AnimationSet* found = GetAnimationSet(set);
  return found != nullptr ? found->InfoWord() : 0;
}

uint32_t AnimationEngineImpl::GetSetCount() { return static_cast<uint32_t>(sets_.Count()); }

float AnimationEngineImpl::GetSetScalar(uint32_t set) {
  const AnimationSet* found = GetAnimationSet(set);
  return found != nullptr ? found->Scalar() : 0.0f;
}

bool AnimationEngineImpl::ReservedOp23() { return false; }

// ---- Loader ----

bool AnimationEngineImpl::HasNoLoader() { return loader_ == nullptr; }

void AnimationEngineImpl::SetLoader(IAnimationLoader* loader) { RefPtrAssign(loader_, loader); }

IAnimationLoader* AnimationEngineImpl::GetLoader() { return loader_; }

// ---- Qualified animations ----

QualifiedAnimation* AnimationEngineImpl::FindQualifiedAnimation(uint32_t id) { return qualified_.Get(id, nullptr); }

QualifiedAnimation* AnimationEngineImpl::GetWorldPhysicsAnimation(uint32_t set) {
  const AnimationSet* found = GetAnimationSet(set);
  if (found == nullptr) return nullptr;
  if (QualifiedAnimation* record = FindQualifiedAnimation(QualifiedAnimationId(found->Name(), "World_Physics"))) {
    return record;
  }
  return FindQualifiedAnimation(QualifiedAnimationId(found->Name(), "Base"));
}

QualifiedAnimation* AnimationEngineImpl::AcquireQualifiedAnimation(uint32_t id, AnimationSet& usingSet,
                                                                   const AnimationInfo& info) {
  if (QualifiedAnimation* existing = FindQualifiedAnimation(id)) {
    if (existing->UsingSet() != &usingSet) {
      // Ids are plain hashes and appear in saves and on the wire, so the scheme stays; the clash
      // is reported so that a content author can rename one of the two.
      GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                   "animation: \"%s\" of set \"%s\" has the id 0x%08x of an animation of set "
                                   "\"%s\"; it plays that one\n",
                                   info.name != nullptr ? info.name : "", usingSet.Name(), id,
                                   existing->UsingSet()->Name() != nullptr ? existing->UsingSet()->Name() : "");
      return existing;
    }
    if (existing->Info() == &info) return existing;
    // The name now comes from another supplier: trackers must resolve it again.
    DestroyQualifiedAnimation(id, usingSet);
  }
  AnimationSet* dataSet = GetAnimationSet(info.setHandle);
  const BoneRemap* remap = dataSet != nullptr ? usingSet.GetBoneRemap(*dataSet) : nullptr;
  auto* record = new (std::nothrow) QualifiedAnimation(id, &usingSet, dataSet, &info, remap);
  if (record == nullptr) return nullptr;
  if (!qualified_.Insert(id, record)) {
    delete record;
    return nullptr;
  }
  return record;
}

void AnimationEngineImpl::DestroyQualifiedAnimation(uint32_t id, const AnimationSet& usingSet) {
  const size_t index = qualified_.Find(id);
  if (index == kSortedNotFound) return;
  QualifiedAnimation* record = qualified_[index].value;
  if (record->UsingSet() != &usingSet) return;
  qualified_.RemoveAt(index);
  delete record;
}

}  // namespace qv
