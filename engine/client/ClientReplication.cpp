/*
 * Connects the mirror of a server's worlds and objects to the client's real ones. The stream
 * reader feeds the mirror, which calls CClientReplWorld to create, change and remove worlds and
 * objects, and CReplBundles to hold resource bundles. The world adapter does its work through the
 * client world, the object manager and the object-list manager, and checks object kinds before it
 * casts. Values that come from the server, such as model names and physics states, are checked
 * here before they reach the engine.
 */
#include "engine/client/ClientReplication.h"

#include "engine/client/ClientReplTrackers.h"
#include "engine/client/ClientWorld.h"
#include "engine/core/string/Strings.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/net/replication/format/ReplicationFormat.h"
#include "engine/resource/bundles/ZTBundleMgr.h"
#include "engine/resource/objres/ObjectResources.h"
#include "engine/server/ServerModelTrackers.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/side/SideServices.h"
#include "engine/world/worldmodel/WorldModel.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// CreateWorld gives mirror worlds this kind and FindWorldById accepts no other, so a client world
// of another kind with the same id is not mistaken for a mirror.
constexpr int32_t kMirrorWorldKind = 3;
constexpr uint32_t kReportColour = 0xff007f7f;

// One line for the log when a server streamed movement to this client: a game developer sees
// whether the unreliable object updates reached the mirror.
void ReportMovementStream(const MovementStreamCounts& counts) {
  if (counts.messages == 0) return;
  GetConsoleRepository().Print(kReportColour, 0,
                               "[net] movement stream: %u messages, %u object updates applied, %u for "
                               "objects not mirrored\n",
                               counts.messages, counts.updates, counts.unknownObjects);
}

}  // namespace

// ---- CClientReplWorld ----

CWorld* CClientReplWorld::CreateWorld(uint32_t worldId) {
  CObjectMgr* objects = world_.GetObjectMgr();
  return objects != nullptr ? objects->CreateWorld(worldId, kMirrorWorldKind) : nullptr;
}

void CClientReplWorld::FreeWorld(CWorld* world) {
  CObjectMgr* objects = world_.GetObjectMgr();
  // At once when it is empty: a server decides how often the mirror drops worlds.
  if (objects != nullptr && world != nullptr) objects->FreeWorld(world);
}

// False means the world is null or has no resource bound, and the output is then left untouched. A
// caller that only wants the yes or no can pass null for it.
bool CClientReplWorld::GetLoadedResourceVersion(CWorld* world, uint32_t* versionId) {
  const CObjRes* resource = world != nullptr ? world->GetResource() : nullptr;
  if (resource == nullptr) return false;
  if (versionId != nullptr) *versionId = resource->GetValue();
  return true;
}

void CClientReplWorld::SpawnObjectList(CWorld* world) {
  if (world == nullptr) return;
  const uint32_t listId = ObjectListIdForWorldKind(world->GetKind());
  // A list id of 0 means that the world's kind has no object list, so nothing is spawned.
  if (listId != 0) GetObjListMgr().SpawnList(world->GetWorldId(), listId, world, 0, world->GetOwner());
}

bool CClientReplWorld::FindListEntry(CWorld* world, uint32_t nameHash, ReplListEntry* entry) {
  if (world == nullptr || entry == nullptr) return false;
  const CObjListEntry* found = GetObjListMgr().FindEntry(world->GetWorldId(), nameHash);
  if (found == nullptr) return false;
  entry->name = found->objectName;
  // The entry holds 16 bits, and 0xFFFF stands for an index that does not fit. An index of 70000
  // becomes 0xFFFF; a plain cast would wrap it to 4464 and point at a different entry.
  entry->entryIndex = found->propertyIndex < 0xFFFF ? static_cast<uint16_t>(found->propertyIndex) : 0xFFFF;
  entry->secondValue = found->value;
  CObjectClassTable* classes = GetClientSideServices().GetClassTable();
  // The class may be null, when there is no class table or it does not know the name. The entry
  // still counts as found, so callers must test the class themselves.
  entry->objectClass = classes != nullptr ? classes->FindByName(found->className) : nullptr;
  return true;
}

CWorld* CClientReplWorld::FindWorldById(uint32_t worldId) {
  CObjectMgr* objects = world_.GetObjectMgr();
  if (objects == nullptr) return nullptr;
  for (CWorld* world = objects->FirstWorld(); world != nullptr; world = objects->NextWorld(*world)) {
    // Worlds queued for release are skipped, so when an id is used again while the old world is
    // still listed, the search goes on to the new one.
    if (world->GetWorldId() == worldId && world->GetKind() == kMirrorWorldKind && !objects->IsReleaseQueued(*world))
      return world;
  }
  return nullptr;
}

CEngineObject* CClientReplWorld::CreateObject(ObjectCreateParams& params, IGameInstance* instance,
                                              uint16_t objectId, bool /*noPosition*/, bool /*noRotation*/) {
  // Written into the parameters before creation, so that the client object gets the server's index
  // instead of one chosen here.
  params.objectIndex = objectId;
  CEngineObject* object = nullptr;
  // Any result but 0 is a failure and becomes null for the mirror.
  if (world_.CreateObject(instance, params.objectClass, params, &object, true) != 0) return nullptr;
  return object;
}

void CClientReplWorld::RemoveObject(CEngineObject* object) { world_.RemoveObjectNow(object); }

CPhysicsRigidBody* CClientReplWorld::GetObjectBody(CEngineObject* owner, uint16_t /*bodyIndex*/) {
  // The kind test is what makes the downcast valid, so it must stay ahead of it.
  if (owner == nullptr || owner->GetKind() != kObjectKindWorldModel) return nullptr;
  return static_cast<CWorldModel*>(owner)->GetBody();
}

const char* CClientReplWorld::ApplyTrackers(CEngineObject* object, const ReplTrackerState* trackers,
                                            uint32_t count, bool initial) {
  if (object == nullptr || object->GetKind() != kObjectKindModelInstance)
    return "tracker list: the object is not a model instance";
  return ApplyReplTrackers(static_cast<CModelInstance&>(*object), trackers, count, initial);
}

void CClientReplWorld::SetObjectPosition(CEngineObject* object, const Vec3& position, bool placement) {
  world_.SetObjectPosition(object, position, placement);
}

void CClientReplWorld::SetObjectRotation(CEngineObject* object, const Quaternion& rotation,
                                         bool /*placement*/) {
  if (object != nullptr) object->SetRotation(rotation);
}

void CClientReplWorld::SetObjectScale(CEngineObject* object, float scale) {
  world_.SetObjectScale(object, scale);
}

bool CClientReplWorld::SetModelFile(CEngineObject* object, const char* fileName) {
  // Having nothing to change counts as success; false is kept for a refused name or a failed model
  // change.
  if (object == nullptr || object->GetKind() != kObjectKindModelInstance) return true;
  // The name is the server's: it must stay inside the game's mounts, and it must fit the record
  // whole, since a cut name could name another model than the server's.
  if (!IsSafeResourceName(fileName) || StrLen(fileName) >= sizeof(ObjectCreateParams::modelFile))
    return false;
  // The new model's bodies collide as the object's flags say.
  ObjectCreateParams record;
  record.engineFlags = object->GetEngineFlags();
  // This copy cannot cut the name: the test above refuses a length equal to the buffer's size too,
  // which leaves room for the terminator.
  StrCopy(record.modelFile, fileName, sizeof(record.modelFile));
  return world_.InitObjectFromCreateRecord(object, record) == 0;
}

void CClientReplWorld::SetRenderVariant(CEngineObject* object, uint32_t variant) {
  if (object == nullptr) return;
  if (object->GetKind() == kObjectKindModelInstance) {
    static_cast<CModelInstance*>(object)->SetRenderVariant(static_cast<uint16_t>(variant));
  } else if (object->GetKind() == kObjectKindWorldModel) {
    static_cast<CWorldModel*>(object)->SetRenderSetting(static_cast<uint16_t>(variant));
  }
}

void CClientReplWorld::SetPhysicsState(CEngineObject* object, int32_t state) {
  if (object == nullptr || object->GetKind() != kObjectKindModelInstance) return;
  auto* instance = static_cast<CModelInstance*>(object);
  const CModelFile* file = instance->GetModelFile();
  // Kept signed and 64 bits wide so that the comparison with a state of -1 works as written. A
  // model with 3 states accepts -1 to 2 and ignores 3; without a model file the count is 0 and
  // only -1 passes.
  const int64_t count = file != nullptr ? file->PhysicsStateCount() : 0;
  // The physics indexes its state table with it.
  if (state < -1 || state >= count) return;
  instance->SetPhysicsState(state);
}

bool CClientReplWorld::ReadServerModel(CEngineObject* serverObject, bool withTrackers, ReplServerModelState* out) {
  if (serverObject == nullptr || out == nullptr) return false;
  if (serverObject->GetKind() == kObjectKindWorldModel) {
    // A world model fills in the render variant alone; the other fields keep what the caller put
    // there.
    out->renderVariant = static_cast<CWorldModel*>(serverObject)->GetRenderSetting();
    return true;
  }
  if (serverObject->GetKind() != kObjectKindModelInstance) return false;
  auto* instance = static_cast<CModelInstance*>(serverObject);
  const CModelFile* file = instance->GetModelFile();
  out->modelFile = file != nullptr ? file->Name() : nullptr;
  out->renderVariant = instance->GetRenderVariant();
  out->physicsState = instance->GetPhysicsState();
  // Trackers are gathered only on request; without it the output's tracker list is not touched.
  if (withTrackers) CollectModelTrackerStates(instance, out->trackers);
  return true;
}

IGameInstance* CClientReplWorld::CreateGameInstance(GameObjectClass* objectClass,
                                                    CNetMessageRead* /*gameData*/) {
  // An object without a class gets no game instance, and CompleteGameInstance then returns early
  // for it.
  return objectClass != nullptr ? GetClientSideServices().CreateInstance(objectClass) : nullptr;
}

void CClientReplWorld::CompleteGameInstance(CEngineObject* object, CNetMessageRead* /*classData*/,
                                            bool /*hadGameData*/) {
  if (object == nullptr || object->gameInstance == nullptr) return;
  // The game instance hears of its creation before it hears of being added to the world.
  object->gameInstance->OnCreated(0);
  object->gameInstance->OnAddedToWorld(0);
}

// ---- CReplBundles ----

CReplBundles::~CReplBundles() {
  // The mirror gives every key back when it clears; whatever it could not is given back here.
  for (const auto& [key, count] : acquired_) {
    for (uint32_t i = 0; i < count; ++i) GetResourceBundleMgr().ReleaseByHash(key);
  }
}

bool CReplBundles::AcquireBundle(const char* name) {
  // The request comes last in the test, so a null or empty name does not reach the manager, and a
  // refused request is not counted.
  if (name == nullptr || *name == '\0' || !GetResourceBundleMgr().RequestBundle(name)) return false;
  // A new key starts at 0. Three additions of one name leave a count of 3; one removal then
  // releases the bundle three times and forgets the key, and a second removal returns false.
  ++acquired_[ComputeBundleKey(name)];
  return true;
}

bool CReplBundles::ReleaseBundle(uint32_t key) {
  const auto found = acquired_.find(key);
  if (found == acquired_.end()) return false;
  // Copied out before the erase, which invalidates the iterator.
  const uint32_t count = found->second;
  acquired_.erase(found);
  for (uint32_t i = 0; i < count; ++i) GetResourceBundleMgr().ReleaseByHash(key);
  return true;
}

// ---- CClientReplication ----

CClientReplication::CClientReplication(CClientWorld& world)
    : world_(world), mirror_(world_, &bundles_), reader_(mirror_) {}

// Members are destroyed in reverse order of declaration: the reader, the mirror, the bundles, then
// the world adapter. The mirror therefore goes while the two objects it refers to still exist, so
// keep that order in the header.
CClientReplication::~CClientReplication() = default;

void CClientReplication::ApplyPending() { mirror_.ApplyPendingObjects(); }

void CClientReplication::Clear() { mirror_.Clear(); }

void CClientReplication::Delete() {
  // The counts are read before the mirror is emptied, so the log line does not depend on what
  // Clear does to them.
  ReportMovementStream(mirror_.GetMovementCounts());
  mirror_.Clear();
}

}  // namespace qv
