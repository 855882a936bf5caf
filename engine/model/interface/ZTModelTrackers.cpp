// Tracker operations and bone masks.
#include <cmath>

#include "engine/animation/data/AnimationInfo.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/core/string/NameHash.h"
#include "engine/model/interface/ModelKeyStrings.h"
#include "engine/model/interface/ModelObjectDims.h"
#include "engine/model/interface/ZTModelAccess.h"
#include "engine/model/interface/ZTModelClient.h"

namespace qv {

using model_access::AsInstance;
using model_access::ModelReach;
using model_access::NotifyChange;
using model_access::ReachModel;
using model_access::SetOf;

namespace {

// The built-in tracker's id. AddTracker, RemoveTracker and the two weight calls refuse it, while
// the other calls do not single it out.
constexpr uint8_t kBuiltIn = AnimationTracker::kBaseTrackerId;
// Weight changes smaller than this are no change.
constexpr float kWeightEpsilon = 1e-11f;

EngineModelResult YesNo(bool yes) { return yes ? kModelYes : kModelNo; }

// The tracker's instance and the tracker, or the answer when either is missing (60).
struct TrackerRef {
  CModelInstance* instance = nullptr;
  AnimationTracker* tracker = nullptr;
};
// Keeps the two failures apart: with no instance both pointers are null, with an unknown id only
// the tracker is. A non-null tracker therefore means a non-null instance, which callers rely on
// when they dereference the instance after testing only the tracker.
TrackerRef FindTrackerRef(CEngineObject* object, uint8_t id) {
  TrackerRef ref;
  ref.instance = AsInstance(object);
  if (ref.instance != nullptr) ref.tracker = ref.instance->FindTracker(id);
  return ref;
}

// A tracker changed: the pose is stale and the owner learns of it.
void TrackerChanged(CModelInstance& instance) {
  instance.Invalidate();
  NotifyChange(instance, kChangeTrackers);
}

// What a tracker change touches: how it plays on (the owner learns of it), or also where it stands
// (the pose goes stale as well).
enum class TrackerChange { kPlayback, kPose };

// Makes the change to the tracker of the id; 60 without one.
template <typename Change>
EngineModelResult ChangeTracker(CEngineObject* object, uint8_t id, TrackerChange touches, Change change) {
  const TrackerRef ref = FindTrackerRef(object, id);
  if (ref.tracker == nullptr) return kModelInvalid;
  // The change is made before the notification, so whoever is told finds the new state. Playback
  // switches and the rate do not move the tracker's time, so those changes skip the invalidation.
  change(*ref.tracker);
  if (touches == TrackerChange::kPose) {
    TrackerChanged(*ref.instance);
  } else {
    NotifyChange(*ref.instance, kChangeTrackers);
  }
  return kModelOk;
}

// A yes/no question about the tracker of the id; 60 without one.
template <typename Question>
EngineModelResult AskTracker(CEngineObject* object, uint8_t id, Question question) {
  const TrackerRef ref = FindTrackerRef(object, id);
  if (ref.tracker == nullptr) return kModelInvalid;
  // A caller gets one of three answers: kModelYes, kModelNo, or kModelInvalid when the tracker is
  // missing, so a failed lookup is not mistaken for a no.
  return YesNo(question(*ref.tracker));
}

// Writes `neutral`, then what `read` takes from the tracker of the id; 60 without the tracker or
// the output.
template <typename Value, typename Read>
EngineModelResult ReadTracker(CEngineObject* object, uint8_t id, Value* out, Value neutral, Read read) {
  // Written before the checks, so a failed call still leaves a defined value. Value is deduced
  // from both out and neutral, so the two must agree in type; that is why GetTrackerTime passes 0u
  // and not 0.
  if (out != nullptr) *out = neutral;
  const TrackerRef ref = FindTrackerRef(object, id);
  if (ref.tracker == nullptr || out == nullptr) return kModelInvalid;
  *out = read(*ref.tracker);
  return kModelOk;
}

}  // namespace

bool CZTModelClient::IsTrackerDone(CEngineObject* object, uint8_t tracker) {
  const TrackerRef ref = FindTrackerRef(object, tracker);
  // A missing instance or tracker reads as not done; the bool cannot tell that from a tracker
  // still on its way.
  return ref.tracker != nullptr && ref.tracker->IsDone();
}

EngineModelResult CZTModelClient::AddTracker(CEngineObject* object, uint8_t tracker, bool notify) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr) return kModelInvalid;
  if (tracker == kBuiltIn || instance->FindTracker(tracker) != nullptr) return kModelTrackerInUse;
  // The id is tested before the limit, so an id already taken answers kModelTrackerInUse even when
  // the instance is full.
  if (instance->GetTrackerCount() >= kMaxModelTrackers) return kModelTrackerLimit;
  AnimationTracker* added = instance->AddTracker(tracker);
  if (added == nullptr) return kModelFailed;
  if (notify) {
    NotifyChange(*instance, kChangeTrackers);
  } else {
    // Skipping the notification and being local only go together: a caller of this method cannot
    // ask for one without the other.
    added->SetLocalOnly(true);
  }
  return kModelOk;
}

EngineModelResult CZTModelClient::RemoveTracker(CEngineObject* object, uint8_t tracker) {
  CModelInstance* instance = AsInstance(object);
  // The built-in tracker cannot be removed here and trying it answers kModelInvalid, whereas an id
  // that is simply absent answers kModelNotFound.
  if (instance == nullptr || tracker == kBuiltIn) return kModelInvalid;
  // Removal invalidates the pose itself.
  if (!instance->RemoveTracker(tracker)) return kModelNotFound;
  NotifyChange(*instance, kChangeTrackers);
  return kModelOk;
}

EngineModelResult CZTModelClient::GetTrackerWeight(CEngineObject* object, uint8_t tracker, float* weight) {
  if (weight != nullptr) *weight = 0.0f;
  const TrackerRef ref = FindTrackerRef(object, tracker);
  // This does not go through ReadTracker because the answers differ: an absent tracker is
  // kModelNotFound here, and the built-in id is refused outright.
  if (ref.instance == nullptr || weight == nullptr || tracker == kBuiltIn) return kModelInvalid;
  if (ref.tracker == nullptr) return kModelNotFound;
  *weight = ref.tracker->Weight();
  return kModelOk;
}

EngineModelResult CZTModelClient::SetTrackerWeight(CEngineObject* object, uint8_t tracker, float weight) {
  // The accepted range is -1 up to but not including 2, so -1 and 1.5 pass and 2 is refused. Bad
  // arguments are answered before an absent tracker, so a weight of 2 on an unknown id gives
  // kModelInvalid.
  const TrackerRef ref = FindTrackerRef(object, tracker);
  // NaN fails every comparison, so the range test alone would let it through.
  if (ref.instance == nullptr || tracker == kBuiltIn || !std::isfinite(weight) || weight < -1.0f || weight >= 2.0f)
    return kModelInvalid;
  if (ref.tracker == nullptr) return kModelNotFound;
  // A weight that is already set costs neither an invalidation nor a notification. Floats near 1
  // lie about 1e-7 apart, so there the tolerance admits only equal values; it merges different
  // ones only for weights close to zero.
  if (std::fabs(weight - ref.tracker->Weight()) < kWeightEpsilon) return kModelOk;
  ref.tracker->SetWeight(weight);
  TrackerChanged(*ref.instance);
  return kModelOk;
}

EngineModelResult CZTModelClient::CopyTracker(CEngineObject* object, uint8_t source, uint8_t target) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr) return kModelInvalid;
  AnimationTracker* from = instance->FindTracker(source);
  AnimationTracker* to = instance->FindTracker(target);
  if (from == nullptr || to == nullptr) return kModelNotFound;
  // Copying a tracker onto itself is skipped, yet the pose is still invalidated and the change
  // reported.
  if (from != to) to->CopyFrom(*from);
  TrackerChanged(*instance);
  return kModelOk;
}

EngineModelResult CZTModelClient::GetTrackerAnimation(CEngineObject* object, uint8_t tracker, uint32_t* handle) {
  return ReadTracker(object, tracker, handle, kModelNoHandle,
                     [](const AnimationTracker& t) { return t.AnimationHandle(); });
}

EngineModelResult CZTModelClient::ApplyTrackerAnimation(CModelInstance& instance, uint8_t tracker, uint32_t handle,
                                                        bool crossFade) {
  // The instance answers 0 for success. The object's dims are not updated here;
  // SetTrackerAnimation does that once this has succeeded.
  if (instance.SetTrackerAnimation(tracker, handle, crossFade) != 0) return kModelFailed;
  NotifyChange(instance, kChangeTrackers);
  return kModelOk;
}

EngineModelResult CZTModelClient::SetTrackerAnimation(CEngineObject* object, uint8_t tracker, uint32_t handle,
                                                      bool crossFade) {
  const TrackerRef ref = FindTrackerRef(object, tracker);
  // The tracker is looked up first so that an absent id answers kModelInvalid and not the
  // kModelFailed that ApplyTrackerAnimation gives when the instance refuses the animation.
  if (ref.tracker == nullptr) return kModelInvalid;
  const EngineModelResult result = ApplyTrackerAnimation(*ref.instance, tracker, handle, crossFade);
  if (result == kModelOk) UpdateModelObjectDims(ref.instance);
  return result;
}

EngineModelResult CZTModelClient::IsTrackerAnimationPending(CEngineObject* object, uint8_t tracker) {
  return AskTracker(object, tracker, [](const AnimationTracker& t) {
    return t.TransitionTime() != AnimationTracker::kNoTransition;
  });
}

EngineModelResult CZTModelClient::RestartTracker(CEngineObject* object, uint8_t tracker) {
  return ChangeTracker(object, tracker, TrackerChange::kPose, [](AnimationTracker& t) { t.Rewind(); });
}

EngineModelResult CZTModelClient::IsTrackerLooping(CEngineObject* object, uint8_t tracker) {
  return AskTracker(object, tracker, [](const AnimationTracker& t) { return t.IsLooping(); });
}

EngineModelResult CZTModelClient::SetTrackerLooping(CEngineObject* object, uint8_t tracker, bool on) {
  return ChangeTracker(object, tracker, TrackerChange::kPlayback,
                       [on](AnimationTracker& t) { t.SetLooping(on); });
}

EngineModelResult CZTModelClient::IsTrackerPlaying(CEngineObject* object, uint8_t tracker) {
  return AskTracker(object, tracker, [](const AnimationTracker& t) { return t.IsPlaying(); });
}

EngineModelResult CZTModelClient::SetTrackerPlaying(CEngineObject* object, uint8_t tracker, bool on) {
  return ChangeTracker(object, tracker, TrackerChange::kPlayback,
                       [on](AnimationTracker& t) { t.SetPlaying(on); });
}

EngineModelResult CZTModelClient::GetTrackerRootTransform(CEngineObject* object, uint8_t tracker,
                                                          RigidTransform* out) {
  if (out != nullptr) *out = RigidTransform();
  const TrackerRef ref = FindTrackerRef(object, tracker);
  if (ref.tracker == nullptr || out == nullptr) return kModelInvalid;
  // An unresolved tracker answers kModelNoData without being sampled. The sample goes into a
  // local, so a failure leaves the caller with the default transform and not a partly written one.
  if (!ref.tracker->IsResolved()) return kModelNoData;
  RigidTransform root;
  if (!ref.tracker->SampleRoot(root, ref.tracker->RootBone())) return kModelFailed;
  *out = root;
  return kModelOk;
}

EngineModelResult CZTModelClient::GetTrackerKeyEndTime(CEngineObject* object, uint8_t tracker, uint32_t* ms) {
  if (ms != nullptr) *ms = 0;
  const TrackerRef ref = FindTrackerRef(object, tracker);
  if (ref.tracker == nullptr || ms == nullptr) return kModelInvalid;
  const AnimationInfo* info = ref.tracker->GetAnimationInfo();
  // The end time is that of the last key in the array, so five keys give keys[4]. The count is
  // tested first because zero would index before the array.
  if (info == nullptr || info->keys == nullptr || info->keyCount == 0) return kModelNoData;
  *ms = KeyTime(info->keys[info->keyCount - 1]);
  return kModelOk;
}

EngineModelResult CZTModelClient::GetTrackerTime(CEngineObject* object, uint8_t tracker, uint32_t* ms) {
  return ReadTracker(object, tracker, ms, 0u, [](const AnimationTracker& t) { return t.Time(); });
}

EngineModelResult CZTModelClient::SetTrackerTime(CEngineObject* object, uint8_t tracker, uint32_t ms) {
  return ChangeTracker(object, tracker, TrackerChange::kPose, [ms](AnimationTracker& t) { t.SetTime(ms); });
}

// Unlike SetTrackerTime, this hands the instance ForwardModelKeyString along with the new time. A
// false answer from the instance becomes kModelInvalid, the same as a missing instance.
EngineModelResult CZTModelClient::SeekTracker(CEngineObject* object, uint8_t tracker, uint32_t ms) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr) return kModelInvalid;
  // The instance invalidates and reports the change (32) itself.
  return instance->SeekTracker(ms, tracker, &ForwardModelKeyString) ? kModelOk : kModelInvalid;
}

EngineModelResult CZTModelClient::SetTrackerRate(CEngineObject* object, uint8_t tracker, float rate) {
  if (!std::isfinite(rate)) return kModelInvalid;
  // Stored as given (a negative rate as 0); however large, the tracker's update bounds the scaled
  // time before it becomes whole milliseconds.
  return ChangeTracker(object, tracker, TrackerChange::kPlayback,
                       [rate](AnimationTracker& t) { t.SetRate(rate); });
}

EngineModelResult CZTModelClient::GetTrackerRate(CEngineObject* object, uint8_t tracker, float* rate) {
  return ReadTracker(object, tracker, rate, 0.0f, [](const AnimationTracker& t) { return t.Rate(); });
}

EngineModelResult CZTModelClient::GetMaskCount(CEngineObject* object, uint32_t* count) {
  if (count != nullptr) *count = 0;
  const ModelReach reach = ReachModel(object, count != nullptr);
  if (reach.Refused()) return reach.refusal;
  *count = reach.instance->GetBoneMaskCount();
  return kModelOk;
}

EngineModelResult CZTModelClient::FindMask(CEngineObject* object, const char* name, uint32_t* handle) {
  if (handle != nullptr) *handle = kModelNoHandle;
  const ModelReach reach = ReachModel(object, name != nullptr && handle != nullptr);
  if (reach.Refused()) return reach.refusal;
  // The handle is the hash of the name, which is the form SetTrackerMask takes; it is given out
  // only when the instance has a mask of that hash.
  const uint32_t hash = ComputeNameHash(name);
  if (reach.instance->FindBoneMask(hash) == nullptr) return kModelNotFound;
  *handle = hash;
  return kModelOk;
}

EngineModelResult CZTModelClient::GetTrackerMask(CEngineObject* object, uint8_t tracker, uint32_t* handle) {
  if (handle != nullptr) *handle = kModelNoHandle;
  const TrackerRef ref = FindTrackerRef(object, tracker);
  if (ref.tracker == nullptr || handle == nullptr) return kModelInvalid;
  const int32_t index = ref.tracker->BoneMask();
  // A tracker without a mask, or an instance without a set, is still kModelOk with kModelNoHandle.
  // The hash comes back in 64 bits so that a negative value can mean none: 4294967280 stays
  // positive there, while in 32 signed bits it would read as -16.
  const AnimationSet* set = SetOf(*ref.instance);
  if (index != AnimationTracker::kNoBoneMask && set != nullptr) {
    const int64_t hash = set->GetMaskHash(index);
    if (hash >= 0) *handle = static_cast<uint32_t>(hash);
  }
  return kModelOk;
}

EngineModelResult CZTModelClient::SetTrackerMask(CEngineObject* object, uint8_t tracker, uint32_t handle) {
  const TrackerRef ref = FindTrackerRef(object, tracker);
  if (ref.tracker == nullptr) return kModelInvalid;
  int32_t index = AnimationTracker::kNoBoneMask;
  // kModelNoHandle clears the mask without needing an animation set. For another handle the index
  // is resolved before the tracker is touched, so an unknown mask answers kModelFailed and leaves
  // the old one in place.
  if (handle != kModelNoHandle) {
    const AnimationSet* set = SetOf(*ref.instance);
    if (set == nullptr || !set->GetMaskIndex(handle, &index)) return kModelFailed;
  }
  ref.tracker->SetBoneMask(index);
  TrackerChanged(*ref.instance);
  return kModelOk;
}

EngineModelResult CZTModelClient::SetMainTracker(CEngineObject* object, uint8_t tracker) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr) return kModelInvalid;
  // An absent id would only take root movement from every tracker.
  if (instance->FindTracker(tracker) == nullptr) return kModelNotFound;
  // No invalidation or notification is issued from here, unlike in the mask and weight changes
  // above.
  instance->SetMainTracker(tracker);
  return kModelOk;
}

}  // namespace qv
