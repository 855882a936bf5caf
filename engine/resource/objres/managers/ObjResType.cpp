// The "objres" resource type: a container whose records are loaded by the types their keys name.
#include "engine/core/stream/Stream.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "engine/resource/objres/ObjResContainer.h"
#include "engine/resource/objres/managers/ObjRes.h"

namespace qv {

namespace {

inline constexpr uint32_t kObjResTypeKey = ComputeNameHash(objres::kObjResTypeName);

// Builds the object resource while the container is walked (loader thread).
class ObjResBuilder final : public objres::IObjResVisitor {
 public:
  ~ObjResBuilder() { delete resource_; }

  bool OnHeader(const objres::ObjResHeader& header) override {
    resource_ = new CObjRes(header.value, header.recordCount);
    return true;
  }

  void OnRecord(const objres::ObjResRecord& record, IStreamIn& bytes) override {
    // Empty records and keys without a type are skipped. So is a nested object resource: its
    // records would load under this one's name, and nesting is bounded only by the file's size,
    // which is no bound for the loader thread's stack.
    if (record.size == 0 || record.typeKey == kObjResTypeKey) return;
    ResourceTypeRef type;
    if (!GetResourceTypeRegistry().FindByKey(record.typeKey, type)) return;
    void* data = type->Load(bytes);
    CResourceType* handler = type.Get();
    handler->AddRef();
    resource_->SetSubResource(record.index, handler, data);
  }

  CObjRes* Take() {
    CObjRes* resource = resource_;
    resource_ = nullptr;
    return resource;
  }

 private:
  CObjRes* resource_ = nullptr;
};

class CObjResType final : public CResourceType {
 public:
  void* Load(IStreamIn& stream) override {
    ObjResBuilder builder;
    // A damaged container loads nothing: what its earlier records gave is discarded with it.
    if (!objres::WalkObjRes(stream, builder)) return nullptr;
    return builder.Take();
  }

  void* Finalize(void* data, const char* name) override {
    auto* resource = static_cast<CObjRes*>(data);
    resource->SetName(name);
    GetObjectMgrRegistry().AddPending(resource);
    return resource;
  }

  void Discard(void* data) override { delete static_cast<CObjRes*>(data); }

  void Destroy(void* data) override {
    if (data != nullptr) GetObjectMgrRegistry().Release(static_cast<CObjRes*>(data));
  }

  uint32_t GetSize(void* data) override {
    const uint64_t size = data != nullptr ? static_cast<CObjRes*>(data)->GetByteSize() : 0;
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
  }
};

}  // namespace

bool CObjResMgr::RegisterType() {
  auto* type = new CObjResType();
  const bool added = GetResourceTypeRegistry().Add(objres::kObjResTypeName, type, kFinalizeQueueMain);
  type->Release();
  return added;
}

bool CObjResMgr::UnregisterType() { return GetResourceTypeRegistry().Remove(objres::kObjResTypeName); }

}  // namespace qv
