// AnimationInfo: what the engine knows of one stored animation once its file or set block is read.
//
// What it is for
// - Trackers read the key array (times and key-string indexes) to move through the animation;
//   pose evaluation finds the animation's first key block at keyDataOffset inside the key data
//   of the set that holds it (setHandle); the game module reads the extent.
// - Keys: each a 32-bit word, the low 24 bits the key's time in milliseconds from the first key
//   (ascending), the high byte the index of its key string in keyStrings, kNoKeyString for none.
//
// Who calls it, on which thread
// - Filled once by the loaders (animation data, set blocks) and read-only afterwards: trackers
//   and the model code on the main thread, pose evaluation on the job threads.
// - The key array, the key-string table and the name live in the owner's arena and string block.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"

namespace qv {

inline constexpr uint32_t kKeyTimeMask = 0x00FFFFFF;
inline constexpr uint32_t kNoKeyString = 255;

inline uint32_t KeyTime(uint32_t key) { return key & kKeyTimeMask; }
inline uint32_t KeyStringIndex(uint32_t key) { return key >> 24; }
inline bool KeyHasString(uint32_t key) { return key < 0xFF000000u; }

struct AnimationInfo {
  Vec3 extent;
  const uint32_t* keys = nullptr;
  uint32_t keyCount = 0;          // at least 1: loaders refuse animations without keys
  uint16_t transitionLength = 0;  // cross-fade milliseconds when a tracker switches to it
  uint8_t reserved = 0;
  uint8_t delta = 0;              // 1: missing channels mean no change instead of the bind pose
  uint32_t keyDataOffset = 0;     // first key block, from the start of the key bytes
  const char* const* keyStrings = nullptr;  // entry keyStringBase of the owner's string table
  uint32_t keyStringCount = 0;               // entries of that table from keyStrings on
  uint32_t nameHash = 0;          // ComputeNameHash(name), seed 0
  uint32_t setHandle = 0;         // the set whose data holds the keys
  const char* name = nullptr;

  // The key string of key k, or null when it has none (or k is out of range).
  const char* KeyString(uint32_t k) const {
    if (k >= keyCount || !KeyHasString(keys[k])) return nullptr;
    return keyStrings[KeyStringIndex(keys[k])];
  }
};

}  // namespace qv
