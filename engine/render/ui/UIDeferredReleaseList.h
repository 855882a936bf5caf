// CUIDeferredReleaseList: the UI kit's objects whose last reference must be given up on the
// render thread. Add releases at once on the render thread and queues elsewhere; the render
// thread empties the queue on its idle turns (CUIRenderer::ProcessDeferredReleases).
//
// Threads: Add from any thread; ReleaseQueued on the render thread. The queue is guarded by its
// lock; the emptiness test before locking reads an atomic count, never the array.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "kits/ui/render/KitRenderer.h"

namespace qv {

class CUIDeferredReleaseList final : public uikit::IReleaseQueue {
 public:
  CUIDeferredReleaseList() = default;
  // Releases whatever is still queued (the renderer is going; nothing waits any more).
  ~CUIDeferredReleaseList();
  CUIDeferredReleaseList(const CUIDeferredReleaseList&) = delete;
  CUIDeferredReleaseList& operator=(const CUIDeferredReleaseList&) = delete;

  // Takes over one reference of `object`; null is ignored.
  void Add(uikit::CRefCounted* object) override;
  // Releases every queued object in the order they came, and empties the queue; returns at once,
  // without locking, when it is empty.
  void ReleaseQueued();
  size_t GetQueuedCount() const { return count_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::vector<uikit::CRefCounted*> objects_;
  std::atomic<size_t> count_{0};
};

}  // namespace qv
