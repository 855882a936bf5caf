// The "ObjRes.ObjList" resource type: object lists, entered in the object-list manager once the
// property database of their object resource is published.
#include "engine/core/string/NameHash.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "engine/resource/objres/ObjResContainer.h"
#include "engine/resource/objres/managers/ObjList.h"
#include "engine/resource/objres/managers/ObjProps.h"
#include "engine/resource/objres/managers/ObjResTypes.h"

namespace qv {

namespace {

class CObjListType final : public CResourceType {
 public:
  void* Load(IStreamIn& stream) override { return objres::LoadObjList(stream); }

  // Sub-resources are owned by their object resource: a list that cannot be entered answers null
  // and stays with it, to be destroyed with the rest.
  void* Finalize(void* data, const char* name) override {
    auto* list = static_cast<CObjList*>(data);
    list->key = ComputeNameHash(name != nullptr ? name : "", 0);
    const CDatabaseCategory* category = nullptr;
    if (!GetObjPropsMgr().Find(list->key, nullptr, &category)) return nullptr;
    if (!objres::BindPropertyRecords(*list, category)) return nullptr;
    GetObjListMgr().AddList(list);
    return list;
  }

  void Discard(void* data) override { objres::DestroyObjList(static_cast<CObjList*>(data)); }

  void Destroy(void* data) override {
    auto* list = static_cast<CObjList*>(data);
    GetObjListMgr().RemoveList(list);
    objres::DestroyObjList(list);
  }

  uint32_t GetSize(void* data) override {
    const uint64_t size = data != nullptr ? static_cast<CObjList*>(data)->byteSize : 0;
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
  }
};

}  // namespace

bool RegisterObjListType() {
  auto* type = new CObjListType();
  const bool added = GetResourceTypeRegistry().Add(objres::kObjListTypeName, type, kFinalizeQueueMain);
  type->Release();
  return added;
}

bool UnregisterObjListType() { return GetResourceTypeRegistry().Remove(objres::kObjListTypeName); }

}  // namespace qv
