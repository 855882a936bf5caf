// The listener record of a game instance: made by its class's listener callback, linked into its
// engine object's link ring, holding an event mask and the event words the game module keeps in
// it (one bit per receiver: the client's own bit 1, or the server's per-client bits).
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "engine/world/object/EngineObject.h"

namespace qv {

// Four words: the record is embedded in the module's objects, so its size is fixed at compile
// time and nothing is allocated; four receiver masks give the module room for a few separate
// kinds of pending events, and narrowing stays a short fixed loop.
inline constexpr uint32_t kObjectListenerEventWords = 4;

class ObjectListener : public CObjectLink {
 public:
  // Stores the mask and ANDs every event word with it; when no bit is left in any word the
  // record leaves the object's ring (Detach: unlinked, target cleared), since nothing is pending
  // for anyone.
  void SetMask(uint32_t mask);
  uint32_t GetMask() const { return mask_; }

  uint32_t eventWords[kObjectListenerEventWords] = {};

 private:
  uint32_t mask_ = 0xFFFFFFFFu;
};

}  // namespace qv
