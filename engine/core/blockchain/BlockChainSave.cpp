#include <cstring>

#include "engine/core/blockchain/BlockChain.h"
#include "engine/core/blockchain/StreamWords.h"

namespace qv {

using blockchain_detail::ReadU32;
using blockchain_detail::WriteU32;

namespace {

uint64_t MaxLoadBlockCount(int sizeClass, IStreamIn& in) {
  const uint32_t dataSize = BlockChainDataSize(sizeClass);
  if (dataSize == 0) return 0;
  const uint64_t cap = kMaxLoadedChainBytes / dataSize;
  const uint64_t size = in.Size();
  const uint64_t position = in.Tell();
  // A stream that knows its size cannot hold more blocks than its remaining bytes.
  if (size >= position) {
    const uint64_t fit = (size - position) / (4 + static_cast<uint64_t>(dataSize));
    return fit < cap ? fit : cap;
  }
  return cap;
}

}  // namespace

int SaveBlockChain(int sizeClass, BlockChainBlock* first, IStreamOut* out) {
  const uint32_t dataSize = BlockChainDataSize(sizeClass);
  if (first == nullptr || out == nullptr || !BlockChainHasClass(first, sizeClass)) return 1;
  // The count is known only at the end: a placeholder now, patched afterwards.
  const uint64_t countPosition = out->Tell();
  if (WriteU32(*out, 0) != 0) return 1;
  uint64_t count = 0;
  for (BlockChainBlock* block = first; block != nullptr; block = block->next) {
    if (WriteU32(*out, Crc32(block->data, dataSize)) != 0 || out->Write(block->data, dataSize) != 0) return 1;
    ++count;
  }
  if (count > UINT32_MAX) return 1;
  const uint64_t end = out->Tell();
  if (out->Seek(countPosition) != 0 || WriteU32(*out, static_cast<uint32_t>(count)) != 0 ||
      out->Seek(end) != 0) {
    return 1;
  }
  return 0;
}

int LoadBlockChain(int sizeClass, BlockChainBlock** firstBlockSlot, IStreamIn* in) {
  const uint32_t dataSize = BlockChainDataSize(sizeClass);
  if (firstBlockSlot == nullptr || in == nullptr || dataSize == 0) return 1;
  if (*firstBlockSlot != nullptr && !BlockChainHasClass(*firstBlockSlot, sizeClass)) return 1;
  uint32_t count = 0;
  if (!ReadU32(*in, count) || count > MaxLoadBlockCount(sizeClass, *in)) return 1;

  BlockChainBlock* block = *firstBlockSlot;
  if (block == nullptr) {
    block = AllocBlockChainBlock(sizeClass, nullptr);
    if (block == nullptr) return 1;
    *firstBlockSlot = block;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t storedCrc = 0;
    ReadU32(*in, storedCrc);
    in->Read(block->data, dataSize);
    if (in->HasError()) return 1;  // the failed read left the data area zeroed
    if (Crc32(block->data, dataSize) != storedCrc) {
      // Damaged data is never handed out as loaded.
      std::memset(block->data, 0, dataSize);
      return 1;
    }
    // Every loaded block is followed by another, so the chain ends with a spare one.
    if (block->next == nullptr && AllocBlockChainBlock(sizeClass, block) == nullptr) return 1;
    block = block->next;
  }
  return 0;
}

}  // namespace qv
