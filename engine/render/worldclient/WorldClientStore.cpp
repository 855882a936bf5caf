/*
 * Turns the names in a loaded world's data into held resource handles, and later gives those
 * handles and the object's memory back. Resolve reads each name at an offset into strings_ and
 * ends by freeing that table, which also marks the data as resolved. ReleaseResources drops the
 * same three sets of handles, and Destroy runs it before freeing the memory. An atomic counter
 * tracks the live objects.
 */
#include "engine/render/worldclient/WorldClientStore.h"

#include <atomic>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/string/NameHash.h"
#include "engine/render/instances/NamedInstanceTable.h"
#include "engine/render/material/Material.h"
#include "engine/render/worldclient/WorldClientData.h"
#include "engine/render/worldclient/WorldClientPool.h"
#include "engine/resource/core/HandleTable.h"

namespace qv {

namespace {

constexpr size_t kObjectsPerChunk = 8;

std::atomic<int32_t> g_live{0};

// Detach passes the reference on to the caller, which keeps it until ReleaseHandle.
ResourceHandle* LookUp(const char* name) {
  ResourceHandleRef slot;
  GetResourceHandle(name, slot);
  return slot.Detach();
}

// Clears the field before releasing, so it never names a handle already given up. Null is skipped,
// so a second pass does nothing.
void ReleaseHandle(ResourceHandle*& handle) {
  ResourceHandle* held = handle;
  handle = nullptr;
  if (held != nullptr) held->Release();
}

}  // namespace

CFixedPool& WorldClientPool() {
  static CFixedPool pool(sizeof(CWorldClientData), kObjectsPerChunk);
  return pool;
}

void CountWorldClientObject(int delta) { g_live.fetch_add(delta, std::memory_order_relaxed); }

uint32_t WorldClientStore::CountLive() {
  return static_cast<uint32_t>(g_live.load(std::memory_order_relaxed));
}

void WorldClientStore::Resolve(CWorldClientData& data, const char* name) {
  // Set before the early return: a repeat call with another name changes the id but leaves the
  // handles alone.
  data.worldId_ = ComputeNameHash(name != nullptr ? name : "");
  if (data.strings_ == nullptr) return;  // resolved already
  const char* strings = data.strings_;
  for (uint32_t k = 0; k < data.meshCount_; ++k) {
    ContentMeshReference& reference = data.meshReferences_[k];
    ReleaseHandle(reference.mesh);
    reference.mesh = LookUp(strings + reference.nameOffset);
  }
  CMaterialRegistry& materials = GetMaterialRegistry();
  for (uint32_t m = 0; m < data.materialCount_; ++m) {
    ResourceHandleRef slot;
    materials.FindResource(strings + data.materialNames_[m], slot);
    ReleaseHandle(data.materials_[m]);
    data.materials_[m] = slot.Detach();
  }
  CNamedInstanceTable& table = GetNamedInstanceTable();
  for (uint32_t i = 0; i < data.instanceCount_; ++i) {
    ContentInstance& instance = data.instances_[i];
    const char* prefab = strings + instance.nameOffset;
    ReleaseHandle(instance.prefab);
    instance.prefab = LookUp(prefab);
    const int32_t root = table.Register(ComputeNameHash(prefab), instance.namedValue);
    // A negative result means no root: -1 becomes kNoRootNode, while 5 is stored as 5.
    instance.rootNode = root < 0 ? kNoRootNode : static_cast<uint16_t>(root);
  }
  // Freed last, because every name looked up above points into this table.
  MemFree(data.strings_);
  data.strings_ = nullptr;
  data.stringBytes_ = 0;
}

void WorldClientStore::ReleaseResources(CWorldClientData& data) {
  for (uint32_t k = 0; k < data.meshCount_; ++k) ReleaseHandle(data.meshReferences_[k].mesh);
  for (uint32_t m = 0; m < data.materialCount_; ++m) ReleaseHandle(data.materials_[m]);
  for (uint32_t i = 0; i < data.instanceCount_; ++i) ReleaseHandle(data.instances_[i].prefab);
}

void WorldClientStore::Destroy(CWorldClientData* data) {
  if (data == nullptr) return;
  // Must come first, while the handle arrays and their counts can still be read.
  ReleaseResources(*data);
  EngineFreeAligned(data->contentArena_);
  EngineFreeAligned(data->sectionArena_);
  MemFree(data->strings_);
  data->~CWorldClientData();
  WorldClientPool().Free(data);
  CountWorldClientObject(-1);
}

}  // namespace qv
