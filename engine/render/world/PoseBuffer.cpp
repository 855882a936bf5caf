#include "engine/render/world/PoseBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/memory/EngineMemory.h"

namespace qv {

namespace {

// Rounded up, so every bit below the count has its byte (a count that is not a multiple of 8
// would otherwise lose its last bits and let a read run past the set).
uint32_t BitSetBytesFor(uint32_t bitCount) {
  return std::max<uint32_t>(static_cast<uint32_t>((uint64_t{bitCount} + 7) / 8), 4u);
}

}  // namespace

CPoseBuffer::CPoseBuffer() = default;

CPoseBuffer::~CPoseBuffer() { MemFree(block_); }

int32_t CPoseBuffer::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t CPoseBuffer::Release() {
  const int32_t count = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  return count;
}

int32_t CPoseBuffer::GetRefCount() const { return refs_.load(std::memory_order_relaxed); }

bool CPoseBuffer::Resize(uint32_t nodeCount, uint32_t bitCount) {
  MemFree(block_);
  block_ = nullptr;
  nodeCount_ = 0;
  bitCount_ = 0;
  bitSetBytes_ = 0;
  transforms_[0] = transforms_[1] = nullptr;
  bits_[0] = bits_[1] = nullptr;

  const uint32_t setBytes = BitSetBytesFor(bitCount);
  const uint64_t transformBytes = uint64_t{nodeCount} * sizeof(RigidTransform) * 2;
  const uint64_t secondSet = (transformBytes + setBytes + 3) / 4 * 4;
  const uint64_t total = secondSet + setBytes;
  if (total > SIZE_MAX) return false;
  auto* block = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(total)));
  if (block == nullptr) return false;
  block_ = block;
  nodeCount_ = nodeCount;
  bitCount_ = bitCount;
  bitSetBytes_ = setBytes;
  transforms_[0] = reinterpret_cast<RigidTransform*>(block);
  transforms_[1] = transforms_[0] + nodeCount;
  bits_[0] = block + transformBytes;
  bits_[1] = block + secondSet;
  for (uint32_t half = 0; half < 2; ++half) {
    for (uint32_t i = 0; i < nodeCount; ++i) new (&transforms_[half][i]) RigidTransform();
  }
  // No piece is hidden until the game side writes its bits.
  std::memset(bits_[0], 0, setBytes);
  std::memset(bits_[1], 0, setBytes);
  return true;
}

void CPoseBuffer::Reset() {
  for (uint32_t half = 0; half < 2; ++half) {
    for (uint32_t i = 0; i < nodeCount_; ++i) transforms_[half][i] = RigidTransform();
  }
}

uint32_t CPoseBuffer::GetNodeCount() const { return nodeCount_; }
uint32_t CPoseBuffer::GetBitCount() const { return bitCount_; }
uint32_t CPoseBuffer::GetBitSetBytes() const { return bitSetBytes_; }
uint8_t CPoseBuffer::GetCurrentIndex() const { return current_.load(std::memory_order_acquire); }
uint8_t CPoseBuffer::GetPreviousIndex() const { return previous_.load(std::memory_order_acquire); }
RigidTransform* CPoseBuffer::GetTransforms(uint8_t half) { return transforms_[half & 1]; }
const RigidTransform* CPoseBuffer::GetTransforms(uint8_t half) const { return transforms_[half & 1]; }
uint8_t* CPoseBuffer::GetBits(uint8_t half) { return bits_[half & 1]; }
const uint8_t* CPoseBuffer::GetBits(uint8_t half) const { return bits_[half & 1]; }

bool CPoseBuffer::IsPreviousBitSet(uint32_t b) const {
  // Piece indices come from mesh files (0-255) while buffers hold fewer bits: past the count is
  // "not hidden", never a read past the set. Byte b / 8, bit b & 7 is bit b & 31 of little-endian
  // word b / 32.
  if (b >= bitCount_) return false;
  return (bits_[GetPreviousIndex() & 1][b >> 3] >> (b & 7) & 1) != 0;
}

void CPoseBuffer::Flip() {
  // The release store of the previous index publishes what the game side wrote into that half;
  // the render side loads it with acquire before reading the half.
  const uint8_t current = current_.load(std::memory_order_relaxed);
  previous_.store(current, std::memory_order_release);
  current_.store(static_cast<uint8_t>(current ^ 1), std::memory_order_release);
}

// ---- Handle.

CPoseBufferHandle::CPoseBufferHandle() = default;

CPoseBufferHandle::~CPoseBufferHandle() {
  CPoseBuffer* buffer = buffer_.exchange(nullptr, std::memory_order_acq_rel);
  if (buffer != nullptr) buffer->Release();
}

int32_t CPoseBufferHandle::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t CPoseBufferHandle::Release() {
  const int32_t count = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) delete this;
  return count;
}

int32_t CPoseBufferHandle::GetRefCount() const { return refs_.load(std::memory_order_relaxed); }

void CPoseBufferHandle::Lock() const {
  while (lock_.test_and_set(std::memory_order_acquire)) {
    while (lock_.test(std::memory_order_relaxed)) {
    }
  }
}

void CPoseBufferHandle::Unlock() const { lock_.clear(std::memory_order_release); }

void CPoseBufferHandle::SetBuffer(CPoseBuffer* buffer) {
  if (buffer != nullptr) buffer->AddRef();
  // Under the lock no AcquireBuffer sits between loading the old pointer and adding its
  // reference, so the release below never frees a buffer someone is about to take.
  Lock();
  CPoseBuffer* old = buffer_.exchange(buffer, std::memory_order_acq_rel);
  Unlock();
  if (old != nullptr) old->Release();
}

CPoseBuffer* CPoseBufferHandle::AcquireBuffer() const {
  Lock();
  CPoseBuffer* buffer = buffer_.load(std::memory_order_acquire);
  if (buffer != nullptr) buffer->AddRef();
  Unlock();
  return buffer;
}

bool CPoseBufferHandle::HasBuffer() const { return buffer_.load(std::memory_order_acquire) != nullptr; }

void CPoseBufferHandle::WriteTransforms(const RigidTransform* transforms, uint32_t count) {
  CPoseBuffer* buffer = AcquireBuffer();
  if (buffer == nullptr) return;
  const uint32_t n = std::min(count, buffer->GetNodeCount());
  if (n != 0 && transforms != nullptr) {
    std::copy(transforms, transforms + n, buffer->GetTransforms(buffer->GetCurrentIndex()));
  }
  buffer->Release();
}

void CPoseBufferHandle::StoreNodeTransforms(const ScaledTransform& instance, const ScaledTransform* nodeWorld,
                                            uint32_t count) {
  CPoseBuffer* buffer = AcquireBuffer();
  if (buffer == nullptr) return;
  ScaledTransform inverse = instance;
  inverse.Invert();
  RigidTransform* out = buffer->GetTransforms(buffer->GetCurrentIndex());
  const uint32_t n = nodeWorld != nullptr ? std::min(count, buffer->GetNodeCount()) : 0;
  for (uint32_t i = 0; i < n; ++i) {
    const ScaledTransform local = ScaledTransform::Multiply(inverse, nodeWorld[i]);
    out[i].Set(local.position, local.rotation);
  }
  buffer->Release();
}

void CPoseBufferHandle::Flip() {
  CPoseBuffer* buffer = AcquireBuffer();
  if (buffer == nullptr) return;
  buffer->Flip();
  buffer->Release();
}

void CPoseBufferHandle::WriteBits(const uint32_t* words, uint32_t count) {
  CPoseBuffer* buffer = AcquireBuffer();
  if (buffer == nullptr) return;
  const auto bytes = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{count} * 4, buffer->GetBitSetBytes()));
  if (bytes != 0 && words != nullptr) std::memcpy(buffer->GetBits(buffer->GetCurrentIndex()), words, bytes);
  buffer->Release();
}

void CPoseBufferHandle::Reset() {
  CPoseBuffer* buffer = AcquireBuffer();
  if (buffer == nullptr) return;
  buffer->Reset();
  buffer->Release();
}

}  // namespace qv
