// Physics states, root motion, the owner's moved notification, and starting, stopping and
// freezing the animation of an instance's bodies.
#include "engine/animation/skeleton/Skeleton.h"
#include "engine/core/console/ConsoleVars.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/interface/ZTModelAccess.h"
#include "engine/model/interface/ZTModelClient.h"
#include "engine/model/physics/ModelPhysics.h"
#include "engine/world/side/SideServices.h"

namespace qv {

using model_access::AsInstance;
using model_access::ModelReach;
using model_access::NotifyChange;
using model_access::ReachModel;
using model_access::ReachSkeleton;

// The index goes to -1 before the checks and changes only once the name is found, so a refused or
// failed call leaves no old value behind. The search writes to a local for the same reason.
EngineModelResult CZTModelClient::FindPhysicsState(CEngineObject* object, const char* name, int32_t* index) {
  if (index != nullptr) *index = -1;
  const ModelReach reach = ReachModel(object, name != nullptr && index != nullptr);
  if (reach.Refused()) return reach.refusal;
  int32_t found = -1;
  if (reach.file->FindPhysicsState(name, &found) == nullptr) return kModelNotFound;
  *index = found;
  return kModelOk;
}

// Takes -1 for no state, otherwise 0 up to the count less one: with three states, 2 passes and 3
// answers kModelNotFound. The count is widened to a signed type, since -1 against an unsigned
// 32-bit one would compare as 4294967295 and be refused. Setting the index the instance already
// has still notifies.
EngineModelResult CZTModelClient::SetPhysicsState(CEngineObject* object, int32_t index) {
  const ModelReach reach = ReachModel(object);
  if (reach.Refused()) return reach.refusal;
  CModelInstance* instance = reach.instance;
  // The physics indexes its state table with it: -1 (no state) or one of the model's states.
  if (index < -1 || index >= static_cast<int64_t>(reach.file->PhysicsStateCount())) return kModelNotFound;
  instance->SetPhysicsState(index);
  NotifyChange(*instance, kChangeTrackers);
  return kModelOk;
}

EngineModelResult CZTModelClient::GetPhysicsState(CEngineObject* object, int32_t* index) {
  if (index != nullptr) *index = -1;
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || index == nullptr) return kModelInvalid;
  *index = instance->GetPhysicsState();
  return kModelOk;
}

// The handle is the root bone's name hash, not its index, so the call needs the file for the bone
// and the skeleton for the hash.
EngineModelResult CZTModelClient::GetPhysicsRootNode(CEngineObject* object, uint32_t* handle) {
  if (handle != nullptr) *handle = kModelNoHandle;
  const ModelReach reach = ReachSkeleton(object, handle != nullptr);
  if (reach.Refused()) return reach.refusal;
  *handle = reach.skeleton->GetBoneHash(reach.file->PhysicsRootBone());
  return kModelOk;
}

EngineModelResult CZTModelClient::NotifyOwner(CEngineObject* object) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr) return kModelInvalid;
  // An instance without an owner has nobody to tell, which still counts as success.
  if (ISideServices* owner = instance->GetOwner()) owner->UpdateAttachments(instance);
  return kModelOk;
}

EngineModelResult CZTModelClient::GetRootMotion(CEngineObject* object, RigidTransform* out) {
  if (out != nullptr) *out = RigidTransform();
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr || out == nullptr) return kModelInvalid;
  *out = instance->GetRootMotion();
  return kModelOk;
}

EngineModelResult CZTModelClient::ResetRootMotion(CEngineObject* object) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr) return kModelInvalid;
  instance->ResetRootMotion();
  return kModelOk;
}

EngineModelResult CZTModelClient::StartAnimating(CEngineObject* object, uint32_t ms) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr) return kModelInvalid;
  // The flag makes a repeated call return here, so its ms is not applied and the bodies are not
  // teleported again.
  if (instance->PoseDrivenBodies()) return kModelOk;
  instance->SetPoseDrivenBodies(true);
  instance->TeleportBodies();
  // A zero ms stops after the teleport. Otherwise the instance is updated first, so that
  // DriveBodies works from the updated instance over the same span.
  if (ms != 0) {
    instance->Update(ms);
    instance->DriveBodies(ms);
  }
  return kModelOk;
}

EngineModelResult CZTModelClient::ClearStarted(CEngineObject* object) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr) return kModelInvalid;
  // While the console variable is on, the flag stays as it is although the answer is still
  // kModelOk, and a later StartAnimating may then return early.
  if (!UpdateCharacterRigidBodyVar().Get()) instance->SetPoseDrivenBodies(false);
  return kModelOk;
}

EngineModelResult CZTModelClient::SetAnimationFrozen(CEngineObject* object, bool frozen) {
  CModelInstance* instance = AsInstance(object);
  if (instance == nullptr) return kModelInvalid;
  instance->SetAnimating(!frozen);
  return kModelOk;
}

}  // namespace qv
