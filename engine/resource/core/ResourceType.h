// CResourceType: the handler of one kind of resource (what a file of that kind turns into).
// Handlers are counted objects: a registration routine makes one (count 1), hands it to the type
// registry (which takes its own reference) and drops its own, so the registry holds the only one;
// every ResourceData made by the handler holds another. The base class is complete in this
// header, so the game module can derive handlers of its own without linking the engine.
//
// Threads: Load runs on the resource loader thread (or on the thread that reads a bundle, for
// resources embedded in it) and must not touch objects owned by other threads. Finalize, Discard,
// CanRelease and Destroy run on the thread that finalises the handler's queue (0: the main thread,
// 1: the render thread). Reference counting works from any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace qv {

class IStreamIn;

// The finalisation queues and the threads that own them.
inline constexpr int kFinalizeQueueMain = 0;    // game-side kinds, finalised by the client frame
inline constexpr int kFinalizeQueueRender = 1;  // renderer kinds, finalised by the render thread
inline constexpr int kFinalizeQueueCount = 2;

class CResourceType {
 public:
  CResourceType() = default;
  CResourceType(const CResourceType&) = delete;
  CResourceType& operator=(const CResourceType&) = delete;

  // Only through Release.
  virtual ~CResourceType() = default;
  virtual void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // At 0 the handler deletes itself.
  virtual void Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  // The data object read from the stream, or null on failure.
  virtual void* Load(IStreamIn& stream) = 0;
  // Makes the loaded object usable by its owning thread; may answer another pointer. Null means
  // failure, and then the handler has already disposed of `data` itself.
  virtual void* Finalize(void* data, const char* name) = 0;
  // Destroys data that was loaded but never finalised.
  virtual void Discard(void* data) = 0;
  // False while the finalised object must not be destroyed yet (another thread still uses it);
  // the unload pass then retries on later passes.
  virtual bool CanRelease(void* /*data*/) { return true; }
  // Destroys finalised data. Called with null for a record that never held data.
  virtual void Destroy(void* data) = 0;
  // Byte size of finalised data, for the handle's data size.
  virtual uint32_t GetSize(void* data) = 0;

  // The finalisation queue the handler was registered with (set by the type registry).
  int GetFinalizeQueue() const { return queue_.load(std::memory_order_relaxed); }
  void SetFinalizeQueue(int queue) { queue_.store(queue, std::memory_order_relaxed); }
  int32_t GetRefCount() const { return refs_.load(std::memory_order_relaxed); }

 private:
  std::atomic<int> queue_{kFinalizeQueueMain};
  std::atomic<int32_t> refs_{1};
};

}  // namespace qv
