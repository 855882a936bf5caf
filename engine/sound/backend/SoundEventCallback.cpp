#include <atomic>
#include <cstring>

#include "engine/core/memory/EngineMemory.h"
#include "engine/sound/backend/SoundBackend.h"
#include "engine/sound/manager/SoundEventQueue.h"

namespace qv {

namespace {

std::atomic<SoundEventQueue*> g_hookedQueue{nullptr};

// The label outlives the kit's call, so the queue gets its own copy (freed by the drain).
char* CopyLabel(const char* label) {
  if (label == nullptr) label = "";
  const size_t size = std::strlen(label) + 1;
  auto* copy = static_cast<char*>(MemAlloc(size));
  if (copy != nullptr) std::memcpy(copy, label, size);
  return copy;
}

}  // namespace

void SetSoundEventHook(SoundEventQueue* queue) { g_hookedQueue.store(queue, std::memory_order_release); }

SoundEventQueue* GetSoundEventHook() { return g_hookedQueue.load(std::memory_order_acquire); }

void SoundEventCallback(uint32_t type, const SoundCallbackRecord* record) {
  if (record == nullptr || record->cookie == nullptr) return;
  if (type != kSoundCallbackEndOfEvent && type != kSoundCallbackMarker) return;
  SoundEventQueue* queue = GetSoundEventHook();
  if (queue == nullptr) return;

  SoundEvent event;
  event.cookie = record->cookie;
  event.playingId = record->playingId;
  event.emitterId = record->cookie->emitterId;
  if (type == kSoundCallbackEndOfEvent) {
    event.kind = kSoundEventEnd;
  } else {
    event.kind = kSoundEventMarker;
    event.label = CopyLabel(record->markerLabel);
    // Without a label copy a marker is still worth delivering: its receiver gets "".
  }
  queue->Push(event);
}

}  // namespace qv
