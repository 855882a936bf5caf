/*
 * Copies bytes between a caller's buffer and one block, stopping at that block's end: a short
 * count tells the caller to attach another block.
 */
#include "engine/core/blockchain/ChainCursor.h"

#include <algorithm>
#include <cstring>

namespace qv {

bool ChainCursor::Attach(BlockChainBlock* first) {
  block = first;
  position = 0;
  valid = first != nullptr;
  return valid;
}

bool ChainCursor::SeekInBlock(uint32_t offset, uint32_t highWord) {
  if (!valid || highWord != 0 || offset >= block->DataSize()) return false;
  position = offset;
  return true;
}

uint32_t ChainCursor::Write(const void* bytes, uint32_t n) {
  // With 30 bytes left, a request for 100 copies 30. An invalid cursor has 0 remaining, so the
  // return below comes before block is touched.
  const uint32_t count = std::min(n, Remaining());
  if (count == 0) return 0;
  std::memcpy(block->data + position, bytes, count);
  position += count;
  return count;
}

uint32_t ChainCursor::Read(void* bytes, uint32_t n) {
  const uint32_t count = std::min(n, Remaining());
  if (count == 0) return 0;
  std::memcpy(bytes, block->data + position, count);
  position += count;
  return count;
}

}  // namespace qv
