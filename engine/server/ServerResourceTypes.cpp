#include "engine/server/ServerResourceTypes.h"

#include "engine/animation/resource/AnimResource.h"
#include "engine/core/string/NameHash.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "engine/resource/objres/ObjResContainer.h"
#include "engine/resource/objres/managers/ObjRes.h"
#include "engine/resource/objres/managers/ObjResTypes.h"
#include "engine/world/volume/db/VolumeDb.h"

namespace qv {

namespace {

bool AddAnimType() { return RegisterAnimResourceType(); }
bool RemoveAnimType() { return GetResourceTypeRegistry().Remove(kAnimResourceTypeName); }

struct TypeEntry {
  const char* name;
  bool (*add)();
  bool (*remove)();
};

// Object resources first: their records' types are looked up as the resource loads.
constexpr TypeEntry kEntries[CServerResourceTypes::kTypes] = {
    {objres::kObjResTypeName, &CObjResMgr::RegisterType, &CObjResMgr::UnregisterType},
    {objres::kObjPropsTypeName, &RegisterObjPropsType, &UnregisterObjPropsType},
    {objres::kObjListTypeName, &RegisterObjListType, &UnregisterObjListType},
    {objres::kWorldPhysicsTypeName, &RegisterWorldPhysicsType, &UnregisterWorldPhysicsType},
    {objres::kVolumeDbTypeName, &RegisterVolumeDBType, &UnregisterVolumeDBType},
    // Animation files, with the animation engine's loader (installed once, kept by the engine).
    {kAnimResourceTypeName, &AddAnimType, &RemoveAnimType},
};

}  // namespace

bool IsResourceTypeRegistered(const char* typeName) {
  ResourceTypeRef type;
  return GetResourceTypeRegistry().FindByKey(ComputeNameHash(typeName), type);
}

CServerResourceTypes::CServerResourceTypes() {
  for (size_t i = 0; i < kTypes; ++i) {
    // A type registered by someone else between the look-up and the add is refused by the
    // registry, which then still holds exactly one.
    if (!IsResourceTypeRegistered(kEntries[i].name)) registered_[i] = kEntries[i].add();
  }
}

CServerResourceTypes::~CServerResourceTypes() {
  for (size_t i = kTypes; i-- > 0;) {
    if (registered_[i]) kEntries[i].remove();
  }
}

}  // namespace qv
