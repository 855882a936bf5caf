#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "engine/net/message/Message.h"

namespace qv {
namespace {

inline uint32_t LowBits(uint32_t value, uint32_t n) { return n >= 32 ? value : value & ((1u << n) - 1u); }

}  // namespace

CMessageWriter::~CMessageWriter() { Reset(); }

MessageChunk& CMessageWriter::OwnChunk() {
  if (chunk_ == nullptr) {
    chunk_ = AllocMessageChunk();
    chunk_->AddRef();
  }
  // Unlocked appends rely on this writer being the chunk's only holder.
  assert(chunk_->RefCount() == 1);
  return *chunk_;
}

// Kept out of line: inlined, it would make WriteBitsSlow save registers on every call.
[[gnu::noinline]] void CMessageWriter::AppendFirstWord(uint32_t word) {
  MessageChunk& chunk = OwnChunk();
  if (chunk.last_ == nullptr) chunk.AddBlock();
  chunk.AppendOwnedWord(word);
}

void CMessageWriter::WriteBitsSlow(uint32_t value, uint32_t n) {
  if (n > 32) n = 32;
  // WriteBits comes here only when the value fills the pending word.
  assert(pending_ + n >= 32);
  value = LowBits(value, n);
  const uint32_t word = accumulator_ | value << pending_;
  const uint32_t carried = pending_ + n - 32;
  pending_ = carried;
  accumulator_ = carried == 0 ? 0 : value >> (n - carried);
  MessageChunk* chunk = chunk_;
  if (chunk == nullptr || chunk->last_ == nullptr) [[unlikely]]
    return AppendFirstWord(word);
  // Unlocked appends rely on this writer being the chunk's only holder.
  assert(chunk->RefCount() == 1);
  chunk->AppendOwnedWord(word);
}

void CMessageWriter::WriteBits64(uint32_t low, uint32_t high, uint32_t n) {
  WriteBits(low, n < 32 ? n : 32);
  if (n > 32) WriteBits(high, n - 32);
}

void CMessageWriter::WriteWords(const uint32_t* words, uint32_t bitCount) {
  uint32_t full = bitCount / 32;
  if (full > 0 && (chunk_ == nullptr || chunk_->last_ == nullptr)) {
    WriteBitsSlow(words[0], 32);
    ++words;
    --full;
  }
  if (full > 0) {
    assert(chunk_->RefCount() == 1);
    const uint32_t shift = pending_;
    uint32_t carry = accumulator_;
    for (uint32_t i = 0; i < full; ++i) {
      const uint32_t word = words[i];
      chunk_->AppendOwnedWord(carry | word << shift);
      carry = shift == 0 ? 0 : word >> (32 - shift);
    }
    accumulator_ = carry;
    words += full;
  }
  if (bitCount % 32 != 0) WriteBits(words[0], bitCount % 32);
}

void CMessageWriter::WriteData(const void* buffer, uint32_t bitCount) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  const uint32_t words = bitCount / 32;
  if (pending_ == 0 && words != 0) {
    // Word-aligned: the bytes go into the blocks as they are.
    OwnChunk().AppendWords(bytes, words);
    bytes += 4 * words;
  } else {
    for (uint32_t i = 0; i < words; ++i, bytes += 4) {
      WriteBits(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                    static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24,
                32);
    }
  }
  const uint32_t rest = bitCount % 32;
  if (rest == 0) return;
  uint32_t tail = 0;
  for (uint32_t i = 0; i < (rest + 7) / 8; ++i) tail |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  WriteBits(tail, rest);
}

void CMessageWriter::WriteString(const char* text) {
  if (text != nullptr) {
    for (; *text != '\0'; ++text) WriteBits(static_cast<uint8_t>(*text), 8);
  }
  WriteBits(0, 8);
}

void CMessageWriter::WriteWideString(const char16_t* text) {
  if (text != nullptr) {
    for (; *text != u'\0'; ++text) WriteBits(*text, 16);
  }
  WriteBits(0, 16);
}

void CMessageWriter::WriteGuid(const Guid& guid) {
  WriteBits(guid.data1, 32);
  WriteBits(guid.data2, 16);
  WriteBits(guid.data3, 16);
  WriteData(guid.data4, 64);
}

void CMessageWriter::WriteVector(const Vec3& v) {
  WriteBits(std::bit_cast<uint32_t>(v.x), 32);
  WriteBits(std::bit_cast<uint32_t>(v.y), 32);
  WriteBits(std::bit_cast<uint32_t>(v.z), 32);
}

void CMessageWriter::WriteMessage(const CMessageReader& reader) {
  uint32_t left = reader.GetLength();
  if (left == 0) return;
  // The reader holds a reference to its chunk, so it can never be this writer's own chunk.
  assert(reader.GetChunk() != chunk_);
  if (reader.GetStart() == 0) {
    // The range is word-aligned in its chunk: copy the words straight from the blocks, a block's
    // whole words at once when this writer is word-aligned too.
    for (const MessageBlock* block = reader.GetChunk()->FirstBlock(); block != nullptr && left != 0;
         block = block->next) {
      uint32_t i = 0;
      if (pending_ == 0) {
        const uint32_t whole = std::min(block->wordCount, left / 32);
        if (whole != 0) OwnChunk().AppendWords(block->words, whole);
        left -= 32 * whole;
        i = whole;
      }
      for (; i < block->wordCount && left != 0; ++i) {
        const uint32_t bits = left < 32 ? left : 32;
        WriteBits(block->words[i], bits);
        left -= bits;
      }
    }
    return;
  }
  CMessageReader copy(reader);
  copy.Seek(0);
  while (left != 0) {
    const uint32_t bits = left < 32 ? left : 32;
    WriteBits(copy.ReadBits(bits), bits);
    left -= bits;
  }
}

void CMessageWriter::Flush() {
  if (pending_ == 0) return;
  OwnChunk().AppendWord(accumulator_, pending_);
  accumulator_ = 0;
  pending_ = 0;
}

void CMessageWriter::Reset() {
  if (chunk_ != nullptr) {
    chunk_->Release();
    chunk_ = nullptr;
  }
  accumulator_ = 0;
  pending_ = 0;
}


}  // namespace qv
