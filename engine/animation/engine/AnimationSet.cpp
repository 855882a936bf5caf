/*
 * Merges a set's own animations with those its attached children show, and gives the merged
 * animations ids and records in the engine's table. Changes travel upward: Rebuild reads the
 * children's finished visible lists, then rebuilds the parents, which read this set's list. Links
 * are held on both sides as handles and looked up through the engine when used, so an unregistered
 * neighbour is skipped. Adding or attaching shows nothing until Rebuild runs, while detaching runs
 * it itself.
 */
#include "engine/animation/engine/AnimationSet.h"

#include <new>

#include "engine/animation/engine/AnimationEngineImpl.h"
#include "engine/animation/engine/AnimationLoader.h"
#include "engine/animation/engine/QualifiedAnimation.h"
#include "engine/animation/skeleton/BoneRemap.h"
#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

AnimationSet::AnimationSet(AnimationEngineImpl& engine, const char* name, bool nameInBlock)
    : engine_(engine), handle_(ComputeNameHash(name)) {
  if (nameInBlock) {
    name_ = name;
  } else {
    name_ = StrDup(name);
    // When the copy fails name_ stays null and Unload has nothing to free; handle_ is still the
    // hash of the given name.
    nameOwned_ = name_ != nullptr;
  }
}

AnimationSet::~AnimationSet() { Unload(); }

uint32_t AnimationSet::GetAnimationId(uint32_t nameHash) const { return animationIds_.Get(nameHash, 0u); }

const AnimationInfo* AnimationSet::GetAnimationInfo(uint32_t nameHash) const {
  return visibleAnimations_.Get(nameHash, nullptr);
}

const BoneMaskRecord* AnimationSet::FindMask(uint32_t maskHash) const { return masksByName_.Get(maskHash, nullptr); }

// The index is a position in hash order, not in record order: for hashes 30, 10, 20 the mask 10
// has index 0 and 30 has index 2. An absent mask leaves *index untouched.
bool AnimationSet::GetMaskIndex(uint32_t maskHash, int32_t* index) const {
  const size_t i = masksByName_.Find(maskHash);
  if (i == kSortedNotFound) return false;
  if (index != nullptr) *index = static_cast<int32_t>(i);
  return true;
}

// The result is wider than a hash, so -1 cannot be mistaken for the hash 0xffffffff.
int64_t AnimationSet::GetMaskHash(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= masksByName_.Count()) return -1;
  return masksByName_[static_cast<size_t>(index)].key;
}

bool AnimationSet::SetMasks(BoneMaskRecord* masks, uint32_t count) {
  masksByName_.Clear();
  masks_ = masks;
  maskCount_ = count;
  for (uint32_t i = 0; i < count; ++i) {
    if (!masksByName_.Insert(masks[i].nameHash, &masks[i])) return false;
  }
  return true;
}

bool AnimationSet::AddAnimation(AnimationInfo& info) {
  info.setHandle = handle_;
  return ownAnimations_.Insert(info.nameHash, &info);
}

// A null info or a name hash already visible counts as success and changes nothing. The id is
// derived from this set's name, even for an animation a child supplied.
bool AnimationSet::AddVisible(const AnimationInfo* info) {
  if (info == nullptr || animationIds_.Contains(info->nameHash)) return true;
  const uint32_t id = QualifiedAnimationId(name_, info->name);
  if (qualifiedIds_.Contains(id)) {
    // Two names of this set share a qualified id: the second plays the first's record.
    GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                 "animation: \"%s\" and another animation of set \"%s\" share the id 0x%08x\n",
                                 info->name != nullptr ? info->name : "", name_ != nullptr ? name_ : "", id);
  } else if (engine_.AcquireQualifiedAnimation(id, *this, *info) == nullptr || !qualifiedIds_.Insert(id)) {
    return false;
  }
  return animationIds_.Insert(info->nameHash, id) && visibleAnimations_.Insert(info->nameHash, info);
}

void AnimationSet::DestroyQualifiedIfOwned(uint32_t id) { engine_.DestroyQualifiedAnimation(id, *this); }

void AnimationSet::Rebuild() {
  SortedIdArray previous;
  // Only the id list is emptied; the records stay, so an id that comes back finds its record
  // again. With {5, 9} before and {5, 12} after, 5 keeps its record, 12 acquires one and 9 is
  // given up below.
  previous.Swap(qualifiedIds_);
  animationIds_.Clear();
  visibleAnimations_.Clear();

  bool complete = true;
  // &= does not short-circuit, so the remaining animations are still tried after one fails.
  for (const auto& own : ownAnimations_) complete &= AddVisible(own.value);
  for (const uint32_t childHandle : attachedSets_) {
    const AnimationSet* child = engine_.GetAnimationSet(childHandle);
    if (child == nullptr) continue;
    // The child's list already includes what its own children supply, so one level is enough.
    for (const auto& visible : child->visibleAnimations_) complete &= AddVisible(visible.value);
  }
  if (!complete) {
    GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                 "animation: out of memory, set \"%s\" misses some of its animations\n",
                                 name_ != nullptr ? name_ : "");
  }
  // Records of animations this set no longer shows go, so no tracker keeps playing them.
  for (const uint32_t id : previous) {
    if (!qualifiedIds_.Contains(id)) DestroyQualifiedIfOwned(id);
  }

  // Attaching never closes a cycle, so this ends.
  for (size_t i = 0; i < attachingSets_.Count(); ++i) {
    // Parents come last because they read visibleAnimations_. If B and C both attach this set and
    // D attaches both, D is rebuilt twice, and the second pass sees both updated.
    if (AnimationSet* parent = engine_.GetAnimationSet(attachingSets_[i])) parent->Rebuild();
  }
}

bool AnimationSet::Attach(AnimationSet& child) {
  if (!attachedSets_.InsertUnique(child.handle_)) return false;
  if (!child.attachingSets_.InsertUnique(handle_)) {
    // Undoes the first half, so a link never stays on one side only.
    attachedSets_.Remove(child.handle_);
    return false;
  }
  return true;
}

void AnimationSet::Detach(uint32_t childHandle) { DetachChild(childHandle, engine_.GetAnimationSet(childHandle)); }

void AnimationSet::DetachChild(uint32_t childHandle, AnimationSet* child) {
  // Removed before the rebuild, which would otherwise collect the child's animations again. A
  // handle that is not attached ends here without a rebuild.
  if (!attachedSets_.Remove(childHandle)) return;
  if (child != nullptr) {
    child->attachingSets_.Remove(handle_);
    // Every animation the child supplied (its own or one from further down) loses its record
    // here before the rebuild, so another supplier's animation of the same name gets a new one.
    for (const auto& visible : visibleAnimations_) {
      // Comparing the info pointers spares an animation of the same name that came from this set
      // or another child.
      if (child->visibleAnimations_.Get(visible.key, nullptr) == visible.value) {
        DestroyQualifiedIfOwned(animationIds_.Get(visible.key, 0u));
      }
    }
  }
  Rebuild();
}

void AnimationSet::LeaveAttachments() {
  while (!attachingSets_.IsEmpty()) {
    const uint32_t parentHandle = attachingSets_[0];
    // Removed here rather than left to DetachChild, so the loop also ends when the parent is no
    // longer registered.
    attachingSets_.Remove(parentHandle);
    if (AnimationSet* parent = engine_.GetAnimationSet(parentHandle)) parent->DetachChild(handle_, this);
  }
  for (const uint32_t childHandle : attachedSets_) {
    // Children lose only the back link and need no rebuild, since animations never flow downward.
    if (AnimationSet* child = engine_.GetAnimationSet(childHandle)) child->attachingSets_.Remove(handle_);
  }
  attachedSets_.Clear();
}

void AnimationSet::Unload() {
  // Must precede the clearing below: each parent compares its animations with this set's
  // visibleAnimations_ to find the records to destroy.
  LeaveAttachments();
  if (loaderHandle_ != nullptr) {
    loaderHandle_->Destroy();
    loaderHandle_ = nullptr;
  }
  while (EngineAnimationImport* import = imports_.First()) UndoImport(import);
  // The records go before the remaps they point at.
  if (engine_.GetAnimationSet(handle_) == this) engine_.UnregisterAnimationSet(handle_);
  // A set rebuilt after it left the table still made records of its own: they go with it too.
  for (const uint32_t id : qualifiedIds_) DestroyQualifiedIfOwned(id);
  DropBoneRemaps();
  qualifiedIds_.Clear();
  animationIds_.Clear();
  visibleAnimations_.Clear();
  // A name kept in the caller's block is freed with that block, not here.
  if (nameOwned_) MemFree(const_cast<char*>(name_));
  nameOwned_ = false;
  name_ = nullptr;
}

const BoneRemap* AnimationSet::GetBoneRemap(const AnimationSet& dataSet) {
  // A cached remap is returned without looking at the skeletons, so a later skeleton change has no
  // effect on it until it is dropped.
  if (BoneRemap* cached = boneRemaps_.Get(dataSet.handle_, nullptr)) return cached;
  if (skeleton_ == nullptr || dataSet.skeleton_ == nullptr) return nullptr;
  auto* remap = new (std::nothrow) BoneRemap();
  if (remap == nullptr) return nullptr;
  // The table owns the remap only once Insert succeeds; until then it is freed here.
  if (!remap->Build(*skeleton_, *dataSet.skeleton_) || !boneRemaps_.Insert(dataSet.handle_, remap)) {
    delete remap;
    return nullptr;
  }
  return remap;
}

void AnimationSet::DropBoneRemaps(uint32_t dataSetHandle) {
  const size_t index = boneRemaps_.Find(dataSetHandle);
  if (index == kSortedNotFound) return;
  delete boneRemaps_[index].value;
  boneRemaps_.RemoveAt(index);
}

void AnimationSet::DropBoneRemaps() {
  for (const auto& remap : boneRemaps_) delete remap.value;
  boneRemaps_.Clear();
}

void AnimationSet::OpenLoaderHandle() {
  IAnimationLoader* loader = engine_.GetLoader();
  IAnimationLoaderHandle* opened = loader != nullptr ? loader->Load(name_) : nullptr;
  // The old handle goes after the new one is opened, and also when there is no loader, which
  // leaves the set without a handle.
  if (loaderHandle_ != nullptr) loaderHandle_->Destroy();
  loaderHandle_ = opened;
}

}  // namespace qv
