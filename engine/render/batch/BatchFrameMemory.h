// CBatchFrameMemory: per-pass scratch memory of the render batch queue, handed out from a chain of
// 4096-byte blocks. Each block starts with a link to the next, leaving 4088 usable bytes; the
// used count of the head block (the only one allocated from) is kept here. An allocation of n bytes aligned
// to a (a power of two; alignment is of the absolute address) fails when n + a - 1 exceeds 4088; else it
// comes from the head block when it fits after aligning the used count, or from a new block pushed on the
// head. Release returns every block at once.
//
// Threads: render thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

class CBatchFrameMemory {
 public:
  static constexpr uint32_t kBlockBytes = 4096;
  static constexpr uint32_t kUsableBytes = 4088;

  CBatchFrameMemory() = default;
  ~CBatchFrameMemory() { Release(); }
  CBatchFrameMemory(const CBatchFrameMemory&) = delete;
  CBatchFrameMemory& operator=(const CBatchFrameMemory&) = delete;

  // Null when the request can never fit a block or no block can be had.
  void* Allocate(uint32_t bytes, uint32_t alignment);
  void Release();
  uint32_t GetBlockCount() const { return blockCount_; }

 private:
  struct BlockHeader;
  BlockHeader* head_ = nullptr;
  uint32_t headUsed_ = 0;
  uint32_t blockCount_ = 0;
};

}  // namespace qv
