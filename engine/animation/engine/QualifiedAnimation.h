// QualifiedAnimation: one animation as one set plays it, under a 32-bit id that is engine-wide.
//
// - Id: ComputeNameHash over the using set's name, continued (no separator) over the animation's
//   name (QualifiedAnimationId). Trackers store this id; the engine's table maps it to the record.
// - The using set is the set in which the animation is visible; the data set holds its keys (the
//   set named by the AnimationInfo's set handle, which is the using set or one attached below
//   it); the remap maps the using set's skeleton onto the data set's.
// - Users: trackers cache the record through QualifiedAnimationLink objects. Destroying a record
//   overwrites its id with kDestroyedQualifiedId and clears every link's cached pointer, so a
//   tracker finds out by reading null and resolves its id again.
//
// Threads: records are made and destroyed by the engine on the main thread. LockKeyData and
// UnlockKeyData take the animation database lock and may be called from the thread that
// evaluates poses.
#pragma once

#include <cstdint>

#include "engine/core/math/Transform.h"
#include "engine/core/memory/IntrusiveRing.h"
#include "engine/core/string/NameHash.h"

namespace qv {

class AnimationSet;
class BoneRemap;
class QualifiedAnimation;
struct AnimationInfo;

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
  // Engine-animation bindings (0 for none); nothing in the engine sets them yet.
  uint32_t Binding(int which) const { return bindings_[which & 1]; }
  bool HasUsers() const { return !users_.IsEmpty(); }
  size_t UserCount() const { return users_.Count(); }

  // Under the database lock: locks the data set's loader handle and answers the key bytes of its
  // animation data and their count; null when the data set, its handle or its key data is not
  // there (nothing stays locked then). Each non-null answer is paired with one UnlockKeyData.
  const uint8_t* LockKeyData(uint32_t* size) const;
  void UnlockKeyData() const;

 private:
  friend class QualifiedAnimationLink;

  uint32_t id_;
  AnimationSet* usingSet_;
  AnimationSet* dataSet_;
  uint32_t dataSetHandle_;
  const AnimationInfo* info_;
  const BoneRemap* remap_;
  uint32_t bindings_[2] = {0, 0};
  IntrusiveList<QualifiedAnimationLink, QualifiedAnimationUserTag> users_;
  // One transform of bone 0 per key, made on first use.
  RigidTransform* rootCache_ = nullptr;
  uint32_t rootCacheBytes_ = 0;
  uint16_t rootCacheCount_ = 0;
};

}  // namespace qv
