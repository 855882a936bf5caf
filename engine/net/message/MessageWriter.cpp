#include <bit>
#include <cstring>

#include "engine/net/message/Message.h"

namespace qv {
namespace {

inline uint32_t LowBits(uint32_t value, uint32_t n) { return n >= 32 ? value : value & ((1u << n) - 1u); }

}  // namespace

CMessageWriter::~CMessageWriter() { Reset(); }

uint32_t CMessageWriter::WriteBitsSlow(uint32_t value, uint32_t n) {
  if (n > 32) n = 32;
  value = LowBits(value, n);
  accumulator_ |= value << pending_;
  pending_ += n;
  if (pending_ >= 32) {
    if (chunk_ == nullptr) {
      chunk_ = AllocMessageChunk();
      chunk_->AddRef();
    }
    chunk_->AppendWord(accumulator_, 32);
    pending_ -= 32;
    accumulator_ = pending_ == 0 ? 0 : value >> (n - pending_);
  }
  return pending_;
}

void CMessageWriter::WriteBits64(uint32_t low, uint32_t high, uint32_t n) {
  WriteBits(low, n < 32 ? n : 32);
  if (n > 32) WriteBits(high, n - 32);
}

void CMessageWriter::WriteData(const void* buffer, uint32_t bitCount) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  const uint32_t words = bitCount / 32;
  if (pending_ == 0 && words != 0) {
    // Word-aligned: the bytes go into the blocks as they are.
    if (chunk_ == nullptr) {
      chunk_ = AllocMessageChunk();
      chunk_->AddRef();
    }
    chunk_->AppendWords(bytes, words);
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
  if (reader.GetStart() == 0) {
    // The range is word-aligned in its chunk: copy the words straight from the blocks.
    for (const MessageBlock* block = reader.GetChunk()->FirstBlock(); block != nullptr && left != 0;
         block = block->next) {
      for (uint32_t i = 0; i < block->wordCount && left != 0; ++i) {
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
  if (chunk_ == nullptr) {
    chunk_ = AllocMessageChunk();
    chunk_->AddRef();
  }
  chunk_->AppendWord(accumulator_, pending_);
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

uint32_t CMessageWriter::GetBitCount() const {
  return (chunk_ != nullptr ? chunk_->TotalBits() : 0) + pending_;
}

}  // namespace qv
