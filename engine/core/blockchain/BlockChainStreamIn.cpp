/*
 * Presents a block chain as one continuous, seekable run of bytes for reading. Read first checks
 * that the whole request lies within the chain, then copies it block by block, so a request that
 * is too long moves nothing. The cursor and the absolute position advance together. The stream
 * does not own the blocks: the chain must outlive it, and Release gives back only the stream
 * object.
 */
#include <algorithm>
#include <new>

#include "engine/core/blockchain/BlockChainStreams.h"
#include "engine/core/blockchain/ChainCursor.h"
#include "engine/core/memory/FixedPool.h"
#include "engine/core/stream/StreamBase.h"

namespace qv {
namespace {

class CBlockChainStreamIn;

constexpr size_t kStreamsPerChunk = 3;

// Never destroyed: a stream held in static storage may be released after other statics are gone.
CFixedPool& InStreamPool();

class CBlockChainStreamIn final : public CStreamInBase {
 public:
  CBlockChainStreamIn(int sizeClass, BlockChainBlock* first)
      : dataSize_(BlockChainDataSize(sizeClass)), first_(first), cursor_(sizeClass) {
    cursor_.Attach(first);
  }

  void Release() override { InStreamPool().DeleteObject(this); }

  int Read(void* buffer, size_t length) override {
    if (HasError() || !Available(length) || (buffer == nullptr && length > 0))
      return FailRead(buffer, length);
    Consume(static_cast<uint8_t*>(buffer), length);
    return 0;
  }

  bool CanSeek() const override { return true; }

  // Works on local copies until the target is found, so a failed seek leaves the cursor and
  // position as they were.
  int Seek(uint64_t position) override {
    BlockChainBlock* block = first_;
    uint64_t left = position;
    // A block boundary belongs to the start of the next block, and only the end of the last block
    // stays inside its own. With two class 0 blocks, 4084 becomes block 1 at offset 0, 8168 stays
    // in block 1 at offset 4084, and 8169 fails.
    while (left > dataSize_ || (left == dataSize_ && block->next != nullptr)) {
      if (block->next == nullptr) {
        SetReadError();
        return 1;
      }
      block = block->next;
      left -= dataSize_;
    }
    cursor_.block = block;
    cursor_.position = static_cast<uint32_t>(left);
    position_ = position;
    return 0;
  }

  uint64_t Tell() override { return position_; }

  // Counts the blocks on each call and includes unused bytes in the last one, since a chain
  // records no length.
  uint64_t Size() override { return CountBlockChainBlocks(first_) * static_cast<uint64_t>(dataSize_); }

 private:
  // Whether `length` more bytes lie between the cursor and the end of the chain.
  bool Available(size_t length) const {
    size_t found = cursor_.Remaining();
    for (const BlockChainBlock* block = cursor_.block->next; found < length && block != nullptr;
         block = block->next) {
      found += dataSize_;
    }
    return found >= length;
  }

  // Copies `length` bytes known to be available.
  void Consume(uint8_t* destination, size_t length) {
    position_ += length;
    for (;;) {
      // Tested before the length check, so a read that ends exactly at a block's end already
      // leaves the cursor in the next block, matching Seek.
      if (cursor_.position == dataSize_ && cursor_.block->next != nullptr)
        cursor_.Attach(cursor_.block->next);
      if (length == 0) return;
      const auto step = static_cast<uint32_t>(std::min<size_t>(length, cursor_.Remaining()));
      cursor_.Read(destination, step);
      destination += step;
      length -= step;
    }
  }

  uint32_t dataSize_;
  BlockChainBlock* first_;
  ChainCursor cursor_;
  uint64_t position_ = 0;
};

// Defined after the class because sizeof needs the complete type.
CFixedPool& InStreamPool() {
  static CFixedPool* pool = new CFixedPool(sizeof(CBlockChainStreamIn), kStreamsPerChunk);
  return *pool;
}

}  // namespace

IStreamIn* CreateBlockChainInStream(int sizeClass, BlockChainBlock* firstBlock, const MemTag&) {
  if (firstBlock == nullptr || !BlockChainHasClass(firstBlock, sizeClass)) return nullptr;
  void* storage = InStreamPool().Alloc();
  if (storage == nullptr) return nullptr;
  return new (storage) CBlockChainStreamIn(sizeClass, firstBlock);
}

}  // namespace qv
