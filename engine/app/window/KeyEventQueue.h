// The two fixed key queues the window procedure fills and the client frame empties: up to 100
// key-down and 100 key-up events between two frames; an event that finds its queue full is lost.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

struct KeyDownEvent {
  uint32_t virtualKey = 0;
  uint32_t repeatCount = 0;  // the low 15 bits of the message's key data
  uint8_t modifiers = 0;
};

struct KeyUpEvent {
  uint32_t virtualKey = 0;
  uint8_t modifiers = 0;
};

// Main thread only.
class KeyEventQueue {
 public:
  static constexpr size_t kCapacity = 100;

  // lParam: the key message's key data. False when the queue was full (the event is dropped).
  bool QueueKeyDown(uint32_t virtualKey, uint32_t lParam, uint8_t modifiers);
  bool QueueKeyUp(uint32_t virtualKey, uint32_t lParam, uint8_t modifiers);

  size_t KeyDownCount() const { return downCount_; }
  size_t KeyUpCount() const { return upCount_; }
  const KeyDownEvent& KeyDownAt(size_t index) const { return down_[index]; }  // index < count
  const KeyUpEvent& KeyUpAt(size_t index) const { return up_[index]; }
  void ClearKeyDowns() { downCount_ = 0; }
  void ClearKeyUps() { upCount_ = 0; }

  // The frame's key dispatch: every key-down whose repeat count is below 2 goes to
  // onKeyDown(engineKey, modifiers) in queue order, then every key-up to onKeyUp(engineKey,
  // modifiers); then both queues are emptied. Keys without an engine code pass on as 0.
  template <typename OnKeyDown, typename OnKeyUp>
  void Dispatch(OnKeyDown&& onKeyDown, OnKeyUp&& onKeyUp);

 private:
  KeyDownEvent down_[kCapacity];
  KeyUpEvent up_[kCapacity];
  size_t downCount_ = 0;
  size_t upCount_ = 0;
};

// The process-wide queues of the game window. Main thread only.
KeyEventQueue& GetKeyEventQueue();

}  // namespace qv

#include "engine/app/window/EngineKeyTable.h"

template <typename OnKeyDown, typename OnKeyUp>
void qv::KeyEventQueue::Dispatch(OnKeyDown&& onKeyDown, OnKeyUp&& onKeyUp) {
  // Counts are read per step: a handler may queue more keys (a nested pump), which are then
  // delivered in this same dispatch, as they would be had they arrived a moment earlier.
  for (size_t i = 0; i < downCount_; ++i) {
    const KeyDownEvent event = down_[i];
    if (event.repeatCount < 2) onKeyDown(VirtualKeyToEngineKey(event.virtualKey), event.modifiers);
  }
  for (size_t i = 0; i < upCount_; ++i) {
    const KeyUpEvent event = up_[i];
    onKeyUp(VirtualKeyToEngineKey(event.virtualKey), event.modifiers);
  }
  downCount_ = 0;
  upCount_ = 0;
}
