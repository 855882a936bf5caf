// Handles of an effect's parameters, annotations, techniques and passes. A handle packs its kind
// (2 bits), its effect's tag (14 bits, 1-16383, unique among live effects) and the index of the
// object in its effect's table (16 bits), so a handle of another effect or of another kind is
// told apart without a lookup, and no handle is 0.
#pragma once

#include <cstdint>

#include "kits/effect/Effect.h"

namespace effectkit {

enum class HandleKind : uint8_t { kParameter = 0, kAnnotation = 1, kTechnique = 2, kPass = 3 };

inline constexpr uint32_t kMaxEffectTag = 0x3FFF;

inline Handle MakeHandle(HandleKind kind, uint32_t tag, uint32_t index) {
  return static_cast<uint32_t>(kind) << 30 | tag << 16 | (index & 0xFFFF);
}

// The index of `handle` when it is of `kind` and carries `tag`; false otherwise.
inline bool ReadHandle(Handle handle, HandleKind kind, uint32_t tag, uint32_t* index) {
  if ((handle >> 30) != static_cast<uint32_t>(kind) || ((handle >> 16) & kMaxEffectTag) != tag) return false;
  *index = handle & 0xFFFF;
  return true;
}

inline bool IsHandleOfKind(Handle handle, HandleKind kind) { return handle != 0 && (handle >> 30) == static_cast<uint32_t>(kind); }

// A tag no live effect holds, or 0 when all are taken. Any thread.
uint32_t AcquireEffectTag();
void ReleaseEffectTag(uint32_t tag);

}  // namespace effectkit
