// ResourceData: what a loaded resource is made of once its handler has read it: the handler's
// data object, a counted reference to that handler, and the use count that keeps the data from
// being unloaded while somebody reads it. Records come from a fixed pool (64 per chunk).
//
// Threads: a record is made and loaded on the loader thread, finalised, destroyed or discarded on
// the thread that finalises its handler's queue. The use count is atomic; ResourceHandle changes
// it under the handle's stripe lock, and the unload pass reads it under the same lock.
#pragma once

#include <atomic>
#include <cstdint>

namespace qv {

class CResourceType;
class IStreamIn;

struct ResourceData {
  std::atomic<int32_t> useCount{0};
  void* data = nullptr;
  // Null once the record has given its handler back (failed finalisation, destroy, discard).
  CResourceType* type = nullptr;

  // A record without data holding a reference on the handler; null when the pool is empty or
  // the handler is null.
  static ResourceData* Create(CResourceType* type);
  // Gives the handler back (when still held) and returns the record to the pool; null is ignored.
  static void Free(ResourceData* record);

  // data = the handler's Load; true when it made something.
  bool Load(IStreamIn& stream);
  // data = the handler's Finalize; on failure the handler reference is dropped and false answered.
  bool Finalize(const char* name);
  // The handler's Discard of non-null data, then the handler reference is dropped.
  void Discard();
  // The handler's Destroy of the data (also when null), then the handler reference is dropped.
  void Destroy();
  // The handler's CanRelease; true without a handler.
  bool CanRelease();
  bool InUse() const { return useCount.load(std::memory_order_acquire) > 0; }
  // The finalisation queue of the record's handler (the main queue without one).
  int GetFinalizeQueue() const;

 private:
  void DropType();
};

}  // namespace qv
