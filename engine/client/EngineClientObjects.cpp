/*
 * Hands out the engine's service interfaces and turns world and object requests into calls on the
 * current client world or on helpers in the common namespace. Slots that place, turn or remove an
 * object first run CheckClientObject, which fetches the world and turns away objects the client
 * did not make; several property slots go straight to common without it. Creation, initialisation
 * and removal run inside a CClientSideScope that lasts until the world's call has returned. The
 * world is looked up anew at each call, and when there is none the usual answer is kHelperMissing
 * or a null pointer.
 */
#include "engine/animation/engineanim/EngineAnimation.h"
#include "engine/client/ClientWorld.h"
#include "engine/client/EngineClientImpl.h"
#include "engine/world/bubble/BubbleMgr.h"
#include "engine/world/common/CommonOps.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"

namespace qv {

namespace {

// The client's world for slots that need one: 60 for a null object or one the client did not
// make (the local server's objects share the process; their attachment ids are server indices),
// 73 without a client.
int32_t CheckClientObject(const CEngineObject* object, CClientWorld** world) {
  // A null object is reported before the client is looked up, and the output is then left
  // unwritten. For an object of another owner the world has already been stored, so callers must
  // go by the result and not by the pointer.
  if (object == nullptr) return kHelperNullArgument;
  *world = CurrentClientWorld();
  if (*world == nullptr) return kHelperMissing;
  return object->GetOwner() == &GetClientSideServices() ? kHelperOk : kHelperNullArgument;
}

// Lookup callback for common::GetAttachedObjects. The cast is unchecked, so the context passed
// along with it must be a CClientWorld.
CEngineObject* ClientObjectById(void* world, uint16_t id) {
  return static_cast<CClientWorld*>(world)->FindObjectById(id);
}

}  // namespace

// 2
IEnginePhysics* CEngineClientInterface::GetPhysics() { return physics_.GetInterface(); }

// 3
IResourceMgr* CEngineClientInterface::GetResourceMgr() { return resourceMgr_.GetInterface(); }

// 4
IFileStorageRequestMgr* CEngineClientInterface::GetFileStorageRequestMgr() { return storageMgr_.GetInterface(); }

// 5
IEngineTimer* CEngineClientInterface::GetTimer() { return timer_.GetInterface(); }

// 6
IEngineModel* CEngineClientInterface::GetModelInterface() { return model_.GetInterface(); }

// 7
IEngineAnimation* CEngineClientInterface::GetAnimation() { return GetEngineAnimation(); }

// 8
IVolumeBrushMgr* CEngineClientInterface::GetVolumeBrushMgr() { return volumeBrushMgr_.GetInterface(); }

// 9
IBubbleMgr* CEngineClientInterface::GetBubbleMgr() { return &GetClientBubbleMgr(); }

// 10
IFileMgr* CEngineClientInterface::GetFileMgr() { return fileMgr_.GetInterface(); }

// 11
IResourceBundleMgr* CEngineClientInterface::GetResourceBundleMgr() { return bundleMgr_.GetInterface(); }

// 16
int32_t CEngineClientInterface::CreateWorld(uint32_t worldId, uint32_t spawnArgument,
                                            const RigidTransform& transform, CWorld** world) {
  // Cleared first, so a caller that passes an output reads null when the call ends early for want
  // of a client. The output itself is optional.
  if (world != nullptr) *world = nullptr;
  CClientWorld* clientWorld = CurrentClientWorld();
  if (clientWorld == nullptr) return kHelperMissing;
  // Lives until the return expression has been evaluated, so the whole creation runs within the
  // client's side.
  CClientSideScope scope;
  return clientWorld->CreateWorld(worldId, spawnArgument, transform, world);
}

// 18
CWorld* CEngineClientInterface::GetMainWorld() {
  CClientWorld* world = CurrentClientWorld();
  return world != nullptr ? world->GetMainWorld() : nullptr;
}

// 19
int32_t CEngineClientInterface::ReleaseWorld(CWorld* world) {
  if (world == nullptr) return kHelperNullArgument;
  CClientWorld* clientWorld = CurrentClientWorld();
  return clientWorld != nullptr ? clientWorld->ReleaseCreatedWorld(world) : kHelperMissing;
}

// 21
int32_t CEngineClientInterface::SetObjectActive(CEngineObject* object, bool active) {
  CClientWorld* world = nullptr;
  if (const int32_t result = CheckClientObject(object, &world); result != kHelperOk) return result;
  // The qualifier is needed: the plain name would find this method itself, whose parameters also
  // match, and the call would recurse without end. The world fetched above serves the check only.
  qv::SetObjectActive(object, active);
  return kHelperOk;
}

// 23
GameObjectClass* CEngineClientInterface::FindClass(const char* name) {
  CClientWorld* world = CurrentClientWorld();
  // A null name and a missing client both answer null, just as a failed lookup may, so callers
  // cannot tell these cases apart.
  return world != nullptr && name != nullptr ? world->GetClassTable().FindByName(name) : nullptr;
}

// 25
GameObjectClassDescriptor* CEngineClientInterface::GetObjectClassDescriptor(CEngineObject* object) {
  // No ownership check is made here; null objects and objects of the other side reach the common
  // helper as they are.
  return common::GetObjectClassDescriptor(object);
}

// 30
CEngineObject* CEngineClientInterface::FindObject(const char* name, uint32_t list) {
  CClientWorld* world = CurrentClientWorld();
  // The list number is really a two-way choice handed on as a flag: 0 gives false, 1 gives true,
  // and 2 or more is refused with null.
  if (world == nullptr || name == nullptr || list > 1) return nullptr;
  return FindUniqueObjectInList(world->GetObjectMgr(), name, list == 1);
}

// 33
int32_t CEngineClientInterface::SetObjectRotation(CEngineObject* object, const Quaternion& rotation) {
  CClientWorld* world = nullptr;
  if (const int32_t result = CheckClientObject(object, &world); result != kHelperOk) return result;
  world->SetObjectRotation(object, rotation);
  return kHelperOk;
}

// 35
int32_t CEngineClientInterface::SetObjectPosition(CEngineObject* object, const Vec3& position) {
  CClientWorld* world = nullptr;
  if (const int32_t result = CheckClientObject(object, &world); result != kHelperOk) return result;
  const Vec3& now = object->GetPosition();
  // The comparison is exact, with no tolerance: setting (1, 2, 3) on an object already at (1, 2,
  // 3) skips the world call and still answers kHelperOk, while the smallest difference in one
  // component goes through. A NaN component compares unequal, so it goes through as well.
  if (now.x != position.x || now.y != position.y || now.z != position.z)
    world->SetObjectPosition(object, position, true);
  return kHelperOk;
}

// 36
int32_t CEngineClientInterface::RefreshObjectPosition(CEngineObject* object) {
  CClientWorld* world = nullptr;
  if (const int32_t result = CheckClientObject(object, &world); result != kHelperOk) return result;
  world->RefreshObjectPosition(object);
  return kHelperOk;
}

// 39
int32_t CEngineClientInterface::SetObjectTransform(CEngineObject* object, const ScaledTransform& transform) {
  CClientWorld* world = nullptr;
  if (const int32_t result = CheckClientObject(object, &world); result != kHelperOk) return result;
  // The rigid part holds position and rotation only, so the scale has to follow in a call of its
  // own.
  world->SetObjectPlacement(object, RigidTransform(transform.position, transform.rotation));
  world->SetObjectScale(object, transform.scale);
  return kHelperOk;
}

// 40
int32_t CEngineClientInterface::SetObjectRigidTransform(CEngineObject* object,
                                                        const RigidTransform& transform) {
  CClientWorld* world = nullptr;
  if (const int32_t result = CheckClientObject(object, &world); result != kHelperOk) return result;
  world->SetObjectPlacement(object, transform);
  return kHelperOk;
}

// 41
int32_t CEngineClientInterface::GetObjectScale(CEngineObject* object, Vec3* scale) {
  return common::GetObjectScale(object, scale);
}

// 42: model instances carry no model dimensions yet, so their physical size is left as it is.
int32_t CEngineClientInterface::SetObjectScale(CEngineObject* object, const Vec3& scale) {
  // The client's own objects go through its world, where a model instance's size follows.
  CClientWorld* world = nullptr;
  // A failed check is no error here: a null object, a missing client or an object of another owner
  // falls through to the common helper, whose result is then returned.
  if (object != nullptr && CheckClientObject(object, &world) == kHelperOk) {
    // The world takes a single factor, so only x counts on this path: (2, 3, 4) scales by 2. The
    // fallback below receives the whole vector.
    world->SetObjectScale(object, scale.x);
    return kHelperOk;
  }
  return common::SetObjectScale(object, scale);
}

// 44
int32_t CEngineClientInterface::SetObjectExtents(CEngineObject* object, const Vec3& halfExtents) {
  // Extents, velocity, colour, alpha and render variant all go to common without an ownership
  // check here, and the helper's result is returned unchanged.
  return common::SetObjectExtents(object, halfExtents);
}

// 46
int32_t CEngineClientInterface::SetObjectVelocity(CEngineObject* object, const Vec3& velocity) {
  return common::SetObjectVelocity(object, velocity);
}

// 47
int32_t CEngineClientInterface::MoveObjectTo(CEngineObject* object, const Vec3& position, uint32_t flags) {
  CClientWorld* world = nullptr;
  if (const int32_t result = CheckClientObject(object, &world); result != kHelperOk) return result;
  // Unlike SetObjectPosition, this does not compare with the current position first, so a move to
  // the same place still reaches the world, flags included.
  world->MoveObjectTo(object, position, flags);
  return kHelperOk;
}

// 49
int32_t CEngineClientInterface::SetObjectColorRGB(CEngineObject* object, float r, float g, float b) {
  return common::SetObjectColorRGB(object, r, g, b);
}

// 50
int32_t CEngineClientInterface::SetObjectAlpha(CEngineObject* object, float a) {
  return common::SetObjectAlpha(object, a);
}

// 51
int32_t CEngineClientInterface::SetObjectColor32(CEngineObject* object, uint32_t argb) {
  return common::SetObjectColor32(object, argb);
}

// 54
int32_t CEngineClientInterface::SetObjectRenderVariant(CEngineObject* object, uint32_t value) {
  return common::SetObjectRenderVariant(object, value);
}

// 74
CEngineObject* CEngineClientInterface::CreateGameObject(ObjectCreateParams* params) {
  CClientWorld* world = CurrentClientWorld();
  if (world == nullptr || params == nullptr) return nullptr;
  CClientSideScope scope;
  CEngineObject* object = world->CreateGameObject(*params);
  // Written only on success; after a failed creation this function leaves the field alone, so
  // callers should test the returned pointer instead.
  if (object != nullptr) params->object = object;
  return object;
}

// 75
int32_t CEngineClientInterface::RemoveObject(CEngineObject* object) {
  CClientWorld* world = nullptr;
  if (const int32_t result = CheckClientObject(object, &world); result != kHelperOk) return result;
  // Opened after the check, so a refused object returns before any side is entered.
  CClientSideScope scope;
  return world->RequestRemoveObject(object);
}

// 76
int32_t CEngineClientInterface::AddObjectListener(CEngineObject* object, CObjectLink* link) {
  return common::AddObjectListener(object, link);
}

// 90
int32_t CEngineClientInterface::InitObjectFromCreateRecord(CEngineObject* object,
                                                           const ObjectCreateParams* params) {
  // Arguments are tested before the client, so a null one answers kHelperNullArgument even when no
  // client exists.
  if (object == nullptr || params == nullptr) return kHelperNullArgument;
  CClientWorld* world = CurrentClientWorld();
  if (world == nullptr) return kHelperMissing;
  CClientSideScope scope;
  return world->InitObjectFromCreateRecord(object, *params);
}

// 93
int32_t CEngineClientInterface::GetAttachmentObjects(ObjectAttachment* attachment, CEngineObject** parent,
                                                     CEngineObject** child) {
  // Only the attachment is tested here; the parent and child outputs are passed to the world as
  // given.
  if (attachment == nullptr) return kHelperNullArgument;
  CClientWorld* world = CurrentClientWorld();
  return world != nullptr ? world->GetAttachmentObjects(attachment, parent, child) : kHelperMissing;
}

// 94
int32_t CEngineClientInterface::GetAttachedObjects(CEngineObject* object, CEngineObject** objects,
                                                   uint32_t capacity, uint32_t* stored, uint32_t* total) {
  CClientWorld* world = nullptr;
  if (const int32_t result = CheckClientObject(object, &world); result != kHelperOk) return result;
  // The callback and the world travel as a pair, the world coming back to ClientObjectById as its
  // untyped context. The ids are resolved among the client's objects, which is why the ownership
  // check has to come first: a server object's ids would be looked up in the wrong world.
  return common::GetAttachedObjects(&ClientObjectById, world, object, objects, capacity, stored, total);
}

// 95
int32_t CEngineClientInterface::GetAttachmentTransform(ObjectAttachment* attachment,
                                                       ScaledTransform* transform, bool worldSpace) {
  if (attachment == nullptr || transform == nullptr) return kHelperNullArgument;
  CClientWorld* world = CurrentClientWorld();
  if (world == nullptr) return kHelperMissing;
  // The qualifier picks the free function, which takes the world as its first argument;
  // unqualified, the name would stop at this method and the call would not compile.
  return qv::GetAttachmentTransform(*world, attachment, transform, worldSpace);
}

// 134
int32_t CEngineClientInterface::UpdateAttachments(CEngineObject* object) {
  CClientWorld* world = nullptr;
  if (const int32_t result = CheckClientObject(object, &world); result != kHelperOk) return result;
  return world->UpdateAttachments(object);
}

}  // namespace qv
