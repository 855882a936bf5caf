#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/server/clients/ServerClients.h"

namespace qv {

namespace {

constexpr size_t kFirstSlice = 64;

// A key whose ascending order is RanksBefore's order: descending priority (both zeros alike),
// NaN after every number, then ascending index.
uint64_t RankKey(const UpdateCandidate& candidate) {
  uint32_t rank = 0xFFFFFFFFu;
  if (!std::isnan(candidate.priority)) {
    const float priority = candidate.priority == 0.0f ? 0.0f : candidate.priority;
    uint32_t bits = 0;
    std::memcpy(&bits, &priority, sizeof bits);
    // Unsigned order of `ordered` is the order of the values; inverted, the highest comes first.
    const uint32_t ordered = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    rank = ~ordered;
  }
  return uint64_t{rank} << 32 | candidate.index;
}

}  // namespace

void CUpdateCandidateQueue::Assign(std::vector<UpdateCandidate>&& candidates) {
  entries_.clear();
  entries_.reserve(candidates.size());
  for (const UpdateCandidate& candidate : candidates) entries_.push_back({RankKey(candidate), candidate});
  candidates.clear();
  spare_ = std::move(candidates);
  next_ = 0;
  sorted_ = 0;
  slice_ = kFirstSlice;
}

bool CUpdateCandidateQueue::Pop(UpdateCandidate* out) {
  if (next_ >= entries_.size()) return false;
  if (next_ == sorted_) {
    const auto byKey = [](const Entry& a, const Entry& b) { return a.key < b.key; };
    const auto first = entries_.begin() + static_cast<std::ptrdiff_t>(sorted_);
    const size_t left = entries_.size() - sorted_;
    if (slice_ * 2 >= left) {
      // Most of what is left: one sort is cheaper than selecting first.
      std::sort(first, entries_.end(), byKey);
      sorted_ = entries_.size();
    } else {
      const auto middle = first + static_cast<std::ptrdiff_t>(slice_);
      std::nth_element(first, middle, entries_.end(), byKey);
      std::sort(first, middle, byKey);
      sorted_ += slice_;
      slice_ *= 4;
    }
  }
  *out = entries_[next_++].candidate;
  return true;
}

std::vector<UpdateCandidate> CUpdateCandidateQueue::Release() {
  std::vector<UpdateCandidate> out = std::move(spare_);
  spare_ = {};
  out.clear();
  return out;
}

}  // namespace qv
