// AnimationData: one loaded animation file (magic "ANIM", version 3) in memory.
//
// Stored form (little-endian, read field by field through IStreamIn)
// - Header: magic "ANIM", version 3, key-data size K, key-array bytes (4 x all animations' keys),
//   animation count A, a reserved word, bone count B, string count S, string block size T, a
//   section marker.
// - The string block (T bytes of zero-terminated names), a marker; the bone tree of B bones
//   (Skeleton.h), a marker; S string offsets (u32, into the string block: the key strings), a
//   marker; A animation records with their keys (AnimationRecords.h), a marker; the K bytes of key
//   data (key-block chains, KeyBlock.h). Markers are read and ignored.
//
// What it holds
// - The string block, the string pointer table, one arena with the bone records, bone name
//   pointers and hashes and every animation's key words, the Skeleton, the AnimationInfo array and
//   the key data: one allocation of K + 4 bytes (at least 8), the u32 K and then the K bytes.
// - An opaque slot for the animation set the engine makes from it; the engine's resource handler
//   fills it when it finishes the resource and clears it before FreeContents.
//
// Who calls it, on which thread
// - The resource handler loads it on the loader thread (Load) and frees it (FreeContents or the
//   destructor) when the resource goes. Between the two it is read-only: the engine's set, the
//   trackers and the pose jobs read the infos, the skeleton and the key data from any thread.
//
// Failure
// - The file is outside input. Before anything is allocated the header's counts are bounded by
//   what is left in the stream; the bone tree must match B (at most 255); the key words must fit
//   the key-array bytes; names and key strings must lie (terminated) in the string block; every
//   key's string index, added to its animation's key-string base, must name a string; key times
//   ascend; every animation has at least one key and a key-data offset below K whose chain
//   validates (KeyBlock.h) for B bones and covers its keys; chains of different animations do not
//   share blocks. The first violation refuses the load: Load answers false, Error() says why and
//   the object is left empty (as after FreeContents). Allocations go through the engine memory;
//   a failed one refuses the load.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/animation/data/AnimationInfo.h"
#include "engine/animation/skeleton/Skeleton.h"
#include "engine/core/stream/Stream.h"

namespace qv {

inline constexpr uint32_t kAnimationFileMagic = 0x4d494e41;  // "ANIM"
inline constexpr uint32_t kAnimationFileVersion = 3;

class AnimationData {
 public:
  AnimationData() = default;
  ~AnimationData() { FreeContents(); }
  AnimationData(const AnimationData&) = delete;
  AnimationData& operator=(const AnimationData&) = delete;

  // Reads a whole animation file. False with Error() set (and the object empty) on any violation.
  bool Load(IStreamIn& stream);
  // Frees everything Load made; the object is empty and not loaded. The set slot is left as it is:
  // the engine's handler destroys its set and clears the slot first.
  void FreeContents();

  bool IsLoaded() const { return loaded_; }
  const char* Error() const { return error_; }

  uint32_t AnimationCount() const { return animationCount_; }
  const AnimationInfo* Animations() const { return infos_; }
  // For the resource handler's finishing (set handles).
  AnimationInfo* MutableAnimations() { return infos_; }

  const Skeleton& GetSkeleton() const { return skeleton_; }
  Skeleton& GetSkeleton() { return skeleton_; }

  const char* StringBlock() const { return strings_; }
  uint32_t StringBlockSize() const { return stringBlockSize_; }
  const char* const* StringTable() const { return stringTable_; }
  uint32_t StringCount() const { return stringCount_; }

  // The key data: K bytes of key-block chains.
  const uint8_t* KeyBytes() const { return keyAllocation_ != nullptr ? keyAllocation_ + 4 : nullptr; }
  uint32_t KeyDataSize() const { return keyDataSize_; }
  // The whole key allocation (the u32 K, then the key bytes) and its size (K + 4, at least 8).
  const uint8_t* KeyAllocation() const { return keyAllocation_; }
  size_t KeyAllocationSize() const { return keyAllocationSize_; }
  size_t ArenaSize() const { return arenaSize_; }

  // Whether a chain starting at keyDataOffset was validated by Load for boneCount bones and covers
  // at least keyCount (> 0) keys: the decoder follows only such chains (set blocks carry their own
  // animation records naming offsets into this key data).
  bool HasValidatedChain(uint32_t keyDataOffset, uint32_t keyCount, uint32_t boneCount) const;

  // The size the resource handler reports: this object, the AnimationInfo array, the string
  // count, the string block, the arena and the key allocation.
  size_t ResourceSize() const;

  // The engine's animation set made from this data (opaque here).
  void* AnimationSetSlot() const { return set_; }
  void SetAnimationSetSlot(void* set) { set_ = set; }

 private:
  struct ValidatedChain {
    uint32_t offset;
    uint32_t coveredKeys;  // saturated at 2^32 - 1
  };

  bool Refuse(const char* reason);
  bool ReadBody(IStreamIn& stream);
  bool ValidateChains();

  bool loaded_ = false;
  const char* error_ = "";
  void* set_ = nullptr;

  char* strings_ = nullptr;
  uint32_t stringBlockSize_ = 0;
  const char** stringTable_ = nullptr;
  uint32_t stringCount_ = 0;
  void* arena_ = nullptr;
  size_t arenaSize_ = 0;
  Skeleton skeleton_;
  AnimationInfo* infos_ = nullptr;
  uint32_t animationCount_ = 0;
  uint8_t* keyAllocation_ = nullptr;
  size_t keyAllocationSize_ = 0;
  uint32_t keyDataSize_ = 0;
  ValidatedChain* chains_ = nullptr;  // sorted by offset
  uint32_t chainCount_ = 0;
};

}  // namespace qv
