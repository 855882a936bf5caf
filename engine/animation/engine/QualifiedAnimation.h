// QualifiedAnimation: one animation as one set plays it, under a 32-bit id that is engine-wide.
//
// - Id: ComputeNameHash over the using set's name, continued (no separator) over the animation's
//   name (QualifiedAnimationId). Trackers store this id; the engine's table maps it to the record.
// - The using set is the set in which the animation is visible; the data set holds its keys (the
//   set named by the AnimationInfo's set handle, which is the using set or one attached below
//   it); the remap maps the using set's skeleton onto the data set's.
// - Bindings: two plans of property-track data (Binding), made by an engine-animation import.
// - Users: trackers cache the record through QualifiedAnimationLink objects. Destroying a record
//   overwrites its id with kDestroyedQualifiedId and clears every link's cached pointer, so a
//   tracker finds out by reading null and resolves its id again.
//
// - Keys: LocateKeys points pose requests at the key blocks of this animation (KeyLocation.h has
//   the layer-level lookup and single-node sampling); SampleRootCached samples bone 0 from a cache
//   of one transform per key, made on first use.
//
// Threads: records are made and destroyed by the engine on the main thread. LockKeyData,
// UnlockKeyData and LocateKeys take the animation database lock and may be called from the
// thread that evaluates poses. SampleRootCached builds the cache: main thread only.
#pragma once

#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/core/memory/IntrusiveRing.h"
#include "engine/core/string/NameHash.h"

namespace qv {

class AnimationSet;
class AnimationData;
class BoneRemap;
class QualifiedAnimation;
struct AnimationInfo;
struct TrackEvaluationPlan;
struct KeyRequest;
struct PoseContext;

inline constexpr uint32_t kDestroyedQualifiedId = 0xdeadbeef;

// The id of an animation as a set plays it.
inline uint32_t QualifiedAnimationId(const char* setName, const char* animationName) {
  return ComputeNameHash(animationName, ComputeNameHash(setName));
}

struct QualifiedAnimationUserTag;

// A cached pointer to a record that the record clears when it is destroyed. Trackers embed two.
class QualifiedAnimationLink : public ListNode<QualifiedAnimationUserTag> {
 public:
  QualifiedAnimationLink() = default;
  QualifiedAnimationLink(const QualifiedAnimationLink&) = delete;
  QualifiedAnimationLink& operator=(const QualifiedAnimationLink&) = delete;

  QualifiedAnimation* Get() const { return cached_; }
  // Joins the record's user ring (leaving the previous one); null just resets.
  void Set(QualifiedAnimation* record);
  // Leaves the ring and forgets the record.
  void Reset();

 private:
  friend class QualifiedAnimation;
  QualifiedAnimation* cached_ = nullptr;
};

class QualifiedAnimation {
 public:
  QualifiedAnimation(uint32_t id, AnimationSet* usingSet, AnimationSet* dataSet, const AnimationInfo* info,
                     const BoneRemap* remap);
  // The destruction of the record: id 0xdeadbeef, root cache freed, every user link cleared.
  ~QualifiedAnimation();
  QualifiedAnimation(const QualifiedAnimation&) = delete;
  QualifiedAnimation& operator=(const QualifiedAnimation&) = delete;

  uint32_t Id() const { return id_; }
  AnimationSet* UsingSet() const { return usingSet_; }
  // The data set as it was when the record was made (null when it was not registered then).
  AnimationSet* DataSet() const { return dataSet_; }
  // The handle of the set whose data holds the keys (the info's set handle).
  uint32_t DataSetHandle() const { return dataSetHandle_; }
  const AnimationInfo* Info() const { return info_; }
  const BoneRemap* Remap() const { return remap_; }
  // Engine-animation bindings (null for none): plans of property-track data that an import
  // (AnimationSet::ImportEngineAnimation) made for this animation, 0 the bones' positions and
  // rotations, 1 the key strings. The import owns their bytes; destroying the record releases them
  // through the engine animation interface.
  TrackEvaluationPlan* Binding(int which) const { return bindings_[which & 1]; }
  void SetBinding(int which, TrackEvaluationPlan* plan) { bindings_[which & 1] = plan; }
  // Releases both bindings through the engine animation interface and clears them.
  void ReleaseBindings();
  bool HasUsers() const { return !users_.IsEmpty(); }
  size_t UserCount() const { return users_.Count(); }

  // Under the database lock: locks the data set's loader handle and answers the key bytes of its
  // animation data and their count (and, when asked, the data object); null when the data set,
  // its handle or its key data is not there (nothing stays locked then). Each non-null answer is
  // paired with one UnlockKeyData.
  const uint8_t* LockKeyData(uint32_t* size, const AnimationData** data = nullptr) const;
  void UnlockKeyData() const;

  // Points count (1 or 2) requests at keys[i] of this animation. First, whatever else happens,
  // the using and data skeletons' bone records and the remap are registered in the context and
  // each request's skeleton fields are filled (so an unlocated request still has its bind pose).
  // Then the key data is locked; when it is not loaded, or this animation's chain is not one the
  // data validated for the data skeleton's bone count, nothing is located and the answer is
  // false. Otherwise the chain is walked once in ascending key order (the smaller key first, the
  // second walk continuing from the first), and each key found gets its block registered, its row,
  // its last-block mark, has-block 1 and `locked` = this: every located request holds one lock of
  // the key data, released by the caller through UnlockKeyData. False when a key was not found
  // or its block did not fit the table (that request keeps has-block 0 and holds no lock).
  bool LocateKeys(PoseContext& context, KeyRequest* const* requests, const uint32_t* keys, uint32_t count) const;

  // Bone 0 between two keys: with c cached keys, A = cache[min(keyA, c - 1)] and B = cache[min(keyB,
  // c - 1)]; out = A to B by the fraction (position lerp, rotation Slerp). The cache holds bone
  // 0's own transform at every key (SampleNodeAtKey with fraction 0) and is made on first use; an
  // animation of more keys than the 16-bit count holds samples A and B directly each time. False
  // (out untouched) when the key data cannot be located or the animation has no keys.
  bool SampleRootCached(uint32_t keyA, uint32_t keyB, float fraction, RigidTransform& out);

 private:
  friend class QualifiedAnimationLink;

  uint32_t id_;
  AnimationSet* usingSet_;
  AnimationSet* dataSet_;
  uint32_t dataSetHandle_;
  const AnimationInfo* info_;
  const BoneRemap* remap_;
  TrackEvaluationPlan* bindings_[2] = {nullptr, nullptr};
  IntrusiveList<QualifiedAnimationLink, QualifiedAnimationUserTag> users_;
  // One transform of bone 0 per key, made on first use.
  RigidTransform* rootCache_ = nullptr;
  uint32_t rootCacheBytes_ = 0;
  uint16_t rootCacheCount_ = 0;
};

}  // namespace qv
