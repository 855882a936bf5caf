/*
 * Keeps the objects of one world in an ordered list and two hash tables, and the pointers a world
 * borrows while a resource is bound to it. AddObject, RemoveObject, MoveInList and ResetObjectList
 * share one version counter, which NotifyNewObjects reads to notice that a callback changed the
 * list. Binding fills the key table, string block and collision data that the lookup methods check
 * before use, and unbinding clears them.
 */
#include "engine/world/manager/World.h"

#include <new>

#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "engine/resource/objres/ObjectResources.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/side/SideServices.h"

namespace qv {

namespace {
// Worlds are numbered across both sides, from 1.
uint32_t gWorldSerial = 0;
}  // namespace

// Each turn reads the tail again, so a watcher added by a callback is broken too. The link leaves
// the list before any callback runs, which lets the loop advance.
void CListenerSource::FlushListeners() {
  while (CObjectLink* link = listeners_.Last()) {
    IntrusiveList<CObjectLink, ObjectLinkTag>::Remove(*link);
    link->SetTarget(nullptr);
    // Fetched before OnBroken, because the link is not asked for anything once that callback has
    // run.
    IObjectLinkHandler* handler = link->GetHandler();
    link->OnBroken();
    if (handler != nullptr) handler->OnLinkBroken(link, nullptr);
  }
}

// The counter is raised before it is read, so the first world gets 1 and 0 is never the first
// serial.
CWorld::CWorld(uint32_t worldId, ISideServices* owner, int32_t kind)
    : worldId_(worldId), serial_(++gWorldSerial), owner_(owner), kind_(kind) {}

CWorld::~CWorld() {
  // The owner is told while the resource is still held, so it can still ask this world about it.
  if (owner_ != nullptr) owner_->OnWorldUnbound(this);
  if (resource_ != nullptr) resource_->ReleaseUse();
  resource_ = nullptr;
  // Only a handle that came from RegisterResource is given back; 0xFFFF marks a world that holds
  // none.
  if (replication_ != nullptr && worldHandle_ != kNoWorldHandle)
    replication_->UnregisterResource(worldHandle_);
  // Objects may outlive the world, so their links must not stay tied to bucket heads that are
  // about to be freed.
  for (auto& table : nameTables_) {
    for (auto& bucket : table) bucket.UnlinkAll();
  }
  while (CEngineObject* object = objects_.First()) RemoveObject(object);
  ListNode<WorldManagerTag>::Unlink();
  ListNode<WorldReleaseTag>::Unlink();
}

// Passing null starts a walk. The next object is found through the links of the given one, so ask
// for it before removing that object.
CEngineObject* CWorld::NextObject(CEngineObject* object) {
  return object == nullptr ? objects_.First() : objects_.Next(*object);
}

void CWorld::GetId(uint32_t* id) {
  if (id != nullptr) *id = worldId_;
}

const char* CWorld::GetResourceName() { return resource_ != nullptr ? resource_->GetName() : ""; }

bool CWorld::SpawnNamed(const char* objectName, const char* nameBuffer, ObjectCreateParams* params) {
  return GetObjListMgr().SpawnNamed(worldId_, kWorldObjectListMain, placement_, objectName, nameBuffer,
                                    owner_, params);
}

// The handle is kept because the destructor needs it to unregister.
void CWorld::AttachReplication(IWorldReplicationRegistry* replication) {
  replication_ = replication;
  if (replication_ != nullptr) worldHandle_ = replication_->RegisterResource(this);
}

void CWorld::BindResource(CObjRes* resource) {
  if (resource == nullptr) return;
  // The key table and string block belong to the object list and are only borrowed. A count or
  // size stays 0 when its pointer is null, so the range checks in the lookups hold.
  if (const CObjList* list = GetObjListMgr().FindList(worldId_)) {
    keyTable_ = list->propertyRecords;
    keyCount_ = keyTable_ != nullptr ? list->propertyRecordCount : 0;
    stringBlock_ = reinterpret_cast<const char*>(list->blockC);
    stringBlockSize_ = stringBlock_ != nullptr ? list->blockCSize : 0;
  } else {
    keyTable_ = nullptr;
    keyCount_ = 0;
    stringBlock_ = nullptr;
    stringBlockSize_ = 0;
  }
  collisionData_ = FindWorldPhysicsData(worldId_);
  // Binding again without an unbind gives back the use of the old resource first.
  resource->AddUse();
  // The new use was added first, so binding the same resource again does not drop its last use on
  // the way.
  if (resource_ != nullptr) resource_->ReleaseUse();
  resource_ = resource;
  // Told last, so the owner finds the resource and its tables already in place.
  if (owner_ != nullptr) owner_->OnWorldBound(this);
}

void CWorld::UnbindResource() {
  // The count runs from 0 to 254 and then returns to 0. It advances even when nothing is bound.
  unbindCounter_ = static_cast<uint8_t>((unbindCounter_ + 1) % 255);
  if (resource_ == nullptr) return;
  if (owner_ != nullptr) owner_->OnWorldUnbound(this);
  resource_->ReleaseUse();
  resource_ = nullptr;
  keyTable_ = nullptr;
  keyCount_ = 0;
  stringBlock_ = nullptr;
  stringBlockSize_ = 0;
  collisionData_ = nullptr;
}

void CWorld::AddObject(CEngineObject* object) {
  if (object == nullptr) return;
  objects_.PushFront(*object);
  object->SetWorld(this);
  ++listVersion_;
}

void CWorld::RemoveObject(CEngineObject* object) {
  if (object == nullptr) return;
  IntrusiveList<CEngineObject, WorldListTag>::Remove(*object);
  // An object that already names another world keeps that pointer; only a pointer to this world is
  // cleared.
  if (object->GetWorld() == this) object->SetWorld(nullptr);
  ++listVersion_;
}

void CWorld::MoveInList(CEngineObject* object, bool active) {
  if (object == nullptr) return;
  if (active) {
    objects_.PushFront(*object);
  } else {
    objects_.PushBack(*object);
  }
  ++listVersion_;
}

// The objects also keep their world pointer, since nothing is written to them.
void CWorld::ResetObjectList() {
  // The head is made empty in place without unlinking (which would write into the objects): the
  // objects keep their links and the list simply forgets them.
  new (&objects_) IntrusiveList<CEngineObject, WorldListTag>();
  ++listVersion_;
}

void CWorld::AddToNameTable(CEngineObject* object, uint32_t table) {
  if (object == nullptr || table > kNameTableReplicated) return;
  // The low eight bits choose the bucket: hash 0x1234ABCD goes to bucket 0xCD, which is 205.
  nameTables_[table][object->nameHash & (kNameTableBuckets - 1)].PushBack(*object);
}

CEngineObject* CWorld::FindObjectByName(const char* name, uint32_t table) const {
  if (name == nullptr || table > kNameTableReplicated) return nullptr;
  const uint32_t hash = ComputeNameHash(name, 0);
  const auto& bucket = nameTables_[table][hash & (kNameTableBuckets - 1)];
  // AddToNameTable appends, so walking back from the tail meets the newest object first. The hash
  // comparison spares most string comparisons, and the names still decide because different names
  // can share a hash.
  for (CEngineObject* object = bucket.Last(); object != nullptr; object = bucket.Prev(*object)) {
    if (object->nameHash == hash && object->name != nullptr && StrICompare(object->name, name) == 0)
      return object;
  }
  return nullptr;
}

CEngineObject* CWorld::FindObjectByNameInList(const char* name, bool inactive) const {
  if (name == nullptr) return nullptr;
  const uint32_t hash = ComputeNameHash(name, 0);
  for (const auto& table : nameTables_) {
    const auto& bucket = table[hash & (kNameTableBuckets - 1)];
    for (CEngineObject* object = bucket.Last(); object != nullptr; object = bucket.Prev(*object)) {
      // The inactive state bit is compared with the argument, so an object in the other state is
      // passed over and the search goes on to older ones.
      if (object->nameHash == hash && object->name != nullptr && StrICompare(object->name, name) == 0 &&
          object->HasState(kObjectStateInactive) == inactive)
        return object;
    }
  }
  return nullptr;
}

const uint8_t* CWorld::GetResourceKey(uint16_t index) const {
  if (index == kNoKeyIndex || keyTable_ == nullptr || index >= keyCount_) return nullptr;
  return keyTable_[index];
}

// Keys are matched by address, not by content, so the pointer must be one taken from this table,
// as GetResourceKey returns.
uint16_t CWorld::FindResourceKeyIndex(const uint8_t* key) const {
  if (key == nullptr || keyTable_ == nullptr) return kNoKeyIndex;
  for (uint16_t i = 0; i < keyCount_ && i != kNoKeyIndex; ++i) {
    if (keyTable_[i] == key) return i;
  }
  return kNoKeyIndex;
}

const char* CWorld::GetObjectResourceString(const CEngineObject* object) const {
  // The offset comes from the object list's file: one past the block names no string.
  if (object == nullptr || stringBlock_ == nullptr || object->resourceStringOffset >= stringBlockSize_)
    return nullptr;
  // With a block size of 10, offset 9 is the last one that reaches this line.
  return stringBlock_ + object->resourceStringOffset;
}

bool CWorld::GetCollisionElement(uint32_t index, CPhysicsShape** shape, CollisionElement** element,
                                 const ShapeSetEntry** record) const {
  const bool found = collisionData_ != nullptr && index < collisionData_->GetElementCount();
  CPhysicsShape* foundShape = found ? collisionData_->GetShape(index) : nullptr;
  if (shape != nullptr) {
    // The new reference is taken before the old one is released, so a caller that passes in the
    // same shape does not lose it in between. On input the caller's pointer must be null or a
    // counted reference.
    if (foundShape != nullptr) foundShape->AddRef();
    if (*shape != nullptr) (*shape)->Release();
    *shape = foundShape;
  }
  if (element != nullptr) *element = found ? collisionData_->GetElement(index) : nullptr;
  if (record != nullptr) *record = found ? collisionData_->GetShapeRecord(index) : nullptr;
  return found;
}

void CWorld::NotifyNewObjects(uint32_t value) {
  // A handler may move objects between the ends of the list (or add and remove some). Each told
  // object is marked before its handler runs, so when the list changed under the walk it starts
  // again from the active end and skips what it has told: every object is told once, without a
  // copy of the list.
  CEngineObject* object = objects_.First();
  while (object != nullptr) {
    // Objects without a game instance are not marked, so a later call can still tell them once
    // they have one.
    if (object->HasState(kObjectStateTold) || object->gameInstance == nullptr) {
      object = objects_.Next(*object);
      continue;
    }
    object->AddState(kObjectStateTold);
    const uint32_t version = listVersion_;
    object->gameInstance->OnAddedToWorld(value);
    // The version is tested first, so an object whose handler took it out through RemoveObject is
    // not read again. With A, B, C in the list, if B's handler moves C to the front, the walk
    // restarts at C, tells it, and skips A and B.
    if (listVersion_ != version || object->GetWorld() != this) {
      object = objects_.First();
    } else {
      object = objects_.Next(*object);
    }
  }
}

}  // namespace qv
