// ChainCursor: a position inside one block of a chain, the step under the chain streams.
#pragma once

#include <cstdint>

#include "engine/core/blockchain/BlockChainBlock.h"

namespace qv {

struct ChainCursor {
  BlockChainBlock* block = nullptr;
  uint32_t position = 0;  // within the block's data area; DataSize() when the block is used up
  bool valid = false;
  int sizeClass = 0;

  ChainCursor() = default;
  explicit ChainCursor(int chainClass) : sizeClass(chainClass) {}

  // Current block = `first`, position at its data start. False (and not valid) for null.
  bool Attach(BlockChainBlock* first);
  // Moves within the current block. False when the high word is not 0, the offset is not below
  // the data size, or the cursor is not valid.
  bool SeekInBlock(uint32_t offset, uint32_t highWord);
  // Copy at most the rest of the current block; return the count copied (0 when not valid).
  uint32_t Write(const void* bytes, uint32_t n);
  uint32_t Read(void* bytes, uint32_t n);
  // Bytes left in the current block.
  uint32_t Remaining() const { return valid ? block->DataSize() - position : 0; }
};

}  // namespace qv
