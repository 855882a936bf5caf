// Sampling a tracker: its root node between two keys, the root movement of its last update, and
// its whole pose or one node through an immediate pose job.
#include <cmath>

#include "engine/animation/data/AnimationInfo.h"
#include "engine/animation/engine/AnimationConsoleVars.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/engine/KeyLocation.h"
#include "engine/animation/skeleton/Skeleton.h"
#include "engine/animation/tracker/AnimationTracker.h"

namespace qv {

namespace {

// Compositions a root movement walks one by one before it raises the lap by squaring.
constexpr uint32_t kStepwiseLapCompositions = 64;

// The placement that carries a onto b.
RigidTransform Relative(const RigidTransform& a, const RigidTransform& b) {
  const Quaternion inverse = a.rotation.Conjugate();
  return RigidTransform(inverse.RotateVector(b.position - a.position), Quaternion::Multiply(inverse, b.rotation));
}

// a then b inside it, with the rotation brought back to unit length. Squaring doubles a rotation's
// error in length (|q q| = |q|^2), so without this some twenty squarings of float rounding leave
// a rotation that also scales what it turns.
RigidTransform ComposeUnit(const RigidTransform& a, const RigidTransform& b) {
  RigidTransform out = RigidTransform::Compose(a, b);
  Quaternion& q = out.rotation;
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (length > 0.0f && std::isfinite(length)) {
    q = {q.x / length, q.y / length, q.z / length, q.w / length};
  } else {
    q = Quaternion();
  }
  return out;
}

// out followed by count laps, each inside the frame the one before it ends in: count compositions
// in turn, or by squaring for many (powers of one lap commute).
RigidTransform ComposeLaps(const RigidTransform& lap, uint32_t count, RigidTransform out) {
  if (count <= kStepwiseLapCompositions) {
    for (uint32_t i = 0; i < count; ++i) out = ComposeUnit(out, lap);
    return out;
  }
  RigidTransform power = lap;
  RigidTransform total;
  for (uint32_t rest = count; rest != 0; rest >>= 1) {
    if ((rest & 1) != 0) total = ComposeUnit(power, total);
    power = ComposeUnit(power, power);
  }
  return ComposeUnit(out, total);
}

// Holds an animation's key data locked for a scope.
class KeyDataLock {
 public:
  explicit KeyDataLock(const QualifiedAnimation& record) : record_(record), data_(record.LockKeyData(&size_)) {}
  ~KeyDataLock() {
    if (data_ != nullptr) record_.UnlockKeyData();
  }
  KeyDataLock(const KeyDataLock&) = delete;
  KeyDataLock& operator=(const KeyDataLock&) = delete;
  const uint8_t* Data() const { return data_; }
  uint32_t Size() const { return size_; }

 private:
  const QualifiedAnimation& record_;
  uint32_t size_ = 0;
  const uint8_t* data_;
};

}  // namespace

// One node decoded from the key data. The caller's lock keeps the data loaded; the decoder takes
// its own lock of it as well.
bool AnimationTracker::SampleNodeAt(const QualifiedAnimation& record, const uint8_t* /*keyData*/,
                                    uint32_t /*keyDataSize*/, int32_t node, uint32_t key, float fraction,
                                    RigidTransform& out) {
  if (node < 0 || record.Info() == nullptr) return false;
  return SampleNodeAtKey(*record.Info(), out, static_cast<uint32_t>(node), key, record, fraction);
}

bool AnimationTracker::SampleRoot(RigidTransform& out, int32_t node) {
  QualifiedAnimation* record = ResolveAnimation();
  if (record == nullptr || node < 0) return false;
  // A running cross-fade's previous key indexes the animation before, whose key count may be
  // larger; the current animation has not started yet and stands at its first key.
  const bool fading = transitionTime_ != kNoTransition;
  const uint32_t key = fading ? 0 : cursor_.previousKey;
  const float fraction = fading ? 0.0f : cursor_.fraction;
  if (node == 0 && UseRootCache()) return record->SampleRootCached(key, key + 1, fraction, out);
  const KeyDataLock lock(*record);
  if (lock.Data() == nullptr) return false;
  RigidTransform sample;
  if (!SampleNodeAt(*record, lock.Data(), lock.Size(), node, key, fraction, sample)) return false;
  out = sample;
  return true;
}

bool AnimationTracker::GetRootMotion(RigidTransform& out, int32_t node, const RigidTransform& previousRoot) {
  out = RigidTransform();
  const QualifiedAnimation* record = ResolveAnimation();
  if (record == nullptr || node < 0) return false;
  const KeyDataLock lock(*record);
  if (lock.Data() == nullptr) return false;
  const auto sample = [&](uint32_t key, float fraction, RigidTransform& at) {
    return SampleNodeAt(*record, lock.Data(), lock.Size(), node, key, fraction, at);
  };
  // After a cross-fade the new animation started from its first key, not from the old root.
  RigidTransform start = previousRoot;
  if (transitionAtUpdate_ != 0 && !sample(0, 0.0f, start)) return false;
  // While a cross-fade runs the new animation stands at its first key (its time starts when the
  // fade ends); the cursor's previous key and fraction then belong to the fade, not to it.
  const bool fading = transitionTime_ != kNoTransition;
  RigidTransform current;
  if (!sample(fading ? 0 : cursor_.previousKey, fading ? 0.0f : cursor_.fraction, current)) return false;
  if (wrapCount_ == 0) {
    out = Relative(start, current);
    return true;
  }
  RigidTransform first, end;
  if (!sample(0, 0.0f, first) || !sample(record->Info()->keyCount - 1, 0.0f, end)) return false;
  // Each stretch is a movement in the frame where the one before it ended, so the later stretch
  // goes inside the earlier one: the same sum as one update per stretch gives (and what a root
  // that turns while it moves needs; for a root that only translates the order makes no odds).
  RigidTransform motion = ComposeLaps(Relative(first, end), wrapCount_ - 1, Relative(start, end));
  out = RigidTransform::Compose(motion, Relative(first, current));
  return true;
}

bool AnimationTracker::SamplePose(RigidTransform* pose, bool includeRoot) {
  IAnimationEngine* engine = GetAnimationEngine();
  if (engine == nullptr || pose == nullptr) return false;
  // The job's layer list holds this tracker alone; the tracker's own list link is left alone.
  AnimationTracker* const layers[1] = {this};
  AnimationJobHandle handle;
  engine->SubmitJob(&handle, AnimationTrackerList{layers, 1}, pose, nullptr, nullptr, nullptr,
                    includeRoot ? kPoseJobImmediateWithRoot : kPoseJobImmediate, nullptr);
  return engine->WaitForJobs(handle) == kPoseJobDone;
}

bool AnimationTracker::SampleNode(uint32_t node, RigidTransform& out, bool includeRoot) {
  if (node >= kMaxPoseNodes) return false;
  RigidTransform pose[kMaxPoseNodes];  // identity, entry 0 included
  const QualifiedAnimation* record = ResolveAnimation();
  const AnimationSet* set = record != nullptr ? record->UsingSet() : nullptr;
  const Skeleton* skeleton = set != nullptr ? set->GetSkeleton() : nullptr;
  if (skeleton == nullptr || !SamplePose(pose, includeRoot)) {
    out = RigidTransform();
    return false;
  }
  const uint32_t boneCount = skeleton->BoneCount();
  if (node < boneCount) {
    out = pose[node];
    return true;
  }
  const uint32_t socket = node - boneCount;
  if (socket >= skeleton->SocketCount() || skeleton->Sockets()[socket].parentBone >= boneCount) {
    out = RigidTransform();
    return false;
  }
  const SocketRecord& socketRecord = skeleton->Sockets()[socket];
  const ScaledTransform placed = ScaledTransform::MultiplyRigid(pose[socketRecord.parentBone], socketRecord.transform);
  out = RigidTransform(placed.position, placed.rotation);
  return true;
}

}  // namespace qv
