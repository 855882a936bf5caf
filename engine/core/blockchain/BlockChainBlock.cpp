#include "engine/core/blockchain/BlockChainBlock.h"

#include <cstring>
#include <new>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/memory/FixedPool.h"

namespace qv {
namespace {

constexpr size_t kHeadersPerChunk = 64;

// The class a block was allocated with, from its header.
int ClassOfBlock(const BlockChainBlock& block) {
  for (int c = 0; c < kBlockSizeClassCount; ++c) {
    if (BlockSizeOfClass(c) == block.blockSize) return c;
  }
  return -1;
}

// Never destroyed: chains held in static storage may be freed after other statics are gone.
CFixedPool& HeaderPool() {
  static CFixedPool* pool = new CFixedPool(sizeof(BlockChainBlock), kHeadersPerChunk);
  return *pool;
}

}  // namespace

BlockChainBlock* AllocBlockChainBlock(int sizeClass, BlockChainBlock* predecessor, const MemTag& tag) {
  const uint32_t blockSize = BlockSizeOfClass(sizeClass);
  if (blockSize == 0) return nullptr;
  void* storage = HeaderPool().Alloc();
  if (storage == nullptr) return nullptr;
  void* data = GetEngineMemory()->AllocBlock(sizeClass, tag);
  if (data == nullptr) {
    HeaderPool().Free(storage);
    return nullptr;
  }
  auto* block = new (storage) BlockChainBlock;
  block->blockSize = blockSize;
  block->data = static_cast<uint8_t*>(data);
  // Whole data areas are saved, checksummed and compressed: a fresh block must not carry
  // whatever the memory held before.
  std::memset(block->data, 0, block->DataSize());
  if (predecessor != nullptr) {
    block->next = predecessor->next;
    block->previous = predecessor;
    if (predecessor->next != nullptr) predecessor->next->previous = block;
    predecessor->next = block;
  }
  return block;
}

int FreeBlockChain(int sizeClass, BlockChainBlock* first) {
  if (BlockSizeOfClass(sizeClass) == 0) return 1;
  IMemory* memory = GetEngineMemory();
  while (first != nullptr) {
    BlockChainBlock* next = first->next;
    // Each block goes back to the class it came from, even when the caller named another.
    const int blockClass = ClassOfBlock(*first);
    memory->FreeBlock(blockClass >= 0 ? blockClass : sizeClass, first->data);
    first->~BlockChainBlock();
    HeaderPool().Free(first);
    first = next;
  }
  return 0;
}

size_t CountBlockChainBlocks(const BlockChainBlock* first) {
  size_t count = 0;
  for (; first != nullptr; first = first->next) ++count;
  return count;
}

bool BlockChainHasClass(const BlockChainBlock* first, int sizeClass) {
  const uint32_t blockSize = BlockSizeOfClass(sizeClass);
  if (blockSize == 0) return false;
  for (; first != nullptr; first = first->next) {
    if (first->blockSize != blockSize) return false;
  }
  return true;
}

}  // namespace qv
