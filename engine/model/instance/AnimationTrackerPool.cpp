// The process-wide pool both sides take model-instance trackers from.
#include <atomic>
#include <new>

#include "engine/core/memory/FixedPool.h"
#include "engine/model/instance/ModelInstance.h"

namespace qv {

namespace {

constexpr size_t kTrackersPerChunk = 16;

// A function-local static, so the pool is built on first use and not during static start-up.
CFixedPool& TrackerPool() {
  static CFixedPool pool(sizeof(AnimationTracker), kTrackersPerChunk);
  return pool;
}

std::atomic<size_t> gTrackersOut{0};

}  // namespace

AnimationTracker* NewAnimationTracker() {
  void* storage = TrackerPool().Alloc();
  if (storage == nullptr) return nullptr;
  // Counted only after storage was obtained, so a failed allocation leaves the count unchanged.
  gTrackersOut.fetch_add(1, std::memory_order_relaxed);
  return new (storage) AnimationTracker();
}

void DeleteAnimationTracker(AnimationTracker* tracker) {
  if (tracker == nullptr) return;
  // The destructor must run before Free, because the slot may be handed out again once it is back
  // in the pool.
  tracker->~AnimationTracker();
  TrackerPool().Free(tracker);
  gTrackersOut.fetch_sub(1, std::memory_order_relaxed);
}

size_t AnimationTrackersOut() { return gTrackersOut.load(std::memory_order_relaxed); }

void RecreateAnimationTrackerPool() { TrackerPool().Create(sizeof(AnimationTracker), kTrackersPerChunk); }

}  // namespace qv
