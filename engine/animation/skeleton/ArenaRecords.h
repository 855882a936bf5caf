// Records taken from an owner's LinearArena: each allocation is rounded to whole 8-byte units so
// that, over an 8-byte aligned block, records holding pointers stay aligned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "engine/core/memory/LinearArena.h"

namespace qv {

constexpr size_t ArenaBytesFor(size_t bytes) { return (bytes + 7) / 8 * 8; }

// count default-constructed records, or null when the arena lacks room or is misaligned for T.
template <typename T>
T* TakeArenaRecords(LinearArena& arena, size_t count) {
  static_assert(alignof(T) <= 8, "the arena hands out 8-byte aligned runs at best");
  const size_t bytes = ArenaBytesFor(count * sizeof(T));
  if (bytes == 0 || arena.Size() - arena.Offset() < bytes) return nullptr;
  if ((reinterpret_cast<uintptr_t>(arena.Base()) + arena.Offset()) % alignof(T) != 0) return nullptr;
  uint32_t* words = arena.AllocWords(bytes / 4);
  if (words == nullptr) return nullptr;
  T* records = reinterpret_cast<T*>(words);
  for (size_t i = 0; i < count; ++i) new (records + i) T();
  return records;
}

}  // namespace qv
