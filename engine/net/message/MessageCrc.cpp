#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/core/blockchain/Crc32.h"
#include "engine/net/message/Message.h"

namespace qv {
namespace {

static_assert(std::endian::native == std::endian::little, "block words are handed on as their bytes");

// The chunk's words in order from a word index; 0 past the end of the chain.
class WordWalker {
 public:
  WordWalker(const MessageBlock* block, uint32_t word) : block_(block), index_(word) { Settle(); }

  uint32_t Next() {
    if (block_ == nullptr) return 0;
    const uint32_t word = block_->words[index_++];
    Settle();
    return word;
  }

  // Copies `count` words as they lie in the blocks.
  void Copy(uint32_t* out, uint32_t count) {
    while (count != 0 && block_ != nullptr) {
      const uint32_t run = std::min(count, block_->wordCount - index_);
      std::memcpy(out, block_->words + index_, run * sizeof(uint32_t));
      out += run;
      count -= run;
      index_ += run;
      Settle();
    }
    std::memset(out, 0, count * sizeof(uint32_t));
  }

 private:
  void Settle() {
    while (block_ != nullptr && index_ >= block_->wordCount) {
      index_ -= block_->wordCount;
      block_ = block_->next;
    }
  }

  const MessageBlock* block_;
  uint32_t index_;
};

}  // namespace

// The range's bits as bytes, least significant bit first (the last piece as a byte with zero high
// bits), fed to the engine's CRC-32 a buffer at a time.
uint32_t CMessageReader::Crc32() const {
  if (length_ == 0) return 0;
  constexpr uint32_t kBufferWords = 1024;
  const uint32_t shift = start_ % 32;
  WordWalker walker(chunk_->FirstBlock(), start_ / 32);
  uint32_t bytesLeft = (length_ + 7) / 8;
  const uint32_t tailBits = length_ % 8;
  uint32_t crc = 0;
  uint32_t buffer[kBufferWords + 1];
  uint32_t low = shift != 0 ? walker.Next() : 0;
  while (bytesLeft != 0) {
    const uint32_t bytes = std::min(bytesLeft, kBufferWords * 4);
    const uint32_t words = (bytes + 3) / 4;
    if (shift == 0) {
      walker.Copy(buffer, words);
    } else {
      // Copy first, then shift in place: the loop below has no branches and vectorises.
      buffer[0] = low;
      walker.Copy(buffer + 1, words);
      for (uint32_t i = 0; i < words; ++i) buffer[i] = buffer[i] >> shift | buffer[i + 1] << (32 - shift);
      low = buffer[words];
    }
    bytesLeft -= bytes;
    auto* raw = reinterpret_cast<uint8_t*>(buffer);
    if (bytesLeft == 0 && tailBits != 0) raw[bytes - 1] &= static_cast<uint8_t>((1u << tailBits) - 1u);
    crc = Crc32Update(crc, raw, bytes);
  }
  return static_cast<uint32_t>(crc);
}

}  // namespace qv
