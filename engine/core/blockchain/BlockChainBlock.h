// Blocks of a block chain and their allocation. See BlockChain.h for the contract.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/memory/IMemory.h"

namespace qv {

// The header size the data area is measured against. The file format counts a 12-byte header
// inside each block, so a block of class c carries BlockSizeOfClass(c) - 12 data bytes in memory
// and in files alike, whatever the size of the in-memory header below.
constexpr uint32_t kBlockChainHeaderBytes = 12;

// Data bytes of a block of the size class; 0 for an unknown class.
constexpr uint32_t BlockChainDataSize(int sizeClass) {
  return BlockSizeOfClass(sizeClass) == 0 ? 0u : BlockSizeOfClass(sizeClass) - kBlockChainHeaderBytes;
}

// The allocation tag the engine passes: two empty strings and 0.
inline constexpr MemTag kBlockChainTag{"", "", 0};

// One block of a chain. The header lives beside its data: the data area comes from
// IMemory::AllocBlock of the size class, the header from a pool of its own.
struct BlockChainBlock {
  uint32_t blockSize = 0;  // BlockSizeOfClass of the chain's class
  BlockChainBlock* next = nullptr;
  BlockChainBlock* previous = nullptr;
  uint8_t* data = nullptr;  // blockSize - 12 bytes

  uint32_t DataSize() const { return blockSize - kBlockChainHeaderBytes; }
};

// A new block of the class with its data area zeroed, linked after `predecessor` (when not null;
// between it and its old successor). Null for an unknown class or when memory ran out.
BlockChainBlock* AllocBlockChainBlock(int sizeClass, BlockChainBlock* predecessor,
                                      const MemTag& tag = kBlockChainTag);

// Frees every block from `first` to the end of the chain, first to last. 0 on success; 1 for an
// unknown class (nothing is freed). A null chain is nothing to free (0).
int FreeBlockChain(int sizeClass, BlockChainBlock* first);

// Blocks from `first` to the end of the chain.
size_t CountBlockChainBlocks(const BlockChainBlock* first);

// True when every block from `first` on belongs to the class (a chain handed over with the wrong
// class would be read past its blocks).
bool BlockChainHasClass(const BlockChainBlock* first, int sizeClass);

}  // namespace qv
