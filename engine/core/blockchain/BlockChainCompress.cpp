/*
 * Packs the data areas of a block chain into a second chain as length-prefixed entries, and
 * unpacks such entries again. Compression walks the source blocks directly and writes through an
 * output stream, so an entry may straddle two destination blocks. The decompressor that takes a
 * chain only wraps it in an input stream and hands over to the stream version, which does all the
 * inflating. Scratch buffers of one data area each bound every entry in both directions.
 */
#include "engine/core/blockchain/BlockChain.h"
#include "engine/core/blockchain/StreamWords.h"
#include "engine/core/memory/EngineMemory.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/net/compress/ICompress.h"

namespace qv {
namespace {

using blockchain_detail::ReadU32;
using blockchain_detail::WriteU32;

// Shared by both directions; each call asks it for the interface and fails when that is null.
TInterfaceHolder<ICompress> g_compress("ICompress.Default");

// A MemAlloc block freed on scope exit.
class ScratchBuffer {
 public:
  explicit ScratchBuffer(size_t size) : data_(static_cast<uint8_t*>(MemAlloc(size))) {}
  ~ScratchBuffer() { MemFree(data_); }
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;
  uint8_t* Data() const { return data_; }

 private:
  uint8_t* data_;
};

}  // namespace

int CompressBlockChain(int sizeClass, BlockChainBlock* source, BlockChainBlock** destinationSlot) {
  const uint32_t dataSize = BlockChainDataSize(sizeClass);
  ICompress* compress = g_compress.GetInterface();
  // An unknown size class also stops here, because BlockChainHasClass is false for it. Source and
  // destination must differ, since the output stream overwrites the destination from its first
  // block while the source is still being read.
  if (source == nullptr || destinationSlot == nullptr || *destinationSlot == source || compress == nullptr ||
      !BlockChainHasClass(source, sizeClass)) {
    return 1;
  }
  ScratchBuffer scratch(dataSize);
  if (scratch.Data() == nullptr) return 1;
  StreamOutPtr out(CreateBlockChainOutStream(sizeClass, destinationSlot));
  if (!out) return 1;
  for (const BlockChainBlock* block = source; block != nullptr; block = block->next) {
    // The format has no stored form: a block that does not shrink into one data area cannot be
    // written, and failing is the only answer its reader would accept.
    size_t packedSize = 0;
    // The output capacity is one data area, 4084 bytes for class 0. A packed size of 0 counts as
    // failure because a reader would take that length for the end of the chain.
    if (!compress->CompressData(block->data, dataSize, scratch.Data(), dataSize, packedSize) ||
        packedSize == 0) {
      return 1;
    }
    if (WriteU32(*out, static_cast<uint32_t>(packedSize)) != 0 ||
        out->Write(scratch.Data(), packedSize) != 0) {
      return 1;
    }
  }
  // The closing 0 is what ends reading, so old blocks left behind it in a reused destination chain
  // are not inflated.
  return WriteU32(*out, 0);
}

int DecompressBlockChain(int sizeClass, BlockChainBlock* compressed, BlockChainBlock** destinationSlot) {
  if (compressed == nullptr || destinationSlot == nullptr || *destinationSlot == compressed) return 1;
  StreamInPtr in(CreateBlockChainInStream(sizeClass, compressed));
  if (!in) return 1;
  return DecompressBlockChainStream(sizeClass, in.get(), destinationSlot);
}

int DecompressBlockChainStream(int sizeClass, IStreamIn* in, BlockChainBlock** destinationSlot) {
  const uint32_t dataSize = BlockChainDataSize(sizeClass);
  ICompress* compress = g_compress.GetInterface();
  if (in == nullptr || destinationSlot == nullptr || compress == nullptr || dataSize == 0) return 1;
  ScratchBuffer packed(dataSize);
  ScratchBuffer unpacked(dataSize);
  if (packed.Data() == nullptr || unpacked.Data() == nullptr) return 1;
  StreamOutPtr out(CreateBlockChainOutStream(sizeClass, destinationSlot));
  if (!out) return 1;
  for (;;) {
    uint32_t packedSize = 0;
    // ReadU32 returns true on success, whereas WriteU32 and the stream calls return 0.
    if (!ReadU32(*in, packedSize)) return 1;
    if (packedSize == 0) return 0;
    // The length comes from the input, so it is checked before the read fills the buffer: for
    // class 0, 4084 is accepted and 4085 fails.
    if (packedSize > dataSize || in->Read(packed.Data(), packedSize) != 0) return 1;
    // Each entry must inflate to exactly one data area.
    size_t unpackedSize = 0;
    if (!compress->DecompressData(packed.Data(), packedSize, unpacked.Data(), dataSize, unpackedSize) ||
        unpackedSize != dataSize) {
      return 1;
    }
    if (out->Write(unpacked.Data(), dataSize) != 0) return 1;
  }
}

}  // namespace qv
