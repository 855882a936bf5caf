/*
 * Moves a bounded window over a shared chunk of message words and serves bits from it. Each way of
 * filling a reader settles the chunk reference first, then the window, then a cursor made of a
 * block, a word index and a cached word. The inline ReadBits trusts that cached word without
 * checking it, so whatever changes the start or position must leave the cursor matching. Seek,
 * Skip and the range setup derive it again, copies take it over as it stands, and sequential reads
 * step it one word at a time.
 */
#include <utility>

#include "engine/net/message/Message.h"

namespace qv {

CMessageReader::CMessageReader(CMessageReader&& other) noexcept
    : chunk_(std::exchange(other.chunk_, nullptr)),
      start_(other.start_),
      length_(other.length_),
      position_(other.position_),
      block_(other.block_),
      blockFirstWord_(other.blockFirstWord_),
      wordIndex_(other.wordIndex_),
      current_(other.current_),
      malformed_(other.malformed_) {
  // The exchange above already took the reference, so this clears the source without releasing the
  // chunk.
  other.InitEmpty();
}

// Valid only once both readers hold the same chunk, since the block pointer is borrowed from it.
// The malformed flag is left to the callers: a move keeps it, Assign clears it.
void CMessageReader::CopyWindow(const CMessageReader& other) {
  start_ = other.start_;
  length_ = other.length_;
  position_ = other.position_;
  block_ = other.block_;
  blockFirstWord_ = other.blockFirstWord_;
  wordIndex_ = other.wordIndex_;
  current_ = other.current_;
}

CMessageReader& CMessageReader::operator=(CMessageReader&& other) noexcept {
  if (this == &other) return *this;
  SetChunk(nullptr);
  chunk_ = std::exchange(other.chunk_, nullptr);
  CopyWindow(other);
  malformed_ = other.malformed_;
  other.InitEmpty();
  return *this;
}

CMessageReader::~CMessageReader() { SetChunk(nullptr); }

// Swaps the counted reference only; the caller must then replace or reset the cursor, which may
// still point into the old chunk.
void CMessageReader::SetChunk(MessageChunk* chunk) {
  if (chunk == chunk_) return;
  if (chunk != nullptr) chunk->AddRef();
  MessageChunk* old = std::exchange(chunk_, chunk);
  if (old != nullptr) old->Release();
}

void CMessageReader::TakeWriter(CMessageWriter& writer) {
  // Must come first: pending bits may create the chunk and are missing from its total until
  // appended.
  writer.Flush();
  // Detached before Reset, which would otherwise release the reference being handed over.
  MessageChunk* taken = std::exchange(writer.chunk_, nullptr);
  writer.Reset();
  SetChunk(nullptr);
  chunk_ = taken;  // the writer's reference moves here
  start_ = 0;
  length_ = taken != nullptr ? taken->TotalBits() : 0;
  position_ = 0;
  malformed_ = false;
  block_ = nullptr;
  DeriveCursor();
}

void CMessageReader::InitEmpty() {
  SetChunk(nullptr);
  start_ = 0;
  length_ = 0;
  position_ = 0;
  block_ = nullptr;
  blockFirstWord_ = 0;
  wordIndex_ = 0;
  current_ = 0;
  malformed_ = false;
}

void CMessageReader::InitCopy(const CMessageReader& other) { Assign(other); }

void CMessageReader::Assign(const CMessageReader& other) {
  if (this == &other) return;
  SetChunk(other.chunk_);
  CopyWindow(other);
  malformed_ = false;
}

void CMessageReader::InitRange(const CMessageReader& source, uint32_t offset, uint32_t count) {
  // `source` may be this reader: read everything from it before changing anything.
  const uint32_t sourceEnd = source.start_ + source.length_;
  const uint32_t sourceAbsolute = source.start_ + source.position_;
  const uint32_t start = source.start_ + (offset < source.length_ ? offset : source.length_);
  const uint32_t length = count < sourceEnd - start ? count : sourceEnd - start;
  // With a source at start 10, length 100 and position 30, offset 20 and count 50 give start 30,
  // length 50 and position 10. A source position before the new start becomes 0.
  uint32_t position = sourceAbsolute > start ? sourceAbsolute - start : 0;
  if (position > length) position = length;
  if (source.chunk_ != chunk_) block_ = nullptr;  // the cursor belongs to the old chunk
  SetChunk(source.chunk_);
  start_ = start;
  length_ = length;
  position_ = position;
  malformed_ = false;
  DeriveCursor();
}

void CMessageReader::InitTail(const CMessageReader& source, uint32_t offset) {
  // The source's length is an upper bound for the count; InitRange cuts it to what remains after
  // the offset.
  InitRange(source, offset, source.length_);
}

void CMessageReader::InitFromBytes(const void* bytes, uint32_t byteCount) {
  // Bit counts are 32-bit.
  constexpr uint32_t kMaxBytes = 0xFFFFFFFFu / 8;
  if (byteCount > kMaxBytes) byteCount = kMaxBytes;
  CMessageWriter writer;
  writer.WriteData(bytes, byteCount * 8);
  TakeWriter(writer);
}

// Blocks before the last always hold kMessageBlockWords words, so the cursor only ever walks
// forward: from the current block when the target lies at or after it, else from the first block.
void CMessageReader::DeriveCursor() {
  uint32_t word = (start_ + position_) / 32;
  const MessageBlock* block;
  if (block_ != nullptr && word >= blockFirstWord_) {
    block = block_;
    word -= blockFirstWord_;
  } else {
    block = chunk_ != nullptr ? chunk_->FirstBlock() : nullptr;
    blockFirstWord_ = 0;
  }
  // From the first block, word 130 passes two full blocks of 61 and lands on index 8 of the third,
  // whose first word is 122.
  while (block != nullptr && block->next != nullptr && word >= block->wordCount) {
    word -= block->wordCount;
    blockFirstWord_ += block->wordCount;
    block = block->next;
  }
  block_ = block;
  wordIndex_ = word;
  current_ = (block != nullptr && word < block->wordCount) ? block->words[word] : 0;
}

// The word after the cursor may lie past the range: it is still chunk data (or 0 past the chain),
// and ReadBits masks whatever the clamped count does not cover.
void CMessageReader::AdvanceCursor() {
  if (block_ == nullptr) return;
  ++wordIndex_;
  // Without a successor the index stays past the last word, and the cached word becomes 0.
  if (wordIndex_ >= block_->wordCount && block_->next != nullptr) {
    blockFirstWord_ += block_->wordCount;
    block_ = block_->next;
    wordIndex_ = 0;
  }
  current_ = wordIndex_ < block_->wordCount ? block_->words[wordIndex_] : 0;
}

uint32_t CMessageReader::ReadBitsSlow(uint32_t n) {
  const uint32_t left = length_ - position_;
  if (n > left) n = left;
  if (n == 0) return 0;
  const uint32_t mask = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
  const uint32_t shift = (start_ + position_) % 32;
  uint32_t result = (current_ >> shift) & mask;
  position_ += n;
  const uint32_t room = 32 - shift;
  // Reading 8 bits at shift 28 takes 4 from this word and 4 from the next. When n equals room the
  // cursor still advances, but the second part is skipped, as a room of 32 would make an undefined
  // shift.
  if (n >= room) {
    AdvanceCursor();
    if (n > room) result |= (current_ & (mask >> room)) << room;
  }
  return result;
}

uint64_t CMessageReader::ReadBits64(uint32_t n) {
  // Separate statements fix the order: for n = 40, the low 32 bits are read before the high 8.
  const uint64_t low = ReadBits(n < 32 ? n : 32);
  const uint64_t high = n > 32 ? ReadBits(n - 32) : 0;
  return low | high << 32;
}

void CMessageReader::Seek(uint32_t offset) {
  position_ = offset < length_ ? offset : length_;
  DeriveCursor();
}

void CMessageReader::Skip(int64_t delta) {
  // Signed 64-bit arithmetic lets a backward skip fall below 0 and be clamped instead of wrapping.
  int64_t position = static_cast<int64_t>(position_) + delta;
  if (position < 0) position = 0;
  if (position > length_) position = length_;
  position_ = static_cast<uint32_t>(position);
  DeriveCursor();
}

}  // namespace qv
