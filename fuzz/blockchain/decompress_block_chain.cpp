// DecompressBlockChain on arbitrary bytes. The first byte picks the size class (bits 0-2, mod 5)
// and the mode (bits 3 and 4):
// - raw: the rest is written into a chain, which is decompressed as a compressed chain;
// - built (bit 3): the rest is the payload of a chain, which is compressed and then decompressed;
// - stream (bit 4): the rest is read from a memory stream as a compressed chain, which ends where
//   the bytes end (no zeroed block tail to fall back on).
// Properties: no crash or overrun; every entry inflates to exactly one data area, so a success
// gives one block per entry plus a spare; a built chain that compressed comes back block for
// block; a raw chain that decompressed survives another compress/decompress round unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/blockchain/BlockChain.h"
#include "fuzz/common/FuzzCheck.h"

using namespace qv;

namespace {

using qv::fuzz::Check;

struct ChainOwner {
  int sizeClass;
  BlockChainBlock* first = nullptr;
  ~ChainOwner() { FreeBlockChain(sizeClass, first); }
};

bool SameBlocks(const BlockChainBlock* a, const BlockChainBlock* b, size_t blocks, size_t dataSize) {
  for (size_t i = 0; i < blocks; ++i, a = a->next, b = b->next) {
    if (a == nullptr || b == nullptr || std::memcmp(a->data, b->data, dataSize) != 0) return false;
  }
  return true;
}

// Entries of a compressed chain before its terminating 0.
size_t CountEntries(IStreamIn* in) {
  size_t entries = 0;
  for (;;) {
    uint8_t word[4];
    if (in->Read(word, 4) != 0) abort();
    const uint32_t length =
        word[0] | uint32_t{word[1]} << 8 | uint32_t{word[2]} << 16 | uint32_t{word[3]} << 24;
    if (length == 0) return entries;
    if (SkipBytes(*in, length) != 0) abort();
    ++entries;
  }
}

size_t CountEntries(int sizeClass, BlockChainBlock* compressed) {
  StreamInPtr in(CreateBlockChainInStream(sizeClass, compressed));
  return CountEntries(in.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int sizeClass = (data[0] & 7) % 5;
  const bool built = (data[0] & 8) != 0;
  const size_t dataSize = BlockChainDataSize(sizeClass);

  if ((data[0] & 16) != 0) {
    StreamInPtr in(CreateMemoryStreamIn(data + 1, static_cast<uint32_t>(size - 1)));
    Check(in != nullptr);
    ChainOwner unpacked{sizeClass};
    if (DecompressBlockChainStream(sizeClass, in.get(), &unpacked.first) != 0) return 0;
    StreamInPtr again(CreateMemoryStreamIn(data + 1, static_cast<uint32_t>(size - 1)));
    Check(CountBlockChainBlocks(unpacked.first) == CountEntries(again.get()) + 1);
    return 0;
  }

  ChainOwner source{sizeClass};
  {
    StreamOutPtr out(CreateBlockChainOutStream(sizeClass, &source.first));
    Check(out != nullptr && out->Write(data + 1, size - 1) == 0);
  }
  const size_t sourceBlocks = CountBlockChainBlocks(source.first);

  if (built) {
    ChainOwner packed{sizeClass};
    if (CompressBlockChain(sizeClass, source.first, &packed.first) != 0) return 0;
    ChainOwner unpacked{sizeClass};
    Check(DecompressBlockChain(sizeClass, packed.first, &unpacked.first) == 0);
    Check(CountBlockChainBlocks(unpacked.first) == sourceBlocks + 1);
    Check(SameBlocks(source.first, unpacked.first, sourceBlocks, dataSize));
    return 0;
  }

  ChainOwner unpacked{sizeClass};
  if (DecompressBlockChain(sizeClass, source.first, &unpacked.first) != 0) return 0;
  const size_t entries = CountEntries(sizeClass, source.first);
  Check(CountBlockChainBlocks(unpacked.first) == entries + 1);

  ChainOwner repacked{sizeClass};
  if (CompressBlockChain(sizeClass, unpacked.first, &repacked.first) != 0) return 0;
  ChainOwner again{sizeClass};
  Check(DecompressBlockChain(sizeClass, repacked.first, &again.first) == 0);
  Check(SameBlocks(unpacked.first, again.first, entries + 1, dataSize));
  return 0;
}
