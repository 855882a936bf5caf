// PoseContext: everything one pose evaluation works on, preallocated so that evaluation never
// allocates. The job engine keeps a fixed set of them and binds one job to each.
//
// What it holds
// - The local pose: for every bone (by the using set's index) a position lane and a rotation lane.
// - Decode lanes: a layer's decoded values, dense in the order of its bone lists, and a second set
//   for the other key of a cross-fade.
// - The block table: the data the evaluation reads (key blocks, skeleton bone records, bone
//   remaps, bone-mask entries), each registered once with its byte size. Every read through a
//   slot is checked against that size, so a slot that is missing or too small reads nothing.
// - Per layer: the slot of its bone-mask entries (kNoSlot when none) and its additive mark, and
//   two key requests: [0] the next key of the current animation, [1] the previous key of the
//   previous animation.
// - The evaluation order of the using skeleton (Skeleton::ComputeOrder) and, per order entry, the
//   highest layer that fully replaces it (0 when none).
// - Bookkeeping for the job engine.
//
// The table holds kPoseBlockSlots entries. A job with many layers from many sets can need more
// (up to four per request and one mask per layer). When the table is full, RegisterBlock answers
// kNoSlot and writes nothing; a request whose block (or skeleton, or remap) did not fit gets
// has-block 0 and its layer samples the bind pose, a layer whose mask did not fit contributes
// nothing. The using skeleton is registered first of all, so it always has a slot.
//
// Filling: a prepare step (in the job engine) resets the context, computes the order, registers
// masks and builds the override table, then locates every layer's keys into its requests (it
// registers the skeletons, remap and key blocks and locks the key data of the animation it names
// in `locked`). Evaluation (LayerEvaluation.h) and composition (PoseCompose.h) only read what the
// prepare step wrote, besides the lanes they fill.
//
// Threads: one context belongs to one thread at a time (the one running its job).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/animation/data/BoneMask.h"
#include "engine/animation/skeleton/Skeleton.h"

namespace qv {

class QualifiedAnimation;
class AnimationSet;

inline constexpr uint32_t kPoseMaxBones = 256;
inline constexpr uint32_t kPoseMaxLayers = 32;
inline constexpr uint32_t kPoseBlockSlots = 64;
inline constexpr uint8_t kNoSlot = 255;

enum KeyRequestKind : uint32_t { kNextKeyRequest = 0, kPreviousKeyRequest = 1 };

struct KeyRequest {
  uint8_t usingBones = kNoSlot;  // BoneRecord array of the set the layer plays in
  uint8_t dataBones = kNoSlot;   // BoneRecord array of the set whose data holds the keys
  uint8_t keyBlock = kNoSlot;
  uint8_t remap = kNoSlot;       // one byte per using bone: the data bone, kNoBone for none
  uint32_t usingBoneCount = 0;
  uint32_t dataBoneCount = 0;
  uint32_t keyInBlock = 0;  // the key's row within the block
  uint8_t hasBlock = 0;
  uint8_t lastBlock = 0;    // the block is its chain's last
  const QualifiedAnimation* locked = nullptr;  // whose key data is locked for this request; null: not locked
};

// One 16-byte lane per bone or per list entry.
struct alignas(16) PoseLanes {
  float positions[kPoseMaxBones][4];
  float rotations[kPoseMaxBones][4];
};

// The bones one layer decodes: position and rotation lists of using-set bones.
struct BoneLists {
  uint8_t positions[kPoseMaxBones];
  uint8_t rotations[kPoseMaxBones];
  uint32_t positionCount = 0;
  uint32_t rotationCount = 0;
  bool Empty() const { return positionCount == 0 && rotationCount == 0; }
};

struct PoseBlock {
  const void* data = nullptr;
  uint32_t size = 0;
};

struct alignas(16) PoseContext {
  PoseLanes local;    // by bone
  PoseLanes decoded;  // by list entry
  PoseLanes other;    // by list entry: the second key of a cross-fade

  PoseBlock blocks[kPoseBlockSlots];
  uint32_t blockCount = 0;

  uint8_t maskSlot[kPoseMaxLayers];
  uint8_t additive[kPoseMaxLayers];
  KeyRequest requests[kPoseMaxLayers][2];  // [layer][KeyRequestKind]

  uint8_t orderBones[kMaxOrderLength];
  uint8_t orderParents[kMaxOrderLength];
  uint8_t orderPositions[kMaxOrderLength];  // the bone, or kBindPositionValue
  uint32_t orderLength = 0;
  uint8_t overrides[kMaxOrderLength];
  uint8_t underlays[kMaxOrderLength];  // 1: overridden, yet the base layer decodes it (LayerSelect.h)

  BoneLists lists;

  // Bookkeeping of the job engine.
  const void* job = nullptr;
  AnimationSet* baseSet = nullptr;
  QualifiedAnimation* baseAnimation = nullptr;
  uint8_t includeRoot = 0;
  uint8_t runControllers = 0;
  uint8_t success = 0;
  uint8_t cancelled = 0;  // the job was cancelled while composing: composition stops at once

  PoseContext() { Reset(); }
  PoseContext(const PoseContext&) = delete;
  PoseContext& operator=(const PoseContext&) = delete;

  // Empties the block table, the per-layer slots, the requests, the order and the bookkeeping.
  // The lanes are left as they are (evaluation writes what it reads).
  void Reset();

  // The slot of data (already registered or newly added), or kNoSlot when the table is full or
  // data is null. A pointer registered again keeps its first size.
  uint8_t RegisterBlock(const void* data, uint32_t size);

  // The registered data of a slot when it holds at least minBytes; null otherwise.
  const void* Block(uint8_t slot, size_t minBytes) const;
  // The number of T the slot holds (0 for an empty slot).
  template <typename T>
  const T* BlockArray(uint8_t slot, size_t* count) const {
    *count = 0;
    if (slot >= blockCount || blocks[slot].data == nullptr) return nullptr;
    *count = blocks[slot].size / sizeof(T);
    return static_cast<const T*>(blocks[slot].data);
  }

  // Computes the evaluation order of the using skeleton into the context; false (length 0) when
  // the controllers' dependencies cannot be met.
  bool ComputeOrder(const Skeleton& skeleton, const BoneControllerTable* controllers, const uint8_t* includeMask);

  // The using skeleton's bone records for the context: those of the base layer's next request.
  const BoneRecord* UsingBones(uint32_t* count) const;
};

}  // namespace qv
