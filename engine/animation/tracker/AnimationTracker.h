// AnimationTracker: the playing state of one animation on one model instance.
//
// What it is for
// - Which animation of the instance's animation set it plays (the qualified id in the key cursor,
//   plus the handle the game module named it by and the set handle), where it stands (whole
//   milliseconds since the first key, and a KeyCursor blending two keys), how fast (rate) and how
//   strongly (weight) it plays, whether it loops, and its cross-fade from the animation before.
// - It holds no animation data: it finds its QualifiedAnimation (and through it the AnimationInfo
//   with the key array) in the animation engine's id table and caches the record in a link that
//   sits in the record's user ring, so destroying the record clears the cache. An id that no
//   longer resolves (its set went away) makes every moving operation a no-op and every sampling
//   operation fail. Animations without keys count as unresolved.
// - Keys: the low 24 bits of a key word are its time, the high byte its key string (255 none).
//   Key strings are reported to an AnimationKeyListener as the time moves past their keys.
//
// Saved state (Save / Load; world saves and replication): 43 bytes, little-endian, field by
// field: flags u8, transition time u16 (0xffff none), rate f32, time u32, weight f32, bone mask
// i32, blend fraction f32, previous animation id u32, previous key u32, animation id u32, next
// key u32, time remainder f32. Handles, tracker id, root bone and root transform are not saved.
// A loaded state is outside input: the locked flag is cleared, non-finite or negative numbers
// take their defaults, the fraction is kept in [0, 1], and the key indexes and the bone mask are
// brought inside the resolved animations (again whenever a resolved record changes). Without a
// running cross-fade the previous animation is the current one.
//
// Bounded work: Update clamps its scaled milliseconds below 2^32 before converting them, and an
// advance that wraps a looping animation more than kMaxStepwiseWraps times counts the remaining
// whole laps arithmetically (same time, cursor and wrap count as lap by lap) and reports no more
// key strings, so no rate or clip length can stall it.
//
// Who calls it, on which thread: the world and model update on the main thread; pose jobs read
// the layer fields (inline accessors below) at submission.
//
// Sampling (SampleRoot, GetRootMotion, SamplePose, SampleNode) decodes keys through
// SampleNodeAtKey (engine/animation/engine/KeyLocation.h: one node of an animation at a key,
// towards the next key by the fraction) and QualifiedAnimation::SampleRootCached (bone 0 from the
// record's cache of one transform per key), and runs immediate pose jobs through the engine's
// selected job engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/animation/engine/QualifiedAnimation.h"
#include "engine/animation/tracker/AnimationKeyListener.h"
#include "engine/animation/tracker/KeyCursor.h"
#include "engine/core/math/Transform.h"
#include "engine/core/memory/IntrusiveRing.h"
#include "engine/core/stream/Stream.h"

namespace qv {

struct AnimationInfo;
struct AnimationTrackerListTag;

class AnimationTracker : public ListNode<AnimationTrackerListTag> {
 public:
  // Flags.
  static constexpr uint8_t kPlaying = 0x01;
  static constexpr uint8_t kLooping = 0x02;
  // Set by the side that owns the tracker when it is finished with it; its instance deletes it
  // (unless it is local-only) in its next expiry pass.
  static constexpr uint8_t kExpired = 0x04;
  static constexpr uint8_t kRootMovement = 0x08;
  static constexpr uint8_t kStartedWithoutFade = 0x10;
  static constexpr uint8_t kLocked = 0x20;
  // The tracker belongs to this machine alone: replication neither sends nor expires it.
  static constexpr uint8_t kLocalOnly = 0x40;
  static constexpr uint8_t kRootMovementTaken = 0x80;

  static constexpr uint16_t kNoTransition = 0xffff;
  static constexpr uint8_t kBaseTrackerId = 255;
  static constexpr int32_t kNoBoneMask = -1;
  static constexpr size_t kStateBytes = 43;
  // Wraps one advance takes key by key before it counts whole laps.
  static constexpr uint32_t kMaxStepwiseWraps = 64;
  // Nodes a pose buffer holds.
  static constexpr uint32_t kMaxPoseNodes = 256;

  AnimationTracker();
  AnimationTracker(uint32_t setHandle, uint32_t animationHandle);
  ~AnimationTracker();
  AnimationTracker(const AnimationTracker&) = delete;
  AnimationTracker& operator=(const AnimationTracker&) = delete;

  // ---- Binding ----
  // Rate and weight 1, no cross-fade, time 0, no mask; looping, and playing when id is not 0;
  // both cursor pairs on key 0 of id.
  void Init(uint32_t animationId);
  // Init with the id the set maps the handle to (0 when the set or the handle is unknown).
  void InitFromSet(uint32_t setHandle, uint32_t animationHandle);
  // Init with the set's "World_Physics" animation, else its "Base" one.
  void InitWorldPhysics(uint32_t setHandle);
  // Flags (root movement cleared, started-without-fade set, the locked bit not taken over),
  // transition time, rate, weight, cursor, time, animation handle, root bone and set handle.
  void CopyFrom(const AnimationTracker& other);
  void SetPlaying(bool on) { SetFlag(kPlaying, on); }
  void SetLooping(bool on) { SetFlag(kLooping, on); }
  void SetRootMovement(bool on) { SetFlag(kRootMovement, on); }
  void SetRootMovementTaken(bool on) { SetFlag(kRootMovementTaken, on); }
  void SetExpired(bool on) { SetFlag(kExpired, on); }
  void SetLocalOnly(bool on) { SetFlag(kLocalOnly, on); }

  // ---- Resolution ----
  QualifiedAnimation* ResolveAnimation();
  QualifiedAnimation* ResolvePreviousAnimation();
  bool IsResolved() { return ResolveAnimation() != nullptr; }
  const AnimationInfo* GetAnimationInfo();
  // Unresolved or stopped: true; looping: false; one key: true; else past the last key.
  bool IsDone();

  // ---- Moving (no-ops while locked) ----
  // Rewind, SetKey, ToFirstKey, ToLastKey and SetTime make the previous pair the current
  // animation's, and so end a running cross-fade.
  // False for id 0. Starts the id at time 0, cross-fading from the current pose when asked and both
  // the id and the animation played so far resolve; else it starts without a fade (flag
  // kStartedWithoutFade).
  bool BeginAnimation(uint32_t animationId, bool crossFade);
  // BeginAnimation with the id the tracker's set maps the handle to; false without a set.
  bool SetAnimation(uint32_t animationHandle, bool crossFade);
  void Rewind();
  // Back to time 0 (keeping the previous key when asked and resolved), then Advance(ms).
  void Reset(uint32_t milliseconds, bool keepPreviousKey);
  void SetKey(uint32_t key);
  void ToFirstKey() { SetKey(0); }
  void ToLastKey();
  // Moves to t (clamped to the last key time) without reporting key strings.
  void SetTime(uint32_t milliseconds);
  // Moves to t (beyond the end: last key time + 1), reporting the key strings passed, backwards
  // too.
  void SeekTo(uint32_t milliseconds, AnimationKeyListener* listener);
  void Advance(uint32_t milliseconds, AnimationKeyListener* listener);
  // Advances a playing tracker by elapsed × rate (carrying the fraction of a millisecond); true
  // when the cursor changed (and always at rate 0).
  bool Update(uint32_t elapsedMilliseconds, AnimationKeyListener* listener);

  // ---- Sampling ----
  // The node of the current animation between the cursor's previous key and the next by the
  // fraction (bone 0 from the root cache when "Anim.UseRootCache" is on). While a cross-fade runs
  // the current animation stands at its first key: the cursor's previous key and fraction then
  // belong to the fade and name a key of the animation before. False (out untouched) when
  // unresolved, when the data is not loaded or when the node is not a bone.
  bool SampleRoot(RigidTransform& out, int32_t node);
  // The node's movement over the last update, from previousRoot (from the first key when a
  // cross-fade ran as the update began) to where the animation now stands; while a cross-fade
  // still runs, the new animation stands at its first key. Identity and false when unresolved.
  bool GetRootMotion(RigidTransform& out, int32_t node, const RigidTransform& previousRoot);
  // pose: kMaxPoseNodes entries.
  bool SamplePose(RigidTransform* pose, bool includeRoot);
  bool SampleNode(uint32_t node, RigidTransform& out, bool includeRoot);

  // ---- Saved state ----
  // False when the stream failed.
  bool Save(IStreamOut& stream) const;
  // False when the stream failed; the tracker is then unchanged.
  bool Load(IStreamIn& stream);

  // ---- Fields ----
  const KeyCursor& Cursor() const { return cursor_; }
  uint8_t Flags() const { return flags_; }
  bool IsPlaying() const { return (flags_ & kPlaying) != 0; }
  bool IsLooping() const { return (flags_ & kLooping) != 0; }
  bool IsLocked() const { return (flags_ & kLocked) != 0; }
  uint32_t Time() const { return time_; }
  float Remainder() const { return remainder_; }
  uint32_t WrapCount() const { return wrapCount_; }
  uint16_t TransitionTime() const { return transitionTime_; }
  bool TransitionAtUpdate() const { return transitionAtUpdate_ != 0; }
  uint32_t AnimationHandle() const { return animationHandle_; }
  uint32_t SetHandle() const { return setHandle_; }
  uint8_t TrackerId() const { return trackerId_; }
  void SetTrackerId(uint8_t id) { trackerId_ = id; }
  float Rate() const { return rate_; }
  // A non-finite rate is ignored; a negative one plays as 0.
  void SetRate(float rate);
  float Weight() const { return weight_; }
  // A non-finite weight is ignored.
  void SetWeight(float weight);
  int32_t BoneMask() const { return boneMask_; }
  void SetBoneMask(int32_t index) { boneMask_ = index < kNoBoneMask ? kNoBoneMask : index; }
  int32_t RootBone() const { return rootBone_; }
  void SetRootBone(int32_t node) { rootBone_ = node; }
  // What a pose layer carries as its root value: the root bone with root movement on, else -1.
  int32_t RootValue() const { return (flags_ & kRootMovement) != 0 ? rootBone_ : -1; }
  // The root bone's transform as it was before the last update.
  const RigidTransform& RootTransform() const { return rootTransform_; }

 private:
  void SetFlag(uint8_t flag, bool on) { flags_ = on ? (flags_ | flag) : (flags_ & ~flag); }
  QualifiedAnimation* Resolve(QualifiedAnimationLink& link, uint32_t id, bool current);
  // Brings the cursor key index (and, for the current animation, the bone mask) inside a record.
  void FitToAnimation(const QualifiedAnimation& record, bool current);
  void FitLoadedState();
  void RefitCursor();
  // The previous key's time, read from the previous animation's keys (0 when it is unknown).
  uint32_t PreviousKeyTime();
  // Ends a running cross-fade: the new animation from key 0 at time 0.
  void EndTransition();
  // Reports the key string of key k (locked during the call). False when the call left the
  // animation unresolved or changed it, so the caller must stop.
  bool ReportKeyString(AnimationKeyListener& listener, const QualifiedAnimation* record, uint32_t key);
  bool SampleNodeAt(const QualifiedAnimation& record, const uint8_t* keyData, uint32_t keyDataSize, int32_t node,
                    uint32_t key, float fraction, RigidTransform& out);

  // Fields in their documented order.
  uintptr_t ownerWord_;  // the tracker's own address; kept for the owner, unused here
  RigidTransform rootTransform_;
  int32_t rootBone_ = 0;
  uint8_t transitionAtUpdate_ = 0;
  uint32_t wrapCount_ = 0;
  uint32_t time_ = 0;
  KeyCursor cursor_;
  uint32_t animationHandle_ = 0;
  uint32_t setHandle_ = 0;
  float rate_ = 1.0f;
  float weight_ = 1.0f;
  int32_t boneMask_ = kNoBoneMask;
  uint8_t trackerId_ = kBaseTrackerId;
  uint8_t flags_ = 0;
  uint16_t transitionTime_ = 0;
  float remainder_ = 0.0f;
  QualifiedAnimationLink current_;
  QualifiedAnimationLink previous_;
};

}  // namespace qv
