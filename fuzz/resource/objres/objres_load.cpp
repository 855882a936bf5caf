// The "objres" resource type's Load from arbitrary bytes, with the property-database and
// object-list types registered, then the resource's whole life: finalised, published, released
// and freed. A loaded resource has one sub-resource per record; a list is entered only when its
// resource's database was published before it; every property record an entry reaches lies in
// that database; and once freed, nothing is left in the managers.

#include <cstdint>

#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "engine/resource/objres/ObjectResources.h"
#include "fuzz/common/FuzzCheck.h"
#include "modules/propdb/PropertyDatabase.h"

namespace {

using qv::fuzz::Check;

constexpr const char* kName = "Worlds\\Fuzz.objres";

bool RecordInDatabase(const qv::CDatabaseCategory* category, const uint8_t* record) {
  if (record == nullptr) return true;
  if (category == nullptr) return false;
  const uint8_t* first = category->records;
  return record >= first && record < first + uint64_t{category->recordCount} * qv::kDatabaseRecordSize &&
         (record - first) % qv::kDatabaseRecordSize == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered =
      qv::CObjResMgr::RegisterType() && qv::RegisterObjPropsType() && qv::RegisterObjListType();
  Check(registered);
  if (size > UINT32_MAX) return 0;
  qv::ResourceTypeRef type;
  Check(qv::GetResourceTypeRegistry().FindByKey(qv::ComputeNameHash("objres"), type));
  qv::StreamInPtr stream(qv::CreateMemoryStreamIn(data, static_cast<uint32_t>(size)));
  auto* resource = static_cast<qv::CObjRes*>(type->Load(*stream));
  if (resource == nullptr) return 0;
  Check(size >= 16 && resource->GetSubResourceCount() <= (size - 16) / 8);

  Check(type->Finalize(resource, kName) == resource);
  qv::CObjResMgr& manager = qv::GetObjectMgrRegistry();
  manager.Update();
  Check(manager.FindByHash(resource->GetNameHash()) == resource);

  const uint32_t key = resource->GetNameHash();
  if (const qv::CObjList* list = qv::GetObjListMgr().FindList(key)) {
    const qv::CDatabaseCategory* category = nullptr;
    Check(qv::GetObjPropsMgr().Find(key, nullptr, &category));
    for (uint32_t e = 0; e < list->entryCount; ++e) {
      Check(RecordInDatabase(category, qv::objres::PropertyRecordOf(*list, list->entries[e])));
      Check(qv::GetObjListMgr().FindEntry(key, list->entries[e].objectNameHash) != nullptr);
    }
    for (uint32_t g = 0; g < list->groupCount; ++g)
      Check(qv::GetObjListMgr().FindGroup(key, list->groups[g].groupId) != nullptr);
  }

  type->Destroy(resource);
  manager.FreeUnused();
  Check(!manager.HasReleased() && !manager.HasPending());
  Check(qv::GetObjListMgr().GetCount() == 0 && qv::GetObjPropsMgr().GetCount() == 0);
  return 0;
}
