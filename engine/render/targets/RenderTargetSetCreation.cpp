/*
 * Fills a holder with a render-target set, its targets made at once or left for a later call. The
 * held set is released before the new one is allocated, so if that was its last reference, on the
 * render thread its pooled targets are given back before new ones are requested. Both creation
 * paths evict managed resources ahead of Create.
 */
#include "engine/render/targets/RenderTargetSetCreation.h"

#include <new>

#include "engine/render/device/RenderDevice.h"
#include "engine/render/params/RenderRef.h"
#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {

namespace {

// The slot is emptied before Release, which may destroy the set, so the holder never points at a
// dead one.
void ReleaseHeld(CRenderTargetSet*& holder) {
  if (CRenderTargetSet* held = holder) {
    holder = nullptr;
    held->Release();
  }
}

void CreatePostedTargets(const TRenderRef<CRenderTargetSet>& set, uint32_t width, uint32_t height,
                         uint32_t flags) {
  if (set) CreateTargetsOfEmptySet(*set.Get(), width, height, flags, devicekit::Format::A8R8G8B8);
}

}  // namespace

bool CreateRenderTargetSet(uint32_t width, uint32_t height, uint32_t flags, devicekit::Format format,
                           CRenderTargetSet*& holder) {
  ReleaseHeld(holder);
  auto* set = new (std::nothrow) CRenderTargetSet();
  if (set == nullptr) return false;
  set->AddRef();
  GetRenderDevice().EvictManagedResources();
  if (!set->Create(width, height, flags, format)) {
    // Drops the only reference, taken above, so the failed set is destroyed while the holder stays
    // null.
    set->Release();
    return false;
  }
  holder = set;
  return true;
}

bool CreateEmptyRenderTargetSet(CRenderTargetSet*& holder) {
  ReleaseHeld(holder);
  auto* set = new (std::nothrow) CRenderTargetSet();
  if (set == nullptr) return false;
  set->AddRef();
  holder = set;
  return true;
}

bool CreateTargetsOfEmptySet(CRenderTargetSet& set, uint32_t width, uint32_t height, uint32_t flags,
                             devicekit::Format format) {
  GetRenderDevice().EvictManagedResources();
  return set.Create(width, height, flags, format);
}

bool PostCreateTargetsOfEmptySet(CRenderTargetSet* set, uint32_t width, uint32_t height, uint32_t flags) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ring.PostCall(&CreatePostedTargets, TRenderRef<CRenderTargetSet>(set), width, height, flags);
  return ring.Kick();
}

}  // namespace qv
