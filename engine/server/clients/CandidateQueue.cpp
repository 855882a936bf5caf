#include <algorithm>

#include "engine/server/clients/ServerClients.h"

namespace qv {

namespace {

// The heap's top is the candidate no other ranks before. A function object, so the heap
// operations inline the comparison.
struct RanksAfter {
  bool operator()(const UpdateCandidate& a, const UpdateCandidate& b) const {
    return RanksBefore(b, a);
  }
};

}  // namespace

void CUpdateCandidateQueue::Assign(std::vector<UpdateCandidate>&& candidates) {
  heap_ = std::move(candidates);
  std::make_heap(heap_.begin(), heap_.end(), RanksAfter{});
}

bool CUpdateCandidateQueue::Pop(UpdateCandidate* out) {
  if (heap_.empty()) return false;
  std::pop_heap(heap_.begin(), heap_.end(), RanksAfter{});
  *out = heap_.back();
  heap_.pop_back();
  return true;
}

std::vector<UpdateCandidate> CUpdateCandidateQueue::Release() {
  std::vector<UpdateCandidate> out = std::move(heap_);
  heap_ = {};
  out.clear();
  return out;
}

}  // namespace qv
