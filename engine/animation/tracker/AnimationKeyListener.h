// AnimationKeyListener: told of every key string a tracker passes while it advances or seeks.
//
// The caller of AnimationTracker::Advance, Update or SeekTo gives it (or none). It is called on
// the tracker's thread while the tracker is locked: every operation that would move the tracker
// does nothing until the call returns, so a listener cannot re-enter the tracker.
#pragma once

#include <cstdint>

namespace qv {

class AnimationKeyListener {
 public:
  virtual void OnKeyString(uint8_t trackerId, const char* keyString) = 0;

 protected:
  ~AnimationKeyListener() = default;
};

}  // namespace qv
