// Animation queries, sampling through temporary trackers, and key lookups.
#include <cmath>
#include <cstdint>

#include "engine/animation/data/AnimationInfo.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "engine/model/interface/ZTModelAccess.h"
#include "engine/model/interface/ZTModelClient.h"

namespace qv {

using model_access::AsInstance;
using model_access::CarryToNode;
using model_access::ModelReach;
using model_access::NodeKind;
using model_access::ReachModel;
using model_access::SetOf;

namespace {

// Where a temporary tracker stands before it samples.
enum class Position { kKey, kTime, kLastKey };

// Builds a tracker on the stack, moves it to the wanted position and samples one node, so no
// tracker of a model instance is moved. The meaning of value follows position: a key index for
// kKey, milliseconds for kTime, and unused for kLastKey. node is a node index, not a handle.
bool SampleOne(uint32_t set, uint32_t animation, uint32_t node, Position position, uint32_t value,
               RigidTransform& out, bool includeRoot) {
  AnimationTracker tracker(set, animation);
  switch (position) {
    case Position::kKey:
      tracker.SetKey(value);
      break;
    case Position::kTime:
      tracker.SetTime(value);
      break;
    case Position::kLastKey:
      tracker.ToLastKey();
      break;
  }
  if (tracker.SampleNode(node, out, includeRoot)) return true;
  // Whatever a failed sample left in out is replaced, so false comes with a default transform.
  out = RigidTransform();
  return false;
}

// The key string of key k of the animation, bounded by the table the animation's keys index.
const char* KeyStringOf(const AnimationInfo& info, uint32_t k) {
  // Both callers have checked that keys is not null and that k is below keyCount, so neither is
  // tested here.
  if (!KeyHasString(info.keys[k]) || info.keyStrings == nullptr) return nullptr;
  const uint32_t index = KeyStringIndex(info.keys[k]);
  // With keyStringCount 4, indices 0 to 3 are read and 4 gives null instead of reading past the
  // table.
  return index < info.keyStringCount ? info.keyStrings[index] : nullptr;
}

}  // namespace

// ---- Frame ----

EngineModelResult CZTModelClient::Update(CEngineObject* object, float seconds) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr) return kModelInvalid;
  // Whole milliseconds; anything that does not convert to a u32 count of at least 1 (negative,
  // NaN, infinite, 2^32 ms and more, under a millisecond) is no time at all.
  const float ms = seconds * 1000.0f;
  // The tests are negated because comparisons with NaN are false, so !(ms >= 1.0f) catches it. The
  // upper bound keeps the cast below defined, since converting a float outside the uint32_t range
  // is undefined behaviour; 4294967296.0f is 2^32, which a float holds exactly.
  if (!(ms >= 1.0f) || !(ms < 4294967296.0f)) return kModelOk;
  // The cast drops the fraction: 0.0625 s gives 62.5, and the instance is advanced by 62 ms.
  instance->Update(static_cast<uint32_t>(ms));
  return kModelOk;
}

// ---- Animation queries ----

EngineModelResult CZTModelClient::GetAnimationCount(CEngineObject* object, uint32_t* count) {
  // The output is cleared before any check, so a refused call leaves 0 rather than the caller's
  // old value. A null pointer is passed on as argumentsGiven false, which makes ReachModel refuse,
  // so the later write needs no test of its own.
  if (count != nullptr) *count = 0;
  const ModelReach reach = ReachModel(object, count != nullptr);
  if (reach.Refused()) return reach.refusal;
  *count = reach.instance->GetAnimationCount();
  return kModelOk;
}

EngineModelResult CZTModelClient::GetAnimation(CEngineObject* object, uint32_t index, uint32_t* handle) {
  if (handle != nullptr) *handle = kModelNoHandle;
  const ModelReach reach = ReachModel(object, handle != nullptr);
  if (reach.Refused()) return reach.refusal;
  CModelInstance* instance = reach.instance;
  // Valid indices end at count - 1: with 3 animations, index 3 is answered with kModelNotFound and
  // the handle stays kModelNoHandle.
  if (index >= instance->GetAnimationCount()) return kModelNotFound;
  *handle = instance->GetAnimationHandle(index);
  return kModelOk;
}

EngineModelResult CZTModelClient::GetAnimationTransitionLength(CEngineObject* object, uint32_t handle,
                                                               uint32_t* ms) {
  if (ms != nullptr) *ms = 0;
  const ModelReach reach = ReachModel(object, ms != nullptr);
  if (reach.Refused()) return reach.refusal;
  // An unknown animation leaves the 0 written above and still ends in kModelOk, so 0 ms can mean
  // either a transition length of zero or no such animation.
  if (const AnimationInfo* info = reach.instance->GetAnimationInfo(handle)) *ms = info->transitionLength;
  return kModelOk;
}

EngineModelResult CZTModelClient::GetAnimationDims(CEngineObject* object, uint32_t handle, Vec3* out) {
  if (out != nullptr) *out = Vec3{0.0f, 0.0f, 0.0f};
  const ModelReach reach = ReachModel(object, out != nullptr);
  if (reach.Refused()) return reach.refusal;
  *out = reach.instance->GetAnimationExtents(handle);
  return kModelOk;
}

EngineModelResult CZTModelClient::GetAnimationEndTime(CEngineObject* object, uint32_t handle, uint32_t* ms) {
  if (ms != nullptr) *ms = 0;
  const ModelReach reach = ReachModel(object, ms != nullptr);
  if (reach.Refused()) return reach.refusal;
  *ms = reach.instance->GetLastKeyTime(handle);
  return kModelOk;
}

EngineModelResult CZTModelClient::GetAnimationKeyCount(CEngineObject* object, uint32_t handle, uint32_t* count) {
  if (count != nullptr) *count = 0;
  // kModelNoHandle is treated like a missing argument and gives kModelInvalid, while another
  // handle without animation info gives a count of 0 with kModelOk.
  const ModelReach reach = ReachModel(object, count != nullptr && handle != kModelNoHandle);
  if (reach.Refused()) return reach.refusal;
  if (const AnimationInfo* info = reach.instance->GetAnimationInfo(handle)) *count = info->keyCount;
  return kModelOk;
}

EngineModelResult CZTModelClient::GetAnimationId(CEngineObject* object, uint32_t handle, uint32_t* id) {
  if (id != nullptr) *id = 0;
  const ModelReach reach = ReachModel(object, id != nullptr && handle != kModelNoHandle);
  if (reach.Refused()) return reach.refusal;
  // The id comes from the animation set rather than the animation info. SetOf gives null for set
  // handle 0, without an animation engine, or when the engine returns no set, and each of these
  // ends in kModelFailed.
  const AnimationSet* set = SetOf(*reach.instance);
  if (set == nullptr) return kModelFailed;
  *id = set->GetAnimationId(handle);
  return kModelOk;
}

EngineModelResult CZTModelClient::FindAnimation(CEngineObject* object, const char* name, uint32_t* handle) {
  if (handle != nullptr) *handle = kModelNoHandle;
  const ModelReach reach = ReachModel(object, name != nullptr && handle != nullptr);
  if (reach.Refused()) return reach.refusal;
  // A handle is the hash of the name, so finding an animation means hashing and asking whether the
  // instance has information for it. An unknown name gives kModelInvalid here, where
  // GetAnimationName answers an unknown handle with kModelNotFound.
  const uint32_t hash = ComputeNameHash(name);
  if (reach.instance->GetAnimationInfo(hash) == nullptr) return kModelInvalid;
  *handle = hash;
  return kModelOk;
}

EngineModelResult CZTModelClient::GetAnimationName(CEngineObject* object, uint32_t handle, char* buffer,
                                                   uint32_t size) {
  CModelInstance* instance = AsInstance(object);
  // The size must be checked before the terminator is written below, since a buffer of size 0 has
  // no room even for that.
  if (instance == nullptr || buffer == nullptr || size == 0) return kModelInvalid;
  buffer[0] = '\0';
  if (instance->GetModelFile() == nullptr) return kModelNoData;
  const AnimationInfo* info = instance->GetAnimationInfo(handle);
  if (info == nullptr || info->name == nullptr) return kModelNotFound;
  StrCopy(buffer, info->name, size);
  return kModelOk;
}

EngineModelResult CZTModelClient::HasAnimation(CEngineObject* object, uint32_t handle) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr) return kModelInvalid;
  return instance->GetAnimationInfo(handle) != nullptr ? kModelOk : kModelNoData;
}

bool CZTModelClient::IsAnimationDelta(CEngineObject* object, uint32_t handle, bool* delta) {
  if (delta != nullptr) *delta = false;
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || delta == nullptr) return false;
  const AnimationInfo* info = instance->GetAnimationInfo(handle);
  if (info == nullptr) return false;
  *delta = info->delta != 0;
  return true;
}

// ---- Sampling ----

EngineModelResult CZTModelClient::SampleNodeAtKey(uint32_t set, uint32_t animation, uint32_t node, uint32_t key,
                                                  RigidTransform* out, bool includeRoot) {
  if (out == nullptr) return kModelInvalid;
  return SampleOne(set, animation, node, Position::kKey, key, *out, includeRoot) ? kModelOk : kModelInvalid;
}

EngineModelResult CZTModelClient::SampleNodeAtTime(uint32_t set, uint32_t animation, uint32_t node, uint32_t ms,
                                                   RigidTransform* out, bool includeRoot) {
  if (out == nullptr) return kModelInvalid;
  return SampleOne(set, animation, node, Position::kTime, ms, *out, includeRoot) ? kModelOk : kModelInvalid;
}

EngineModelResult CZTModelClient::SampleNodeStartEnd(uint32_t set, uint32_t animation, uint32_t node,
                                                     RigidTransform* first, RigidTransform* last, bool includeRoot) {
  if (first == nullptr || last == nullptr) return kModelInvalid;
  // The && stops at the first failure, so last may not have been sampled at all. If key 0 succeeds
  // and the last key fails, first already holds a sampled transform; the resets below clear both
  // so that the caller does not see half a pair.
  if (SampleOne(set, animation, node, Position::kKey, 0, *first, includeRoot) &&
      SampleOne(set, animation, node, Position::kLastKey, 0, *last, includeRoot)) {
    return kModelOk;
  }
  *first = RigidTransform();
  *last = RigidTransform();
  return kModelInvalid;
}

EngineModelResult CZTModelClient::SampleNodeAtKeyByHandle(CEngineObject* object, uint32_t animation, uint32_t node,
                                                          uint32_t key, RigidTransform* out, bool includeRoot) {
  if (out != nullptr) *out = RigidTransform();
  // The reach goes from the model straight to the node, skipping ReachSkeleton, so a model without
  // a skeleton is answered with the kModelInvalid given here instead of kModelNoData.
  const ModelReach reach =
      CarryToNode(ReachModel(object, out != nullptr), node, NodeKind::kAnyNode, kModelInvalid);
  if (reach.Refused()) return reach.refusal;
  // SampleNodeAtKey wants an index, so the resolved one is passed instead of the handle: with 20
  // bones, the third socket goes in as node 22.
  return SampleNodeAtKey(reach.instance->GetAnimationSet(), animation, reach.NodeIndex(), key, out,
                         includeRoot);
}

EngineModelResult CZTModelClient::SampleNodeAtTimeByHandle(CEngineObject* object, uint32_t animation, uint32_t node,
                                                           uint32_t ms, RigidTransform* out, bool includeRoot) {
  if (out != nullptr) *out = RigidTransform();
  const ModelReach reach =
      CarryToNode(ReachModel(object, out != nullptr), node, NodeKind::kAnyNode, kModelInvalid);
  if (reach.Refused()) return reach.refusal;
  return SampleNodeAtTime(reach.instance->GetAnimationSet(), animation, reach.NodeIndex(), ms, out,
                          includeRoot);
}

EngineModelResult CZTModelClient::SampleNodeStartEndByHandle(CEngineObject* object, uint32_t animation,
                                                             uint32_t node, RigidTransform* first,
                                                             RigidTransform* last, bool includeRoot) {
  if (first != nullptr) *first = RigidTransform();
  if (last != nullptr) *last = RigidTransform();
  const ModelReach reach = CarryToNode(ReachModel(object, first != nullptr && last != nullptr), node,
                                       NodeKind::kBone, kModelInvalid);
  if (reach.Refused()) return reach.refusal;
  return SampleNodeStartEnd(reach.instance->GetAnimationSet(), animation, reach.NodeIndex(), first, last,
                            includeRoot);
}

EngineModelResult CZTModelClient::SampleRootAtKey(CEngineObject* object, uint32_t animation, uint32_t key,
                                                  RigidTransform* out) {
  if (out != nullptr) *out = RigidTransform();
  const ModelReach reach = ReachModel(object, out != nullptr);
  if (reach.Refused()) return reach.refusal;
  // Node 0 is sampled with includeRoot true and no handle is resolved, so the skeleton is not
  // consulted here.
  return SampleNodeAtKey(reach.instance->GetAnimationSet(), animation, 0, key, out, true);
}

EngineModelResult CZTModelClient::SampleRootAtTime(CEngineObject* object, uint32_t animation, uint32_t ms,
                                                   RigidTransform* out) {
  if (out != nullptr) *out = RigidTransform();
  const ModelReach reach = ReachModel(object, out != nullptr);
  if (reach.Refused()) return reach.refusal;
  return SampleNodeAtTime(reach.instance->GetAnimationSet(), animation, 0, ms, out, true);
}

EngineModelResult CZTModelClient::SampleRootStartEnd(CEngineObject* object, uint32_t animation,
                                                     RigidTransform* first, RigidTransform* last) {
  if (first != nullptr) *first = RigidTransform();
  if (last != nullptr) *last = RigidTransform();
  const ModelReach reach = ReachModel(object, first != nullptr && last != nullptr);
  if (reach.Refused()) return reach.refusal;
  return SampleNodeStartEnd(reach.instance->GetAnimationSet(), animation, 0, first, last, true);
}

// ---- Keys ----

bool CZTModelClient::FindNextKeyString(CEngineObject* object, uint32_t animation, uint32_t fromKey, uint32_t* key,
                                       uint32_t* ms, const char** string) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || animation == kModelNoHandle) return false;
  const AnimationInfo* info = instance->GetAnimationInfo(animation);
  if (info == nullptr || info->keys == nullptr) return false;
  // fromKey itself is examined, so a walk continues from the found key plus one. With strings only
  // on keys 2 and 5, starting at 0 finds 2, starting at 3 finds 5, and starting at 6 returns
  // false.
  for (uint32_t k = fromKey; k < info->keyCount; ++k) {
    if (!KeyHasString(info->keys[k])) continue;
    if (key != nullptr) *key = k;
    if (ms != nullptr) *ms = KeyTime(info->keys[k]);
    // KeyStringOf gives null when the string index lies outside the table, so true promises a key
    // marked as having a string, not a non-null pointer.
    if (string != nullptr) *string = KeyStringOf(*info, k);
    return true;
  }
  return false;
}

bool CZTModelClient::GetKey(CEngineObject* object, uint32_t animation, uint32_t key, uint32_t* ms,
                            const char** string) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr) return false;
  const AnimationInfo* info = instance->GetAnimationInfo(animation);
  // The tests run left to right, so keyCount is read only from an existing info, and the key array
  // below only for an index within it. An animation with no keys refuses even key 0.
  if (info == nullptr || info->keys == nullptr || key >= info->keyCount) return false;
  if (ms != nullptr) *ms = KeyTime(info->keys[key]);
  if (string != nullptr) *string = KeyStringOf(*info, key);
  return true;
}

}  // namespace qv
