// Thread slots of the memory module: each thread that uses a pool takes a small index (0 to
// kThreadSlotCount - 1) on first use and gives it back when it ends, so the pools can keep one
// cache per slot. A slot given back is taken again by a later thread together with whatever the
// caches of that slot hold. Threads beyond kThreadSlotCount at once get no slot.
#pragma once

#include <cstdint>

namespace qv::memory {

constexpr uint32_t kThreadSlotCount = 64;
constexpr uint32_t kNoThreadSlot = UINT32_MAX;
constexpr uint32_t kThreadSlotUnassigned = UINT32_MAX - 1;

// Initial-exec: the memory module is loaded with the program, never opened later, so this word
// sits in static TLS and reading it costs one load (and __thread needs no initialisation guard).
extern __thread uint32_t tThreadSlot __attribute__((tls_model("initial-exec")));

uint32_t TakeThreadSlot();

// This thread's slot, or kNoThreadSlot (all slots taken, or the thread is ending).
inline uint32_t CurrentThreadSlot() {
  const uint32_t slot = tThreadSlot;
  return slot != kThreadSlotUnassigned ? slot : TakeThreadSlot();
}

}  // namespace qv::memory
