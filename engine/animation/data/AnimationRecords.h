// Readers of the records an animation file and a model's animation-set block share: animation
// records (with their keys) and bone masks. Declared here so the animation data loader and the
// animation set read them with one code path.
//
// Stored forms (little-endian, field by field through IStreamIn)
// - Animation record, 36 bytes then the keys: extent (3 floats), name offset u32, transition
//   length u32 (low 16 bits used), key-data offset u32, key-string base u32, delta flag u32,
//   key count N u32, then N key words.
// - Bone mask: name offset u32, entry count n u32, then n floats (one per bone).
//
// Failure: outside input. Every count, offset and index is checked against what the caller sized
// (the arena, the string block, the string table); the first violation refuses the whole read
// with a reason.
#pragma once

#include <cstdint>

#include "engine/animation/data/AnimationInfo.h"
#include "engine/animation/data/BoneMask.h"
#include "engine/core/stream/Stream.h"

namespace qv {

// The names and key strings the records point into.
struct AnimationStrings {
  const char* block = nullptr;      // zero-terminated names
  uint32_t blockSize = 0;
  const char* const* table = nullptr;  // key strings, each pointing into block
  uint32_t tableCount = 0;
  // One past the block's last zero byte: a name at an offset below it ends inside the block.
  // MakeAnimationStrings fills it.
  uint32_t terminatedSize = 0;
};

// The strings record for a block and table, with terminatedSize found.
AnimationStrings MakeAnimationStrings(const char* block, uint32_t blockSize, const char* const* table,
                                      uint32_t tableCount);

// Reads count animation records into infos (set handle left 0). Keys go into keyWords (room for
// keyWordCount words in all). Refuses a zero key count, a name outside the strings (or without its
// terminator there), a key string index that with the record's key-string base lies outside the
// table, keys that overrun keyWords or the stream, and descending key times. Key-data offsets are
// the caller's to check (against the key data the records point into).
bool ReadAnimationRecords(IStreamIn& stream, uint32_t count, const AnimationStrings& strings, uint32_t* keyWords,
                          uint32_t keyWordCount, AnimationInfo* infos, const char** why);

// Reads one bone mask for a skeleton of boneCount bones into mask, its entries into entries (room
// for boneCount). Of n stored floats the first min(n, boneCount) are kept and the rest skipped;
// bones past n get {6, 0}. Refuses a name outside the strings and an n the stream cannot hold.
bool ReadBoneMask(IStreamIn& stream, uint32_t boneCount, const AnimationStrings& strings, BoneMaskEntry* entries,
                  BoneMaskRecord* mask, const char** why);

}  // namespace qv
