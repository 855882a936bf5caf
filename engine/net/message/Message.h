// Bit-stream messages: the one bit buffer behind every message, datagram, replication batch, mesh
// packet and world save.
//
// - MessageChunk is a shared, reference-counted chain of pooled MessageBlocks (61 words of 32 bits
//   each). Chunks are recycled through one process-wide free list and never freed.
// - CMessageWriter appends bits least significant bit first through a 32-bit accumulator; a value
//   of n bits takes the next n bit positions in increasing order.
// - CMessageReader is a read-only window [start, start + length) over a chunk with a position.
//   Reads past the end give 0 bits and leave the position at the length. Readers never change
//   the buffer, so copies and sub-ranges share the chunk by reference and copy no bits.
//
// Threads
// - One writer or reader object is used by one thread at a time; none of their methods lock.
// - Chunks may be shared between threads (the UDP receive thread hands received datagrams to the
//   main thread): reference counts are atomic, so readers over one chunk may live on different
//   threads. The free list has one process-wide lock.
// - A chunk is appended to only by the writer that owns it, and only before it becomes a reader;
//   while the writer fills it, the writer's reference is the only one (no reader, copy or other
//   writer can reach it), so readers never see a chunk grow under them. That is why the writer
//   stores its full words straight into the last block without the chunk's lock: that store runs
//   once per 32 bits written, and taking a lock there cost more than the writing itself. The
//   partial last word (Flush) and whole-word runs (WriteData, WriteMessage) go through
//   AppendWord/AppendWords, which lock once per call.
// - Counts above 1 change without a lock; the last release and the first reference take the
//   free-list lock, so a chunk reaching 0 goes onto the free list exactly once. A release at 0 is
//   a caller's bug: it asserts in debug builds and is ignored otherwise. An AddRef on a chunk that
//   already went back to the free list takes it back empty (logged in debug builds).
//
// Outside input
// - Every read stays inside the reader's range. Strings are always stored terminated (the excess
//   is consumed and counted, not stored). A packed integer longer than any writer makes marks the
//   reader malformed instead of shifting past 32 bits.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "engine/core/math/Vec.h"

namespace qv {

class CMessageReader;

// A 128-bit identifier in the usual GUID layout (the UDP driver's protocol identifier).
struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
  bool operator==(const Guid&) const = default;
};

inline constexpr uint32_t kMessageBlockWords = 61;
inline constexpr uint32_t kMessageBlockBits = kMessageBlockWords * 32;

struct MessageBlock {
  MessageBlock* next = nullptr;
  uint32_t wordCount = 0;  // 0..61
  uint32_t words[kMessageBlockWords];
};

// The shared buffer. Only CMessageWriter and CMessageReader use it directly.
class MessageChunk {
 public:
  // Takes a chunk from the free list (or makes one); its count starts at 0.
  friend MessageChunk* AllocMessageChunk();

  void AddRef();
  void Release();
  // Appends one word carrying `bits` valid bits (1..32); only the last word may be partial.
  void AppendWord(uint32_t word, uint32_t bits);
  // Appends `count` full words (bytes in little-endian order) under one lock.
  void AppendWords(const void* bytes, uint32_t count);

  MessageBlock* FirstBlock() const { return first_; }
  uint32_t TotalBits() const { return totalBits_; }
  uint32_t RefCount() const { return refCount_.load(std::memory_order_acquire); }
  // The memory the chunk keeps in use: itself and its blocks. Walks the chain.
  size_t FootprintBytes() const;

  // Diagnostics for tests: chunks ever made, chunks on the free list, blocks in use.
  static size_t ChunksCreated();
  static size_t ChunksOnFreeList();
  static size_t BlocksInUse();

 private:
  friend class CMessageWriter;

  MessageChunk() = default;
  void Recycle();
  void Empty();
  // The owning writer's full word, without the lock (see the contract above). The chunk has a
  // last block already.
  void AppendOwnedWord(uint32_t word);
  // A first block for an empty chunk, or a successor for a full last block.
  void AddBlock();

  MessageBlock* first_ = nullptr;  // on the free list: links to the next free chunk
  MessageBlock* last_ = nullptr;
  std::atomic<uint32_t> refCount_{0};
  uint32_t totalBits_ = 0;
  std::recursive_mutex lock_;
  bool onFreeList_ = false;
  MessageChunk* nextFree_ = nullptr;
};

MessageChunk* AllocMessageChunk();

class CMessageWriter {
 public:
  CMessageWriter() = default;
  ~CMessageWriter();
  CMessageWriter(const CMessageWriter&) = delete;
  CMessageWriter& operator=(const CMessageWriter&) = delete;

  // n = 0..32; bits of value above n are ignored. Returns the new pending bit count.
  uint32_t WriteBits(uint32_t value, uint32_t n);
  // n = 0..64: the low word first.
  void WriteBits64(uint32_t low, uint32_t high, uint32_t n);
  void WriteBits64(uint64_t value, uint32_t n) {
    WriteBits64(static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32), n);
  }
  // n bits from a byte buffer: whole little-endian words, then the rest from the next bytes.
  void WriteData(const void* buffer, uint32_t bitCount);
  // bitCount bits from 32-bit words, low bits first (bits a reader took with ReadBits(32)).
  void WriteWords(const uint32_t* words, uint32_t bitCount);
  // 8-bit units and an 8-bit 0; null writes only the 0.
  void WriteString(const char* text);
  // 16-bit units and a 16-bit 0; null writes only the 0.
  void WriteWideString(const char16_t* text);
  void WriteGuid(const Guid& guid);
  void WriteVector(const Vec3& v);
  // Appends the reader's whole range, whatever its position; the reader is not moved.
  void WriteMessage(const CMessageReader& reader);
  // Appends pending bits as a partial last word. CMessageReader::TakeWriter calls it.
  void Flush();
  // Drops everything written.
  void Reset();

  // Bits written so far (appended words plus pending bits).
  uint32_t GetBitCount() const { return (chunk_ != nullptr ? chunk_->TotalBits() : 0) + pending_; }

 private:
  friend class CMessageReader;
  MessageChunk* chunk_ = nullptr;
  uint32_t accumulator_ = 0;
  uint32_t pending_ = 0;

  // The part of WriteBits that fills the accumulator to a full word and appends it. Rare work
  // (the first word, a new block) is left to tail calls, so this stays a leaf in the common case.
  void WriteBitsSlow(uint32_t value, uint32_t n);
  // A full word for a writer without a chunk, or with a chunk that has no block yet.
  void AppendFirstWord(uint32_t word);
  // The writer's chunk, taken on the first append.
  MessageChunk& OwnChunk();
};

// Pieces of 8, 4, 2, 2, ... bits, least significant first, each followed by a continuation bit:
// 9 bits below 256, 14 below 4096, at most 44.
void WritePackedUInt(uint32_t value, CMessageWriter& writer);

class CMessageReader {
 public:
  CMessageReader() = default;  // empty
  explicit CMessageReader(CMessageWriter& writer) { TakeWriter(writer); }
  CMessageReader(const CMessageReader& other) { InitCopy(other); }
  CMessageReader& operator=(const CMessageReader& other) {
    Assign(other);
    return *this;
  }
  CMessageReader(CMessageReader&& other) noexcept;
  CMessageReader& operator=(CMessageReader&& other) noexcept;
  ~CMessageReader();

  // Flushes the writer and takes over its chunk (start 0, whole length, position 0); the writer
  // is left empty.
  void TakeWriter(CMessageWriter& writer);
  void InitEmpty();
  void InitCopy(const CMessageReader& other);
  void Assign(const CMessageReader& other);
  // Part of another reader's range; clamped to it. Position carried over when inside.
  void InitRange(const CMessageReader& source, uint32_t offset, uint32_t count);
  void InitTail(const CMessageReader& source, uint32_t offset);
  // A reader over a copy of `byteCount` bytes (a received datagram), byteCount × 8 bits long.
  void InitFromBytes(const void* bytes, uint32_t byteCount);

  // n = 0..32, clamped to the bits left; missing bits read as 0.
  uint32_t ReadBits(uint32_t n);
  // n = 0..64.
  uint64_t ReadBits64(uint32_t n);
  bool ReadBit() { return ReadBits(1) != 0; }
  void ReadData(void* buffer, uint32_t bitCount);
  // Reads up to and including the 0 unit; stores at most size − 1 characters and always a
  // terminator (when size > 0); returns the characters before the 0, counting unstored ones.
  uint32_t ReadString(char* buffer, uint32_t size);
  uint32_t ReadWideString(char16_t* buffer, uint32_t size);  // size in units
  void ReadGuid(Guid& out);
  void ReadVector(Vec3& out);

  void Seek(uint32_t offset);
  void Skip(int64_t delta);

  // CRC-32 over the range read 8 bits at a time; the position is not changed.
  uint32_t Crc32() const;

  uint32_t GetLength() const { return length_; }
  uint32_t GetPosition() const { return position_; }
  uint32_t GetBitsLeft() const { return length_ - position_; }
  bool IsEmpty() const { return length_ == 0; }
  // Set by typed reads that met data no conforming writer produces (an over-long packed
  // integer); cleared by every Init/Assign/TakeWriter.
  bool IsMalformed() const { return malformed_; }
  void MarkMalformed() { malformed_ = true; }

  const MessageChunk* GetChunk() const { return chunk_; }
  uint32_t GetStart() const { return start_; }

 private:
  void SetChunk(MessageChunk* chunk);
  // Range, position and cursor of another reader over the same chunk.
  void CopyWindow(const CMessageReader& other);
  void DeriveCursor();
  void AdvanceCursor();

  MessageChunk* chunk_ = nullptr;
  uint32_t start_ = 0;
  uint32_t length_ = 0;
  uint32_t position_ = 0;
  const MessageBlock* block_ = nullptr;
  uint32_t blockFirstWord_ = 0;  // chunk word index of block_'s first word
  uint32_t wordIndex_ = 0;
  uint32_t current_ = 0;
  bool malformed_ = false;

  // The part of ReadBits that reaches the end of the range or of the current word.
  uint32_t ReadBitsSlow(uint32_t n);
};

// The mirror of WritePackedUInt. Stops after the 12th piece: a longer run of continuation bits is
// malformed (the reader is marked, the value saturates to 0xFFFFFFFF) and false is returned.
bool ReadPackedUInt(CMessageReader& reader, uint32_t* value);

// Most values fit the pending word, so that path is inline; the rest lives in the .cpp files.
inline uint32_t CMessageWriter::WriteBits(uint32_t value, uint32_t n) {
  if (pending_ + n < 32) {
    accumulator_ |= (value & ((1u << n) - 1u)) << pending_;
    pending_ += n;
    return pending_;
  }
  WriteBitsSlow(value, n);
  return pending_;
}

inline void MessageChunk::AppendOwnedWord(uint32_t word) {
  // Locals, so the store of the word does not make the compiler reload the count.
  MessageBlock* block = last_;
  const uint32_t count = block->wordCount + 1;
  block->words[count - 1] = word;
  block->wordCount = count;
  totalBits_ += 32;
  // A full block gets its successor at once, so the cursor of the next word always has a block.
  if (count == kMessageBlockWords) AddBlock();
}

inline uint32_t CMessageReader::ReadBits(uint32_t n) {
  const uint32_t shift = (start_ + position_) % 32;
  if (n < 32 - shift && n <= length_ - position_) {
    position_ += n;
    return (current_ >> shift) & ((1u << n) - 1u);
  }
  return ReadBitsSlow(n);
}

}  // namespace qv
