/*
 * Appends key events to two fixed arrays, each with its own count, so a full key-down queue still
 * leaves room for key-ups.
 */
#include "engine/app/window/KeyEventQueue.h"

namespace qv {

bool KeyEventQueue::QueueKeyDown(uint32_t virtualKey, uint32_t lParam, uint8_t modifiers) {
  if (downCount_ == kCapacity) return false;
  // The mask drops bit 15 and above: key data 0x40000001 gives repeat count 1.
  down_[downCount_++] = {virtualKey, lParam & 0x7FFF, modifiers};
  return true;
}

bool KeyEventQueue::QueueKeyUp(uint32_t virtualKey, uint32_t /*lParam*/, uint8_t modifiers) {
  if (upCount_ == kCapacity) return false;
  up_[upCount_++] = {virtualKey, modifiers};
  return true;
}

KeyEventQueue& GetKeyEventQueue() {
  static KeyEventQueue queue;
  return queue;
}

}  // namespace qv
