// CPoseBuffer and CPoseBufferHandle: the double buffer of node transforms and hidden-piece bits
// that a model instance's game side writes and its scene object reads. The game side writes the
// current half and flips; the render side reads the previous half. Both are counted with atomic
// operations, since the game side holds them too.
//
// Contract
// - A buffer holds two arrays of nodeCount RigidTransforms and two bit sets of
//   max(bitCount / 8, 4) bytes each (the division rounded up, so a count that is not a multiple of
//   8 keeps its last bits), in one allocation: the arrays, the first set, the second set at the
//   next multiple of 4 bytes. The bit sets start clear.
// - The handle is made on the game thread when the model instance's scene object is constructed,
//   before the object is shared; the buffer it holds is published with an atomic exchange
//   (SetBuffer), so a game-thread request and the render thread's SetMesh never lose or leak one;
//   AcquireBuffer and the handle's write operations are safe against a SetBuffer on another
//   thread (the buffer they use stays alive until they are done with it): a tiny spin lock in the
//   handle covers the load of the pointer with the AddRef that follows, and SetBuffer's exchange,
//   so an exchanged-out buffer is released only after every acquirer that saw it holds its own
//   reference. The lock is held for a few instructions and never around a call that may block.
// - A fresh buffer's current half is 0 and its previous half 1: the game side's first frame is
//   written apart from what the render side reads until that frame's flip.
// - The flip publishes the two index bytes with release/acquire ordering: once the render side
//   sees the new previous index it sees the transforms written before the flip.
// - Every handle operation does nothing without a buffer.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/math/Transform.h"

namespace qv {

class CPoseBuffer {
 public:
  // Count 1; Resize before use.
  CPoseBuffer();
  int32_t AddRef();
  int32_t Release();  // at 0 deletes the buffer
  int32_t GetRefCount() const;

  // Frees the old block, allocates for `nodeCount` nodes and `bitCount` bits, then resets.
  // False when the allocation fails (the buffer is then empty).
  bool Resize(uint32_t nodeCount, uint32_t bitCount);
  // Both transform arrays to identity.
  void Reset();

  uint32_t GetNodeCount() const;
  uint32_t GetBitCount() const;
  uint32_t GetBitSetBytes() const;
  uint8_t GetCurrentIndex() const;
  uint8_t GetPreviousIndex() const;
  // The half named by the index (0 or 1).
  RigidTransform* GetTransforms(uint8_t half);
  const RigidTransform* GetTransforms(uint8_t half) const;
  uint8_t* GetBits(uint8_t half);
  const uint8_t* GetBits(uint8_t half) const;
  // False when the bit count is 0 or b >= the bit count; else bit b of the previous bit set.
  bool IsPreviousBitSet(uint32_t b) const;

 private:
  ~CPoseBuffer();
  friend class CPoseBufferHandle;
  void Flip();

  std::atomic<int32_t> refs_{1};
  uint8_t* block_ = nullptr;
  uint32_t nodeCount_ = 0;
  RigidTransform* transforms_[2] = {};
  // Apart from the start: until the first flip the render side reads the untouched half (no pose,
  // nothing hidden), never the one the game side is writing.
  std::atomic<uint8_t> current_{0};
  std::atomic<uint8_t> previous_{1};
  uint32_t bitSetBytes_ = 0;
  uint32_t bitCount_ = 0;
  uint8_t* bits_[2] = {};
};

class CPoseBufferHandle {
 public:
  // Count 1, no buffer.
  CPoseBufferHandle();
  int32_t AddRef();
  int32_t Release();  // at 0 releases the held buffer and deletes the handle
  int32_t GetRefCount() const;

  // Publishes `buffer` (adding a reference to it) and releases the one held before; null clears.
  void SetBuffer(CPoseBuffer* buffer);
  // The held buffer with a reference added (the caller releases it), or null.
  CPoseBuffer* AcquireBuffer() const;
  bool HasBuffer() const;

  // Copies min(count, node count) transforms into the current half.
  void WriteTransforms(const RigidTransform* transforms, uint32_t count);
  // Each node's world transform expressed in the instance's space (the inverse of the instance
  // transform, its scale included, composed with the node's) into the current half.
  void StoreNodeTransforms(const ScaledTransform& instance, const ScaledTransform* nodeWorld, uint32_t count);
  // Previous = current; current ^= 1.
  void Flip();
  // Copies min(count x 4, bit-set bytes) bytes into the current bit set.
  void WriteBits(const uint32_t* words, uint32_t count);
  void Reset();

 private:
  ~CPoseBufferHandle();
  void Lock() const;
  void Unlock() const;

  std::atomic<int32_t> refs_{1};
  std::atomic<CPoseBuffer*> buffer_{nullptr};
  mutable std::atomic_flag lock_;
};

}  // namespace qv
