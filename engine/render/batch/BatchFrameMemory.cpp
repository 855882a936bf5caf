#include "engine/render/batch/BatchFrameMemory.h"

#include "engine/core/memory/EngineMemory.h"

namespace qv {

// The link to the next block; the head block's used count lives in the owner (only the head block
// is ever allocated from), so 8 bytes of header leave 4088 usable on 64-bit builds too.
struct CBatchFrameMemory::BlockHeader {
  BlockHeader* next;
};

namespace {

constexpr uint32_t kHeaderBytes = CBatchFrameMemory::kBlockBytes - CBatchFrameMemory::kUsableBytes;

uint8_t* UsableStart(void* block) { return static_cast<uint8_t*>(block) + kHeaderBytes; }

// The offset at which an allocation aligned to `alignment` starts in the block, from its used count.
uint64_t AlignedOffset(void* block, uint32_t used, uint32_t alignment) {
  const auto address = reinterpret_cast<uintptr_t>(UsableStart(block)) + used;
  const uintptr_t aligned = (address + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
  return used + static_cast<uint64_t>(aligned - address);
}

}  // namespace

void* CBatchFrameMemory::Allocate(uint32_t bytes, uint32_t alignment) {
  static_assert(sizeof(BlockHeader) <= kHeaderBytes);
  if (alignment == 0) alignment = 1;
  if ((alignment & (alignment - 1)) != 0) return nullptr;
  if (static_cast<uint64_t>(bytes) + alignment - 1 > kUsableBytes) return nullptr;
  if (head_ != nullptr) {
    const uint64_t offset = AlignedOffset(head_, headUsed_, alignment);
    if (offset + bytes <= kUsableBytes) {
      headUsed_ = static_cast<uint32_t>(offset + bytes);
      return UsableStart(head_) + offset;
    }
  }
  auto* block = static_cast<BlockHeader*>(MemAlloc(kBlockBytes));
  if (block == nullptr) return nullptr;
  block->next = head_;
  head_ = block;
  ++blockCount_;
  const uint64_t offset = AlignedOffset(block, 0, alignment);
  headUsed_ = static_cast<uint32_t>(offset + bytes);
  return UsableStart(block) + offset;
}

void CBatchFrameMemory::Release() {
  while (head_ != nullptr) {
    BlockHeader* next = head_->next;
    MemFree(head_);
    head_ = next;
  }
  blockCount_ = 0;
  headUsed_ = 0;
}

}  // namespace qv
