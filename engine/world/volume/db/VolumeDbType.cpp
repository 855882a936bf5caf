// The "ObjRes.VolumeDB" resource type: loads on the loader thread, publishes at finalisation and
// takes everything back when its object resource is freed.
#include <cstdint>

#include "engine/resource/core/ResourceTypeRegistry.h"
#include "engine/resource/objres/ObjResContainer.h"
#include "engine/world/volume/db/VolumeDb.h"

namespace qv {

namespace {

class CVolumeDbType final : public CResourceType {
 public:
  void* Load(IStreamIn& stream) override { return CVolumeDB::Load(stream); }

  void* Finalize(void* data, const char* name) override {
    auto* database = static_cast<CVolumeDB*>(data);
    if (database != nullptr) database->Finalize(name);
    return database;
  }

  // A database never finalised has nothing published, so both end the same way.
  void Discard(void* data) override { delete static_cast<CVolumeDB*>(data); }
  void Destroy(void* data) override { delete static_cast<CVolumeDB*>(data); }

  uint32_t GetSize(void* data) override {
    const uint64_t size = data != nullptr ? static_cast<CVolumeDB*>(data)->GetByteSize() : 0;
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
  }
};

}  // namespace

bool RegisterVolumeDBType() {
  auto* type = new CVolumeDbType();
  const bool added = GetResourceTypeRegistry().Add(objres::kVolumeDbTypeName, type, kFinalizeQueueMain);
  type->Release();
  return added;
}

bool UnregisterVolumeDBType() { return GetResourceTypeRegistry().Remove(objres::kVolumeDbTypeName); }

}  // namespace qv
