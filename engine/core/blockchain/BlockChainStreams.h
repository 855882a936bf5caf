// Streams over block chains. See BlockChain.h for the contract.
#pragma once

#include "engine/core/blockchain/BlockChainBlock.h"
#include "engine/core/stream/Stream.h"

namespace qv {

// Writes a chain of the class. When *firstBlockSlot holds a chain, writing starts at its first
// block (overwriting); otherwise a new block is allocated and stored in the slot. Null for an
// unknown class, a null slot, a chain of another class, or when memory ran out.
// Write fails (1, error flag set) for null data or when a block cannot be allocated; a write that
// exactly fills a block already links the next one. Tell is the position; Seek walks the blocks
// and fails, without moving, when the chain ends first (the end of the last block counts as in
// the chain).
IStreamOut* CreateBlockChainOutStream(int sizeClass, BlockChainBlock** firstBlockSlot,
                                      const MemTag& tag = kBlockChainTag);

// Reads a chain of the class from its first block. Null for a null block, an unknown class or a
// chain of another class. Size is the sum of the data areas of all blocks; a Read past the last
// block fails (zero-fill, sticky error) without moving; Seek beyond Size fails and sets the
// error.
IStreamIn* CreateBlockChainInStream(int sizeClass, BlockChainBlock* firstBlock,
                                    const MemTag& tag = kBlockChainTag);

}  // namespace qv
