#include "engine/world/manager/ObjectMgr.h"

#include <cstring>
#include <new>

#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "engine/resource/objres/ObjectResources.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/manager/SharedObjectPools.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/quadtree/QuadTree.h"
#include "engine/world/side/ObjectListener.h"
#include "engine/world/side/SideServices.h"
#include "engine/world/worldmodel/WorldModel.h"

namespace qv {

namespace {

DeletionNode* NodeFromLink(RingLink* link) { return static_cast<DeletionNode*>(link); }

// Object names: a name that fits a block of the manager's name pool together with a tag byte in
// front of it takes a block; a longer one (or one the pool cannot give) a heap copy. The tag tells
// FreeName which it was.
constexpr size_t kNameBlockSize = 64;
constexpr size_t kNameBlocksPerChunk = 64;
constexpr char kNameFromPool = 1;
constexpr char kNameFromHeap = 0;

}  // namespace

const char* CObjectMgr::CopyName(const char* text) {
  const size_t size = std::strlen(text) + 1;
  char* block = size + 1 <= kNameBlockSize ? static_cast<char*>(namePool_.Alloc()) : nullptr;
  char tag = kNameFromPool;
  if (block == nullptr) {
    block = new (std::nothrow) char[size + 1];
    if (block == nullptr) return nullptr;
    tag = kNameFromHeap;
  }
  block[0] = tag;
  std::memcpy(block + 1, text, size);
  return block + 1;
}

void CObjectMgr::FreeName(const char* name) {
  char* block = const_cast<char*>(name) - 1;
  if (block[0] == kNameFromPool) {
    namePool_.Free(block);
  } else {
    delete[] block;
  }
}

uint32_t ObjectListIdForWorldKind(int32_t kind) {
  switch (kind) {
    case 1:
      return kWorldObjectListMain;
    case 2:
    case 3:
      return kWorldObjectListGroup;
    default:
      return 0;
  }
}

CObjectMgr::CObjectMgr(int32_t side, ISideServices* owner) : owner_(owner), side_(side) {
  pools_[kObjectKindPlain].Create(sizeof(CEngineObject), kPlainPerChunk);
  pools_[kObjectKindModelInstance].Create(sizeof(CModelInstance), kModelInstancePerChunk);
  pools_[kObjectKindWorldModel].Create(sizeof(CWorldModel), kWorldModelPerChunk);
  namePool_.Create(kNameBlockSize, kNameBlocksPerChunk);
  GetObjectMgrRegistry().AddListener(this);
}

CObjectMgr::~CObjectMgr() {
  GetObjectMgrRegistry().RemoveListener(this);
  while (pendingDeletes_.IsLinked()) {
    DeletionNode* node = NodeFromLink(pendingDeletes_.Next());
    node->Unlink();
    DeleteDeletionNode(node);
  }
  pendingReleases_.UnlinkAll();
  worlds_.UnlinkAll();
}

CFixedPool& CObjectMgr::PoolOfKind(uint8_t kind) { return pools_[kind]; }

CEngineObject* CObjectMgr::CreateObject(ISideServices* owner, const ObjectCreateParams& params, uint8_t kind,
                                        bool local) {
  if (kind > kObjectKindWorldModel || params.world == nullptr) return nullptr;
  void* storage = PoolOfKind(kind).Alloc();
  if (storage == nullptr) return nullptr;

  CEngineObject* object;
  if (kind == kObjectKindModelInstance) {
    object = new (storage) CModelInstance();
  } else if (kind == kObjectKindWorldModel) {
    object = new (storage) CWorldModel();
  } else {
    object = new (storage) CEngineObject(kObjectKindPlain);
  }
  object->Init(owner, params);
  // A walk of the update pass that is running now does not visit an object it saw being made.
  object->updateWalk = walk_;
  params.world->AddObject(object);
  if (!local) object->AddState(kObjectStateReplicated);
  // Init stores the flags without entering the tree, and moves only re-insert objects already in
  // it: an object created with tree flags enters its side's tree here, or no area query would
  // ever find it.
  CQuadTree* tree = owner != nullptr ? owner->GetQuadTree() : nullptr;
  if (tree != nullptr && object->WantsTree()) {
    object->ApplyExtents(object->GetHalfExtents());
    tree->Insert(object);
  }

  // The name is copied even when the record points at one: the string behind the pointer belongs
  // to the caller (another side's object, a game instance, an object list), which may free it
  // while this object still sits in a name table. Copies come from the name pool, so making
  // objects costs no heap allocation once the pools have grown.
  const char* name = nullptr;
  if (params.objectName != nullptr) {
    if (params.objectName[0] != '\0') name = CopyName(params.objectName);
  } else if (params.name[0] != '\0') {
    char terminated[kCreateNameSize + 1] = {};
    StrCopy(terminated, params.name, sizeof(terminated));
    name = CopyName(terminated);
  }
  if (name == nullptr) return object;
  object->AddState(kObjectStateOwnsName);
  object->name = name;
  object->nameHash = ComputeNameHash(name, 0);
  params.world->AddToNameTable(object, local ? kNameTableOwn : kNameTableReplicated);
  return object;
}

void CObjectMgr::QueueObjectDelete(CEngineObject* object) {
  if (object == nullptr || object->HasState(kObjectStateQueued | kObjectStateBeingRemoved)) return;
  // The node comes first: without one the object is left exactly as it was.
  DeletionNode* node = NewDeletionNode();
  if (node == nullptr) return;
  node->object = object;
  node->LinkAfter(pendingDeletes_);
  object->AddState(kObjectStateQueued);
  object->ClearState(kObjectStateLive);
}

void CObjectMgr::FlushDeletes() {
  CSideScope scope(side_);
  while (pendingDeletes_.IsLinked()) {
    DeletionNode* node = NodeFromLink(pendingDeletes_.Prev());
    CEngineObject* object = node->object;
    node->Unlink();
    DeleteDeletionNode(node);
    // The mark stays for the whole removal, so a removal handler that asks to delete the object
    // again queues nothing for an object that is about to be freed.
    RemoveNow(object);
  }
}

void CObjectMgr::RemoveNow(CEngineObject* object) {
  object->ClearState(kObjectStateQueued);
  object->AddState(kObjectStateBeingRemoved);
  ISideServices* owner = object->GetOwner() != nullptr ? object->GetOwner() : owner_;
  if (owner != nullptr) {
    owner->RemoveObject(object);
  } else {
    FreeObject(object);
  }
}

int32_t CObjectMgr::FreeObject(CEngineObject* object) {
  if (object == nullptr) return 0;
  for (UpdateGuard* guard = updating_; guard != nullptr; guard = guard->outer) {
    if (guard->object == object) guard->freed = true;
  }
  if (object->HasState(kObjectStateQueued)) {
    // Freed while still queued: its node must not outlive it.
    for (RingLink* link = pendingDeletes_.Next(); link != &pendingDeletes_; link = link->Next()) {
      DeletionNode* node = NodeFromLink(link);
      if (node->object == object) {
        node->Unlink();
        DeleteDeletionNode(node);
        break;
      }
    }
  }
  object->ListNode<NameTableTag>::Unlink();
  if (object->HasState(kObjectStateOwnsName)) FreeName(object->name);
  object->name = nullptr;
  object->ClearState(kObjectStateOwnsName);
  CWorld* world = object->GetWorld();
  if (world != nullptr) world->RemoveObject(object);
  const uint8_t kind = object->GetKind();
  if (kind <= kObjectKindWorldModel) PoolOfKind(kind).DeleteObject(object);
  // A world let go of for good goes with its last object: left for the next Update, a world a
  // server dropped while its objects were still in it would stay however often that happened.
  if (world != nullptr && world->IsFreed() && world->IsObjectListEmpty() && worldWalks_ == 0) {
    DestroyWorld(world);
  }
  return 0;
}

CWorld* CObjectMgr::CreateWorld(uint32_t worldId, int32_t kind) {
  CWorld* world = new (std::nothrow) CWorld(worldId, owner_, kind);
  if (world == nullptr) return nullptr;
  worlds_.PushFront(*world);
  if (CObjRes* resource = GetObjectMgrRegistry().FindByHash(worldId)) world->BindResource(resource);
  return world;
}

bool CObjectMgr::HoldsWorld(const CWorld* world) const {
  if (world == nullptr) return false;
  for (const CWorld& held : worlds_) {
    if (&held == world) return true;
  }
  return false;
}

void CObjectMgr::ReleaseWorld(CWorld* world) {
  if (world == nullptr || IsReleaseQueued(*world)) return;
  pendingReleases_.PushFront(*world);
}

void CObjectMgr::FreeWorld(CWorld* world) {
  if (world == nullptr) return;
  if (worldWalks_ == 0) {
    // The world's own objects go now, as the next Update would take them: a caller that drops
    // worlds at someone else's pace would otherwise keep every dropped world's spawned list (each
    // object with its game instance) until then. Objects already queued go with the queue.
    CSideScope scope(side_);
    const WorldWalk walk(*this);
    for (;;) {
      CEngineObject* object = world->FirstObject();
      while (object != nullptr &&
             object->HasState(kObjectStateReplicated | kObjectStateQueued | kObjectStateBeingRemoved)) {
        object = world->NextObject(object);
      }
      if (object == nullptr) break;
      object->ClearState(kObjectStateLive);  // as a queued one is
      RemoveNow(object);
    }
  }
  if (worldWalks_ == 0 && world->IsObjectListEmpty()) {
    DestroyWorld(world);
  } else {
    world->MarkFreed();
    ReleaseWorld(world);
  }
}

void CObjectMgr::DeleteWorldObjects(CWorld* world) {
  if (world == nullptr) return;
  const WorldWalk walk(*this);
  for (;;) {
    bool queued = false;
    for (CEngineObject* object = world->FirstObject(); object != nullptr;
         object = world->NextObject(object)) {
      if (object->HasState(kObjectStateReplicated | kObjectStateQueued | kObjectStateBeingRemoved)) continue;
      QueueObjectDelete(object);
      queued = queued || object->HasState(kObjectStateQueued);
    }
    if (!queued) return;
    FlushDeletes();
  }
}

void CObjectMgr::DestroyWorld(CWorld* world) { delete world; }

void CObjectMgr::Update() {
  const WorldWalk walk(*this);
  FlushDeletes();
  CWorld* world = pendingReleases_.First();
  while (world != nullptr) {
    CWorld* next = pendingReleases_.Next(*world);
    DeleteWorldObjects(world);
    if (world->IsObjectListEmpty()) DestroyWorld(world);
    world = next;
  }
}

void CObjectMgr::OnObjResLoaded(CObjRes* resource) {
  if (resource == nullptr) return;
  CSideScope scope(side_);
  // Spawning runs game code, which may let go of worlds.
  const WorldWalk walk(*this);
  const uint32_t hash = resource->GetNameHash();
  for (CWorld& world : worlds_) {
    if (world.GetWorldId() != hash) continue;
    world.BindResource(resource);
    if (const uint32_t listId = ObjectListIdForWorldKind(world.GetKind())) {
      GetObjListMgr().SpawnList(hash, listId, &world, 0, world.GetOwner());
    }
  }
}

void CObjectMgr::ResetWorldObjectLists() {
  for (CWorld& world : worlds_) world.ResetObjectList();
}

void CObjectMgr::MaskClientBits(uint32_t mask) {
  for (CWorld& world : worlds_) {
    for (CEngineObject* object = world.FirstObject(); object != nullptr; object = world.NextObject(object)) {
      auto* instance = static_cast<GameInstanceBase*>(object->gameInstance);
      if (instance != nullptr && instance->listener != nullptr) {
        static_cast<ObjectListener*>(instance->listener)->SetMask(mask);
      }
    }
  }
}

void CObjectMgr::ClearSaveIndices() {
  for (CWorld& world : worlds_) {
    for (CEngineObject* object = world.FirstObject(); object != nullptr; object = world.NextObject(object)) {
      object->saveIndex = 0xFFFF;
    }
  }
}

size_t CObjectMgr::GetPendingDeleteCount() const {
  size_t count = 0;
  for (const RingLink* link = pendingDeletes_.Next(); link != &pendingDeletes_; link = link->Next()) ++count;
  return count;
}

CEngineObject* FindUniqueObjectByName(const CObjectMgr* manager, const char* name, uint32_t table) {
  if (manager == nullptr) return nullptr;
  CEngineObject* found = nullptr;
  for (CWorld* world = manager->FirstWorld(); world != nullptr; world = manager->NextWorld(*world)) {
    if (CEngineObject* object = world->FindObjectByName(name, table)) {
      if (found != nullptr) return nullptr;
      found = object;
    }
  }
  return found;
}

CEngineObject* FindUniqueObjectInList(const CObjectMgr* manager, const char* name, bool inactive) {
  if (manager == nullptr) return nullptr;
  CEngineObject* found = nullptr;
  for (CWorld* world = manager->FirstWorld(); world != nullptr; world = manager->NextWorld(*world)) {
    if (CEngineObject* object = world->FindObjectByNameInList(name, inactive)) {
      if (found != nullptr) return nullptr;
      found = object;
    }
  }
  return found;
}

}  // namespace qv
