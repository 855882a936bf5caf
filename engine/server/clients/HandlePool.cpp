/*
 * Hands out object indices from a bitmap in which a set bit means free. Alloc takes the lowest
 * free index, and TryFree sets the bit again. Index 130, for example, is bit 2 of word 2.
 */
#include <bit>
#include <cassert>

#include "engine/server/clients/ServerClients.h"

namespace qv {

CHandlePool::CHandlePool() {
  for (uint64_t& word : freeBits_) word = ~uint64_t{0};
}

bool CHandlePool::Alloc(uint32_t* outIndex) {
  if (count_ >= kIndexCount) return false;
  while (firstWord_ < kWordCount && freeBits_[firstWord_] == 0) ++firstWord_;
  // The count says a free bit exists, and no free bit lies before the first word.
  assert(firstWord_ < kWordCount);
  // countr_zero finds the lowest set bit; the word is not 0 here, so the result is below 64.
  uint64_t& word = freeBits_[firstWord_];
  const uint32_t bit = static_cast<uint32_t>(std::countr_zero(word));
  word &= ~(uint64_t{1} << bit);
  ++count_;
  *outIndex = firstWord_ * 64 + bit;
  return true;
}

bool CHandlePool::TryFree(uint32_t index) {
  if (index >= kIndexCount || !IsInUse(index)) return false;
  const uint32_t wordIndex = index / 64;
  freeBits_[wordIndex] |= uint64_t{1} << (index % 64);
  --count_;
  // Without this step back, Alloc would skip the freed index, since its scan only moves forward.
  if (wordIndex < firstWord_) firstWord_ = wordIndex;
  return true;
}

void CHandlePool::Free(uint32_t index) {
  const bool freed = TryFree(index);
  assert(freed && "object index freed twice or out of range");
  (void)freed;
}

bool CHandlePool::IsInUse(uint32_t index) const {
  if (index >= kIndexCount) return false;
  return (freeBits_[index / 64] & (uint64_t{1} << (index % 64))) == 0;
}

}  // namespace qv
