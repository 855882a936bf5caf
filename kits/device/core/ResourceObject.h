// The part every resource shares: the counts, its kind and pool, and its private data.
#pragma once

#include "kits/device/Device.h"
#include "kits/device/core/CountedObject.h"
#include "kits/device/core/PrivateData.h"

namespace devicekit {

// `Interface` is IResource or one derived from it.
template <class Interface>
class ResourceObject : public CountedObject<Interface> {
 public:
  ResourceType GetType() const override { return type_; }
  Pool GetPool() const override { return pool_; }
  HResult SetPrivateData(const Guid& key, const void* data, uint32_t size, uint32_t flags) override {
    return privateData_.Set(key, data, size, flags);
  }
  HResult GetPrivateData(const Guid& key, void* data, uint32_t* size) override {
    return privateData_.Get(key, data, size);
  }
  HResult FreePrivateData(const Guid& key) override { return privateData_.Free(key); }

 protected:
  ResourceObject(ResourceType type, Pool pool, uint32_t external = 1, uint32_t internal = 0)
      : CountedObject<Interface>(external, internal), type_(type), pool_(pool) {}

 private:
  const ResourceType type_;
  const Pool pool_;
  PrivateDataStore privateData_;
};

}  // namespace devicekit
