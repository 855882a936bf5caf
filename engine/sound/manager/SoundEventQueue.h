// The kit's end-of-event and marker notifications on their way to the main thread.
//
// - SoundEventCookie: made by the manager for each post with callbacks and handed to the kit.
//   The kit's thread reads only its emitter id (fixed before the post); the main thread owns the
//   rest and destroys it when the event's end is handled (or at Term for events whose end never
//   came).
// - SoundEventQueue: records appended by SoundEventCallback on the kit's thread and taken whole by
//   CSoundMgr::Update on the main thread, which swaps the storage for an empty array so the lock
//   is held only for the swap. While closed (before Init, after Term) pushes are refused and their
//   label copies freed.
#pragma once

#include <cstdint>
#include <mutex>
#include <utility>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/memory/GrowableArray.h"
#include "engine/core/ref/ObjectRef.h"

namespace qv {

class CSoundEmitter;

struct SoundEventCookie {
  TObjectRef<CSoundEmitter> emitter;  // resets when the emitter is destroyed
  uint32_t eventId = 0;
  uint32_t emitterId = 0;  // the emitter's id when the event was posted
  // In the manager's ring of cookies whose end has not been handled.
  struct OutstandingLink : RefRingLink {
    SoundEventCookie* cookie = nullptr;
  } outstanding;

  SoundEventCookie() { outstanding.cookie = this; }
  SoundEventCookie(const SoundEventCookie&) = delete;
  SoundEventCookie& operator=(const SoundEventCookie&) = delete;
};

inline constexpr uint32_t kSoundEventMarker = 0;
inline constexpr uint32_t kSoundEventEnd = 1;

struct SoundEvent {
  uint32_t kind = kSoundEventEnd;
  SoundEventCookie* cookie = nullptr;
  uint32_t playingId = 0;
  uint32_t emitterId = 0;  // copied from the cookie
  char* label = nullptr;   // MemAlloc copy of a marker's label; null for an end
};

// The queue grows in runs of 128 records.
using SoundEventArray = CDynArray<SoundEvent, 128>;

class SoundEventQueue {
 public:
  SoundEventQueue() = default;
  ~SoundEventQueue() { DiscardAll(); }
  SoundEventQueue(const SoundEventQueue&) = delete;
  SoundEventQueue& operator=(const SoundEventQueue&) = delete;

  // Kit thread. Appends under the lock; refused (label freed, false) while closed or when the
  // array cannot grow.
  bool Push(const SoundEvent& event) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (open_ && events_.PushBack(event)) return true;
    }
    MemFree(event.label);
    return false;
  }

  // Main thread: every queued record, in order; the queue is left empty.
  SoundEventArray TakeAll() {
    SoundEventArray taken;
    std::lock_guard<std::mutex> lock(mutex_);
    taken = std::move(events_);
    return taken;
  }

  // Opening and closing happen under the lock the pushes take, so the manager can unhook the
  // kit's callback atomically with closing (see CSoundMgr::Term).
  std::mutex& Mutex() { return mutex_; }
  void SetOpenLocked(bool open) { open_ = open; }

  // Frees the label copies of every queued record and empties the queue (cookies stay).
  void DiscardAll() {
    SoundEventArray taken = TakeAll();
    for (SoundEvent& event : taken) MemFree(event.label);
  }

 private:
  std::mutex mutex_;
  bool open_ = false;
  SoundEventArray events_;
};

}  // namespace qv
