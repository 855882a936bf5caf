/*
 * Hands out counted holds on materials in two forms: references that may be dropped from any
 * thread, and pooled instances that each point at one reference or at none. An instance adds its
 * own count when pointed at a material and gives it back when retargeted, cleared or destroyed.
 * The last release of a reference leads to its deletion on the render thread.
 */
#include "engine/render/material/MaterialReference.h"

#include <atomic>
#include <new>

#include "engine/core/memory/FixedPool.h"
#include "engine/render/material/Material.h"
#include "engine/render/texture/RenderThreadDestroy.h"

namespace qv {

namespace {

constexpr size_t kInstancesPerChunk = 16;

CFixedPool& InstancePool() {
  static CFixedPool pool(sizeof(CMaterialInstance), kInstancesPerChunk);
  return pool;
}

std::atomic<uint32_t> g_liveInstances{0};

}  // namespace

CMaterialReference* CMaterialReference::Create(const char* name) {
  auto* reference = new (std::nothrow) CMaterialReference();
  if (reference != nullptr) GetMaterialRegistry().FindResource(name, reference->resource_);
  return reference;
}

void CMaterialReference::Release() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  DestroyOnRenderThread(this, &CMaterialReference::Destroy);
}

void CMaterialReference::Destroy(CMaterialReference* reference) { delete reference; }

CMaterialInstance* CMaterialInstance::Create(CMaterialReference* material) {
  void* storage = InstancePool().Alloc();
  if (storage == nullptr) return nullptr;
  auto* instance = new (storage) CMaterialInstance();
  g_liveInstances.fetch_add(1, std::memory_order_relaxed);
  instance->SetTarget(material);
  return instance;
}

void CMaterialInstance::Release() {
  if (--refs_ != 0) return;
  // The storage came from the pool, so the destructor is called by hand; it drops the held
  // material before the block goes back.
  this->~CMaterialInstance();
  InstancePool().Free(this);
  g_liveInstances.fetch_sub(1, std::memory_order_relaxed);
}

void CMaterialInstance::Clear() {
  CMaterialReference* old = target_;
  target_ = nullptr;
  if (old != nullptr) old->Release();
}

bool CMaterialInstance::SetTarget(CMaterialReference* material) {
  // Adding before releasing keeps the material alive when it is the one already held with count 1.
  if (material != nullptr) material->AddRef();
  CMaterialReference* old = target_;
  target_ = material;
  if (old != nullptr) old->Release();
  return true;
}

uint32_t CMaterialInstance::CountLive() { return g_liveInstances.load(std::memory_order_relaxed); }

}  // namespace qv
