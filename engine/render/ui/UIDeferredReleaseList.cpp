#include "engine/render/ui/UIDeferredReleaseList.h"

#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {

CUIDeferredReleaseList::~CUIDeferredReleaseList() {
  for (uikit::CRefCounted* object : objects_) object->Release();
}

void CUIDeferredReleaseList::Add(uikit::CRefCounted* object) {
  if (object == nullptr) return;
  if (GetRenderCommandQueue().IsRenderThread()) {
    object->Release();
    return;
  }
  std::lock_guard lock(mutex_);
  objects_.push_back(object);
  count_.store(objects_.size(), std::memory_order_release);
}

void CUIDeferredReleaseList::ReleaseQueued() {
  if (count_.load(std::memory_order_acquire) == 0) return;
  std::lock_guard lock(mutex_);
  // On the render thread a release that adds another object releases that one at once, so the
  // array does not change under this loop.
  for (uikit::CRefCounted* object : objects_) object->Release();
  objects_.clear();
  count_.store(0, std::memory_order_release);
}

}  // namespace qv
