// The "ObjRes.WorldPhysics" resource type: world collision data (WorldPhysicsData.h).
#include <atomic>

#include "engine/core/string/NameHash.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "engine/resource/objres/ObjResContainer.h"
#include "engine/resource/objres/WorldPhysicsData.h"
#include "engine/resource/objres/managers/ObjResTypes.h"

namespace qv {

namespace {

// Loads world collision data on behalf of the resource type registry and adds it to the shared
// world physics set once it is finalised. Load runs with whatever name registry is set at that
// moment, Finalize keys the data by its resource name, and Discard or Destroy deletes it. This
// pointer is the only state the type shares between threads.
std::atomic<ICollisionNameRegistry*> g_nameRegistry{nullptr};

class CWorldPhysicsType final : public CResourceType {
 public:
  void* Load(IStreamIn& stream) override {
    return CWorldPhysicsData::Load(stream, nullptr, g_nameRegistry.load(std::memory_order_acquire));
  }

  void* Finalize(void* data, const char* name) override {
    auto* physics = static_cast<CWorldPhysicsData*>(data);
    // The key is set before the data is added, so it never enters the set without one; a null name
    // hashes as empty text.
    physics->SetKey(ComputeNameHash(name != nullptr ? name : "", 0));
    AddWorldPhysicsData(physics);
    return physics;
  }

  // The destructor unlinks, so discarding and destroying are the same.
  void Discard(void* data) override { delete static_cast<CWorldPhysicsData*>(data); }
  void Destroy(void* data) override { delete static_cast<CWorldPhysicsData*>(data); }

  uint32_t GetSize(void* data) override {
    const uint64_t size = data != nullptr ? static_cast<CWorldPhysicsData*>(data)->GetByteSize() : 0;
    // Sizes beyond 32 bits are capped: 5,000,000,000 bytes are reported as 4,294,967,295 instead
    // of wrapping to a small number.
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
  }
};

}  // namespace

void SetWorldPhysicsNameRegistry(ICollisionNameRegistry* registry) {
  // Pairs with the acquire load in Load, so the loader thread sees everything written to the
  // registry before it was set.
  g_nameRegistry.store(registry, std::memory_order_release);
}

ICollisionNameRegistry* GetWorldPhysicsNameRegistry() { return g_nameRegistry.load(std::memory_order_acquire); }

bool RegisterWorldPhysicsType() {
  auto* type = new CWorldPhysicsType();
  const bool added = GetResourceTypeRegistry().Add(objres::kWorldPhysicsTypeName, type, kFinalizeQueueMain);
  type->Release();
  return added;
}

bool UnregisterWorldPhysicsType() { return GetResourceTypeRegistry().Remove(objres::kWorldPhysicsTypeName); }

}  // namespace qv
