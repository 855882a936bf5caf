// Block chains: doubly linked lists of fixed-size memory blocks of one size class, and CRC-32.
//
// What it is for
// - Savers write into a chain through a block-chain output stream without knowing the final
//   size. The chain can then be saved to another stream with a CRC-32 per block, loaded back with
//   the CRCs checked, or compressed block by block through ICompress into another chain.
// - Size classes 0..4 give blocks of 4096 << class bytes. Each carries block size - 12 data
//   bytes, in memory and in files alike (the header is kept beside the data, so a save is the same
//   on every platform). A chain stores no length: readers read whole blocks, and the saver keeps
//   the amount of meaningful data (its output stream's position).
// - Fresh blocks are zeroed, so saves and compressed chains never carry stale memory.
//
// Who calls it, on which thread
// - A chain and the streams over it are used by one thread at a time, as their owner arranges.
//   Block allocation goes through IMemory and may happen on any thread.
//
// Formats (little-endian)
// - Saved chain: u32 block count, then per block a u32 CRC-32 of its whole data area and the data
//   area. The count is written as 0 first and patched at the end, so the output stream must seek.
// - Compressed chain (itself a chain): per source block a u32 compressed length and the zlib
//   bytes, then a u32 0. Every length is at most one data area, and every entry inflates to
//   exactly one data area.
//
// Failure (every operation returns 0 on success, 1 on failure)
// - LoadBlockChain fails on a read failure, a CRC mismatch (the failing block's data area is
//   zeroed, never left as if loaded) or a count larger than the stream can hold (its remaining
//   bytes / (4 + data area) when the stream knows its size; kMaxLoadedChainBytes of data in any
//   case). Blocks loaded so far stay in the chain; the caller frees it.
// - CompressBlockChain fails when a block does not compress into one data area (the format has no
//   stored form); DecompressBlockChain fails on a length above one data area, a zlib failure, or
//   an entry that does not inflate to exactly one data area. What was written to the destination
//   chain stays there; the caller frees it.
//
// Files
// - BlockChainBlock.h: blocks, their allocation and freeing. ChainCursor.h: the position inside a
//   block. BlockChainStreams.h: the pooled input and output streams. Crc32.h: the checksum.
#pragma once

#include <cstdint>

#include "engine/core/blockchain/BlockChainBlock.h"
#include "engine/core/blockchain/BlockChainStreams.h"
#include "engine/core/blockchain/ChainCursor.h"
#include "engine/core/blockchain/Crc32.h"
#include "engine/core/stream/Stream.h"

namespace qv {

// The most data LoadBlockChain accepts from one stream, whatever its count says (1 GiB).
constexpr uint64_t kMaxLoadedChainBytes = uint64_t{1} << 30;

// Writes the saved form of the chain from `first` on. Fails without a block or stream, for a chain
// of another class, or when the stream fails to write or seek; leaves the stream at its end.
int SaveBlockChain(int sizeClass, BlockChainBlock* first, IStreamOut* out);

// Loads a saved chain into the chain in the slot (overwriting from its first block), or into a new
// chain stored in the slot. The loaded chain ends with one spare block after the loaded ones.
int LoadBlockChain(int sizeClass, BlockChainBlock** firstBlockSlot, IStreamIn* in);

// Compresses every block of `source` into the chain in the destination slot (new when empty).
int CompressBlockChain(int sizeClass, BlockChainBlock* source, BlockChainBlock** destinationSlot);

// Inflates a compressed chain into the chain in the destination slot (new when empty); each entry
// becomes one whole data area.
int DecompressBlockChain(int sizeClass, BlockChainBlock* compressed, BlockChainBlock** destinationSlot);
// The same, reading the compressed form from a stream (a saved or received compressed chain);
// reading stops after the closing 0 length.
int DecompressBlockChainStream(int sizeClass, IStreamIn* in, BlockChainBlock** destinationSlot);

}  // namespace qv
