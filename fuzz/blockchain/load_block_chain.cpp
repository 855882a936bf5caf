// LoadBlockChain on arbitrary bytes. The first byte picks the size class (bits 0-2, mod 5) and
// the mode (bit 3):
// - raw: the rest is the saved chain as given;
// - built: the rest is [u8 block count (mod 4)] [u8 corrupt flag] [u16 corrupt offset] payload;
//   the target saves a well-formed chain of that many blocks holding the payload, and, when the
//   flag is odd, flips one byte at the offset.
// Properties: no crash or overrun; the count is refused when the stream cannot hold it, so
// allocation stays within the input; a load succeeds exactly when every counted block's CRC
// matches (a built save without damage always loads, a damaged block never does); a loaded chain
// re-saves to the bytes it was loaded from, plus its zeroed spare block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/blockchain/BlockChain.h"
#include "engine/core/stream/MemoryStreamOut.h"
#include "fuzz/common/FuzzCheck.h"

using namespace qv;

namespace {

using qv::fuzz::Check;

void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const uint8_t* p) {
  return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

struct ChainOwner {
  int sizeClass;
  BlockChainBlock* first = nullptr;
  ~ChainOwner() { FreeBlockChain(sizeClass, first); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int sizeClass = (data[0] & 7) % 5;
  const bool built = (data[0] & 8) != 0;
  const size_t dataSize = BlockChainDataSize(sizeClass);
  const size_t record = 4 + dataSize;
  ++data;
  --size;

  std::vector<uint8_t> input;
  bool damaged = false;
  size_t damageOffset = 0;
  if (built) {
    if (size < 4) return 0;
    const uint32_t count = data[0] % 4;
    damaged = (data[1] & 1) != 0;
    const std::vector<uint8_t> payload(data + 4, data + size);
    input.assign(4 + count * record, 0);
    PutU32(input, 0, count);
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* area = input.data() + 4 + i * record + 4;
      const size_t from = std::min<size_t>(payload.size(), i * dataSize);
      const size_t n = std::min<size_t>(payload.size() - from, dataSize);
      if (n > 0) std::memcpy(area, payload.data() + from, n);
      PutU32(input, 4 + i * record, Crc32(area, dataSize));
    }
    if (input.size() <= 4) damaged = false;
    if (damaged) {
      damageOffset = 4 + (data[2] | size_t{data[3]} << 8) % (input.size() - 4);
      input[damageOffset] ^= 0x01;
    }
  } else {
    input.assign(data, data + size);
  }

  StreamInPtr in(CreateMemoryStreamIn(input.data(), static_cast<uint32_t>(input.size())));
  Check(in != nullptr);
  ChainOwner chain{sizeClass};
  const int result = LoadBlockChain(sizeClass, &chain.first, in.get());
  if (built) Check((result == 0) == !damaged);
  if (result != 0) return 0;

  const uint32_t count = GetU32(input.data());
  const size_t consumed = 4 + count * record;
  Check(consumed <= input.size());
  Check(in->Tell() == consumed);
  Check(CountBlockChainBlocks(chain.first) == count + 1u);

  std::vector<uint8_t> saved(4 + (count + 1) * record);
  StreamOutPtr out(CreateMemoryOutStream(saved.data(), saved.size()));
  Check(SaveBlockChain(sizeClass, chain.first, out.get()) == 0);
  Check(out->Tell() == saved.size());
  Check(GetU32(saved.data()) == count + 1);
  Check(std::memcmp(saved.data() + 4, input.data() + 4, consumed - 4) == 0);
  const uint8_t* spare = saved.data() + consumed + 4;
  Check(std::all_of(spare, spare + dataSize, [](uint8_t b) { return b == 0; }));
  Check(GetU32(saved.data() + consumed) == Crc32(spare, dataSize));
  return 0;
}
