/*
 * Writes a continuous run of bytes into a block chain, overwriting the blocks already there and
 * linking new ones when the chain runs out. Write and Seek share the cursor, its block index and
 * the absolute position, which must always agree: position equals index times data size plus the
 * offset in the block. New blocks stay in the caller's chain after Release, which returns only the
 * stream object.
 */
#include <algorithm>
#include <new>

#include "engine/core/blockchain/BlockChainStreams.h"
#include "engine/core/blockchain/ChainCursor.h"
#include "engine/core/memory/FixedPool.h"
#include "engine/core/stream/StreamBase.h"

namespace qv {
namespace {

class CBlockChainStreamOut;

constexpr size_t kStreamsPerChunk = 3;

// Never destroyed: a stream held in static storage may be released after other statics are gone.
CFixedPool& OutStreamPool();

class CBlockChainStreamOut final : public CStreamOutBase {
 public:
  CBlockChainStreamOut(int sizeClass, BlockChainBlock* first, const MemTag& tag)
      : sizeClass_(sizeClass), dataSize_(BlockChainDataSize(sizeClass)), tag_(tag), cursor_(sizeClass) {
    cursor_.Attach(first);
  }

  void Release() override { OutStreamPool().DeleteObject(this); }

  int Write(const void* data, size_t length) override {
    if (data == nullptr) return FailWrite();
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The full-block test comes before the length test. Writing 4084 bytes to a fresh class 0
    // chain copies them, links a second block and only then returns. If that link fails, the write
    // reports failure although its bytes were copied and counted.
    for (;;) {
      // A full block moves on at once, so a write that fills a block links the next one.
      if (cursor_.position == dataSize_ && !MoveToNextBlock()) return FailWrite();
      if (length == 0) return 0;
      const uint32_t copied =
          cursor_.Write(bytes, static_cast<uint32_t>(std::min<size_t>(length, dataSize_)));
      bytes += copied;
      length -= copied;
      position_ += copied;
    }
  }

  bool CanSeek() const override { return true; }

  // Walks from the current block in either direction, using the previous links to go back. Nothing
  // is stored until the target is found, and seeking never extends the chain.
  int Seek(uint64_t position) override {
    const uint64_t targetIndex = position / dataSize_;
    const auto targetOffset = static_cast<uint32_t>(position % dataSize_);
    BlockChainBlock* block = cursor_.block;
    uint64_t index = blockIndex_;
    while (index > targetIndex) {
      block = block->previous;
      --index;
    }
    while (index < targetIndex) {
      if (block->next == nullptr) {
        // The end of the last block is still inside the chain.
        if (index + 1 == targetIndex && targetOffset == 0) break;
        return FailWrite();
      }
      block = block->next;
      ++index;
    }
    cursor_.block = block;
    // After the early break the cursor sits at the end of the last block. With one class 0 block,
    // Seek(4084) gives index 0 and offset 4084, and the next write links the new block; Seek(4085)
    // fails.
    cursor_.position = index == targetIndex ? targetOffset : dataSize_;
    blockIndex_ = index;
    position_ = position;
    return 0;
  }

  uint64_t Tell() override { return position_; }

 private:
  bool MoveToNextBlock() {
    // An existing successor is reused without clearing, so bytes beyond the last write keep their
    // old content.
    BlockChainBlock* next = cursor_.block->next;
    if (next == nullptr) next = AllocBlockChainBlock(sizeClass_, cursor_.block, tag_);
    if (next == nullptr) return false;
    cursor_.Attach(next);
    ++blockIndex_;
    return true;
  }

  int sizeClass_;
  uint32_t dataSize_;
  MemTag tag_;
  ChainCursor cursor_;
  uint64_t blockIndex_ = 0;  // of cursor_.block
  uint64_t position_ = 0;
};

CFixedPool& OutStreamPool() {
  static CFixedPool* pool = new CFixedPool(sizeof(CBlockChainStreamOut), kStreamsPerChunk);
  return *pool;
}

}  // namespace

IStreamOut* CreateBlockChainOutStream(int sizeClass, BlockChainBlock** firstBlockSlot, const MemTag& tag) {
  if (firstBlockSlot == nullptr || BlockSizeOfClass(sizeClass) == 0) return nullptr;
  if (*firstBlockSlot != nullptr && !BlockChainHasClass(*firstBlockSlot, sizeClass)) return nullptr;
  void* storage = OutStreamPool().Alloc();
  if (storage == nullptr) return nullptr;
  // The stream's storage is taken first, so when the pool has none the slot is untouched. When the
  // block allocation fails instead, the storage goes back and the slot stays null.
  if (*firstBlockSlot == nullptr) {
    *firstBlockSlot = AllocBlockChainBlock(sizeClass, nullptr, tag);
    if (*firstBlockSlot == nullptr) {
      OutStreamPool().Free(storage);
      return nullptr;
    }
  }
  return new (storage) CBlockChainStreamOut(sizeClass, *firstBlockSlot, tag);
}

}  // namespace qv
