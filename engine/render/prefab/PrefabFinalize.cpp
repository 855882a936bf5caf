// Finalising a prefab (render thread): child prefabs and materials resolved by name, the chunk's
// device objects made, the second block freed; and freeing a prefab in any state.
#include <new>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/memory/FixedPool.h"
#include "engine/render/material/Material.h"
#include "engine/render/prefab/PrefabPending.h"
#include "engine/resource/core/HandleTable.h"

namespace qv {

namespace {

bool Refuse(const char** why, const char* reason) {
  if (why != nullptr) *why = reason;
  return false;
}

}  // namespace

CPrefabData* CPrefabData::Finalize(CPrefabData* prefab, const char* name, const char** why) {
  if (prefab == nullptr) return nullptr;
  if (prefab->pending_ == nullptr) {
    Refuse(why, "finalised twice");
    Free(prefab);
    return nullptr;
  }
  if (!prefab->Resolve(name, why)) {
    Free(prefab);
    return nullptr;
  }
  return prefab;
}

bool CPrefabData::Resolve(const char* name, const char** why) {
  Pending& pending = *pending_;
  for (uint32_t i = 0; i < pending.stringCount; ++i) {
    if (!GetResourceHandle(pending.strings + pending.stringOffsets[i], pending.lookups[i])) {
      return Refuse(why, "a child prefab's resource could not be made");
    }
  }
  // A child of the prefab's own resource would make every walk over it recurse; the lookup
  // follows the handle table's rules of sameness (case and all).
  ResourceHandleRef self;
  if (name != nullptr) FindResourceHandleByName(name, self);
  for (uint32_t i = 0; i < instanceCount_; ++i) {
    ResourceHandle* child = pending.lookups[pending.instanceStrings[i]].Get();
    if (self && child == self.Get()) return Refuse(why, "the prefab places itself");
    instances_[i].prefab.Assign(child);
  }
  CMaterialRegistry& materials = GetMaterialRegistry();
  for (uint32_t i = 0; i < materialCount_; ++i) {
    materials.FindResource(reinterpret_cast<const char*>(pending.raw + pending.materialNames[i]),
                           materials_[i]);
  }
  if (!FinalizeGeometryChunk(chunk_)) return Refuse(why, "the device refused the geometry");
  for (uint32_t i = 0; i < pending.stringCount; ++i) pending.lookups[i].~ResourceHandleRef();
  pending_->~Pending();
  MemFree(pending_);
  pending_ = nullptr;
  return true;
}

void CPrefabData::ReleaseAll() {
  if (pending_ != nullptr) {
    for (uint32_t i = 0; i < pending_->stringCount; ++i) pending_->lookups[i].~ResourceHandleRef();
    pending_->~Pending();
    MemFree(pending_);
    pending_ = nullptr;
  }
  ReleaseGeometryChunk(chunk_);
  for (uint32_t i = 0; i < materialCount_; ++i) materials_[i].~ResourceHandleRef();
  materialCount_ = 0;
  for (uint32_t i = 0; i < instanceCount_; ++i) instances_[i].~PrefabInstance();
  instanceCount_ = 0;
  MemFree(firstBlock_);
  firstBlock_ = nullptr;
  MemFree(groups_);
  groups_ = nullptr;
  groupCount_ = 0;
  partSlotCount_ = 0;
}

void CPrefabData::Free(CPrefabData* prefab) {
  if (prefab == nullptr) return;
  prefab->ReleaseAll();
  prefab->~CPrefabData();
  PrefabPool().Free(prefab);
  LivePrefabs().fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace qv
