// LinearArena: hands out zeroed 32-bit words of a caller-provided block front to back, and never
// past its end. Nothing is freed one by one: the owner drops or rewinds the whole block. Not
// thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

class LinearArena {
 public:
  LinearArena() = default;
  // base: at least 4-byte aligned; size in bytes.
  LinearArena(void* base, size_t size) { Reset(base, size); }

  // Starts over on a new block (the offset goes back to 0).
  void Reset(void* base, size_t size);

  // n zeroed words at the current offset, which advances by 4n. Null (and a debug assert) when
  // they would run past the block; the arena is then unchanged.
  uint32_t* AllocWords(size_t n);

  void* Base() const { return base_; }
  size_t Size() const { return size_; }
  size_t Offset() const { return offset_; }

 private:
  uint8_t* base_ = nullptr;
  size_t size_ = 0;
  size_t offset_ = 0;
};

// Writes n zero words.
void ZeroWords(uint32_t* words, size_t n);

}  // namespace qv
