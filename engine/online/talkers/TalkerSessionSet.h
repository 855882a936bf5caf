// The set of session handles a talker belongs to: opaque pointers given by the callers. Adding a
// handle already present does nothing; removal moves the last handle into the removed one's place
// (order not kept). Room grows three handles at a time.
//
// Threads: as COnlineTalkers (no lock).
#pragma once

#include <cstddef>
#include <vector>

namespace qv {

struct SessionRecord;

class TalkerSessionSet {
 public:
  // False when the handle was already present.
  bool Add(SessionRecord* session) {
    if (Contains(session)) return false;
    if (handles_.size() == handles_.capacity()) handles_.reserve((handles_.size() / 3 + 1) * 3);
    handles_.push_back(session);
    return true;
  }
  // False when the handle was not present.
  bool Remove(SessionRecord* session) {
    for (size_t i = 0; i < handles_.size(); ++i) {
      if (handles_[i] != session) continue;
      handles_[i] = handles_.back();
      handles_.pop_back();
      return true;
    }
    return false;
  }
  bool Contains(const SessionRecord* session) const {
    for (const SessionRecord* handle : handles_) {
      if (handle == session) return true;
    }
    return false;
  }
  bool IsEmpty() const { return handles_.empty(); }
  size_t Size() const { return handles_.size(); }
  SessionRecord* At(size_t index) const { return handles_[index]; }

 private:
  std::vector<SessionRecord*> handles_;
};

}  // namespace qv
