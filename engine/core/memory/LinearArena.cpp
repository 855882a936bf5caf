/*
 * Moves one offset through a borrowed block and zeroes words as it hands them out, so a rewound
 * block needs no clearing.
 */
#include "engine/core/memory/LinearArena.h"

#include <cassert>
#include <cstring>

namespace qv {

void LinearArena::Reset(void* base, size_t size) {
  assert(reinterpret_cast<uintptr_t>(base) % alignof(uint32_t) == 0);
  base_ = static_cast<uint8_t*>(base);
  size_ = base == nullptr ? 0 : size;
  offset_ = 0;
}

uint32_t* LinearArena::AllocWords(size_t n) {
  const size_t left = size_ - offset_;
  // Dividing the bytes left avoids an overflow in n * 4: with 10 bytes left, 2 words fit and 3
  // fail.
  if (n > left / sizeof(uint32_t)) {
    assert(!"LinearArena overrun: the block is too small for the words asked for");
    return nullptr;
  }
  auto* words = reinterpret_cast<uint32_t*>(base_ + offset_);
  ZeroWords(words, n);
  offset_ += n * sizeof(uint32_t);
  return words;
}

void ZeroWords(uint32_t* words, size_t n) {
  if (n != 0) std::memset(words, 0, n * sizeof(uint32_t));
}

}  // namespace qv
