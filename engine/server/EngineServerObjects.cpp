/*
 * Carries out a game module's requests on the server's worlds, objects and attachments. A typical
 * call finds the current server, makes sure the object belongs to it, opens a server side scope
 * and hands the change to the server, while simple property setters go straight to the shared
 * common operations. Ownership matters because objects are named by indices that hold for one side
 * only. Setters build on one another: a full transform is a position, then a rotation, then a
 * scale, and an error ends the chain. Work is refused before the scope is opened, so a rejected
 * call changes nothing through it.
 */
#include "engine/animation/engineanim/EngineAnimation.h"
#include "engine/core/platform/Platform.h"
#include "engine/server/EngineServerImpl.h"
#include "engine/server/ObjectTypeHooks.h"
#include "engine/server/ServerRuntime.h"
#include "engine/world/bubble/BubbleMgr.h"
#include "engine/world/common/CommonOps.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectAttachment.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"

namespace qv {

namespace {

// The server's object for slots that need one: 60 for a null object or one the server did not
// make (another side's object), 73 without a server.
int32_t CheckServerObject(const CEngineObject* object, CZTServer** server) {
  // The null test comes first, so a null object is answered with 60 even when there is no server.
  // In that case the server pointer is not written, which is why callers set theirs to null
  // beforehand.
  if (object == nullptr) return kHelperNullArgument;
  *server = GetCurrentEngineServer();
  if (*server == nullptr) return kHelperMissing;
  // The server pointer is already set when another side's object is refused, so callers must go by
  // the returned code and not by the pointer.
  return (*server)->IsServerObject(object) ? kHelperOk : kHelperNullArgument;
}

// The comparison is exact, with no tolerance. (0, 0, 0, 1) and (0, 0, 0, -1) turn an object the
// same way but count as different, so such a change still goes through. That costs an extra update
// but never loses one.
bool SameRotation(const Quaternion& a, const Quaternion& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Adapter for the shared attachment listing, which knows its server only as an untyped pointer.
// The pointer handed in must be a CZTServer, as the cast cannot check it.
CEngineObject* ServerObjectById(void* server, uint16_t id) {
  return static_cast<CZTServer*>(server)->FindObjectByIndex(id);
}

// Change reported with a create record's initialisation.
constexpr uint32_t kChangeCreateRecord = 0x800;

}  // namespace

// 2
IEnginePhysics* CEngineServerInterface::GetPhysics() { return physics_.GetInterface(); }

// 3
IResourceMgr* CEngineServerInterface::GetResourceMgr() { return resourceMgr_.GetInterface(); }

// 4
IFileStorageRequestMgr* CEngineServerInterface::GetFileStorageRequestMgr() { return storageMgr_.GetInterface(); }

// 5
IEngineTimer* CEngineServerInterface::GetTimer() { return timer_.GetInterface(); }

// 6
IEngineModel* CEngineServerInterface::GetModelInterface() { return model_.GetInterface(); }

// 7: the one engine animation interface of the process, shared with the client.
IEngineAnimation* CEngineServerInterface::GetAnimation() { return GetEngineAnimation(); }

// 8
IVolumeBrushMgr* CEngineServerInterface::GetVolumeBrushMgr() { return volumeBrushMgr_.GetInterface(); }

// 9
IBubbleMgr* CEngineServerInterface::GetBubbleMgr() { return &GetServerBubbleMgr(); }

// 10
IFileMgr* CEngineServerInterface::GetFileMgr() { return fileMgr_.GetInterface(); }

// 11
IResourceBundleMgr* CEngineServerInterface::GetResourceBundleMgr() { return bundleMgr_.GetInterface(); }

// 16
int32_t CEngineServerInterface::CreateWorld(uint32_t worldId, uint32_t spawnArgument,
                                            const RigidTransform& transform, CWorld** world) {
  // The output is cleared before anything can fail, so a caller that ignores the result does not
  // go on with an old world pointer. Passing null for it is allowed.
  if (world != nullptr) *world = nullptr;
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  // The scope object lives until the function returns, so the whole call below, including the
  // making of its result, runs inside it. The other functions here that declare one rely on the
  // same lifetime.
  CServerSideScope scope;
  return server->CreateWorld(worldId, spawnArgument, transform, world);
}

// 18
CWorld* CEngineServerInterface::GetMainWorld() {
  CZTServer* server = GetCurrentEngineServer();
  return server != nullptr ? server->GetMainWorld() : nullptr;
}

// 19
int32_t CEngineServerInterface::ReleaseWorld(CWorld* world) {
  // Null is tested before the server is looked up, so it is reported as a bad argument even when
  // no server exists.
  if (world == nullptr) return kHelperNullArgument;
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  CServerSideScope scope;
  return server->ReleaseCreatedWorld(world);
}

// 21
int32_t CEngineServerInterface::SetObjectActive(CEngineObject* object, bool active) {
  CZTServer* server = nullptr;
  if (const int32_t result = CheckServerObject(object, &server); result != kHelperOk) return result;
  // The prefix picks the free function; the bare name would call this member again.
  qv::SetObjectActive(object, active);
  return kHelperOk;
}

// 23
GameObjectClass* CEngineServerInterface::FindClass(const char* name) {
  CZTServer* server = GetCurrentEngineServer();
  // A missing server, a null name and an unknown class cannot be told apart by the caller, since
  // each of the first two gives null as well.
  return server != nullptr && name != nullptr ? server->GetClassTable().FindByName(name) : nullptr;
}

// 25
GameObjectClassDescriptor* CEngineServerInterface::GetObjectClassDescriptor(CEngineObject* object) {
  return common::GetObjectClassDescriptor(object);
}

// 30
CEngineObject* CEngineServerInterface::FindObject(const char* name, uint32_t list) {
  CZTServer* server = GetCurrentEngineServer();
  // The list number has two valid values, 0 and 1, which become false and true for the search.
  // Anything larger finds nothing and is not treated as list 1.
  if (server == nullptr || name == nullptr || list > 1) return nullptr;
  return FindUniqueObjectInList(server->GetObjectMgr(), name, list == 1);
}

// 33
int32_t CEngineServerInterface::SetObjectRotation(CEngineObject* object, const Quaternion& rotation) {
  CZTServer* server = nullptr;
  if (const int32_t result = CheckServerObject(object, &server); result != kHelperOk) return result;
  // An unchanged rotation returns success before the server is involved, so setting the same value
  // again and again costs no rotation work.
  const Quaternion& now = object->GetRotation();
  if (now.x == rotation.x && now.y == rotation.y && now.z == rotation.z && now.w == rotation.w)
    return kHelperOk;
  CServerSideScope scope;
  server->RotateObject(object, rotation);
  return kHelperOk;
}

// 35
int32_t CEngineServerInterface::SetObjectPosition(CEngineObject* object, const Vec3& position) {
  // Differs from MoveObjectTo only in the kind of move it asks for: this one is a placement, that
  // one a plain move.
  return Move(object, position, kServerMovePlacement);
}

// 36
int32_t CEngineServerInterface::RefreshObjectPosition(CEngineObject* object) {
  CZTServer* server = nullptr;
  if (const int32_t result = CheckServerObject(object, &server); result != kHelperOk) return result;
  CServerSideScope scope;
  // Moves the object to where it already is, so that the work of a placement is done again without
  // a change of position. It must not be skipped for an equal position, as the rotation setter
  // does.
  server->MoveObject(object, object->GetPosition(), kServerMovePlacement);
  return kHelperOk;
}

// 39
int32_t CEngineServerInterface::SetObjectTransform(CEngineObject* object, const ScaledTransform& transform) {
  // Position and rotation come first and any error from them is returned before the scale is
  // touched.
  if (const int32_t result =
          SetObjectRigidTransform(object, RigidTransform(transform.position, transform.rotation));
      result != kHelperOk) {
    return result;
  }
  // The transform holds a single scale number, while the object takes one per axis, so 2 becomes
  // (2, 2, 2).
  return common::SetObjectScale(object, Vec3{transform.scale, transform.scale, transform.scale});
}

// 40
int32_t CEngineServerInterface::SetObjectRigidTransform(CEngineObject* object,
                                                        const RigidTransform& transform) {
  // The position setter has already checked the object when the rotation setter checks it again;
  // each can also be called alone, so both need the test.
  if (const int32_t result = SetObjectPosition(object, transform.position); result != kHelperOk)
    return result;
  return SetObjectRotation(object, transform.rotation);
}

// 41
int32_t CEngineServerInterface::GetObjectScale(CEngineObject* object, Vec3* scale) {
  return common::GetObjectScale(object, scale);
}

// 42
int32_t CEngineServerInterface::SetObjectScale(CEngineObject* object, const Vec3& scale) {
  return common::SetObjectScale(object, scale);
}

// 44
int32_t CEngineServerInterface::SetObjectExtents(CEngineObject* object, const Vec3& halfExtents) {
  return common::SetObjectExtents(object, halfExtents);
}

// 46
int32_t CEngineServerInterface::SetObjectVelocity(CEngineObject* object, const Vec3& velocity) {
  return common::SetObjectVelocity(object, velocity);
}

// 47
int32_t CEngineServerInterface::MoveObjectTo(CEngineObject* object, const Vec3& position, uint32_t flags) {
  (void)flags;
  // The flags do not affect the move: any value gives the same plain move.
  return Move(object, position, kServerMovePlain);
}

// 49
int32_t CEngineServerInterface::SetObjectColorRGB(CEngineObject* object, float r, float g, float b) {
  return common::SetObjectColorRGB(object, r, g, b);
}

// 50
int32_t CEngineServerInterface::SetObjectAlpha(CEngineObject* object, float a) {
  return common::SetObjectAlpha(object, a);
}

// 51
int32_t CEngineServerInterface::SetObjectColor32(CEngineObject* object, uint32_t argb) {
  return common::SetObjectColor32(object, argb);
}

// 54
int32_t CEngineServerInterface::SetObjectRenderVariant(CEngineObject* object, uint32_t value) {
  return common::SetObjectRenderVariant(object, value);
}

// 74
CEngineObject* CEngineServerInterface::CreateGameObject(ObjectCreateParams* params) {
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr || params == nullptr) return nullptr;
  CServerSideScope scope;
  CEngineObject* object = server->CreateGameObject(params);
  // The new object is written back into the caller's record only on success. After a failure the
  // record's object field is not touched here, so the returned null is the sign to go by.
  if (object != nullptr) params->object = object;
  return object;
}

// 75
int32_t CEngineServerInterface::RemoveObject(CEngineObject* object) {
  // Null gets its own code, kHelperFailed. The test has to stand before CheckServerObject, which
  // would answer a null object with 60.
  if (object == nullptr) return kHelperFailed;
  CZTServer* server = nullptr;
  if (const int32_t result = CheckServerObject(object, &server); result != kHelperOk) return result;
  // The server's answer to the request is passed on as it is.
  return server->RequestRemoveObject(object);
}

// 76
int32_t CEngineServerInterface::AddObjectListener(CEngineObject* object, CObjectLink* link) {
  return common::AddObjectListener(object, link);
}

// 90
int32_t CEngineServerInterface::InitObjectFromCreateRecord(CEngineObject* object,
                                                           const ObjectCreateParams* params) {
  // Only model instances are accepted, although the hook table also has an entry for world models.
  // That keeps this slot from running the world model hook, which shifts the object's position
  // each time it runs.
  if (object == nullptr || params == nullptr || object->GetKind() != kObjectKindModelInstance)
    return kHelperNullArgument;
  CZTServer* server = nullptr;
  if (const int32_t result = CheckServerObject(object, &server); result != kHelperOk) return result;
  CServerSideScope scope;
  // For a model instance the hook gives 0, or 22 when the model could not be set up.
  const int32_t result = RunServerInitHook(object, *params);
  // The change is reported whatever the hook returned. A failed setup therefore runs as follows:
  // the hook gives 22, change 0x800 is reported, and 22 goes back to the caller.
  server->OnObjectChanged(object, kChangeCreateRecord);
  return result;
}

// 93
int32_t CEngineServerInterface::GetAttachmentObjects(ObjectAttachment* attachment, CEngineObject** parent,
                                                     CEngineObject** child) {
  if (attachment == nullptr) return kHelperNullArgument;
  CZTServer* server = GetCurrentEngineServer();
  return server != nullptr ? server->GetAttachmentObjects(attachment, parent, child) : kHelperMissing;
}

// 94
int32_t CEngineServerInterface::GetAttachedObjects(CEngineObject* object, CEngineObject** objects,
                                                   uint32_t capacity, uint32_t* stored, uint32_t* total) {
  CZTServer* server = nullptr;
  if (const int32_t result = CheckServerObject(object, &server); result != kHelperOk) return result;
  // The listing works with 16-bit object ids, and the function passed first turns them back into
  // objects of the server that was just checked.
  return common::GetAttachedObjects(&ServerObjectById, server, object, objects, capacity, stored, total);
}

// 95
int32_t CEngineServerInterface::GetAttachmentTransform(ObjectAttachment* attachment,
                                                       ScaledTransform* transform, bool worldSpace) {
  if (attachment == nullptr || transform == nullptr) return kHelperNullArgument;
  CZTServer* server = GetCurrentEngineServer();
  return server != nullptr ? server->GetAttachmentTransform(attachment, transform, worldSpace)
                           : kHelperMissing;
}

// 101
bool CEngineServerInterface::IsInsideWorldBounds(const Vec3& point) { return !IsOutsideWorldBounds(point); }

// 102
int32_t CEngineServerInterface::SetObjectRotationQuiet(CEngineObject* object, const Quaternion& rotation) {
  CZTServer* server = nullptr;
  if (const int32_t result = CheckServerObject(object, &server); result != kHelperOk) return result;
  // An equal rotation ends here, as in SetObjectRotation. The two slots differ in the server call
  // that follows, which is the quiet one here.
  if (SameRotation(object->GetRotation(), rotation)) return kHelperOk;
  CServerSideScope scope;
  server->RotateObjectQuiet(object, rotation);
  return kHelperOk;
}

// 121
int32_t CEngineServerInterface::AttachObject(CEngineObject* parent, CEngineObject* child,
                                             const char* nodeName, const RigidTransform& offset,
                                             ObjectAttachment** attachment) {
  if (parent == nullptr || child == nullptr) return kHelperNullArgument;
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  // A record names its ends by this server's indices: another side's object would name another.
  if (!server->IsServerObject(parent) || !server->IsServerObject(child)) return kHelperNullArgument;
  // A child can hang on one parent at a time, so it must be detached before it is attached
  // elsewhere. The parent is not tested, which allows chains of attached objects.
  if (child->HasState(kObjectStateAttached)) return kHelperFailed;
  // A model instance's node is named through the server's model interface: the attachment keeps
  // the node's handle, and the interface's refusal (61 no such node, 73 no model) is the answer.
  uint32_t node = kAttachmentToPlacement;
  // A node name counts only for a model instance. For other parents, or with a null or empty name,
  // the name is ignored and the node stays kAttachmentToPlacement.
  if (parent->GetKind() == kObjectKindModelInstance && nodeName != nullptr && nodeName[0] != '\0') {
    IEngineModel* model = GetModelInterface();
    if (model == nullptr) return kHelperMissing;
    // The lookup runs before the scope and the attachment, so an unknown node name leaves both
    // objects as they were.
    if (const int32_t result = model->FindNode(parent, nodeName, &node); result != kModelOk) return result;
  }
  CServerSideScope scope;
  return server->AttachObject(parent, child, node, offset, attachment);
}

// 122
int32_t CEngineServerInterface::DetachObject(ObjectAttachment* attachment) {
  // A null attachment is answered as not found, unlike the null objects elsewhere here, and this
  // holds even without a server.
  if (attachment == nullptr) return kHelperNotFound;
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  CServerSideScope scope;
  return server->DetachObject(attachment);
}

// 123
int32_t CEngineServerInterface::FindAttachment(CEngineObject* parent, CEngineObject* child,
                                               ObjectAttachment** attachment) {
  if (parent == nullptr || child == nullptr) return kHelperNullArgument;
  CZTServer* server = GetCurrentEngineServer();
  if (server == nullptr) return kHelperMissing;
  // Both ends must be this server's objects, as in AttachObject, since the search would otherwise
  // compare indices from different sides.
  if (!server->IsServerObject(parent) || !server->IsServerObject(child)) return kHelperNullArgument;
  return server->FindAttachment(parent, child, attachment);
}

// 124
int32_t CEngineServerInterface::IsObjectFlag0x10(CEngineObject* object, bool* attached) {
  // Reads the state held in the object itself, so it needs no server and does not ask which side
  // the object belongs to.
  if (object == nullptr || attached == nullptr) return kHelperNullArgument;
  *attached = object->HasState(kObjectStateAttached);
  return kHelperOk;
}

// 125
int32_t CEngineServerInterface::GetObjectReplicationFlags(CEngineObject* object, uint32_t* flags) {
  // The output pointer is tested before the object, and it is written only once the object has
  // passed its check.
  if (flags == nullptr) return kHelperNullArgument;
  CZTServer* server = nullptr;
  if (const int32_t result = CheckServerObject(object, &server); result != kHelperOk) return result;
  *flags = server->GetObjectReplicationFlags(object);
  return kHelperOk;
}

// 126
int32_t CEngineServerInterface::SetObjectReplicationFlags(CEngineObject* object, uint32_t flags) {
  CZTServer* server = nullptr;
  if (const int32_t result = CheckServerObject(object, &server); result != kHelperOk) return result;
  CServerSideScope scope;
  server->SetObjectReplicationFlags(object, flags);
  return kHelperOk;
}

// 127
int32_t CEngineServerInterface::SetObjectUserValue(CEngineObject* object, uint32_t value) {
  CZTServer* server = nullptr;
  if (const int32_t result = CheckServerObject(object, &server); result != kHelperOk) return result;
  CServerSideScope scope;
  // The scope above must already be open at this point, because the setter itself can report a
  // change.
  object->SetUserFlag(value);  // reports the change when the value differs
  return kHelperOk;
}

}  // namespace qv
