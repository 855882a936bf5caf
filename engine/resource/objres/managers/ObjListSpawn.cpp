// Spawning an object list's objects through a world's side.
#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "engine/resource/objres/managers/ObjList.h"
#include "engine/resource/objres/managers/ObjProps.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/manager/World.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"
#include "modules/propdb/PropertyDatabase.h"

namespace qv {

namespace {

// The entry's placement inside `base`; the world placement has no scale of its own.
void PlaceEntry(const RigidTransform& base, const CObjListEntry& entry, ObjectCreateParams& params) {
  // The base comes first, so the entry's position is taken in its frame: an unrotated base at (10,
  // 0, 0) and an entry at (1, 2, 0) give (11, 2, 0).
  const ScaledTransform placed = ScaledTransform::Compose(ScaledTransform(base.position, base.rotation, 1.0f),
                                                          RigidTransform(entry.position, entry.rotation));
  params.position = placed.position;
  params.rotation = placed.rotation;
  params.scale = placed.scale;
}

// The key table holds one property record per index; an index past it names none.
const uint8_t* PropertyRecordOfWorld(const CWorld& world, uint32_t index) {
  // Compared at full width before the cast, because narrowing first would turn index 65537 into 1
  // and name another record.
  return index < kNoKeyIndex ? world.GetResourceKey(static_cast<uint16_t>(index)) : nullptr;
}

}  // namespace

bool CObjListMgr::SpawnList(uint32_t key, uint32_t groupId, CWorld* world, uint32_t flag,
                            ISideServices* owner) const {
  if (world == nullptr || world->GetResource() == nullptr) return false;
  if (FindList(key) == nullptr) return false;
  // A missing group or class table is not a failure: nothing is created, yet the side is still
  // notified and the answer is true.
  const CObjListGroup* group = FindGroup(key, groupId);
  CObjectClassTable* classes = owner != nullptr ? owner->GetClassTable() : nullptr;
  if (group != nullptr && classes != nullptr) {
    for (uint32_t e = 0; e < group->entryCount; ++e) {
      const CObjListEntry& entry = group->firstEntry[e];
      GameObjectClass* objectClass = classes->FindByName(entry.className);
      if (objectClass == nullptr || objectClass->HasFlags(kClassFlagNotPlaceable)) continue;

      // Built afresh for each entry, so no field carries over from the one before.
      ObjectCreateParams params;
      params.world = world;
      params.objectClass = objectClass;
      params.createdByEngine = true;
      params.resourceKey = PropertyRecordOfWorld(*world, entry.propertyIndex);
      params.objectName = entry.objectName;
      StrCopy(params.name, entry.objectName, sizeof(params.name));
      params.resourceStringOffset = entry.value;
      PlaceEntry(world->GetPlacement(), entry, params);

      IGameInstance* instance = owner->CreateInstance(objectClass);
      if (instance == nullptr) continue;
      // An instance that refuses its record has not reached CreateObject yet, so it is destroyed
      // here. After that call the cleanup belongs to the side.
      if (!instance->ReadCreateRecord(&params, 0)) {
        owner->DestroyInstance(instance, objectClass);
        continue;
      }
      // The side destroys the instance itself when it cannot make the object.
      owner->CreateObject(instance, objectClass, &params, 0, nullptr);
    }
  }
  // Runs once after the loop, so the whole group has been processed before the side announces the
  // new objects.
  if (owner != nullptr) owner->NotifyNewObjects(world, flag);
  return true;
}

bool CObjListMgr::SpawnNamed(uint32_t key, uint32_t groupId, const RigidTransform& base,
                             const char* objectName, const char* nameBuffer, ISideServices* owner,
                             ObjectCreateParams* params) const {
  if (objectName == nullptr || objectName[0] == '\0' || params == nullptr) return false;
  const CObjListGroup* group = FindGroup(key, groupId);
  if (group == nullptr) return false;
  // Only hashes are compared, not the strings, and the first entry with an equal hash is taken.
  const uint32_t hash = ComputeNameHash(objectName, 0);
  for (uint32_t e = 0; e < group->entryCount; ++e) {
    const CObjListEntry& entry = group->firstEntry[e];
    if (entry.objectNameHash != hash) continue;
    const CDatabaseCategory* category = nullptr;
    // No world is passed in, so the record comes from the key's published category instead of a
    // world's key table as in SpawnList. Find leaves category null for an unknown key.
    GetObjPropsMgr().Find(key, nullptr, &category);
    params->resourceKey = Array24::At(category, entry.propertyIndex);
    StrCopy(params->name, nameBuffer != nullptr && nameBuffer[0] != '\0' ? nameBuffer : entry.objectName,
            sizeof(params->name));
    params->resourceStringOffset = entry.value;
    CObjectClassTable* classes = owner != nullptr ? owner->GetClassTable() : nullptr;
    // Without a class table the caller's objectClass stays as it was, and the call still succeeds.
    if (classes != nullptr) params->objectClass = classes->FindByName(entry.className);
    PlaceEntry(base, entry, *params);
    return true;
  }
  return false;
}

}  // namespace qv
