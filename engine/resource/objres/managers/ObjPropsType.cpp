// The "ObjRes.ObjProps" resource type: property databases of the property-database module.
#include "engine/core/string/NameHash.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "engine/resource/objres/ObjResContainer.h"
#include "engine/resource/objres/managers/ObjProps.h"
#include "engine/resource/objres/managers/ObjResTypes.h"
#include "modules/propdb/PropertyDatabase.h"

namespace qv {

namespace {

inline constexpr uint64_t kObjPropsOverhead = 16;

// The null test comes first because the database pointer is read from props.
void FreeProps(CObjProps* props) {
  if (props == nullptr) return;
  DestroyDatabase(props->database);
  delete props;
}

class CObjPropsType final : public CResourceType {
 public:
  void* Load(IStreamIn& stream) override {
    CDatabase* database = CreateDatabase(stream);
    if (database == nullptr) return nullptr;
    // The key stays 0 until Finalize sets it. A database of 1000 bytes is accounted as 1016.
    return new CObjProps{0, database, FindDatabaseCategory(database, kObjectDbCategoryHash),
                         database->byteSize + kObjPropsOverhead};
  }

  void* Finalize(void* data, const char* name) override {
    auto* props = static_cast<CObjProps*>(data);
    // CObjListType hashes its name the same way, so a list finds the database finalised under the
    // same name. A list finalised before this Add finds none.
    props->key = ComputeNameHash(name != nullptr ? name : "", 0);
    GetObjPropsMgr().Add(props);
    return props;
  }

  void Discard(void* data) override { FreeProps(static_cast<CObjProps*>(data)); }

  void Destroy(void* data) override {
    auto* props = static_cast<CObjProps*>(data);
    // Removed before it is freed, since Find reads the key of each held pointer.
    GetObjPropsMgr().Remove(props);
    FreeProps(props);
  }

  uint32_t GetSize(void* data) override {
    const uint64_t size = data != nullptr ? static_cast<CObjProps*>(data)->byteSize : 0;
    // Clamped because a plain cast would wrap: 5 GiB would be reported as 1 GiB.
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
  }
};

}  // namespace

bool RegisterObjPropsType() {
  auto* type = new CObjPropsType();
  const bool added = GetResourceTypeRegistry().Add(objres::kObjPropsTypeName, type, kFinalizeQueueMain);
  // Gives up the reference held here whether or not Add accepted the type.
  type->Release();
  return added;
}

bool UnregisterObjPropsType() { return GetResourceTypeRegistry().Remove(objres::kObjPropsTypeName); }

}  // namespace qv
