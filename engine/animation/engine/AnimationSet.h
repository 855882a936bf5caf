// AnimationSet: a skeleton with the animations and bone masks that models using it can play.
//
// What it holds
// - Own animations: the AnimationInfo records its own data holds (AddAnimation, or the set block
//   of a model file). Visible animations: its own plus every animation visible in the sets
//   attached to it (its children), its own first and then the children in handle order; of
//   equal name hashes the first one wins. Each visible animation has a QualifiedAnimation in the
//   engine's table, found by its qualified id (GetAnimationId).
// - Attached sets (children) and attaching sets (parents) by handle; attaching never closes a
//   cycle (AnimationEngineImpl::AttachAnimationSet refuses it).
// - Bone masks (set blocks only), by name hash and in name-hash order: a mask's position in that
//   order is the bone-mask index trackers store.
// - The skeleton: the embedded one for a set read from a set block, else the animation data's.
// - A loader handle on its own name, opened through the engine's animation loader, that keeps the
//   set's animation data loaded and gives access to its key data.
//
// - Engine-animation imports (ImportEngineAnimation): property-track data sets of the engine
//   animation interface whose clips the set plays. Each import makes a sub-set named "<set>:<data
//   set>" from the set block the data embeds, attached below this set and playing on its skeleton,
//   and gives the qualified animations of its clips two plans (bindings): the bones' "Pos" and
//   "Rotation" at 32 bytes a bone, and the "Null" track's "Key-Strings".
//
// Lifetime: made by AnimationEngineImpl (CreateAnimationSet, CreateAnimationSetFromData) and
// registered in its set table under its handle (the name hash); destroyed by
// AnimationEngineImpl::DeleteAnimationSet or by its owner after UnregisterAnimationSet. Its
// destructor unloads it (Unload).
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/animation/data/AnimationInfo.h"
#include "engine/animation/data/BoneMask.h"
#include "engine/animation/engine/SortedTable.h"
#include "engine/animation/skeleton/Skeleton.h"
#include "engine/core/memory/IntrusiveRing.h"

namespace qv {

class AnimationEngineImpl;
class BoneRemap;
class IAnimationLoaderHandle;
class QualifiedAnimation;
struct EngineAnimationImportTag;
struct TrackEvaluationPlan;

// One engine-animation import of a set: the data set, the sub-set made from its embedded set
// block and what that sub-set's records point into, and the bytes of the bindings' plans.
struct EngineAnimationImport : ListNode<EngineAnimationImportTag> {
  uint32_t dataSetId = 0;
  uint32_t subSetHandle = 0;
  std::vector<char> strings;               // a copy of the data's string block
  std::vector<const char*> keyStrings;     // into strings
  std::vector<uint32_t> keys;
  std::vector<AnimationInfo> infos;        // the sub-set's own animations
  std::vector<uint8_t> plans;              // the bindings, 4-aligned
  std::vector<uint32_t> boundIds;          // qualified ids given bindings
};

class AnimationSet {
 public:
  // A set of the name (copied; or kept in the caller's block when nameInBlock), handle
  // ComputeNameHash(name), not yet in any table.
  AnimationSet(AnimationEngineImpl& engine, const char* name, bool nameInBlock = false);
  virtual ~AnimationSet();
  AnimationSet(const AnimationSet&) = delete;
  AnimationSet& operator=(const AnimationSet&) = delete;

  // Imports the clips of the engine animation interface's data set `dataSetId` (see above). False
  // (nothing kept) when the interface is missing, the data is not loaded or has no header block,
  // the embedded set block is refused, the set is already importing the data, or no memory is had.
  virtual bool ImportEngineAnimation(uint32_t dataSetId);
  // Releases the import's bindings, frees its record and deletes its sub-set. Nothing when the set
  // does not import the data.
  virtual void RemoveEngineAnimation(uint32_t dataSetId);
  size_t ImportCount() const { return imports_.Count(); }

  const char* Name() const { return name_; }
  uint32_t Handle() const { return handle_; }
  uint32_t InfoWord() const { return info_; }
  float Scalar() const { return scalar_; }
  void SetScalar(float scalar) { scalar_ = scalar; }

  // The skeleton animations of this set play on (null until one is set).
  const Skeleton* GetSkeleton() const { return skeleton_; }
  void SetSkeleton(const Skeleton* skeleton) { skeleton_ = skeleton; }
  Skeleton& EmbeddedSkeleton() { return embeddedSkeleton_; }

  // The qualified id of a visible animation, 0 when absent.
  uint32_t GetAnimationId(uint32_t nameHash) const;
  // The visible AnimationInfo of a name hash, or null.
  const AnimationInfo* GetAnimationInfo(uint32_t nameHash) const;
  bool HasAnimationInfo(uint32_t nameHash) const { return GetAnimationInfo(nameHash) != nullptr; }

  // Masks: the record of a mask name hash, or null; its position in name-hash order (false when
  // absent); the name hash at a position, -1 out of range.
  const BoneMaskRecord* FindMask(uint32_t maskHash) const;
  bool GetMaskIndex(uint32_t maskHash, int32_t* index) const;
  int64_t GetMaskHash(int32_t index) const;
  uint32_t MaskCount() const { return maskCount_; }
  // Takes count mask records (kept by the caller's block) and indexes them by name.
  bool SetMasks(BoneMaskRecord* masks, uint32_t count);

  // Makes the info one of this set's own animations (its set handle becomes this set's handle).
  bool AddAnimation(AnimationInfo& info);
  // Recomputes the visible animations and qualified ids, then rebuilds every parent.
  void Rebuild();
  // Adds a child (the engine checks for cycles first) and records this set as its parent; no
  // rebuild. False when no memory is had.
  bool Attach(AnimationSet& child);
  // Removes a child: the qualified animations it supplied are destroyed, then the set rebuilds.
  void Detach(uint32_t childHandle);
  // Detaches from every parent (each rebuilds without this set's animations) and leaves every
  // child. Safe to repeat.
  void LeaveAttachments();
  // Leaves its attachments, destroys the loader handle, unregisters the set from the engine,
  // destroys the records it uses (also ones made after it left the table) and frees the name and
  // the remaps. Called by the destructor; safe to repeat.
  void Unload();

  // The cached remap from this set's skeleton to the data set's (made on first request); null
  // when no memory is had.
  const BoneRemap* GetBoneRemap(const AnimationSet& dataSet);
  // Frees the cached remap onto the data set of the handle (all of them without one). Only once no
  // qualified animation uses them: the engine calls it when it has destroyed the records made
  // from that data set (or of this set).
  void DropBoneRemaps(uint32_t dataSetHandle);
  void DropBoneRemaps();

  // The loader handle on the set's own name, replacing (destroying) any handle held before.
  void OpenLoaderHandle();
  IAnimationLoaderHandle* LoaderHandle() const { return loaderHandle_; }

  // The set's block when it was made from data (its owner frees it), else null.
  void* Block() const { return block_; }
  void SetBlock(void* block) { block_ = block; }

  // Read access for the engine and tests.
  const SortedIdArray& QualifiedIds() const { return qualifiedIds_; }
  const SortedIdArray& AttachedSets() const { return attachedSets_; }
  const SortedIdArray& AttachingSets() const { return attachingSets_; }
  const SortedPairTable<const AnimationInfo*>& OwnAnimations() const { return ownAnimations_; }
  const SortedPairTable<const AnimationInfo*>& VisibleAnimations() const { return visibleAnimations_; }

 private:
  // Makes the name hash's animation visible unless one of its name is already; false when no
  // memory is had.
  bool AddVisible(const AnimationInfo* info);
  void DestroyQualifiedIfOwned(uint32_t id);
  // Detach with the child object at hand (null when it is not registered any more).
  void DetachChild(uint32_t childHandle, AnimationSet* child);

  EngineAnimationImport* FindImport(uint32_t dataSetId) const;
  // Releases the bindings that lie in the import's block, deletes its sub-set and frees it.
  void UndoImport(EngineAnimationImport* import);

  AnimationEngineImpl& engine_;
  Skeleton embeddedSkeleton_;
  BoneMaskRecord* masks_ = nullptr;
  uint32_t maskCount_ = 0;
  SortedIdArray qualifiedIds_;
  SortedPairTable<uint32_t> animationIds_;  // animation name hash → qualified id
  SortedIdArray attachedSets_;
  SortedIdArray attachingSets_;
  SortedPairTable<const AnimationInfo*> ownAnimations_;
  SortedPairTable<const AnimationInfo*> visibleAnimations_;
  SortedPairTable<BoneRemap*> boneRemaps_;  // data-set handle → remap
  const Skeleton* skeleton_ = nullptr;
  SortedPairTable<BoneMaskRecord*> masksByName_;
  IAnimationLoaderHandle* loaderHandle_ = nullptr;
  const char* name_ = nullptr;
  bool nameOwned_ = false;
  uint32_t handle_ = 0;
  void* block_ = nullptr;
  uint32_t info_ = 0;
  IntrusiveList<EngineAnimationImport, EngineAnimationImportTag> imports_;
  float scalar_ = 0.0f;
};

}  // namespace qv
